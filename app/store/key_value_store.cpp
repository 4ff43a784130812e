#include "store/key_value_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "store/private_files.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::max below
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
enum Kind { kText = 0, kInteger = 1, kBoolean = 2 };

// Numbered past the highest number ever used (AUTOINCREMENT), so that a
// row's number never comes back for another sale; each change of a row counts
// its version up.
const char* const kCreateRows =
    "CREATE TABLE IF NOT EXISTS outbox_rows ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " sealed TEXT NOT NULL,"
    " version INTEGER NOT NULL DEFAULT 0)";

// The table as earlier versions made it (numbers of removed rows at the end
// given out again, no versions), moved into today's form inside the first
// transaction that writes rows.
const char* const kMoveRows =
    "CREATE TABLE outbox_rows_next ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " sealed TEXT NOT NULL,"
    " version INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO outbox_rows_next(seq, sealed) SELECT seq, sealed FROM outbox_rows;"
    "DROP TABLE outbox_rows;"
    "ALTER TABLE outbox_rows_next RENAME TO outbox_rows;";

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

QString lastError(sqlite3* db) {
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Whether the system's error code says the disk (or the user's share of it)
// has no room left.
bool noRoom(int systemError) {
#ifdef Q_OS_WIN
  return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL;
#else
  return systemError == ENOSPC || systemError == EDQUOT;
#endif
}

// Whether SQLite failed last for want of room: SQLITE_FULL when a file
// cannot grow, or an I/O error (growing the shared-memory file) whose system
// reason is a full disk. Any other I/O error is not.
bool failedForRoom(sqlite3* db) {
  if (!db) return false;
  const int code = sqlite3_extended_errcode(db) & 0xff;
  return code == SQLITE_FULL || (code == SQLITE_IOERR && noRoom(sqlite3_system_errno(db)));
}

KeyValueStore::Failure failureOf(sqlite3* db) {
  return failedForRoom(db) ? KeyValueStore::Failure::DiskFull : KeyValueStore::Failure::Unreadable;
}

// The lock that keeps a second till off the store: taken on the store file
// itself, so that neither removing a file nor opening the store under another
// name (a link) gets round it; held while the store is open here, and let go
// by the system when the program ends in any way.
class StoreLock {
 public:
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock() { release(); }

  bool take(const QString& path, KeyValueStore::Failure* failure, QString* error) {
    auto fail = [&](KeyValueStore::Failure why, const QString& what) {
      *failure = why;
      *error = what;
      return false;
    };
#ifdef Q_OS_WIN
    // SQLite opens the file beside this handle (it is shared) and locks
    // bytes near 1 GB; this lock lies far beyond them and the file's end.
    handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                          GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      const DWORD why = GetLastError();
      if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION)
        return fail(KeyValueStore::Failure::InUse,
                    QStringLiteral("the store is open in another program (%1)").arg(path));
      return fail(
          noRoom(int(why)) ? KeyValueStore::Failure::DiskFull : KeyValueStore::Failure::Unreadable,
          QStringLiteral("cannot open the store %1 (error %2)").arg(path).arg(why));
    }
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x40000000;
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return true;
    const DWORD why = GetLastError();
    release();
    if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING)
      return fail(KeyValueStore::Failure::InUse,
                  QStringLiteral("the store is open in another program (%1)").arg(path));
    return fail(KeyValueStore::Failure::Unreadable,
                QStringLiteral("cannot lock the store %1 (error %2)").arg(path).arg(why));
#else
    // Not inherited by programs the till starts, which could outlive it.
    // flock() locks the file (not a name of it) and is apart from SQLite's
    // own fcntl() locks; the descriptor is closed only once SQLite has let
    // go of the file, since closing it would drop those too.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
      const int why = errno;
      return fail(
          noRoom(why) ? KeyValueStore::Failure::DiskFull : KeyValueStore::Failure::Unreadable,
          QStringLiteral("cannot open the store %1: %2")
              .arg(path, QString::fromLocal8Bit(std::strerror(why))));
    }
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    const int why = errno;
    ::close(fd_);
    fd_ = -1;
    if (why == EWOULDBLOCK)
      return fail(KeyValueStore::Failure::InUse,
                  QStringLiteral("the store is open in another program (%1)").arg(path));
    return fail(
        KeyValueStore::Failure::Unreadable,
        QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(why))));
