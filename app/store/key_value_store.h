#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// One queued operation as stored: its place in the outbox (rows are read in
// ascending order), its sealed text and its version (counted up by every
// change of the row). A row's number is never used again once the row is
// gone.
struct OutboxRow {
  qint64 seq = 0;
  QString sealed;
  qint64 version = 0;
  bool operator==(const OutboxRow&) const = default;
};

// A row as a till read it: changed or removed only while it still holds
// that version, so that a till never acts on a row another program changed.
struct RowVersion {
  qint64 seq = 0;
  qint64 version = 0;
  bool operator==(const RowVersion&) const = default;
};

// One step of a transaction (see KeyValueStore::commit).
struct StoreChange {
  enum class Kind { PutValue, RemoveValue, SwapValue, AddRow, ChangeRow, RemoveRow };
  Kind kind = Kind::PutValue;
  QString key;         // values
  QVariant value;      // PutValue, SwapValue
  QVariant expected;   // SwapValue: the value replaced; invalid when the key must be absent
  qint64 seq = 0;      // rows; 0 for AddRow: the store numbers the row
  QString sealed;      // AddRow, ChangeRow
  qint64 version = 0;  // ChangeRow, RemoveRow: the version read

  static StoreChange put(const QString& key, const QVariant& value) {
    return {Kind::PutValue, key, value, {}, 0, {}};
  }
  static StoreChange remove(const QString& key) { return {Kind::RemoveValue, key, {}, {}, 0, {}}; }
  // Replaces `expected` under the key with `value`: the transaction fails
  // when the stored value is not `expected` (or, for an invalid `expected`, when
  // the key is there), so a list written by someone else is never replaced
  // by a copy that never saw it.
  static StoreChange swap(const QString& key, const QVariant& expected, const QVariant& value) {
    return {Kind::SwapValue, key, value, expected, 0, {}};
  }
  // A new row under the next number never used (see commit): it never
  // meets a row of another program's.
  static StoreChange addRow(const QString& sealed) {
    return {Kind::AddRow, {}, {}, {}, 0, sealed, 0};
  }
  // A new row under that number: the transaction fails when it is taken.
  static StoreChange addRow(qint64 seq, const QString& sealed) {
    return {Kind::AddRow, {}, {}, {}, seq, sealed, 0};
  }
  // A new text for a row: the transaction fails when the row is not there
  // or no longer holds the version read.
  static StoreChange changeRow(RowVersion row, const QString& sealed) {
    return {Kind::ChangeRow, {}, {}, {}, row.seq, sealed, row.version};
  }
  // The same for removing it.
  static StoreChange removeRow(RowVersion row) {
    return {Kind::RemoveRow, {}, {}, {}, row.seq, {}, row.version};
  }
};

// The persistent store under PosStore: text, integer and boolean values, one
// row per key, and the outbox's rows. Every put/remove/commit is durable when
// it returns true.
class KeyValueStore {
 public:
  // Why load() failed.
  enum class Failure {
    Unreadable,  // damaged, not readable, or anything else
    DiskFull,    // no room on the disk to open it
    InUse,       // another program (a second till) has it open
  };

  // Why the last put, remove or commit failed.
  enum class WriteFailure {
    Other,     // an I/O error, or anything else
    DiskFull,  // no room left on the disk
    Clash,     // a row or value was not as this program read it: another
               // program changed it
  };

  virtual ~KeyValueStore() = default;
  // Opens the store and reads every value. Values are QString, qint64 or bool.
  virtual bool load(QHash<QString, QVariant>& rows, QString* error) = 0;
  // After load() failed: why.
  virtual Failure failure() const { return Failure::Unreadable; }
  // The outbox's rows in ascending order; after load().
  virtual bool loadOutbox(QList<OutboxRow>& rows, QString* error) = 0;
  virtual bool put(const QString& key, const QVariant& value) = 0;
  virtual bool remove(const QString& key) = 0;
  // Every change in one transaction: all of them are durable, or none is.
  // The numbers given to rows added without one go to `added`, in order.
  virtual bool commit(const QList<StoreChange>& changes, QList<qint64>* added = nullptr) = 0;
  // After a write failed: why.
  virtual WriteFailure writeFailure() const { return WriteFailure::Other; }
  // One value as stored now (none when absent); false when it cannot be read.
  virtual bool read(const QString& key, std::optional<QVariant>& value) {
    Q_UNUSED(key);
    value.reset();
    return false;
  }
  // Where the boot bundle's text is kept apart from the values (see
  // BootFile); empty keeps it among them.
  virtual QString bootFilePath() const { return {}; }
};

// SQLite in WAL mode with synchronous=FULL; each write is one committed
// transaction. One program at a time: load() takes a lock on the store file
// itself, whatever name it is opened under (a link), and holds it until the
// store is destroyed; the system lets it go when the program dies.
//
// Opening an existing store writes nothing: the outbox's table, missing from
// a store written by an earlier version, reads as empty and is created by the
// first commit that writes rows, in that commit; so a store on a disk without
// room still opens on everything it holds.
class SqliteKeyValueStore : public KeyValueStore {
 public:
  explicit SqliteKeyValueStore(QString path);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  bool load(QHash<QString, QVariant>& rows, QString* error) override;
  Failure failure() const override { return failure_; }
  bool loadOutbox(QList<OutboxRow>& rows, QString* error) override;
  bool put(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;
  bool commit(const QList<StoreChange>& changes, QList<qint64>* added = nullptr) override;
  WriteFailure writeFailure() const override { return writeFailure_; }
  bool read(const QString& key, std::optional<QVariant>& value) override;
  QString bootFilePath() const override { return path_ + QStringLiteral(".boot"); }

  QString path() const { return path_; }
  // Lets go of the lock of every store open on `path` in this program while
  // they stay open, so that another program can open the store beside them
  // (tests of two programs on one store).
  static void letGoOfLockForTests(const QString& path);
  // The default location: the per-user application data folder.
  static QString defaultPath();

 private:
  struct Impl;
  QString path_;
  Failure failure_ = Failure::Unreadable;
  WriteFailure writeFailure_ = WriteFailure::Other;
  std::unique_ptr<Impl> d;
};
