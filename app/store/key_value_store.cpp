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

  ~Impl() {
    sqlite3_finalize(put);
    sqlite3_finalize(remove);
    if (db) sqlite3_close(db);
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
                 &why))
      return fail(why);
    if (sqlite3_prepare_v2(d->db,
                           "INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                           "value = excluded.value",
                           -1, &d->put, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(d->db, "DELETE FROM kv WHERE key = ?1", -1, &d->remove, nullptr) !=
            SQLITE_OK)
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

bool SqliteKeyValueStore::put(const QString& key, const QVariant& value) {
  if (!d->put) return false;
  sqlite3_stmt* s = d->put;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  const QByteArray k = key.toUtf8();
  sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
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
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);  // `text` dies with this call
  return ok;
}

bool SqliteKeyValueStore::remove(const QString& key) {
  if (!d->remove) return false;
  sqlite3_stmt* s = d->remove;
  sqlite3_reset(s);
  const QByteArray k = key.toUtf8();
  sqlite3_bind_text(s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_reset(s);
  return ok;
}