#endif
  }

  void release() {
#ifdef Q_OS_WIN
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
  }

  // Lets another program take the lock while the store stays open here
  // (tests of two programs on one store).
  void unlock() {
#ifdef Q_OS_WIN
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000;
    if (handle_ != INVALID_HANDLE_VALUE) UnlockFileEx(handle_, 0, 1, 0, &at);
#else
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
#endif
  }

 private:
#ifdef Q_OS_WIN
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};
}  // namespace

struct SqliteKeyValueStore::Impl {
  StoreLock lock;
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  // The outbox's rows; prepared once the table is there in today's form
  // (see rowsReady).
  sqlite3_stmt* addRow = nullptr;
  sqlite3_stmt* addNextRow = nullptr;
  sqlite3_stmt* changeRow = nullptr;
  sqlite3_stmt* removeRow = nullptr;
  // The table is there, in today's form or the earlier one.
  bool rowsTable = false;
  bool rowsOfToday = false;
  // The last transaction failed because a row or value was not as read.
  bool clashed = false;
  // Numbers given to rows added without one, in the running transaction.
  QList<qint64> added;

  ~Impl() {
    for (sqlite3_stmt* s :
         {put, remove, get, begin, commit, rollback, addRow, addNextRow, changeRow, removeRow})
      sqlite3_finalize(s);
    if (db) sqlite3_close(db);
    // The lock goes last, once the file is closed.
  }

  bool prepare(const char* sql, sqlite3_stmt** stmt) {
    return sqlite3_prepare_v2(db, sql, -1, stmt, nullptr) == SQLITE_OK;
  }

  // Runs a prepared statement to its end and makes it ready for the next use.
  static bool run(sqlite3_stmt* s) {
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
  }

  // Binds a value as its kind and value, at `kindAt` and `kindAt` + 1.
  // `text` must outlive the binding.
  static void bindValue(sqlite3_stmt* s, int kindAt, const QVariant& value, QByteArray& text) {
    switch (value.typeId()) {
      case QMetaType::Bool:
        sqlite3_bind_int(s, kindAt, kBoolean);
        sqlite3_bind_int64(s, kindAt + 1, value.toBool() ? 1 : 0);
        break;
      case QMetaType::LongLong:
      case QMetaType::Int:
        sqlite3_bind_int(s, kindAt, kInteger);
        sqlite3_bind_int64(s, kindAt + 1, value.toLongLong());
        break;
      default:
        text = value.toString().toUtf8();
        sqlite3_bind_int(s, kindAt, kText);
        sqlite3_bind_text(s, kindAt + 1, text.constData(), int(text.size()), SQLITE_STATIC);
    }
  }

  bool putValue(const QString& key, const QVariant& value) {
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(put, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    QByteArray text;
    bindValue(put, 2, value, text);
    return run(put);  // `k` and `text` outlive the bindings
  }

  bool removeValue(const QString& key) {
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(remove, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    return run(remove);
  }

  // A stored value as it reads: its kind and value at columns `at` and
  // `at` + 1.
  static QVariant readValue(sqlite3_stmt* s, int at) {
    switch (sqlite3_column_int(s, at)) {
      case kInteger:
        return QVariant(qint64(sqlite3_column_int64(s, at + 1)));
      case kBoolean:
        return QVariant(sqlite3_column_int64(s, at + 1) != 0);
      default: {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, at + 1));
        return QVariant(QString::fromUtf8(v, sqlite3_column_bytes(s, at + 1)));
      }
    }
  }

