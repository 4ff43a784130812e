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

const char* const kCreateRows =
    "CREATE TABLE IF NOT EXISTS outbox_rows ("
    " seq INTEGER PRIMARY KEY,"
    " sealed TEXT NOT NULL)";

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

// Why SQLite failed last: a full disk shows as SQLITE_FULL when a file cannot
// grow, or as an I/O error (growing the shared-memory file) with the
// system's reason.
KeyValueStore::Failure failureOf(sqlite3* db) {
  if (!db) return KeyValueStore::Failure::Unreadable;
  const int code = sqlite3_extended_errcode(db) & 0xff;
  if (code == SQLITE_FULL || (code == SQLITE_IOERR && noRoom(sqlite3_system_errno(db))))
    return KeyValueStore::Failure::DiskFull;
  return KeyValueStore::Failure::Unreadable;
}

// The lock that keeps a second till off the store: held while the file is
// open here, and let go by the system when the program ends in any way.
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
    // A file opened without sharing cannot be opened again until it is
    // closed.
    handle_ =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) return true;
    const DWORD why = GetLastError();
    if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION)
      return fail(KeyValueStore::Failure::InUse,
                  QStringLiteral("the store is open in another program (%1)").arg(path));
    return fail(
        noRoom(int(why)) ? KeyValueStore::Failure::DiskFull : KeyValueStore::Failure::Unreadable,
        QStringLiteral("cannot open the lock file %1 (error %2)").arg(path).arg(why));
#else
    // Not inherited by programs the till starts, which could outlive it.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
      const int why = errno;
      return fail(
          noRoom(why) ? KeyValueStore::Failure::DiskFull : KeyValueStore::Failure::Unreadable,
          QStringLiteral("cannot open the lock file %1: %2")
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
  // The outbox's rows; prepared once the table is there (see rowsReady).
  sqlite3_stmt* addRow = nullptr;
  sqlite3_stmt* changeRow = nullptr;
  sqlite3_stmt* removeRow = nullptr;

  ~Impl() {
    for (sqlite3_stmt* s :
         {put, remove, get, begin, commit, rollback, addRow, changeRow, removeRow})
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

  // Runs a statement that must change exactly one row.
  bool runOne(sqlite3_stmt* s) { return run(s) && sqlite3_changes(db) == 1; }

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
    if ((rc != SQLITE_ROW && rc != SQLITE_DONE) || stored != expected) return false;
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
      case StoreChange::Kind::AddRow:
      case StoreChange::Kind::ChangeRow: {
        sqlite3_stmt* s = c.kind == StoreChange::Kind::AddRow ? addRow : changeRow;
        const QByteArray sealed = c.sealed.toUtf8();
        sqlite3_bind_int64(s, 1, c.seq);
        sqlite3_bind_text(s, 2, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
        // A new row never replaces one that is there, and a changed row is
        // never written as a new one: with two programs on one store, either
        // would write over a sale of the other's.
        return runOne(s);
      }
      case StoreChange::Kind::RemoveRow:
        sqlite3_bind_int64(removeRow, 1, c.seq);
        return run(removeRow);
    }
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
           prepare("UPDATE outbox_rows SET sealed = ?2 WHERE seq = ?1", &changeRow) &&
           prepare("DELETE FROM outbox_rows WHERE seq = ?1", &removeRow);
  }

  void dropRows() {
    for (sqlite3_stmt** s : {&addRow, &changeRow, &removeRow}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
  }

  // Inside a transaction: the outbox's table (made when it is missing) and
  // its statements. Undone with the transaction: see commit.
  bool rowsReady() {
    if (addRow) return true;
    if (!exec(kCreateRows, nullptr) || !prepareRows()) {
      dropRows();
      return false;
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

SqliteKeyValueStore::SqliteKeyValueStore(QString path)
    : path_(std::move(path)), d(std::make_unique<Impl>()) {}

SqliteKeyValueStore::~SqliteKeyValueStore() = default;

QString SqliteKeyValueStore::defaultPath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dir).filePath(QStringLiteral("device-store.sqlite"));
}

QString SqliteKeyValueStore::lockPath(const QString& path) {
  return path + QStringLiteral(".lock");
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
    if (!d->lock.take(lockPath(path_), &failure_, &why)) return fail(why);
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
    bool valuesTable = false, rowsTable = false;
    if (!d->exec("PRAGMA page_size=65536;", &why) || !d->exec("PRAGMA journal_mode=WAL;", &why) ||
        !d->exec("PRAGMA synchronous=FULL;", &why) || !d->keepLogSmall(&why) ||
        !d->hasTable("kv", &valuesTable, &why) || !d->hasTable("outbox_rows", &rowsTable, &why))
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
         !d->exec(kCreateRows, &why) || !d->hasTable("outbox_rows", &rowsTable, &why)))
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
        !d->prepare("ROLLBACK", &d->rollback) || (rowsTable && !d->prepareRows()))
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
  // A store of the earlier form has no rows until its first commit of any.
  if (!d->addRow) return true;
  Statement select;
  if (sqlite3_prepare_v2(d->db, "SELECT seq, sealed FROM outbox_rows ORDER BY seq", -1,
                         &select.stmt, nullptr) != SQLITE_OK) {
    if (error) *error = lastError(d->db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
    rows.append({sqlite3_column_int64(select.stmt, 0),
                 QString::fromUtf8(v, sqlite3_column_bytes(select.stmt, 1))});
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = lastError(d->db);
    rows.clear();
    return false;
  }
  return true;
}

bool SqliteKeyValueStore::put(const QString& key, const QVariant& value) {
  return d->put && d->putValue(key, value);
}

bool SqliteKeyValueStore::remove(const QString& key) {
  return d->remove && d->removeValue(key);
}

bool SqliteKeyValueStore::commit(const QList<StoreChange>& changes) {
  if (!d->begin) return false;
  if (changes.isEmpty()) return true;
  if (!Impl::run(d->begin)) return false;
  const bool madeRows = !d->addRow && Impl::touchesRows(changes);
  bool ok = !madeRows || d->rowsReady();
  if (ok)
    for (const StoreChange& c : changes)
      if (!(ok = d->step(c))) break;
  if (ok && Impl::run(d->commit)) return true;
  // A failed COMMIT may leave the transaction open; a failed statement
  // always does.
  if (!sqlite3_get_autocommit(d->db)) Impl::run(d->rollback);
  // The table made in this transaction went with it.
  if (madeRows) d->dropRows();
  return false;
}
