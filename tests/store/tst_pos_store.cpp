/*
 * Checks a till's persistent store: defaults, values that survive a restart, sealed secrets,
 * queued and held sales, and how it opens when the database or key is damaged, missing or swapped.
 * A typical test sets values through the store, reopens it so they must come from disk, and
 * compares what it reads. To stage damage, the raw helpers open their own SQLite connection to the
 * same file and change or read rows directly, so a reopen must follow before the store is asked
 * again. Tests that need control over the key file or a failing start build the store by hand in a
 * temporary folder instead of using the shared fixture.
 */
#include <sqlite3.h>

#include <QFile>
#include <QtTest>

#include "store/data_protection.h"
#include "support/temp_store.h"
#include "util/clock.h"

namespace {
// Writes a row behind the store's back, as damage or an old version would.
void rawPut(const QString& dbPath, const QString& key, const QString& value, int kind = 0) {
  sqlite3* db = nullptr;
  // A failed QCOMPARE returns from this helper alone. The failure is recorded, but the calling
  // test runs on with the row unwritten.
  QCOMPARE(sqlite3_open(QFile::encodeName(dbPath).constData(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // The upsert also replaces the kind, so a row the store wrote can be turned into one of another
  // type.
  sqlite3_prepare_v2(db,
                     "INSERT INTO kv(key,kind,value) VALUES(?1,?2,?3) ON CONFLICT(key) DO "
                     "UPDATE SET kind=excluded.kind, value=excluded.value",
                     -1, &s, nullptr);
  const QByteArray k = key.toUtf8(), v = value.toUtf8();
  // Length -1 makes SQLite read up to the first NUL, so text with an embedded NUL would be cut
  // short. SQLITE_TRANSIENT makes SQLite take its own copy.
  sqlite3_bind_text(s, 1, k.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 2, kind);
  sqlite3_bind_text(s, 3, v.constData(), -1, SQLITE_TRANSIENT);
  QCOMPARE(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Reads a value exactly as it lies on disk, still sealed if the store sealed it. A missing row and
// a failed open or prepare both come back as nullopt, because the step then yields no row.
std::optional<QString> rawGet(const QString& dbPath, const QString& key) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key=?1", -1, &s, nullptr);
  const QByteArray k = key.toUtf8();
  sqlite3_bind_text(s, 1, k.constData(), -1, SQLITE_TRANSIENT);
  std::optional<QString> out;
  // The column's text belongs to the statement, so it is copied into a QString before the finalize
  // below frees it.
  if (sqlite3_step(s) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Joins the database with its WAL and shared-memory files, since a recent commit may still be in
// the WAL alone. A file that does not exist adds nothing, so this also serves to read a plain file
// such as a key.
QByteArray allBytes(const QString& dbPath) {
  QByteArray bytes;
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    QFile f(dbPath + suffix);
    if (f.open(QIODevice::ReadOnly)) bytes += f.readAll();
  }
  return bytes;
}

// Leaves the receipt's branch and footer unset on purpose: the receipt tests rely on that to reach
// the location name and the fixed footer sentence.
BootData sampleBoot(const QString& name = "Amina") {
  BootData b;
  b.staff.name = name;
  b.location = json::parse(QByteArray(R"({"name":"Westlands"})"));
  b.receipt.businessName = "Glow Cosmetics";
  b.receipt.address = "Sarit Centre";
  b.receipt.phone = "0700 000000";
  b.receipt.email = "hi@glow.co.ke";
  b.receipt.website = "glow.co.ke";
  b.receipt.taxPin = "P051234567X";
  return b;
}

// Builds minimal operations. Held sales read back exactly in this form, while the outbox reads
// back as its records write them, so outbox checks compare with queued() instead.
Json ops(std::initializer_list<const char*> ids) {
  Json list = Json::array();
  for (const char* id : ids) list.push_back(Json{{"client_id", id}, {"kind", "sale"}});
  return list;
}

// The outbox's stored form of those operations: each as its record writes it.
Json queued(std::initializer_list<const char*> ids) {
  Json list = Json::array();
  for (const Json& op : ops(ids)) list.push_back(OutboxOp::fromJson(op).toJson());
  return list;
}

// Writes an outbox row behind the store's back.
void rawPutRow(const QString& dbPath, qint64 seq, const QString& text) {
  sqlite3* db = nullptr;
  QCOMPARE(sqlite3_open(QFile::encodeName(dbPath).constData(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // Replacing by seq lets a test damage an existing row as well as add one. The text goes in as
  // given, so a caller that wants a sealed row must seal and encode it first.
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO outbox_rows(seq, sealed) VALUES(?1, ?2)", -1, &s,
                     nullptr);
  const QByteArray v = text.toUtf8();
  sqlite3_bind_int64(s, 1, seq);
  sqlite3_bind_text(s, 2, v.constData(), -1, SQLITE_TRANSIENT);
  QCOMPARE(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// The outbox counterpart of rawGet: the row's stored text without unsealing, or nullopt when there
// is no such row.
std::optional<QString> rawGetRow(const QString& dbPath, qint64 seq) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT sealed FROM outbox_rows WHERE seq=?1", -1, &s, nullptr);
  sqlite3_bind_int64(s, 1, seq);
  std::optional<QString> out;
  if (sqlite3_step(s) == SQLITE_ROW)
    out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}
}  // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, it runs
// once per row of that table, and QFETCH picks the row's columns by name and type.
class TestPosStore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this after each test function and each data row, also after a failure, so a
  // fixed clock set by one test cannot leak into the next.
  void cleanup() { Clock::setSourceForTests({}); }

  void defaultsOnAFreshTill() {
    TempStore t;
    QVERIFY(!t->token());
    QVERIFY(!t->boot());
    QVERIFY(!t->offline());
    QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS"));
    QCOMPARE(t->printerType(), QStringLiteral("usb"));
    QCOMPARE(t->printerPort(), 9100);
    QCOMPARE(t->paperSize(), QStringLiteral("58"));
    // Type, port and paper size have defaults, yet they do not amount to a configured printer.
    QVERIFY(!t->hasPrinter());
    QVERIFY(t->receiptShows("phone"));
    QVERIFY(t->railExpanded());
    QCOMPARE(t->receiptBrand(), QStringLiteral("ZENTIKA"));
    QCOMPARE(t->receiptBranch(), QString());
    QCOMPARE(t->receiptHeader(), QStringList());
    QCOMPARE(t->receiptFooter(),
             QStringLiteral("Thank you for shopping with us. Keep this receipt for returns."));
    QVERIFY(t->storedList(PosStore::StoredList::Outbox).empty());
  }

  // Uses values that differ from the defaults, such as port 9200 against 9100 and false against
  // true, so a value lost in the restart cannot pass for a stored one.
  void valuesSurviveARestart() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok-123")));
    QVERIFY(t->setBoot(sampleBoot()));
    QVERIFY(t->setPrinterPort(9200));
    QVERIFY(t->setReceiptShows("email", false));
    QVERIFY(t->setRailExpanded(false));
    const QString id = t->deviceId();
    t.reopen();
    QCOMPARE(t->token(), QStringLiteral("tok-123"));
    QCOMPARE(t->boot()->staff.name, QStringLiteral("Amina"));
    QCOMPARE(t->printerPort(), 9200);
    QVERIFY(!t->receiptShows("email"));
    QVERIFY(!t->railExpanded());
    QCOMPARE(t->deviceId(), id);
  }

  // Surrounding spaces are dropped, and a name with nothing left falls back to the default: "
  // Till 2 " reads as "Till 2", three blanks as "ZTK POS".
  void deviceName_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blanks") << "   " << "ZTK POS";
    QTest::newRow("empty") << "" << "ZTK POS";
    QTest::newRow("trimmed") << "  Till 2 " << "Till 2";
  }
  void deviceName() {
    QFETCH(QString, input);
    QFETCH(QString, stored);
    TempStore t;
    QVERIFY(t->setDeviceName(input));
    t.reopen();
    QCOMPARE(t->deviceName(), stored);
  }

  void deviceIdIsMadeOnce() {
    TempStore t;
    const QString id = t->deviceId();
    // Text that is not a UUID parses to a null one with no random version, so this checks the
    // format as well as the version.
    QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
    QCOMPARE(t->deviceId(), id);
    t.reopen();
    QCOMPARE(t->deviceId(), id);
  }

  void offlineStampsAndClearsSince() {
    TempStore t;
    // The 250 milliseconds are there so that the check below also covers the fraction of a second
    // in the stamp.
    Clock::setSourceForTests(
        [] { return QDateTime(QDate(2026, 12, 1), QTime(8, 30, 0, 250), Qt::UTC); });
    QVERIFY(t->setOffline(true));
    const auto since = t->text("offline_since");
    QVERIFY(since);
    // The stamp is local time without an offset, so the expected text is converted too and the
    // test holds in any time zone. At UTC+3 it would read 2026-12-01T11:30:00.250.
    QCOMPARE(*since, QDateTime(QDate(2026, 12, 1), QTime(8, 30, 0, 250), Qt::UTC)
                         .toLocalTime()
                         .toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    QVERIFY(t->offline());
    QVERIFY(t->setOffline(false));
    QVERIFY(!t->text("offline_since"));
  }

  // Ending a session removes the token, the boot bundle and the offline state with its stamp.
  // Unsent and held sales, the remembered sign-in and the device's own settings must outlive it,
  // or signing out would lose sales.
  void clearSessionKeepsEverythingElse() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(sampleBoot()));
    QVERIFY(t->setOffline(true));
    QVERIFY(t->writeStoredList(PosStore::StoredList::Outbox, ops({"a"})));
    QVERIFY(t->writeStoredList(PosStore::StoredList::ParkedSales, ops({"p"})));
    QVERIFY(t->setRememberedPassword(" amina@glow.co.ke ", "s3cret", true));
    QVERIFY(t->setDeviceName("Till 2"));
    QVERIFY(t->setPrinterAddress("10.0.0.9"));
    QVERIFY(t->setPaperSize("80"));
    QVERIFY(t->setReceiptFooter("Karibu tena"));
    QVERIFY(t->setText("last_sync", QStringLiteral("2026-12-01T10:00:00.000")));
    QVERIFY(t->clearSession());
    // Reopening shows that the removals reached the disk and not just memory.
    t.reopen();
    QVERIFY(!t->token());
    QVERIFY(!t->boot());
    QVERIFY(!t->offline());
    QVERIFY(!t->text("offline_since"));
    QCOMPARE(t->storedList(PosStore::StoredList::Outbox), queued({"a"}));
    QCOMPARE(t->storedList(PosStore::StoredList::ParkedSales), ops({"p"}));
    QVERIFY(t->rememberPassword());
    // The address was given with a space on either side and comes back trimmed.
    QCOMPARE(t->rememberedEmail(), QStringLiteral("amina@glow.co.ke"));
    QCOMPARE(t->rememberedPassword(), QStringLiteral("s3cret"));
    QCOMPARE(t->deviceName(), QStringLiteral("Till 2"));
    QCOMPARE(t->printerAddress(), QStringLiteral("10.0.0.9"));
    QCOMPARE(t->paperSize(), QStringLiteral("80"));
    QCOMPARE(t->ownReceiptFooter(), QStringLiteral("Karibu tena"));
    QVERIFY(t->text("last_sync"));
  }

  // Passing false drops the e-mail along with the password, even though both are handed in again
  // with the call.
  void forgettingTheRememberedSignIn() {
    TempStore t;
    QVERIFY(t->setRememberedPassword("a@b.c", "pw", true));
    QVERIFY(t->setRememberedPassword("a@b.c", "pw", false));
    QVERIFY(!t->rememberPassword());
    QVERIFY(!t->rememberedEmail());
    QVERIFY(!t->rememberedPassword());
  }

  void printer() {
    TempStore t;
    // An address of blanks counts as none, so no printer is configured yet.
    QVERIFY(t->setPrinterAddress("   "));
    QVERIFY(!t->hasPrinter());
    QVERIFY(t->setPrinterType("network"));
    QVERIFY(t->setPrinterName("Epson"));
    QVERIFY(t->setPrinterAddress("192.168.1.50"));
    QVERIFY(t->setPrinterPort(9101));
    QVERIFY(t->setPaperSize("80"));
    QVERIFY(t->hasPrinter());
    // Forgetting clears what identifies one printer, its name, address and port. The type and
    // paper size stay, as the checks below show with "network" and "80" against the defaults "usb"
    // and "58".
    QVERIFY(t->forgetPrinter());
    t.reopen();
    QVERIFY(!t->hasPrinter());
    QCOMPARE(t->printerName(), QString());
    QCOMPARE(t->printerPort(), 9100);
    QCOMPARE(t->printerType(), QStringLiteral("network"));
    QCOMPARE(t->paperSize(), QStringLiteral("80"));
  }

  void receiptWording() {
    TempStore t;
    QVERIFY(t->setReceiptExtraLine("  Open daily  "));
    QCOMPARE(t->receiptHeader(), QStringList{"Open daily"});  // no boot bundle
    QVERIFY(t->setBoot(sampleBoot()));
    // The business name is put in capitals for the brand line.
    QCOMPARE(t->receiptBrand(), QStringLiteral("GLOW COSMETICS"));
    // The order is part of the check: address, phone, e-mail, website, tax PIN, then the till's
    // own extra line. The phone and the PIN get a label in front.
    QCOMPARE(t->receiptHeader(),
             (QStringList{"Sarit Centre", "Tel: 0700 000000", "hi@glow.co.ke", "glow.co.ke",
                          "PIN: P051234567X", "Open daily"}));
    QVERIFY(t->setReceiptShows("phone", false));
    QVERIFY(t->setReceiptShows("tax_pin", false));
    // A hidden line drops out whole, label included, and the others close up in the same order.
    QCOMPARE(t->receiptHeader(),
             (QStringList{"Sarit Centre", "hi@glow.co.ke", "glow.co.ke", "Open daily"}));

    // Branch: own label, then the profile's branch, then the location name.
    QCOMPARE(t->receiptBranch(), QStringLiteral("Westlands"));
    BootData withBranch = sampleBoot();
    withBranch.receipt.branch = "Sarit";
    QVERIFY(t->setBoot(withBranch));
    QCOMPARE(t->receiptBranch(), QStringLiteral("Sarit"));
    QVERIFY(t->setReceiptBranchLabel(" Till corner "));
    QCOMPARE(t->receiptBranch(), QStringLiteral("Till corner"));
    // A bundle with neither a branch nor a location name, together with a blank label, exhausts
    // the fallbacks, so the branch is empty.
    BootData bare;
    QVERIFY(t->setBoot(bare));
    QVERIFY(t->setReceiptBranchLabel("  "));
    QCOMPARE(t->receiptBranch(), QString());

    // Footer: own, then the profile's, then the fixed sentence.
    BootData footer = sampleBoot();
    footer.receipt.footer = "Asante";
    QVERIFY(t->setBoot(footer));
    QVERIFY(t->setReceiptFooter("Own footer"));
    QCOMPARE(t->receiptFooter(), QStringLiteral("Own footer"));
    QVERIFY(t->setReceiptFooter("   "));
    // A blank footer is kept as no value at all. Stored as spaces, it would hide the profile's
    // footer.
    QVERIFY(!t->text("receipt_footer"));
    QCOMPARE(t->receiptFooter(), QStringLiteral("Asante"));
    QVERIFY(t->setBoot(sampleBoot()));
    QCOMPARE(t->receiptFooter(),
             QStringLiteral("Thank you for shopping with us. Keep this receipt for returns."));
  }

  // The decoded bundle is shared between calls until the stored text changes, which the test sees
  // by comparing addresses.
  void bootIsDecodedOncePerText() {
    TempStore t;
    QVERIFY(t->setBoot(sampleBoot("One")));
    auto a = t->boot();
    QVERIFY(a);
    QCOMPARE(t->boot().get(), a.get());
    QVERIFY(t->setBoot(sampleBoot("Two")));
    auto b = t->boot();
    // The first bundle is still held here, so the second cannot reuse its memory and the addresses
    // are bound to differ.
    QVERIFY(b.get() != a.get());
    QCOMPARE(b->staff.name, QStringLiteral("Two"));
  }

  // Damaged where the bundle is kept: in its file, or among the values as
  // earlier versions kept it.
  void unreadableBootIsNone_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("inFile");
    // Three kinds of damage in two places give six rows, and the place is part of each row's name
    // so that a failure shows which one it was.
    for (bool inFile : {true, false}) {
      const char* where = inFile ? "file" : "values";
      QTest::addRow("a list, %s", where) << "[1,2]" << inFile;
      QTest::addRow("not json, %s", where) << "{nope" << inFile;
      // Valid JSON of the right outer shape, but the price is text where a number is expected. One
      // bad field makes the whole bundle unreadable rather than leaving a partly filled one.
      QTest::addRow("bad field, %s", where) << R"({"products":[{"price":"12"}]})" << inFile;
    }
  }
  void unreadableBootIsNone() {
    QFETCH(QString, stored);
    QFETCH(bool, inFile);
    TempStore t;
    if (inFile) {
      // A good bundle is written and read first, so the file exists and the later absence can come
      // only from the damage.
      QVERIFY(t->setBoot(sampleBoot()));
      QVERIFY(t->boot());
      // The store is closed before its file is overwritten, so the damage is not made under an
      // open store.
      t.close();
      QFile file(t.dbPath() + QStringLiteral(".boot"));
      QVERIFY(file.exists());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(stored.toUtf8());
      file.close();
    } else {
      // No bundle was set in this case, so the row written here is the one the store has to judge.
      rawPut(t.dbPath(), "boot", stored);
    }
    t.reopen();
    QVERIFY(!t->boot());
  }

  void secretsNeverStoredInTheClear() {
    TempStore t;
    // The secrets are long and distinctive, so that finding one in the raw bytes cannot be chance.
    const QString token = QStringLiteral("tok-VISIBLE-secret-4242");
    QVERIFY(t->setToken(token));
    QVERIFY(t->setRememberedPassword("a@b.c", "PASSWORD-visible-99", true));
    QVERIFY(t->writeStoredList(
        PosStore::StoredList::Outbox,
        Json::array(
            {Json{{"client_id", "w"}, {"payload", {{"approval_token", "APPROVAL-visible-77"}}}}})));
    // Each queued sale, also after it changes.
    QVERIFY(t->addOperation(Json{{"discount_approval", "APPROVAL-visible-88"}}, "q1"));
    QVERIFY(t->addOperation(Json{{"discount_approval", "APPROVAL-visible-99"}}, "q2"));
    // A change, a retry and a removal each touch a row again, and none of them may leave a
    // readable copy behind, in the database or in its WAL.
    QVERIFY(t->updateOperation("q1", QStringLiteral("Refused")));
    QVERIFY(t->retryOperation("q1"));
    QVERIFY(t->removeOperation("q2"));
    const QByteArray bytes = allBytes(t.dbPath());
    // Without this, a wrong path would give no bytes and the searches below would pass for
    // nothing.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.contains("tok-VISIBLE-secret-4242"));
    QVERIFY(!bytes.contains("PASSWORD-visible-99"));
    QVERIFY(!bytes.contains("APPROVAL-visible-77"));
    QVERIFY(!bytes.contains("APPROVAL-visible-88"));
    QVERIFY(!bytes.contains("APPROVAL-visible-99"));
    // The search is case-sensitive, so this looks for the field names approval_token and
    // discount_approval: the operation is sealed whole, not just its values.
    QVERIFY(!bytes.contains("approval"));
    QVERIFY(bytes.contains("a@b.c"));  // the e-mail is plain by design
#ifndef Q_OS_WIN
    // Masks out the owner's bits and expects nothing to remain, so no one else may read or write
    // the key file.
    QCOMPARE(QFile(t.keyPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther |
                                                 QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
#endif
  }

  // Each row damages the stored token in a different way. The result must be no token, not a wrong
  // one and not a store that fails to open.
  void tamperedSecretsReadAsAbsent_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("flipped byte") << 0;
    QTest::newRow("not base64") << 1;
    QTest::newRow("plain text") << 2;
    QTest::newRow("empty") << 3;
  }
  void tamperedSecretsReadAsAbsent() {
    QFETCH(int, how);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setRememberedPassword("a@b.c", "pw", true));
    QString stored = *rawGet(t.dbPath(), "token");
    if (how == 0) {
      QByteArray bytes = QByteArray::fromBase64(stored.toLatin1());
      // The byte is changed after decoding and the result encoded again, so the text is still
      // valid Base64 and the damage lies in the sealed bytes themselves. XOR with 1 is sure to
      // change the byte.
      bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x01);
      stored = QString::fromLatin1(bytes.toBase64());
    } else if (how == 1) {
      stored = "%%%not-base64%%%";
    } else if (how == 2) {
      // This is the true token, unsealed. It must be rejected all the same: a value counts only if
      // it opens with the key.
      stored = "tok";
    } else {
      stored = "";
    }
    rawPut(t.dbPath(), "token", stored);
    t.reopen();
    QVERIFY(!t->token());
    QCOMPARE(t->rememberedPassword(), QStringLiteral("pw"));  // untouched value still reads
  }

  // A missing key is never replaced while the store holds values sealed with
  // it: the store does not open, says where the key belongs, makes no key
  // and is left as it was. Without sealed values a new key is made.
  void aMissingKeyIsNeverSilentlyReplaced_data() {
    // The second column says whether the start must be refused once the key is gone. Held sales
    // and settings need no key, so that row alone expects the store to open.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("session token") << "token" << true;
    QTest::newRow("remembered password") << "password" << true;
    QTest::newRow("queued sales") << "queued" << true;
    QTest::newRow("queued sales of the earlier form") << "outbox" << true;
    QTest::newRow("held sales and settings only") << "plain" << false;
  }
  void aMissingKeyIsNeverSilentlyReplaced() {
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString db = dir.filePath("store.sqlite"), key = dir.filePath("config/store.key");
    // Builds the store without calling init, because the callers expect different results from it.
    auto open = [&] {
      return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(db),
                                        std::make_unique<KeyFileDataProtector>(key));
    };
    {
      // The inner scope closes the store before the key is removed and the file is copied for
      // comparison, so the copy holds its settled contents.
      auto s = open();
      QVERIFY(s->init());
      QVERIFY(s->setDeviceName("Till 4"));
      ParkedSale sale;
      sale.id = "h1";
      QVERIFY(s->parkSale(sale));
      if (stored == "token") QVERIFY(s->setToken(QStringLiteral("tok")));
      if (stored == "password") QVERIFY(s->setRememberedPassword("a@b.c", "pw", true));
      for (int i = 0; stored == "queued" && i < 4; ++i)
        QVERIFY(s->addOperation(Json::object(), QStringLiteral("q%1").arg(i)));
    }
    // Puts a value straight under the key that holds the whole outbox as one list, so the check
    // for sealed data must look there as well as at the rows.
    if (stored == "outbox") rawPut(db, "outbox", "AQIDBAUGBwgJCgsMDQ4PEA==");
    QVERIFY(QFile::remove(key));
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    auto s = open();
    QString error;
    QCOMPARE(s->init(&error), !refused);
    if (refused) {
      QCOMPARE(s->openFailure(), PosStore::OpenFailure::KeyMissing);
      QCOMPARE(s->missingKeyPath(), key);
      QVERIFY(error.contains(key));
      QVERIFY(!QFile::exists(key));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), before);
      // QFileInfo gives size 0 for a missing file too, so an absent WAL and an empty one both
      // pass. A filled one would mean a change the main file does not show yet.
      QCOMPARE(QFileInfo(db + "-wal").size(), 0);
      return;
    }
    // The name and the held sale read back although the old key is gone, so they were not sealed
    // with it.
    QVERIFY(QFile::exists(key));
    QCOMPARE(s->deviceName(), QStringLiteral("Till 4"));
    QCOMPARE(s->parkedSales().size(), 1);
  }

  // Another till's key in place of this one's (a key restored from another
  // till, a data folder copied without its configuration folder) opens none
  // of the store's sealed values: the store is refused as for a missing key,
  // names the key file and changes nothing, neither the store nor the key.
  // With its own key put back it opens whole; swapped again, it is refused
  // again. A store where only some values do not open opens.
  void aKeyThatOpensNothingIsRefused_data() {
    // The stored kinds are tried separately because a token alone, or queued sales alone, must be
    // enough to tell that the key is wrong.
    QTest::addColumn<QString>("stored");
    QTest::newRow("session only") << "session";
    QTest::newRow("queued sales only") << "queued";
    QTest::newRow("queued and held sales and a session") << "all";
  }
  void aKeyThatOpensNothingIsRefused() {
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
    const QString otherKey = dir.filePath("other.key");
    auto open = [&] {
      return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(db),
                                        std::make_unique<KeyFileDataProtector>(key));
    };
    {
      auto s = open();
      QVERIFY(s->init());
      if (stored != "queued") QVERIFY(s->setToken(QStringLiteral("tok")));
      if (stored != "session") {
        QVERIFY(s->addOperation(Json::object(), QStringLiteral("q1")));
        QVERIFY(s->addOperation(Json::object(), QStringLiteral("q2")));
      }
      if (stored == "all") {
        ParkedSale sale;
        sale.id = "h1";
        QVERIFY(s->parkSale(sale));
      }
    }
    {
      // A valid key of another store.
      PosStore other(std::make_unique<SqliteKeyValueStore>(dir.filePath("other.sqlite")),
                     std::make_unique<KeyFileDataProtector>(otherKey));
      QVERIFY(other.init());
      QVERIFY(other.setToken(QStringLiteral("theirs")));
    }
    const QByteArray ours = allBytes(key), theirs = allBytes(otherKey);
    // Overwrites the key file in place. The QFile closes when the lambda ends, so the bytes are on
    // disk before a store is opened.
    auto swapIn = [&](const QByteArray& bytes) {
      QFile f(key);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QCOMPARE(f.write(bytes), bytes.size());
    };
    // The second round swaps the key again after a successful start, to show that opening with the
    // right key does not weaken the next refusal.
    for (int round = 0; round < 2; ++round) {
      swapIn(theirs);
      // Taken while no store is open: the one from the round before ended with its loop body.
      const QByteArray before = allBytes(db);
      {
        // The refused store is destroyed before the files are compared, so anything it wrote while
        // closing would show as well.
        auto s = open();
        QString error;
        QVERIFY(!s->init(&error));
        QCOMPARE(s->openFailure(), PosStore::OpenFailure::WrongKey);
        QCOMPARE(s->missingKeyPath(), key);
        QVERIFY2(error.contains(key), qPrintable(error));
      }
      QCOMPARE(allBytes(db), before);
      QCOMPARE(allBytes(key), theirs);

      swapIn(ours);
      auto s = open();
      QVERIFY(s->init());
      // What each case expects: "session" has a token and no sales, "queued" two queued sales and
      // no token, "all" a token, two queued sales and one held sale.
      QCOMPARE(s->token(),
               stored == "queued" ? std::nullopt : std::optional(QStringLiteral("tok")));
      QCOMPARE(s->outbox().size(), stored == "session" ? 0 : 2);
      QCOMPARE(s->parkedSales().size(), stored == "all" ? 1 : 0);
      QVERIFY(!s->hasUnreadableData(PosStore::StoredList::Outbox));
    }
  }

  // The counterpart of the refusal above: one value that opens proves the key right, so a row that
  // does not open is treated as damage to that row.
  void aStoreWithSomeValuesThatDoNotOpenOpens() {
    TempStore t;
    QVERIFY(t->addOperation(Json::object(), QStringLiteral("q1")));
    // A row sealed under another key beside it.
    {
      KeyFileDataProtector other(QDir(QFileInfo(t.dbPath()).path()).filePath("other.key"));
      QVERIFY(other.ready(nullptr));
      // The row has the store's own form, Base64 of sealed bytes, so the key is the one thing
      // wrong with it.
      rawPutRow(t.dbPath(), 99, QString::fromLatin1(other.protect("{}")->toBase64()));
    }
    t.reopen();
    QCOMPARE(t->outbox().size(), 1);
    QVERIFY(t->hasUnreadableData(PosStore::StoredList::Outbox));
  }

