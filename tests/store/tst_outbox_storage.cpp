#include <sqlite3.h>

#include <QtTest>

#include "store/data_protection.h"
#include "support/full_disk.h"
#include "support/temp_store.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/uuid.h"

namespace {
using List = PosStore::StoredList;

const QDateTime kNow(QDate(2026, 3, 5), QTime(11, 7, 9, 120), Qt::UTC);

Json payload(int n) {
  return Json{{"items", Json::array()}, {"discount", n}, {"note", "sale"}};
}

// The outbox in short: "id:status:error" per operation, error "-" when none.
QString summary(const QList<OutboxOp>& ops) {
  QStringList parts;
  for (const OutboxOp& op : ops)
    parts << op.clientId + ":" + op.status + ":" + op.error.value_or(QStringLiteral("-"));
  return parts.join(' ');
}

// Queues a, b, a, c: one client id held twice, as a repeated send could leave it.
void queueFixture(PosStore& s) {
  int n = 0;
  for (const char* id : {"a", "b", "a", "c"}) QVERIFY(s.addOperation(payload(n++), id));
}

// The store in tests/store/fixtures was written by the version that kept the
// outbox as one protected list (and the other values as today): five queued
// sales made from fixturePayload(0..4), the second refused with a reason,
// the third without one, the fifth under the first one's client id; two held
// sales made by fixtureHeld(1..2); a session token, a remembered sign-in, a
// till name and the marks of a failed sync.
const char* const kFixtureIds[] = {
    "5b2f6d1e-8c3a-4f0b-9e7d-1a2b3c4d5e01", "5b2f6d1e-8c3a-4f0b-9e7d-1a2b3c4d5e02",
    "5b2f6d1e-8c3a-4f0b-9e7d-1a2b3c4d5e03", "5b2f6d1e-8c3a-4f0b-9e7d-1a2b3c4d5e04",
    "5b2f6d1e-8c3a-4f0b-9e7d-1a2b3c4d5e01"};

QString fixture(const char* name) {
  return qEnvironmentVariable("ZTK_SOURCE_DIR") + QStringLiteral("/tests/store/fixtures/") +
         QLatin1String(name);
}

Json fixturePayload(int n) {
  Json items = Json::array();
  for (int i = 0; i < 3; ++i)
    items.push_back(Json{{"product_id", 100 + n * 10 + i},
                         {"shade_id", i == 1 ? 7 : 0},
                         {"name", "Velvet Matte Lipstick — Shade " + std::to_string(i)},
                         {"barcode", "6001" + std::to_string(n * 100 + i)},
                         {"qty", 1 + i},
                         {"unit_price", 850 + 125 * i},
                         {"discount", i == 2 ? 50 : 0}});
  return Json{
      {"items", items},
      {"tenders", Json::array({Json{{"method", "cash"}, {"amount", 5000 + n}, {"reference", ""}}})},
      {"discount", n * 10},
      {"customer_name", "Wanjirũ Kamau"},
      {"customer_phone", "0712 345 678"},
      {"note", "Zawadi 🎁 n" + std::to_string(n)},
      {"offline", n % 2 == 0},
      {"discount_approval", "APPROVAL-fixture-" + std::to_string(n)}};
}

QList<OutboxOp> fixtureOutbox() {
  QList<OutboxOp> ops;
  for (int n = 0; n < 5; ++n) {
    OutboxOp op;
    op.clientId = QString::fromLatin1(kFixtureIds[n]);
    op.payload = fixturePayload(n);
    op.createdAt = QStringLiteral("2026-03-04T08:00:0%1.250Z").arg(n);
    ops.append(op);
  }
  ops[1].status = ops[2].status = QStringLiteral("conflict");
  ops[1].error = QStringLiteral("Price changed on the server");
  return ops;
}

ParkedSale fixtureHeld(int n) {
  Product p;
  p.id = 40 + n;
  p.name = QStringLiteral("Rose Water Mist %1").arg(n);
  p.price = 1200 + n;
  p.trackStock = true;
  p.stock = 9;
  Shade shade;
  shade.id = 3;
  shade.name = "Pink";
  shade.price = 1300;
  shade.stock = 4;
  p.shades = {shade};
  CartLine line;
  line.product = p;
  line.shade = shade;
  line.qty = 2;
  line.unitPrice = 1300;
  line.discount = 100;
  line.barcode = "616000123";
  ParkedSale sale;
  sale.id = QStringLiteral("held-%1").arg(n);
  sale.createdAt = QStringLiteral("2026-03-04T09:1%1:00.000").arg(n);
  sale.customerName = QStringLiteral("Customer %1").arg(n);
  sale.customerPhone = "0700000000";
  sale.note = "Collect later";
  sale.orderDiscount = 50 * n;
  sale.lines = {line};
  return sale;
}

QByteArray fileBytes(const QString& dbPath) {
  QByteArray bytes;
  for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
    QFile f(dbPath + suffix);
    if (f.open(QIODevice::ReadOnly)) bytes += f.readAll();
  }
  return bytes;
}