  // Inside a transaction: puts `value` when the key reads as `expected`
  // (is absent, for an invalid one).
  bool swap(const QString& key, const QVariant& expected, const QVariant& value) {
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(get, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    QVariant stored;
    const int rc = sqlite3_step(get);
    if (rc == SQLITE_ROW) stored = readValue(get, 0);
    sqlite3_reset(get);
    sqlite3_clear_bindings(get);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    if (stored != expected) {
      clashed = true;
      return false;
    }
    return putValue(key, value);
  }

  bool step(const StoreChange& c) {
    switch (c.kind) {
      case StoreChange::Kind::PutValue:
        return putValue(c.key, c.value);
      case StoreChange::Kind::RemoveValue:
        return removeValue(c.key);
      case StoreChange::Kind::SwapValue:
        return swap(c.key, c.expected, c.value);
      case StoreChange::Kind::AddRow: {
        const QByteArray sealed = c.sealed.toUtf8();
        if (c.seq == 0) {
          sqlite3_bind_text(addNextRow, 1, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
          if (!run(addNextRow)) return false;
          added.append(sqlite3_last_insert_rowid(db));
          return true;
        }
        sqlite3_bind_int64(addRow, 1, c.seq);
        sqlite3_bind_text(addRow, 2, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
        // A new row never replaces one that is there: with two programs on
        // one store, it would write over a sale of the other's.
        if (run(addRow)) return true;
        clashed = (sqlite3_errcode(db) & 0xff) == SQLITE_CONSTRAINT;
        return false;
      }
      case StoreChange::Kind::ChangeRow: {
        const QByteArray sealed = c.sealed.toUtf8();
        sqlite3_bind_int64(changeRow, 1, c.seq);
        sqlite3_bind_text(changeRow, 2, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
        sqlite3_bind_int64(changeRow, 3, c.version);
        return changesOne(changeRow);
      }
      case StoreChange::Kind::RemoveRow:
        sqlite3_bind_int64(removeRow, 1, c.seq);
        sqlite3_bind_int64(removeRow, 2, c.version);
        return changesOne(removeRow);
    }
    return false;
  }

  // Runs a change of one row as it was read: a row that is gone or holds
  // another version (another program changed it) is a clash, and the
  // transaction changes nothing.
  bool changesOne(sqlite3_stmt* s) {
    if (!run(s)) return false;
    if (sqlite3_changes(db) == 1) return true;
    clashed = true;
    return false;
  }

  static bool touchesRows(const QList<StoreChange>& changes) {
    for (const StoreChange& c : changes)
      if (c.kind == StoreChange::Kind::AddRow || c.kind == StoreChange::Kind::ChangeRow ||
          c.kind == StoreChange::Kind::RemoveRow)
        return true;
    return false;
  }

  bool prepareRows() {
    return prepare("INSERT INTO outbox_rows(seq, sealed) VALUES(?1, ?2)", &addRow) &&
           prepare("INSERT INTO outbox_rows(seq, sealed) VALUES(NULL, ?1)", &addNextRow) &&
           prepare(
               "UPDATE outbox_rows SET sealed = ?2, version = version + 1 "
               "WHERE seq = ?1 AND version = ?3",
               &changeRow) &&
           prepare("DELETE FROM outbox_rows WHERE seq = ?1 AND version = ?2", &removeRow);
  }

  void dropRows() {
    for (sqlite3_stmt** s : {&addRow, &addNextRow, &changeRow, &removeRow}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
  }

  // Inside a transaction: the outbox's table in today's form (made when it
  // is missing, moved when it has the earlier form) and its statements.
  // Undone with the transaction: see commit.
  bool rowsReady() {
    if (addRow) return true;
    // Looked at again under the write lock: another program may have made
    // or moved the table since.
    if (!findRows(nullptr)) return false;
    if (!(rowsOfToday || exec(rowsTable ? kMoveRows : kCreateRows, nullptr)) || !prepareRows()) {
      dropRows();
      return false;
    }
    return true;
  }

  // Finds the outbox's table and its form.
  bool findRows(QString* error) {
    rowsTable = rowsOfToday = false;
    Statement s;
    if (sqlite3_prepare_v2(db,
                           "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = "
                           "'outbox_rows'",
                           -1, &s.stmt, nullptr) != SQLITE_OK) {
      if (error) *error = lastError(db);
      return false;
    }
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      if (error) *error = lastError(db);
      return false;
    }
    if (rc == SQLITE_ROW) {
      rowsTable = true;
      const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
      rowsOfToday = sql && QByteArray(sql).contains("AUTOINCREMENT");
    }
    return true;
  }

  bool hasTable(const char* name, bool* exists, QString* error) {
    Statement s;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &s.stmt, nullptr) != SQLITE_OK) {
      if (error) *error = lastError(db);
      return false;
    }
    sqlite3_bind_text(s.stmt, 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      if (error) *error = lastError(db);
      return false;
    }
    *exists = rc == SQLITE_ROW;
    return true;
  }

  // Checkpoints once the log holds about 4 MB, whatever the page size.
  bool keepLogSmall(QString* error) {
    Statement size;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &size.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(size.stmt) != SQLITE_ROW) {
      if (error) *error = lastError(db);
      return false;
    }
    const int pages = std::max(1, (4 << 20) / std::max(512, sqlite3_column_int(size.stmt, 0)));
    const QByteArray sql = "PRAGMA wal_autocheckpoint=" + QByteArray::number(pages) + ";";
    return exec(sql.constData(), error);
  }

  bool exec(const char* sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    if (error) *error = msg ? QString::fromUtf8(msg) : lastError(db);
    sqlite3_free(msg);
    return false;
  }
};

namespace {
// The stores open in this program, for letGoOfLockForTests.
QList<SqliteKeyValueStore*>& openStores() {
  static QList<SqliteKeyValueStore*> stores;
  return stores;
}
}  // namespace

SqliteKeyValueStore::SqliteKeyValueStore(QString path)
    : path_(std::move(path)), d(std::make_unique<Impl>()) {
  openStores().append(this);
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
  openStores().removeOne(this);
}

void SqliteKeyValueStore::letGoOfLockForTests(const QString& path) {
  for (SqliteKeyValueStore* store : std::as_const(openStores()))
    if (store->path_ == path) store->d->lock.unlock();
}

QString SqliteKeyValueStore::defaultPath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dir).filePath(QStringLiteral("device-store.sqlite"));
}

