#pragma once

// Shared by the sales history's widget tests: a till on a fixed day, a
// scripted back office, and the page pushed on a navigator.
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "models/boot.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "util/clock.h"

namespace salesfx {
using Response = FakeBackOffice::Response;

inline const QDate kToday(2025, 3, 7);

inline void fixTheClock() {
  Clock::setSourceForTests([] { return QDateTime(kToday, QTime(10, 0)); });
}

inline BootData boot(const QStringList& permissions = {"*"}) {
  BootData b;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  return b;
}

inline Json sale(qint64 id, Json extra = Json::object()) {
  Json s{{"id", id},
         {"sale_no", "WL-" + std::to_string(1000 + id)},
         {"total", 1000 * id},
         {"status", "completed"},
         {"created_at", "2025-03-07T07:15:00Z"},
         {"customer_name", ""},
         {"cashier", "Brian Otieno"},
         {"items_count", 2},
         {"methods", {"cash"}},
         {"returns_count", 0},
         {"refunded", 0}};
  for (auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

inline Json page(qint64 first, int n, Json extra = Json::object()) {
  Json items = Json::array();
  for (int i = 0; i < n; ++i) items.push_back(sale(first + i));
  Json reply{{"items", items}, {"count", n}, {"value", 1000 * n}};
  for (auto& [k, v] : extra.items()) reply[k] = v;
  return reply;
}

// A window with a navigator; pages are pushed on it.
struct Host {
  TempStore store;
  FakeBackOffice server;
  std::unique_ptr<ApiClient> api;
  QWidget window;
  Navigator* nav;

  explicit Host(QSize size = {1280, 800}) {
    fixTheClock();
    store->setToken(QStringLiteral("token"));
    store->setBoot(boot());
    api = std::make_unique<ApiClient>(server.origin());
    api->setToken(QStringLiteral("token"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    nav->setHome(new QWidget);
    layout->addWidget(nav);
    window.resize(size);
    window.show();
  }
  // The targets of the requests of one path, in order.
  QStringList targets(const QByteArray& path) const {
    QStringList out;
    for (const auto& r : server.requests())
      if (r.path() == path) out << QString::fromUtf8(r.target);
    return out;
  }
};
}  // namespace salesfx