#ifndef Q_OS_WIN
  // A key file made before, or put back by hand, readable by others, is made
  // the user's alone at start.
  void anExistingKeyIsMadePrivate() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(QFile::setPermissions(
        t.keyPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    t.reopen();
    // Qt reports the current user's rights beside the owner's, so for a file the user owns both
    // sets belong in the expected value.
    QCOMPARE(QFileInfo(t.keyPath()).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(t->token(), QStringLiteral("tok"));
  }
#endif

  // Damaged queued or held sales read as nothing, stay on disk and are kept
  // aside once; readable queued sales beside them still read and change.
  void unreadableOutboxIsKeptAside_data() {
    QTest::addColumn<QString>("where");  // "row" or a key
    QTest::addColumn<QString>("damage");
    QTest::newRow("outbox row not protected") << "row"
                                              << R"({"client_id":"x"})";
    QTest::newRow("outbox row garbage") << "row"
                                        << "@@@";
    QTest::newRow("outbox as one list, not protected") << "outbox"
                                                       << R"([{"client_id":"x"}])";
    QTest::newRow("outbox as one list, garbage") << "outbox"
                                                 << "@@@";
    QTest::newRow("held sales not json") << "parked_sales" << "[{oops";
    QTest::newRow("held sales not a list") << "parked_sales" << R"({"id":1})";
  }
  void unreadableOutboxIsKeptAside() {
    QFETCH(QString, where);
    QFETCH(QString, damage);
    // A damaged row and a damaged single list both belong to the outbox. The column "where" tells
    // them apart when the damage is written and checked.
    const auto which =
        where == "parked_sales" ? PosStore::StoredList::ParkedSales : PosStore::StoredList::Outbox;
    TempStore t;
    // For the outbox this sale survives beside the damage. For held sales the damage overwrites
    // the one value that holds the list, so the sale is gone with it and an empty list is
    // expected.
    QVERIFY(t->writeStoredList(which, ops({"old"})));
    if (where == "row")
      rawPutRow(t.dbPath(), 50, damage);
    else
      rawPut(t.dbPath(), where, damage);
    t.reopen();
    const Json readable = which == PosStore::StoredList::Outbox ? queued({"old"}) : Json::array();
    QCOMPARE(t->storedList(which), readable);  // the damage reads as nothing
    QVERIFY(t->hasUnreadableData(which));
    const Json added =
        which == PosStore::StoredList::Outbox ? queued({"old", "new"}) : ops({"new"});
    QVERIFY(t->writeStoredList(
        which, which == PosStore::StoredList::Outbox ? ops({"old", "new"}) : ops({"new"})));
    t.reopen();
    QCOMPARE(t->storedList(which), added);
    const QStringList kept = t->keptUnreadableKeys(which);
    QCOMPARE(kept.size(), 1);
    // The copy is the damaged text unchanged, not a repaired or shortened form.
    QCOMPARE(rawGet(t.dbPath(), kept.first()), damage);  // the damaged data is still on disk
    // Outbox damage also stays in its original place, next to the copy. Held sales have no such
    // check, because the new list now occupies their key.
    if (where == "row") QCOMPARE(rawGetRow(t.dbPath(), 50), damage);
    if (where == "outbox") QCOMPARE(rawGet(t.dbPath(), where), damage);
    // The copy and a successful write do not clear the flag, so the till can still tell that
    // something was lost from view.
    QVERIFY(t->hasUnreadableData(which));
    // Later writes and starts keep no second copy.
    QVERIFY(t->writeStoredList(which, ops({"new", "newer"})));
    t.reopen();
    QCOMPARE(t->keptUnreadableKeys(which).size(), 1);
  }

  // The lists change only through their own operations, never through the
  // generic setter: memory, disk and the decoded lists always agree.
  void listsAreNotWrittenThroughTheGenericSetter_data() {
    // Besides the two lists, the copies kept aside are closed to the setter, by the beginning of
    // their key: the names here belong to no copy this test made.
    QTest::addColumn<QString>("key");
    QTest::newRow("outbox") << "outbox";
    QTest::newRow("held sales") << "parked_sales";
    QTest::newRow("outbox kept aside") << "outbox_unreadable_20260101T000000000";
    QTest::newRow("held sales kept aside") << "parked_sales_unreadable_x";
  }
  void listsAreNotWrittenThroughTheGenericSetter() {
    QFETCH(QString, key);
    TempStore t;
    QVERIFY(t->writeStoredList(PosStore::StoredList::Outbox, ops({"a"})));
    QVERIFY(t->writeStoredList(PosStore::StoredList::ParkedSales, ops({"p"})));
    // The earlier value is the yardstick rather than a fixed one, since some of these keys may
    // have no value at all.
    const std::optional<QString> before = t->text(key);
    QVERIFY(!t->setText(key, QStringLiteral("[]")));
    QCOMPARE(t->text(key), before);
    // A call without a value is refused too, so a list or a copy cannot be removed this way
    // either.
    QVERIFY(!t->setText(key, std::nullopt));
    QCOMPARE(t->text(key), before);
    t.reopen();
    QCOMPARE(t->text(key), before);
    QCOMPARE(t->storedList(PosStore::StoredList::Outbox), queued({"a"}));
    QCOMPARE(t->storedList(PosStore::StoredList::ParkedSales), ops({"p"}));
    QVERIFY(t->setText("last_sync_error", QStringLiteral("other keys still work")));
  }

  void failedListWritesAreReported() {
    TempStore t;
    QVERIFY(t->writeStoredList(PosStore::StoredList::Outbox, ops({"a"})));
    QVERIFY(t->writeStoredList(PosStore::StoredList::ParkedSales, ops({"p"})));
    // From here the fixture makes every write fail, from the first one on. The value -1 further
    // down lifts that again.
    t.failWritesAfter(0);
    QVERIFY(!t->writeStoredList(PosStore::StoredList::Outbox, ops({"a", "b"})));
    // Emptying a list is a write like any other. If its failure went unnoticed, a held sale would
    // vanish from the screen and return at the next start.
    QVERIFY(!t->writeStoredList(PosStore::StoredList::ParkedSales, ops({})));
    // Nothing claims to be queued or held that is not on disk.
    QCOMPARE(t->storedList(PosStore::StoredList::Outbox), queued({"a"}));
    QCOMPARE(t->storedList(PosStore::StoredList::ParkedSales), ops({"p"}));
    t.failWritesAfter(-1);
    // The checks above may be answered from memory. This one shows that the disk was left alone as
    // well.
    t.reopen();
    QCOMPARE(t->storedList(PosStore::StoredList::Outbox), queued({"a"}));
    QCOMPARE(t->storedList(PosStore::StoredList::ParkedSales), ops({"p"}));
  }

  // Nothing changes a list until its unreadable data has a copy kept aside:
  // a till that cannot write that copy changes nothing, and the damaged data
  // stays where it was until the copy can be made.
  void keepingAsideMustSucceedFirst_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("outbox row") << "row";
    QTest::newRow("outbox as one list") << "outbox";
    QTest::newRow("held sales") << "parked_sales";
  }
  void keepingAsideMustSucceedFirst() {
    QFETCH(QString, where);
    const auto which =
        where == "parked_sales" ? PosStore::StoredList::ParkedSales : PosStore::StoredList::Outbox;
    TempStore t;
    // The damage is the sole content here, so a copy found later can have come from nothing else.
    if (where == "row")
      rawPutRow(t.dbPath(), 7, "damaged");
    else
      rawPut(t.dbPath(), where, "damaged");
    // Set before the reopen, because opening is the moment at which the store first tries to make
    // the copy.
    t.failWritesAfter(0);
    t.reopen();  // the copy at opening fails too
    QVERIFY(t->keptUnreadableKeys(which).isEmpty());
    QVERIFY(t->hasUnreadableData(which));
    QVERIFY(!t->writeStoredList(which, ops({"n"})));
    if (which == PosStore::StoredList::Outbox) {
      // Adding a single sale must be refused just like replacing the whole list, and the sale must
      // not appear in memory either.
      QVERIFY(!t->addOperation(Json::object(), "n"));
      QVERIFY(t->outbox().isEmpty());
    } else {
      QVERIFY(!t->parkSale(ParkedSale{}));
    }
    t.failWritesAfter(-1);
    // With writes working again, the next start makes the copy that failed before, with no change
    // to the list needed to trigger it.
    t.reopen();
    if (where == "row")
      QCOMPARE(rawGetRow(t.dbPath(), 7), QStringLiteral("damaged"));
    else
      QCOMPARE(rawGet(t.dbPath(), where), QStringLiteral("damaged"));
    const QStringList kept = t->keptUnreadableKeys(which);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(rawGet(t.dbPath(), kept.first()), QStringLiteral("damaged"));
  }

  // A value whose stored kind does not match is ignored, not converted. Both texts would give
  // something other than the default if parsed, true and 9300, so a conversion would show.
  void wrongKindReadsAsDefault() {
    TempStore t;
    rawPut(t.dbPath(), "offline_mode", "true", 0);  // text, not a boolean
    rawPut(t.dbPath(), "printer_port", "9300", 0);
    t.reopen();
    QVERIFY(!t->offline());
    QCOMPARE(t->printerPort(), 9100);
  }

  void damagedStoreFailsToOpen() {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.sqlite");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file has content but no SQLite header, so it is a damaged database and not a new, empty
    // one.
    f.write(QByteArray(4096, 'x'));
    f.close();
    PosStore store(std::make_unique<SqliteKeyValueStore>(path),
                   std::make_unique<KeyFileDataProtector>(dir.filePath("k")));
    QString error;
    QVERIFY(!store.init(&error));
    QVERIFY(!error.isEmpty());
    // ...and the damaged file is left as it was.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
  }

#ifndef Q_OS_WIN
  // Held sales carry customers' details and the boot data the staff's: the
  // store's folders and files are the user's alone, also an older store's.
  void filesAreForTheUserAlone() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("data/Zentika POS");
    const QString db = folder + "/device-store.sqlite";
    // Opens the store, writes to it and checks the rights while it is still open. It runs twice,
    // first on folders that do not exist yet, then on an existing store.
    const auto open = [&] {
      auto store = std::make_unique<PosStore>(
          std::make_unique<SqliteKeyValueStore>(db),
          std::make_unique<KeyFileDataProtector>(dir.filePath("config/Zentika POS/key")));
      QVERIFY(store->init());
      ParkedSale sale;
      sale.id = "h1";
      sale.customerName = "Wanjiru";
      QVERIFY(store->parkSale(sale));
      const QFile::Permissions user = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                      QFile::WriteUser;
      // A folder needs the execute right to be entered, so the owner keeps it there. The files
      // must not have it.
      const QFile::Permissions folderRights = user | QFile::ExeOwner | QFile::ExeUser;
      for (const QString& f : {dir.filePath("data"), folder, dir.filePath("config/Zentika POS")})
        QCOMPARE(QFileInfo(f).permissions(), folderRights);
      // SQLite keeps its WAL and shared-memory files while the store is open.
      for (const QString& f : {db, db + "-wal", db + "-shm"}) {
        // Checked first so that a missing file is named as such and not reported as one with wrong
        // rights.
        QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QCOMPARE(QFileInfo(f).permissions(), user);
      }
    };
    open();
    // A store made before, readable by everyone.
    QVERIFY(QFile::setPermissions(
        db, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The rights are checked again in full, so opening must narrow an existing file and not just
    // create new ones narrowly.
    open();
  }
#endif

  // A key file that exists but is too short is refused even for a store with nothing in it. Only a
  // key file that is absent leads to a new one, and then only where no sealed values depend on it.
  void damagedKeyFileFailsToOpen() {
    QTemporaryDir dir;
    QFile k(dir.filePath("k"));
    QVERIFY(k.open(QIODevice::WriteOnly));
    k.write("short");
    k.close();
    PosStore store(std::make_unique<SqliteKeyValueStore>(dir.filePath("s.sqlite")),
                   std::make_unique<KeyFileDataProtector>(dir.filePath("k")));
    QString error;
    QVERIFY(!store.init(&error));
    QVERIFY(error.contains("key file"));
  }
};

// The guiless main runs the tests on a QCoreApplication, so no display is needed. The moc output
// has to be included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPosStore)
#include "tst_pos_store.moc"
