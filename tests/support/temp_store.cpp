#include "support/temp_store.h"

#include <QDir>
#include <QtTest>

#include "store/data_protection.h"

TempStore::TempStore() { open(); }

QString TempStore::dbPath() const { return QDir(dir_.path()).filePath("store.sqlite"); }
QString TempStore::keyPath() const { return QDir(dir_.path()).filePath("store.key"); }

void TempStore::open() {
  auto kv = std::make_unique<FailingKeyValueStore>(
      std::make_unique<SqliteKeyValueStore>(dbPath()), writesLeft_);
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

void TempStore::failWritesAfter(int okWrites) { *writesLeft_ = okWrites; }