bool SqliteKeyValueStore::load(QHash<QString, QVariant>& rows, QString* error) {
  failure_ = Failure::Unreadable;
  auto fail = [&](const QString& what) {
    if (error) *error = what;
    return false;
  };
  // A failure of SQLite's, told as what it means.
  auto failSqlite = [&](const QString& what) {
    failure_ = failureOf(d->db);
    return fail(what);
  };
  if (!d->db) {
    const QFileInfo info(path_);
    QString why;
    // The file and its WAL and shared-memory files (which SQLite creates
    // with the file's own rights) are for this user alone.
    if (!makePrivateFolder(info.absolutePath(), &why)) return fail(why);
    // Before anything of the store is touched: a second till would write
    // over the first one's queued and held sales.
    if (!d->lock.take(path_, &failure_, &why)) return fail(why);
    makePrivateFile(path_, true);
    makePrivateFile(path_ + QStringLiteral("-wal"), false);
    makePrivateFile(path_ + QStringLiteral("-shm"), false);
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return failSqlite(lastError(d->db));
    sqlite3_busy_timeout(d->db, 5000);
    // The first statements read the file: a damaged file fails here. Large
    // pages (new stores only; an existing file keeps its own) make writing a
    // branch catalogue of tens of megabytes a few hundred page writes rather
    // than thousands.
    bool valuesTable = false;
    if (!d->exec("PRAGMA page_size=65536;", &why) || !d->exec("PRAGMA journal_mode=WAL;", &why) ||
        !d->exec("PRAGMA synchronous=FULL;", &why) || !d->keepLogSmall(&why) ||
        !d->hasTable("kv", &valuesTable, &why) || !d->findRows(&why))
      return failSqlite(why);
    // Only a new store is written here. Each queued operation is a row of
    // its own, sealed like every protected value, so that queuing or
    // settling one sale writes that sale only.
    if (!valuesTable &&
        (!d->exec("CREATE TABLE kv ("
                  " key TEXT PRIMARY KEY NOT NULL,"
                  " kind INTEGER NOT NULL,"
                  " value)",
                  &why) ||
         !d->exec(kCreateRows, &why) || !d->findRows(&why)))
      return failSqlite(why);
    if (!d->prepare("INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                    "value = excluded.value",
                    &d->put) ||
        !d->prepare("DELETE FROM kv WHERE key = ?1", &d->remove) ||
        !d->prepare("SELECT kind, value FROM kv WHERE key = ?1", &d->get) ||
        // Taking the write lock at the start: a transaction never fails
        // half-way for want of it.
        !d->prepare("BEGIN IMMEDIATE", &d->begin) || !d->prepare("COMMIT", &d->commit) ||
        !d->prepare("ROLLBACK", &d->rollback) || (d->rowsOfToday && !d->prepareRows()))
      return failSqlite(lastError(d->db));
  }

  Statement select;
  if (sqlite3_prepare_v2(d->db, "SELECT key, kind, value FROM kv", -1, &select.stmt, nullptr) !=
      SQLITE_OK)
    return failSqlite(lastError(d->db));
  rows.clear();
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 0));
    rows.insert(QString::fromUtf8(k, sqlite3_column_bytes(select.stmt, 0)),
                Impl::readValue(select.stmt, 1));
  }
  if (rc != SQLITE_DONE) return failSqlite(lastError(d->db));
  return true;
}

