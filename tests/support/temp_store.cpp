#include "support/temp_store.h"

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

void TempStore::putBehindTheStore(const QString& key, const QVariant& value) {
  {
    SqliteKeyValueStore file(dbPath());
    QHash<QString, QVariant> rows;
    QString error;
    if (!file.load(rows, &error) || !file.put(key, value))
      qFatal("cannot write behind the test store: %s", qPrintable(error));
  }
  reopen();
}

void TempStore::putRowBehindTheStore(qint64 seq, const QByteArray& content, bool seal) {
  QString text = QString::fromUtf8(content);
  if (seal) {
    KeyFileDataProtector key(keyPath());
    QString error;
    auto sealed = key.ready(&error) ? key.protect(content) : std::nullopt;
    if (!sealed) qFatal("cannot seal a row for the test store: %s", qPrintable(error));
    text = QString::fromLatin1(sealed->toBase64());
  }
  {
    SqliteKeyValueStore file(dbPath());
    QHash<QString, QVariant> rows;
    QString error;
    if (!file.load(rows, &error) || !file.commit({StoreChange::putRow(seq, text)}))
      qFatal("cannot write behind the test store: %s", qPrintable(error));
  }
  reopen();
}

void TempStore::openFrom(const QString& dbFile, const QString& keyFile) {
  store_.reset();
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(dbPath() + suffix);
  QFile::remove(keyPath());
  if (!QFile::copy(dbFile, dbPath()) || !QFile::copy(keyFile, keyPath()))
    qFatal("cannot copy %s into the test store", qPrintable(dbFile));
  QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
  QFile::setPermissions(keyPath(), QFile::ReadOwner | QFile::WriteOwner);
  open();
}

QStringList TempStore::rowsOnDisk() const {
  SqliteKeyValueStore file(dbPath());
  QHash<QString, QVariant> values;
  QList<OutboxRow> rows;
  QString error;
  if (!file.load(values, &error) || !file.loadOutbox(rows, &error))
    qFatal("cannot read the test store: %s", qPrintable(error));
  KeyFileDataProtector key(keyPath());
  if (!key.ready(&error)) qFatal("cannot read the test store's key: %s", qPrintable(error));
  QStringList out;
  for (const OutboxRow& row : rows) {
    const auto bytes = QByteArray::fromBase64Encoding(row.sealed.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    const auto plain = bytes ? key.unprotect(*bytes) : std::nullopt;
    out << (plain ? QString::fromUtf8(*plain) : row.sealed);
  }
  return out;
}

void TempStore::failWritesAfter(int okWrites) { *writesLeft_ = okWrites; }
