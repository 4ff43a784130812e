#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

// The persistent key-value store under PosStore: text, integer and boolean
// values, one row per key. Every put/remove is durable when it returns true.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // Opens the store and reads every row. Values are QString, qint64 or bool.
  virtual bool load(QHash<QString, QVariant>& rows, QString* error) = 0;
  virtual bool put(const QString& key, const QVariant& value) = 0;
  virtual bool remove(const QString& key) = 0;
};

// SQLite in WAL mode with synchronous=FULL; each write is one committed
// transaction.
class SqliteKeyValueStore : public KeyValueStore {
 public:
  explicit SqliteKeyValueStore(QString path);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  bool load(QHash<QString, QVariant>& rows, QString* error) override;
  bool put(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;

  QString path() const { return path_; }
  // The default location: the per-user application data folder.
  static QString defaultPath();

 private:
  struct Impl;
  QString path_;
  std::unique_ptr<Impl> d;
};