bool SqliteKeyValueStore::loadOutbox(QList<OutboxRow>& rows, QString* error) {
  rows.clear();
  if (!d->db) {
    if (error) *error = QStringLiteral("the store is not open");
    return false;
  }
  // Read as it is now: another program may have made or moved the table.
  if (!d->addRow && !d->findRows(error)) return false;
  // A store of the earlier form has no rows until its first commit of any.
  if (!d->rowsTable) return true;
  if (d->rowsOfToday && !d->addRow && !d->prepareRows()) {
    if (error) *error = lastError(d->db);
    d->dropRows();
    return false;
  }
  Statement select;
  if (sqlite3_prepare_v2(d->db,
                         d->rowsOfToday
                             ? "SELECT seq, sealed, version FROM outbox_rows ORDER BY seq"
                             : "SELECT seq, sealed, 0 FROM outbox_rows ORDER BY seq",
                         -1, &select.stmt, nullptr) != SQLITE_OK) {
    if (error) *error = lastError(d->db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
    rows.append({sqlite3_column_int64(select.stmt, 0),
                 QString::fromUtf8(v, sqlite3_column_bytes(select.stmt, 1)),
                 sqlite3_column_int64(select.stmt, 2)});
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = lastError(d->db);
    rows.clear();
    return false;
  }
  return true;
}

bool SqliteKeyValueStore::read(const QString& key, std::optional<QVariant>& value) {
  value.reset();
  if (!d->get) return false;
  const QByteArray k = key.toUtf8();
  sqlite3_bind_text(d->get, 1, k.constData(), int(k.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(d->get);
  if (rc == SQLITE_ROW) value = Impl::readValue(d->get, 0);
  sqlite3_reset(d->get);
  sqlite3_clear_bindings(d->get);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
  value.reset();
  return false;
}

bool SqliteKeyValueStore::put(const QString& key, const QVariant& value) {
  if (d->put && d->putValue(key, value)) return true;
  writeFailure_ = failedForRoom(d->db) ? WriteFailure::DiskFull : WriteFailure::Other;
  return false;
}

bool SqliteKeyValueStore::remove(const QString& key) {
  if (d->remove && d->removeValue(key)) return true;
  writeFailure_ = failedForRoom(d->db) ? WriteFailure::DiskFull : WriteFailure::Other;
  return false;
}

bool SqliteKeyValueStore::commit(const QList<StoreChange>& changes, QList<qint64>* added) {
  writeFailure_ = WriteFailure::Other;
  if (added) added->clear();
  if (!d->begin) return false;
  if (changes.isEmpty()) return true;
  d->clashed = false;
  d->added.clear();
  auto failed = [&] {
    writeFailure_ = d->clashed             ? WriteFailure::Clash
                    : failedForRoom(d->db) ? WriteFailure::DiskFull
                                           : WriteFailure::Other;
    return false;
  };
  if (!Impl::run(d->begin)) return failed();
  const bool madeRows = !d->addRow && Impl::touchesRows(changes);
  bool ok = !madeRows || d->rowsReady();
  if (ok)
    for (const StoreChange& c : changes)
      if (!(ok = d->step(c))) break;
  if (ok && Impl::run(d->commit)) {
    if (madeRows) d->rowsTable = d->rowsOfToday = true;
    if (added) *added = d->added;
    return true;
  }
  // Why, before the rollback answers for itself.
  failed();
  // A failed COMMIT may leave the transaction open; a failed statement
  // always does.
  if (!sqlite3_get_autocommit(d->db)) Impl::run(d->rollback);
  // The table made or moved in this transaction went with it.
  if (madeRows) d->dropRows();
  return false;
}
