/*
 * Gives the gallery pages a PosStore that works from memory and one fake server to talk to. Each
 * newGalleryStore() call makes a separate holder owned by the application, so pages do not see
 * each other's rows. galleryServer() builds its server on the first call and returns the same one
 * afterwards, so nothing here undoes what one page scripted before the next page runs.
 */
#include "fixtures.h"

#include <QCoreApplication>

#include "api/api_client.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"

namespace {
class MemoryStore : public KeyValueStore {
 public:
  explicit MemoryStore(QHash<QString, QVariant> rows) : rows_(std::move(rows)) {}
  bool load(QHash<QString, QVariant>& rows, QString*) override {
    rows = rows_;
    return true;
  }
  bool loadOutbox(QList<OutboxRow>& rows, QString*) override {
    rows.clear();
    return true;
  }
  bool put(const QString&, const QVariant&) override { return true; }
  bool remove(const QString&) override { return true; }
  bool commit(const QList<StoreChange>& changes, QList<qint64>* added) override {
    // Only added rows get an id, counted from 1 in the order of the changes: an add, another kind
    // and an add append 1 and 2. The changes themselves are not applied to rows_.
    if (added)
      for (const StoreChange& c : changes)
        if (c.kind == StoreChange::Kind::AddRow) added->append(++lastRow_);
    return true;
  }

 private:
  QHash<QString, QVariant> rows_;
  qint64 lastRow_ = 0;
};

class PlainProtector : public DataProtector {
 public:
  bool ready(QString*) override { return true; }
  std::optional<QByteArray> protect(const QByteArray& plain) override { return plain; }
  std::optional<QByteArray> unprotect(const QByteArray& sealed) override { return sealed; }
};

class StoreHolder : public QObject {
 public:
  explicit StoreHolder(const QHash<QString, QVariant>& rows)
      : QObject(qApp),
        store(std::make_unique<MemoryStore>(rows), std::make_unique<PlainProtector>()) {
    store.init();
  }
  PosStore store;
};
}  // namespace

PosStore& newGalleryStore(const QHash<QString, QVariant>& rows) {
  return (new StoreHolder(rows))->store;
}

FakeBackOffice& galleryServer() {
  static FakeBackOffice* s = [] {
    auto* fake = new FakeBackOffice(qApp);
    ApiClient::setOriginForTests(fake->origin());
    fake->on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, {{"ok", true}}));
    return fake;
  }();
  return *s;
}
