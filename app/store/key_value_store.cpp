#include "store/key_value_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "store/private_files.h"

namespace {
enum Kind { kText = 0, kInteger = 1, kBoolean = 2 };

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

QString lastError(sqlite3* db) {
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}
}  // namespace

struct SqliteKeyValueStore::Impl {
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* putRow = nullptr;
  sqlite3_stmt* removeRow = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;

  ~Impl() {
    for (sqlite3_stmt* s : {put, remove, putRow, removeRow, begin, commit, rollback})
      sqlite3_finalize(s);
    if (db) sqlite3_close(db);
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

  bool putValue(const QString& key, const QVariant& value) {
    sqlite3_stmt* s = put;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    QByteArray text;
    switch (value.typeId()) {
      case QMetaType::Bool:
        sqlite3_bind_int(s, 2, kBoolean);
        sqlite3_bind_int64(s, 3, value.toBool() ? 1 : 0);
        break;
      case QMetaType::LongLong:
      case QMetaType::Int:
        sqlite3_bind_int(s, 2, kInteger);
        sqlite3_bind_int64(s, 3, value.toLongLong());
        break;
      default:
        text = value.toString().toUtf8();
        sqlite3_bind_int(s, 2, kText);
        sqlite3_bind_text(s, 3, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    return run(s);  // `k` and `text` outlive the bindings
  }

  bool removeValue(const QString& key) {
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(remove, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    return run(remove);
  }

  bool step(const StoreChange& c) {
    switch (c.kind) {
      case StoreChange::Kind::PutValue:
        return putValue(c.key, c.value);
      case StoreChange::Kind::RemoveValue:
        return removeValue(c.key);
      case StoreChange::Kind::PutRow: {
        const QByteArray sealed = c.sealed.toUtf8();
        sqlite3_bind_int64(putRow, 1, c.seq);
        sqlite3_bind_text(putRow, 2, sealed.constData(), int(sealed.size()), SQLITE_STATIC);
        return run(putRow);
      }
      case StoreChange::Kind::RemoveRow:
        sqlite3_bind_int64(removeRow, 1, c.seq);
        return run(removeRow);
    }
    return false;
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

bool SqliteKeyValueStore::load(QHash<QString, QVariant>& rows, QString* error) {
  auto fail = [&](const QString& what) {
    if (error) *error = what;
    return false;
  };
  if (!d->db) {
    const QFileInfo info(path_);
    QString why;
    // The file and its WAL and shared-memory files (which SQLite creates
    // with the file's own rights) are for this user alone.
    if (!makePrivateFolder(info.absolutePath(), &why)) return fail(why);
    makePrivateFile(path_, true);
    makePrivateFile(path_ + QStringLiteral("-wal"), false);
    makePrivateFile(path_ + QStringLiteral("-shm"), false);
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(lastError(d->db));
    sqlite3_busy_timeout(d->db, 5000);
    // The first statements read the file: a damaged file fails here. Large
    // pages (new stores only; an existing file keeps its own) make writing a
    // branch catalogue of tens of megabytes a few hundred page writes rather
    // than thousands.
    if (!d->exec("PRAGMA page_size=65536;", &why) || !d->exec("PRAGMA journal_mode=WAL;", &why) ||
        !d->exec("PRAGMA synchronous=FULL;", &why) || !d->keepLogSmall(&why) ||
        !d->exec("CREATE TABLE IF NOT EXISTS kv ("
                 " key TEXT PRIMARY KEY NOT NULL,"
                 " kind INTEGER NOT NULL,"
                 " value)",
                 &why) ||
        // Each queued operation is a row of its own, sealed like every
        // protected value, so that queuing or settling one sale writes that
        // sale only.
        !d->exec("CREATE TABLE IF NOT EXISTS outbox_rows ("
                 " seq INTEGER PRIMARY KEY,"
                 " sealed TEXT NOT NULL)",
                 &why))
      return fail(why);
    if (!d->prepare("INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                    "value = excluded.value",
                    &d->put) ||
        !d->prepare("DELETE FROM kv WHERE key = ?1", &d->remove) ||
        !d->prepare("INSERT INTO outbox_rows(seq, sealed) VALUES(?1, ?2) "
                    "ON CONFLICT(seq) DO UPDATE SET sealed = excluded.sealed",
                    &d->putRow) ||
        !d->prepare("DELETE FROM outbox_rows WHERE seq = ?1", &d->removeRow) ||
        // Taking the write lock at the start: a transaction never fails
        // half-way for want of it.
        !d->prepare("BEGIN IMMEDIATE", &d->begin) || !d->prepare("COMMIT", &d->commit) ||
        !d->prepare("ROLLBACK", &d->rollback))
      return fail(lastError(d->db));
  }

  Statement select;
  if (sqlite3_prepare_v2(d->db, "SELECT key, kind, value FROM kv", -1, &select.stmt, nullptr) !=
      SQLITE_OK)
    return fail(lastError(d->db));
  rows.clear();
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 0));
    const QString key = QString::fromUtf8(k, sqlite3_column_bytes(select.stmt, 0));
    switch (sqlite3_column_int(select.stmt, 1)) {
      case kInteger:
        rows.insert(key, QVariant(qint64(sqlite3_column_int64(select.stmt, 2))));
        break;
      case kBoolean:
        rows.insert(key, QVariant(sqlite3_column_int64(select.stmt, 2) != 0));
        break;
      default: {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 2));
        rows.insert(key, QVariant(QString::fromUtf8(v, sqlite3_column_bytes(select.stmt, 2))));
      }
    }
  }
  if (rc != SQLITE_DONE) return fail(lastError(d->db));
  return true;
}

bool SqliteKeyValueStore::loadOutbox(QList<OutboxRow>& rows, QString* error) {
  rows.clear();
  if (!d->db) {
    if (error) *error = QStringLiteral("the store is not open");
    return false;
  }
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
  bool ok = true;
  for (const StoreChange& c : changes)
    if (!(ok = d->step(c))) break;
  if (ok && Impl::run(d->commit)) return true;
  // A failed COMMIT may leave the transaction open; a failed statement
  // always does.
  if (!sqlite3_get_autocommit(d->db)) Impl::run(d->rollback);
  return false;
}
