#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

// One queued operation as stored: its place in the outbox (rows are read in
// ascending order) and its sealed text.
struct OutboxRow {
  qint64 seq = 0;
  QString sealed;
  bool operator==(const OutboxRow&) const = default;
};

// One step of a transaction (see KeyValueStore::commit).
struct StoreChange {
  enum class Kind { PutValue, RemoveValue, PutRow, RemoveRow };
  Kind kind = Kind::PutValue;
  QString key;     // values
  QVariant value;  // PutValue
  qint64 seq = 0;  // rows
  QString sealed;  // PutRow

  static StoreChange put(const QString& key, const QVariant& value) {
    return {Kind::PutValue, key, value, 0, {}};
  }
  static StoreChange remove(const QString& key) { return {Kind::RemoveValue, key, {}, 0, {}}; }
  static StoreChange putRow(qint64 seq, const QString& sealed) {
    return {Kind::PutRow, {}, {}, seq, sealed};
  }
  static StoreChange removeRow(qint64 seq) { return {Kind::RemoveRow, {}, {}, seq, {}}; }
};

// The persistent store under PosStore: text, integer and boolean values, one
// row per key, and the outbox's rows. Every put/remove/commit is durable when
// it returns true.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // Opens the store and reads every value. Values are QString, qint64 or bool.
  virtual bool load(QHash<QString, QVariant>& rows, QString* error) = 0;
  // The outbox's rows in ascending order; after load().
  virtual bool loadOutbox(QList<OutboxRow>& rows, QString* error) = 0;
  virtual bool put(const QString& key, const QVariant& value) = 0;
  virtual bool remove(const QString& key) = 0;
  // Every change in one transaction: all of them are durable, or none is.
  virtual bool commit(const QList<StoreChange>& changes) = 0;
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
  bool loadOutbox(QList<OutboxRow>& rows, QString* error) override;
  bool put(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;
  bool commit(const QList<StoreChange>& changes) override;

  QString path() const { return path_; }
  // The default location: the per-user application data folder.
  static QString defaultPath();

 private:
  struct Impl;
  QString path_;
  std::unique_ptr<Impl> d;
};
