/*
 * Keeps a PosStore on real files in a temporary folder and lets tests damage, replace or inspect
 * those files. Methods that write behind the store close it first, use a short-lived file store of
 * their own, then open it again; rowsOnDisk() instead reads beside the open store through plain
 * SQLite. The write budget and the write counter are shared with the wrapper made by open(), so
 * both carry on across a reopen. A failed setup step ends the process with qFatal.
 */
#include "support/temp_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QtTest>

#include "store/data_protection.h"

TempStore::TempStore() { open(); }

QString TempStore::dbPath() const { return QDir(dir_.path()).filePath("store.sqlite"); }
QString TempStore::keyPath() const { return QDir(dir_.path()).filePath("store.key"); }

void TempStore::open() {
  auto kv = std::make_unique<FailingKeyValueStore>(std::make_unique<SqliteKeyValueStore>(dbPath()),
                                                   writesLeft_, writes_);
  store_ = std::make_unique<PosStore>(std::move(kv),
                                      std::make_unique<KeyFileDataProtector>(keyPath()));
  QString error;
  if (!store_->init(&error)) qFatal("cannot open the test store: %s", qPrintable(error));
}

void TempStore::reopen() {
  store_.reset();
  open();
}

void TempStore::close() {
  store_.reset();
}

void TempStore::putBehindTheStore(const QString& key, const QVariant& value) {
  // The store holds the file's lock while it is open.
  store_.reset();
  {
    // The block ends this file store before open() makes the next one on the same file.
    SqliteKeyValueStore file(dbPath());
    QHash<QString, QVariant> rows;
    QString error;
    if (!file.load(rows, &error) || !file.put(key, value))
      qFatal("cannot write behind the test store: %s", qPrintable(error));
  }
  open();
}

void TempStore::putRowBehindTheStore(qint64 seq, const QByteArray& content, bool seal) {
  QString text = QString::fromUtf8(content);
  if (seal) {
    KeyFileDataProtector key(keyPath());
    QString error;
    auto sealed = key.ready(&error) ? key.protect(content) : std::nullopt;
    if (!sealed) qFatal("cannot seal a row for the test store: %s", qPrintable(error));
    // Base64 text is the form that rowsOnDisk() decodes before it unseals.
    text = QString::fromLatin1(sealed->toBase64());
  }
  store_.reset();
  {
    SqliteKeyValueStore file(dbPath());
    QHash<QString, QVariant> rows;
    QString error;
    if (!file.load(rows, &error) || !file.commit({StoreChange::addRow(seq, text)}))
      qFatal("cannot write behind the test store: %s", qPrintable(error));
  }
  open();
}

void TempStore::openFrom(const QString& dbFile, const QString& keyFile) {
  store_.reset();
  // A log left over from the old database could be applied to the copied one. The old files must
  // also go because QFile::copy() does not overwrite.
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(dbPath() + suffix);
  QFile::remove(keyPath());
  if (!QFile::copy(dbFile, dbPath()) || !QFile::copy(keyFile, keyPath()))
    qFatal("cannot copy %s into the test store", qPrintable(dbFile));
  // A copy takes over its source's permissions, which may be read-only.
  QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
  QFile::setPermissions(keyPath(), QFile::ReadOwner | QFile::WriteOwner);
  open();
}

QStringList TempStore::rowsOnDisk() const {
  // Read beside the open store, as another program would (which the store's
  // lock keeps from opening it as a store).
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  QList<QByteArray> rows;
  if (sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT sealed FROM outbox_rows ORDER BY seq", -1, &select, nullptr) !=
          SQLITE_OK) {
    // A store of the earlier form has no rows yet.
    const bool noTable = db && QByteArray(sqlite3_errmsg(db)).startsWith("no such table");
    // The error text was examined above because closing the connection invalidates it. Both calls
    // accept null, so a failed open ends here too.
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (noTable) return {};
    qFatal("cannot read the test store's rows");
  }
  // Copies the text at once: SQLite's pointer holds only until the next step.
  while (sqlite3_step(select) == SQLITE_ROW)
    rows << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                       sqlite3_column_bytes(select, 0));
  sqlite3_finalize(select);
  sqlite3_close(db);
  KeyFileDataProtector key(keyPath());
  QString error;
  if (!key.ready(&error)) qFatal("cannot read the test store's key: %s", qPrintable(error));
  QStringList out;
  for (const QByteArray& row : std::as_const(rows)) {
    // Strict decoding makes text that is not Base64 fail, so it is shown as stored; lenient
    // decoding would skip the bad characters.
    const auto bytes = QByteArray::fromBase64Encoding(row, QByteArray::AbortOnBase64DecodingErrors);
    const auto plain = bytes ? key.unprotect(*bytes) : std::nullopt;
    out << (plain ? QString::fromUtf8(*plain) : QString::fromUtf8(row));
  }
  return out;
}

void TempStore::dropLock() {
  SqliteKeyValueStore::letGoOfLockForTests(dbPath());
}

// Sets the integer the wrapper already holds, so it works on the open store: 2 lets two writes
// through and refuses the third, -1 lifts the limit.
void TempStore::failWritesAfter(int okWrites) { *writesLeft_ = okWrites; }
