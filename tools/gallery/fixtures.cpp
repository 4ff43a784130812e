#include "fixtures.h"

#include <QCoreApplication>

#include "api/api_client.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"

namespace {
class MemoryStore : public KeyValueStore {
 public:
  bool load(QHash<QString, QVariant>&, QString*) override { return true; }
  bool put(const QString&, const QVariant&) override { return true; }
  bool remove(const QString&) override { return true; }
};

class PlainProtector : public DataProtector {
 public:
  bool ready(QString*) override { return true; }
  std::optional<QByteArray> protect(const QByteArray& plain) override { return plain; }
  std::optional<QByteArray> unprotect(const QByteArray& sealed) override { return sealed; }
};

class StoreHolder : public QObject {
 public:
  StoreHolder()
      : QObject(qApp), store(std::make_unique<MemoryStore>(), std::make_unique<PlainProtector>()) {
    store.init();
  }
  PosStore store;
};
}  // namespace

PosStore& newGalleryStore() {
  return (new StoreHolder)->store;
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