// The number of the outbox's rows in the file; -1 when it has no such table.
int rowsInFile(const QString& dbPath) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  int n = -1;
  if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
          SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM outbox_rows", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

// A copy of the store of the earlier form in `dir`: its file and key.
std::pair<QString, QString> copyOfTheEarlierForm(const QTemporaryDir& dir) {
  const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
  if (!QFile::copy(fixture("whole-list-store.sqlite"), db) ||
      !QFile::copy(fixture("whole-list-store.key"), key))
    qFatal("cannot copy the store of the earlier form");
  QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
  return {db, key};
}

ParkedSale held(const QString& id, const QString& customer) {
  Product p;
  p.id = 3;
  p.name = "Serum";
  p.price = 2500;
  CartLine line;
  line.product = p;
  line.qty = 2;
  line.unitPrice = 2500;
  ParkedSale s;
  s.id = id;
  s.createdAt = "2026-03-05T14:07:09.120";
  s.customerName = customer;
  s.lines = {line};
  return s;
}
}  // namespace

class TestOutboxStorage : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    Clock::setSourceForTests([] { return kNow; });
    int n = 0;
    Uuid::setSourceForTests([n]() mutable { return QStringLiteral("new-%1").arg(++n); });
  }
  void cleanup() {
    Clock::setSourceForTests({});
    Uuid::setSourceForTests({});
  }

  void addingToAnEmptyOutbox() {
    TempStore t;
    QVERIFY(t->outbox().isEmpty());
    const auto op = t->addOperation(payload(5), "ref-1");
    QVERIFY(op);
    QCOMPARE(op->createdAt, QStringLiteral("2026-03-05T11:07:09.120Z"));
    t.reopen();
    QCOMPARE(t->outbox(), QList<OutboxOp>{*op});
    // On disk: one sealed row holding the operation's stored form.
    QCOMPARE(t.rowsOnDisk(),
             QStringList{QStringLiteral(R"({"client_id":"ref-1","kind":"sale",)"
                                        R"("payload":{"items":[],"discount":5,"note":"sale"},)"
                                        R"("created_at":"2026-03-05T11:07:09.120Z",)"
                                        R"("status":"pending","error":null})")});
    // Appended at the end, also under a client id already queued.
    QVERIFY(t->addOperation(payload(6), "ref-1"));
    QCOMPARE(summary(t->outbox()), QStringLiteral("ref-1:pending:- ref-1:pending:-"));
    QVERIFY(!t->addOperation(Json::array(), "ref-2"));  // only objects are payloads
    QCOMPARE(t->outbox().size(), 2);
  }

  void changingOperations_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("update both a") << "update:Out of stock"
                                   << "a"
                                   << "a:conflict:Out of stock b:pending:- a:conflict:Out of stock "
                                      "c:pending:-";
    QTest::newRow("update without error") << "update"
                                          << "b"
                                          << "a:pending:- b:conflict:- a:pending:- c:pending:-";
    QTest::newRow("update unknown") << "update:x"
                                    << "zz"
                                    << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("remove both a") << "remove"
                                   << "a"
                                   << "b:pending:- c:pending:-";
    QTest::newRow("remove unknown") << "remove"
                                    << "zz"
                                    << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("retry both a") << "retry"
                                  << "a"
                                  << "new-1:pending:- b:pending:- new-2:pending:- c:pending:-";
    QTest::newRow("retry unknown") << "retry"
                                   << "zz"
                                   << "a:pending:- b:pending:- a:pending:- c:pending:-";
  }
  void changingOperations() {
    QFETCH(QString, change);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    TempStore t;
    queueFixture(t.store());
    bool ok = false;
    if (change.startsWith("update"))
      ok = t->updateOperation(
          id, change.contains(':') ? std::optional(change.section(':', 1)) : std::nullopt);
    else if (change == "remove")
      ok = t->removeOperation(id);
    else
      ok = t->retryOperation(id);
    QVERIFY(ok);
    t.reopen();
    QCOMPARE(summary(t->outbox()), expected);
    // Payloads and stamps stay with their operations.
    int n = 0;
    for (const OutboxOp& op : t->outbox()) {
      QCOMPARE(op.createdAt, QStringLiteral("2026-03-05T11:07:09.120Z"));
      if (change != "remove") QCOMPARE(op.payload, payload(n++));
    }
  }

  void retryAfterConflict() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->updateOperation("b", QStringLiteral("Price changed")));
    QVERIFY(t->retryOperation("b"));
    const OutboxOp b = t->outbox().at(1);
    QCOMPARE(b.clientId, QStringLiteral("new-1"));
    QCOMPARE(b.status, QStringLiteral("pending"));
    QVERIFY(!b.error);
    QCOMPARE(b.payload, payload(1));
    QCOMPARE(json::dump(t->storedList(List::Outbox)[1]["error"]), QStringLiteral("null"));
  }

  // Every change is one transaction, whatever number of operations it
  // touches; a change that matches nothing writes nothing.
  void eachChangeIsOneTransaction_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("add") << "add" << 1
                         << "a:pending:- b:pending:- a:pending:- c:pending:- d:pending:-";
    QTest::newRow("update both a")
        << "update a" << 1 << "a:conflict:no b:pending:- a:conflict:no c:pending:-";
    QTest::newRow("remove both a") << "remove a" << 1 << "b:pending:- c:pending:-";
    QTest::newRow("retry both a") << "retry a" << 1
                                  << "new-1:pending:- b:pending:- new-2:pending:- c:pending:-";
    QTest::newRow("verdicts") << "verdicts" << 1 << "b:conflict:no";
    QTest::newRow("update unknown")
        << "update zz" << 0 << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("remove unknown")
        << "remove zz" << 0 << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("retry unknown")
        << "retry zz" << 0 << "a:pending:- b:pending:- a:pending:- c:pending:-";
  }
  void eachChangeIsOneTransaction() {
    QFETCH(QString, change);
    QFETCH(int, writes);
    QFETCH(QString, expected);
    TempStore t;
    queueFixture(t.store());
    const int before = t.writes();
    const QString id = change.section(' ', 1);
    bool ok = false;
    if (change == "add")
      ok = bool(t->addOperation(payload(4), "d"));
    else if (change.startsWith("update"))
      ok = t->updateOperation(id, QStringLiteral("no"));
    else if (change.startsWith("remove"))
      ok = t->removeOperation(id);
    else if (change.startsWith("retry"))
      ok = t->retryOperation(id);
    else
      ok = t->applyVerdicts({{"a", true, std::nullopt},
                             {"b", false, QStringLiteral("no")},
                             {"c", true, std::nullopt}});
    QVERIFY(ok);
    QCOMPARE(t.writes() - before, writes);
    QCOMPARE(summary(t->outbox()), expected);
    t.reopen();
    QCOMPARE(summary(t->outbox()), expected);
  }

  // A change whose transaction fails part-way leaves nothing of it, in
  // memory or on disk: the file refuses the write of one row (the last one
  // the change touches) after the others have gone through.
  void aChangeIsAllOrNothing_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("update both a") << "update";
    QTest::newRow("remove both a") << "remove";
    QTest::newRow("retry both a") << "retry";
    QTest::newRow("verdicts") << "verdicts";
  }
  void aChangeIsAllOrNothing() {
    QFETCH(QString, change);
    TempStore t;
    queueFixture(t.store());
    const QString before = summary(t->outbox());
    const QStringList rowsBefore = t.rowsOnDisk();
    {
      // Rows are numbered in outbox order: the second "a" is row 3.
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(t.dbPath()).constData(), &db), SQLITE_OK);
      for (const char* sql :
           {"CREATE TRIGGER refuse_update BEFORE UPDATE ON outbox_rows WHEN OLD.seq = 3 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END",
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON outbox_rows WHEN OLD.seq = 3 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"})
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    bool ok = true;
    if (change == "update")
      ok = t->updateOperation("a", QStringLiteral("no"));
    else if (change == "remove")
      ok = t->removeOperation("a");
    else if (change == "retry")
      ok = t->retryOperation("a");
    else
      ok = t->applyVerdicts({{"b", true, std::nullopt}, {"a", false, QStringLiteral("no")}});
    QVERIFY(!ok);
    QCOMPARE(summary(t->outbox()), before);
    QCOMPARE(t->pendingCount(), 4);
    QCOMPARE(t.rowsOnDisk(), rowsBefore);
    t.reopen();
    QCOMPARE(summary(t->outbox()), before);
  }

  // Verdicts applied in one transaction leave the same outbox as applying
  // them one by one.
  void verdictsInOneTransaction_data() {
    QTest::addColumn<QString>("verdicts");  // id+ (taken) or id-error (refused), blank-separated
    QTest::newRow("take and refuse") << "a+ b-Out_of_stock";
    QTest::newRow("refused, then taken") << "a-x a+";
    QTest::newRow("taken, then refused") << "c+ c-y";
    QTest::newRow("refused twice, last reason stands") << "b-first b-second";
    QTest::newRow("refused without reason") << "b-";
    QTest::newRow("unknown ids") << "zz+ yy-q";
    QTest::newRow("everything") << "a+ b+ c+";
  }
  void verdictsInOneTransaction() {
    QFETCH(QString, verdicts);
    TempStore batch, oneByOne;
    queueFixture(batch.store());
    queueFixture(oneByOne.store());
    QList<OutboxVerdict> list;
    for (const QString& v : verdicts.split(' ')) {
      const int at = v.indexOf(QRegularExpression("[+-]"));
      OutboxVerdict verdict{v.left(at), v[at] == '+', std::nullopt};
      if (!verdict.taken && at + 1 < v.size()) verdict.error = v.mid(at + 1);
      list.append(verdict);
      QVERIFY(verdict.taken ? oneByOne->removeOperation(verdict.clientId)
                            : oneByOne->updateOperation(verdict.clientId, verdict.error));
    }
    const int before = batch.writes();
    QVERIFY(batch->applyVerdicts(list));
    QVERIFY(batch.writes() - before <= 1);
    QCOMPARE(batch->outbox(), oneByOne->outbox());
    QCOMPARE(batch->pendingCount(), oneByOne->pendingCount());
    QCOMPARE(batch->conflictCount(), oneByOne->conflictCount());
    batch.reopen();
    QCOMPARE(batch->storedList(List::Outbox), oneByOne->storedList(List::Outbox));
    QCOMPARE(batch.rowsOnDisk(), QStringList(oneByOne.rowsOnDisk()));
  }

  void failedWritesChangeNothing() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->parkSale(held("h1", "Ann")));
    const QString before = summary(t->outbox());
    t.failWritesAfter(0);
    QVERIFY(!t->addOperation(payload(9), "late"));
    QVERIFY(!t->updateOperation("a", QStringLiteral("no")));
    QVERIFY(!t->removeOperation("b"));
    QVERIFY(!t->retryOperation("c"));
    QVERIFY(!t->applyVerdicts({{"a", true, std::nullopt}}));
    QVERIFY(!t->parkSale(held("h2", "Ben")));
    QVERIFY(!t->removeParked("h1"));
    // Nothing is reported queued, held or gone that is not so on disk.
    QCOMPARE(summary(t->outbox()), before);
    QCOMPARE(t->parkedSales().size(), 1);
    t.failWritesAfter(-1);
    t.reopen();
    QCOMPARE(summary(t->outbox()), before);
    QCOMPARE(t->parkedSales().size(), 1);
  }

  // Stored data that cannot be read (a queued operation's row, the outbox as
  // one list as earlier versions kept it, or the held sales) reads as
  // nothing, stays on disk, and a copy is kept aside once; readable queued
  // operations beside it still read.
  void unreadableListsAreKeptAside_data() {
    QTest::addColumn<bool>("outbox");
    QTest::addColumn<QString>("where");  // "row", "sealed row" or the key
    QTest::addColumn<QString>("damage");
    QTest::newRow("outbox row garbage") << true << "row"
                                        << "@@@";
    QTest::newRow("outbox row not protected") << true << "row"
                                              << R"({"client_id":"old","kind":"sale"})";
    QTest::newRow("outbox row payload not an object") << true << "sealed row"
                                                      << R"({"client_id":"old","payload":"x"})";
    QTest::newRow("outbox row not an object") << true << "sealed row"
                                              << "7";
    QTest::newRow("outbox row not JSON") << true << "sealed row"
                                         << "{oops";
    QTest::newRow("outbox as one list, garbage") << true << "outbox"
                                                 << "@@@";
    QTest::newRow("held sales not JSON") << false << "parked_sales"
                                         << "[{oops";
    QTest::newRow("held line product not an object")
        << false << "parked_sales"
        << R"([{"id":"h0","lines":[{"product":"Serum"}]}])";
    QTest::newRow("held sale discount as text") << false << "parked_sales"
                                                << R"([{"id":"h0","order_discount":"5"}])";
  }
  void unreadableListsAreKeptAside() {
    QFETCH(bool, outbox);
    QFETCH(QString, where);
    QFETCH(QString, damage);
    const List which = outbox ? List::Outbox : List::ParkedSales;
    TempStore t;
    if (outbox) QVERIFY(t->addOperation(payload(1), "before"));
    if (where.endsWith("row")) {
      t.putRowBehindTheStore(100, damage.toUtf8(), where == "sealed row");
    } else {
      t.putBehindTheStore(where, damage);
    }
    // The readable operation beside it still reads; the damage does not.
    QCOMPARE(outbox ? t->outbox().size() : t->parkedSales().size(), outbox ? 1 : 0);
    QVERIFY(t->hasUnreadableData(which));
    const QStringList kept = t->keptUnreadableKeys(which);
    QCOMPARE(kept.size(), 1);  // kept aside at once
    const std::optional<QString> copy = t->text(kept.first());
    QVERIFY(copy);

    if (outbox)
      QVERIFY(t->addOperation(payload(2), "after"));
    else
      QVERIFY(t->parkSale(held("h1", "Ann")));
    t.reopen();
    QCOMPARE(outbox ? t->outbox().size() : t->parkedSales().size(), outbox ? 2 : 1);
    if (outbox) QCOMPARE(t->outbox().last().clientId, QStringLiteral("after"));
    // One copy, still the same, whatever happened since.
    QCOMPARE(t->keptUnreadableKeys(which), kept);
    QCOMPARE(t->text(kept.first()), copy);
    if (where == "row") QCOMPARE(*copy, damage);
    if (where.endsWith("row")) {
      // The row itself is still in its place, untouched.
      QCOMPARE(t.rowsOnDisk().size(), 3);
      QCOMPARE(t.rowsOnDisk()[1], damage);
    } else if (outbox) {
      QCOMPARE(t->text(where), std::optional<QString>(damage));
    }
  }

  // Unreadable data found at start-up is kept aside at once, so the till can
  // say since when; later starts and writes keep no second copy of it.
  void unreadableListsSayWhichAndSinceWhen() {
    TempStore t;
    QVERIFY(t->unreadableLists().isEmpty());
    t.putBehindTheStore("parked_sales", "[{oops");
    QCOMPARE(t->unreadableLists().size(), 1);
    QCOMPARE(t->unreadableLists()[0].which, List::ParkedSales);
    QCOMPARE(t->unreadableLists()[0].since, kNow);
    QCOMPARE(t->text("parked_sales"), std::optional<QString>("[{oops"));  // still in place

    // A day later the outbox is found damaged too.
    Clock::setSourceForTests([] { return kNow.addDays(1); });
    t.putBehindTheStore("outbox", "@@@");
    QVERIFY(t->addOperation(payload(1), "new"));
    t.reopen();
    QVERIFY(t->parkSale(held("h1", "Ann")));
    t.reopen();
    const QList<PosStore::UnreadableList> lists = t->unreadableLists();
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0].which, List::Outbox);
    QCOMPARE(lists[0].since, kNow.addDays(1));
    QCOMPARE(lists[1].which, List::ParkedSales);
    QCOMPARE(lists[1].since, kNow);
    QCOMPARE(t->keptUnreadableKeys(List::Outbox).size(), 1);
    QCOMPARE(t->keptUnreadableKeys(List::ParkedSales).size(), 1);
    QCOMPARE(t->outbox().size(), 1);
    QCOMPARE(t->parkedSales().size(), 1);
  }

  void heldSales() {
    TempStore t;
    QVERIFY(t->parkedSales().isEmpty());
    const ParkedSale a = held("h1", "Ann"), b = held("h2", ""), c = held("h3", "Cy");
    QVERIFY(t->parkSale(a));
    QVERIFY(t->parkSale(b));
    QVERIFY(t->parkSale(c));
    QVERIFY(t->removeParked("h2"));
    QVERIFY(t->removeParked("unknown"));
    t.reopen();
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({a, c}));
    QCOMPARE(t->storedList(List::ParkedSales)[0], a.toJson());
  }

  // Resuming takes the chosen sale out and holds the open order in one
  // write: both happen, or neither does.
  void resumingSwapsInOneWrite() {
    TempStore t;
    const ParkedSale a = held("h1", "Ann"), b = held("h2", "Ben"), open = held("h9", "Open");
    QVERIFY(t->parkSale(a));
    QVERIFY(t->parkSale(b));
    t.failWritesAfter(0);
    QVERIFY(!t->resumeParked("h1", open));
    QVERIFY(!t->resumeParked("h1", std::nullopt));
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({a, b}));
    t.failWritesAfter(-1);
    QVERIFY(t->resumeParked("h1", open));
    t.reopen();
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({b, open}));
    QVERIFY(t->resumeParked("h2", std::nullopt));
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({open}));
  }

  // A store written by the earlier version opens with every queued and held
  // sale as it was: the outbox moves into rows in one transaction, still
  // sealed, in its order, and the old list is gone.
  void openingAStoreOfTheEarlierForm() {
    TempStore t;
    const int before = t.writes();
    t.openFrom(fixture("whole-list-store.sqlite"), fixture("whole-list-store.key"));
    QCOMPARE(t.writes() - before, 1);

    const QList<OutboxOp> expected = fixtureOutbox();
    QCOMPARE(t->outbox(), expected);
    QCOMPARE(t->pendingCount(), 3);
    QCOMPARE(t->conflictCount(), 2);
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({fixtureHeld(1), fixtureHeld(2)}));
    QCOMPARE(t->token(), QStringLiteral("TOKEN-fixture-secret"));
    QCOMPARE(t->rememberedPassword(), QStringLiteral("PASSWORD-fixture-secret"));
    QCOMPARE(t->deviceName(), QStringLiteral("Till 7"));
    QCOMPARE(t->lastSync(), QStringLiteral("2026-03-04T08:00:05.250"));
    QVERIFY(t->lastSyncError()->startsWith("No connection to the server — 3 sale(s)"));
    QVERIFY(!t->hasUnreadableData(List::Outbox));
    QVERIFY(t->unreadableLists().isEmpty());

    QVERIFY(!t->text("outbox"));
    QStringList rows;
    for (const OutboxOp& op : expected) rows << json::dump(op.toJson());
    QCOMPARE(t.rowsOnDisk(), rows);
    const QByteArray bytes = fileBytes(t.dbPath());
    for (const char* secret : {"APPROVAL-fixture", "TOKEN-fixture", "PASSWORD-fixture"})
      QVERIFY2(!bytes.contains(secret), secret);

    // Opened again: nothing moves a second time.
    const int opened = t.writes();
    t.reopen();
    QCOMPARE(t.writes(), opened);
    QCOMPARE(t->outbox(), expected);
    QCOMPARE(t.rowsOnDisk(), rows);
  }

  // When the move cannot be written, the till still shows and can send the
  // queued sales, changes nothing on disk, and moves them with the next
  // change of the outbox, in the same transaction.
  void movingTheEarlierFormWaitsForAWrite() {
    TempStore t;
    t.failWritesAfter(0);
    t.openFrom(fixture("whole-list-store.sqlite"), fixture("whole-list-store.key"));
    const QList<OutboxOp> expected = fixtureOutbox();
    QCOMPARE(t->outbox(), expected);
    QVERIFY(t->text("outbox"));
    QVERIFY(t.rowsOnDisk().isEmpty());
    QVERIFY(!t->addOperation(payload(9), "late"));
    QVERIFY(!t->removeOperation(kFixtureIds[3]));
    QCOMPARE(t->outbox(), expected);

    t.failWritesAfter(-1);
    const int before = t.writes();
    QVERIFY(t->removeOperation(kFixtureIds[3]));
    QCOMPARE(t.writes() - before, 1);
    QVERIFY(!t->text("outbox"));
    QList<OutboxOp> left = expected;
    left.removeAt(3);
    QCOMPARE(t->outbox(), left);
    t.reopen();
    QCOMPARE(t->outbox(), left);
    QCOMPARE(t.rowsOnDisk().size(), 4);
  }

  // A till upgraded on a nearly full disk starts: its store of the earlier
  // form has no room for the outbox's table (the WAL cannot take one page),
  // so it opens on everything it holds, every change says that it failed,
  // and the first write that goes through makes the table and moves the
  // outbox, in that one transaction.
  void upgradedOnANearlyFullDisk() {
    QTemporaryDir dir;
    const auto [db, key] = copyOfTheEarlierForm(dir);
    auto writes = std::make_shared<int>(0);
    auto open = [&, db = db, key = key] {
      return std::make_unique<PosStore>(
          std::make_unique<FailingKeyValueStore>(std::make_unique<SqliteKeyValueStore>(db),
                                                 std::make_shared<int>(-1), writes),
          std::make_unique<KeyFileDataProtector>(key));
    };
    const QList<OutboxOp> expected = fixtureOutbox();
    const QList<ParkedSale> heldSales = {fixtureHeld(1), fixtureHeld(2)};
    auto store = open();
    {
      // Room for SQLite's shared-memory file (32 KiB), none for the log.
      FullDisk disk(32 * 1024);
      QString error;
      QVERIFY2(store->init(&error), qPrintable(error));
      QCOMPARE(store->outbox(), expected);
      QCOMPARE(store->pendingCount(), 3);
      QCOMPARE(store->conflictCount(), 2);
      QCOMPARE(store->parkedSales(), heldSales);
      QCOMPARE(store->token(), QStringLiteral("TOKEN-fixture-secret"));
      QVERIFY(!store->hasUnreadableData(List::Outbox));

      QVERIFY(!store->addOperation(payload(9), "late"));
      QVERIFY(!store->removeOperation(kFixtureIds[3]));
      QVERIFY(!store->retryOperation(kFixtureIds[1]));
      QVERIFY(!store->applyVerdicts({{kFixtureIds[0], true, std::nullopt}}));
      QVERIFY(!store->parkSale(held("h9", "Late")));
      QVERIFY(!store->setDeviceName("Till 8"));
      QCOMPARE(store->outbox(), expected);
      QCOMPARE(store->parkedSales(), heldSales);
    }
    QCOMPARE(*writes, 0);
    QCOMPARE(rowsInFile(db), -1);  // untouched: still the earlier form

    // Room again: the first write that goes through carries the move.
    QVERIFY(store->setDeviceName("Till 9"));
    QCOMPARE(*writes, 1);
    QCOMPARE(rowsInFile(db), 5);
    QVERIFY(!store->text("outbox"));
    QVERIFY(store->addOperation(payload(9), "late"));
    QVERIFY(store->retryOperation(kFixtureIds[1]));
    store.reset();

    store = open();
    QVERIFY(store->init());
    QCOMPARE(store->outbox().size(), 6);
    QCOMPARE(store->outbox()[1].status, QStringLiteral("pending"));
    QCOMPARE(store->outbox()[1].payload, expected[1].payload);
    QCOMPARE(store->outbox()[5].clientId, QStringLiteral("late"));
    QCOMPARE(store->parkedSales(), heldSales);
    QCOMPARE(store->deviceName(), QStringLiteral("Till 9"));
    QCOMPARE(rowsInFile(db), 6);
  }

  // A disk with no room at all: SQLite cannot grow its shared-memory file,
  // opening fails with "disk I/O error", and the store says that the disk
  // is full. Nothing of the store is changed.
  void aFullDiskSaysSo_data() {
    QTest::addColumn<bool>("earlierForm");
    QTest::newRow("store of the earlier form") << true;
    QTest::newRow("store of today") << false;
  }
  void aFullDiskSaysSo() {
    QFETCH(bool, earlierForm);
    QTemporaryDir dir;
    QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
    if (earlierForm) {
      std::tie(db, key) = copyOfTheEarlierForm(dir);
    } else {
      PosStore s(std::make_unique<SqliteKeyValueStore>(db),
                 std::make_unique<KeyFileDataProtector>(key));
      QVERIFY(s.init());
      QVERIFY(s.addOperation(payload(1), "queued"));
    }
    const QByteArray before = fileBytes(db);
    PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                   std::make_unique<KeyFileDataProtector>(key));
    QString error;
    bool opened = true;
    {
      FullDisk disk(0);
      opened = store.init(&error);
    }
    QVERIFY(!opened);
    QCOMPARE(error, QStringLiteral("disk I/O error"));
    QCOMPARE(store.openFailure(), PosStore::OpenFailure::DiskFull);
    QCOMPARE(fileBytes(db), before);
  }

  // A store whose rows table has the form earlier versions made (numbers of
  // removed rows at the end given out again, no versions) reads as it is,
  // and its first change moves the table into today's form in the same
  // transaction: a number removed after that is never given out again.
  void rowsOfTheFormBeforeVersionsAreMoved() {
    QTemporaryDir dir;
    const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
    auto open = [&] {
      return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(db),
                                        std::make_unique<KeyFileDataProtector>(key));
    };
    {
      auto store = open();
      QVERIFY(store->init());
      for (const char* id : {"a", "b", "c"}) QVERIFY(store->addOperation(payload(1), id));
    }
    {
      sqlite3* raw = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &raw), SQLITE_OK);
      QCOMPARE(sqlite3_exec(raw,
                            "CREATE TABLE old_rows (seq INTEGER PRIMARY KEY, sealed TEXT NOT NULL);"
                            "INSERT INTO old_rows SELECT seq, sealed FROM outbox_rows;"
                            "DROP TABLE outbox_rows; DELETE FROM sqlite_sequence;"
                            "ALTER TABLE old_rows RENAME TO outbox_rows;",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
      sqlite3_close(raw);
    }
    auto store = open();
    QVERIFY(store->init());
    QCOMPARE(store->outbox().size(), 3);
    QVERIFY(store->updateOperation("b", QStringLiteral("Out of stock")));
    QVERIFY(store->removeOperation("c"));
    QVERIFY(store->addOperation(payload(2), "d"));
    store.reset();
    store = open();
    QVERIFY(store->init());
    QCOMPARE(store->outbox().size(), 3);
    QCOMPARE(store->outbox()[1].status, QStringLiteral("conflict"));
    QCOMPARE(store->outbox()[2].clientId, QStringLiteral("d"));
    // "c" had the highest number; "d" did not get it.
    sqlite3* raw = nullptr;
    sqlite3_stmt* max = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READONLY,
                             nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_prepare_v2(raw, "SELECT max(seq) FROM outbox_rows", -1, &max, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(max), SQLITE_ROW);
    const qint64 last = sqlite3_column_int64(max, 0);
    sqlite3_finalize(max);
    sqlite3_close(raw);
    QCOMPARE(last, qint64(4));
  }

  // While the till runs: a write that fails because the disk is full says
  // so; one that fails for another I/O error (here a file that may grow no
  // further) is never taken for a full disk. Nothing is changed either way.
  void aFailedWriteSaysWhetherTheDiskIsFull_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("no room on the disk") << true;
    QTest::newRow("another I/O error") << false;
  }
  void aFailedWriteSaysWhetherTheDiskIsFull() {
    QFETCH(bool, full);
    QTemporaryDir dir;
    const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
    std::optional<FullDisk> room;
    // Opened where a full disk is told as such, or where it is not.
    if (full) room.emplace(FullDisk::kRoom);
    PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                   std::make_unique<KeyFileDataProtector>(key));
    QVERIFY(store.init());
    QVERIFY(store.addOperation(payload(1), "queued"));
    QVERIFY(store.parkSale(held("h1", "Ann")));
    const auto expected =
        full ? KeyValueStore::WriteFailure::DiskFull : KeyValueStore::WriteFailure::Other;
    {
      FullDisk disk(0);
      QVERIFY(!store.addOperation(payload(2), "late"));
      QCOMPARE(store.lastWriteFailure(), expected);
      QVERIFY(!store.parkSale(held("h2", "Bo")));
      QCOMPARE(store.lastWriteFailure(), expected);
      QVERIFY(!store.removeOperation("queued"));
      QCOMPARE(store.lastWriteFailure(), expected);
      QVERIFY(!store.setDeviceName("Till 9"));
      QCOMPARE(store.lastWriteFailure(), expected);
    }
    QCOMPARE(store.outbox().size(), 1);
    QCOMPARE(store.parkedSales().size(), 1);
    QVERIFY(store.addOperation(payload(2), "late"));
    QCOMPARE(store.outbox().size(), 2);
  }

  // Retrying many operations at once leaves the outbox that retrying them one
  // by one leaves, new client ids included, in one transaction.
  void retryingManyIsOneTransaction_data() {
    QTest::addColumn<QString>("ids");
    QTest::newRow("one id held twice") << "a";
    QTest::newRow("in outbox order") << "a b c";
    QTest::newRow("in another order") << "c a";
    QTest::newRow("asked twice") << "a b a";
    QTest::newRow("unknown among them") << "zz b yy";
    QTest::newRow("none known") << "zz";
  }
  void retryingManyIsOneTransaction() {
    QFETCH(QString, ids);
    const QStringList list = ids.split(' ');
    TempStore batch, oneByOne;
    for (TempStore* t : {&batch, &oneByOne}) {
      queueFixture(t->store());
      QVERIFY((*t)->applyVerdicts(
          {{"a", false, QStringLiteral("Out of stock")}, {"c", false, std::nullopt}}));
    }
    auto newIds = [] {
      int n = 0;
      Uuid::setSourceForTests([n]() mutable { return QStringLiteral("new-%1").arg(++n); });
    };
    newIds();
    for (const QString& id : list) QVERIFY(oneByOne->retryOperation(id));
    newIds();
    const int before = batch.writes();
    QVERIFY(batch->retryOperations(list));
    QVERIFY(batch.writes() - before <= 1);
    QCOMPARE(batch->outbox(), oneByOne->outbox());
    QCOMPARE(batch->pendingCount(), oneByOne->pendingCount());
    QCOMPARE(batch->conflictCount(), oneByOne->conflictCount());
    batch.reopen();
    QCOMPARE(batch->outbox(), oneByOne->outbox());
    QCOMPARE(batch.rowsOnDisk(), QStringList(oneByOne.rowsOnDisk()));

    // Sealed away from the UI thread: the same outbox, also in one write.
    TempStore background;
    queueFixture(background.store());
    QVERIFY(background->applyVerdicts(
        {{"a", false, QStringLiteral("Out of stock")}, {"c", false, std::nullopt}}));
    newIds();
    const int writes = background.writes();
    std::optional<bool> written;
    background->retryOperationsInBackground(list, [&](bool ok) { written = ok; });
    QTRY_VERIFY(written.has_value());
    QVERIFY(*written);
    QVERIFY(background.writes() - writes <= 1);
    QCOMPARE(background->outbox(), oneByOne->outbox());
    QCOMPARE(background->pendingCount(), oneByOne->pendingCount());
    QCOMPARE(background->conflictCount(), oneByOne->conflictCount());
    background.reopen();
    QCOMPARE(background.rowsOnDisk(), QStringList(oneByOne.rowsOnDisk()));
  }

  // While the retried operations are sealed away from the UI thread the
  // outbox may change: one of them retried on its own, one settled, a sale
  // queued. Each is then written as it now is, the rest retried in the one
  // write: every refused sale is pending exactly once.
  void retryingInTheBackgroundKeepsWhatChangedMeanwhile() {
    TempStore t;
    for (const char* id : {"a", "b", "c", "d"}) QVERIFY(t->addOperation(payload(0), id));
    QVERIFY(t->applyVerdicts({{"a", false, QStringLiteral("Out of stock")},
                              {"c", false, std::nullopt},
                              {"d", false, std::nullopt}}));
    int n = 0;
    Uuid::setSourceForTests([&n] { return QStringLiteral("r%1").arg(++n); });
    std::optional<bool> written;
    t->retryOperationsInBackground({"a", "c", "d"}, [&](bool ok) { written = ok; });
    // Drawn at once, in order: r1 for a, r2 for c, r3 for d; nothing written yet.
    QCOMPARE(summary(t->outbox()),
             QStringLiteral("a:conflict:Out of stock b:pending:- c:conflict:- d:conflict:-"));
    QVERIFY(t->retryOperation("c"));  // r4
    QVERIFY(t->removeOperation("d"));
    QVERIFY(t->addOperation(payload(1), "e"));
    const int writes = t.writes();
    QTRY_VERIFY(written.has_value());
    Uuid::setSourceForTests({});
    QVERIFY(*written);
    QCOMPARE(t.writes() - writes, 1);
    const QString expected = QStringLiteral("r1:pending:- b:pending:- r4:pending:- e:pending:-");
    QCOMPARE(summary(t->outbox()), expected);
    QCOMPARE(t->pendingCount(), 4);
    QCOMPARE(t->conflictCount(), 0);
    t.reopen();
    QCOMPARE(summary(t->outbox()), expected);
  }

  void syncMarks() {
    TempStore t;
    QVERIFY(!t->lastSync());
    QVERIFY(!t->lastSyncError());
    QVERIFY(
        t->touchSync(QStringLiteral("No connection to the server — 2 sale(s) are still queued "
                                    "on this till.")));
    QCOMPARE(t->lastSync(), isoLocal(kNow));
    QVERIFY(t->lastSyncError()->startsWith("No connection"));
    QVERIFY(!t->lastSync()->endsWith('Z'));

    const QDateTime later = kNow.addSecs(90);
    Clock::setSourceForTests([later] { return later; });
    QVERIFY(t->touchSync());
    t.reopen();
    QCOMPARE(t->lastSync(), isoLocal(later));
    QVERIFY(!t->lastSyncError());
  }

  void signingOutKeepsBothLists() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->parkSale(held("h1", "Ann")));
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->clearSession());
    t.reopen();
    QVERIFY(t->setToken(QStringLiteral("tok2")));
    QCOMPARE(t->outbox().size(), 4);
    QCOMPARE(t->parkedSales().size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestOutboxStorage)
#include "tst_outbox_storage.moc"
