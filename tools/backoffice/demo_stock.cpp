// The branch stock: one line per shade of a product with shades, else one
// for the product, for every product whose stock is kept, as the catalogue
// holds it now. Sales lower it, voids and returns with restock raise it
// again; each change gives the catalogue a new version.
#include <QDateTime>

#include "demo_json.h"
#include "demo_server.h"

bool DemoServer::moveStock(qint64 productId, qint64 shadeId, qint64 delta) {
  if (delta == 0) return false;
  for (Json& p : branch_.products) {
    if (demo::num(p, "id") != productId) continue;
    if (p.value("track_stock", true) != true) return false;
    const auto shades = p.find("shades");
    const bool withShades = shades != p.end() && shades->is_array() && !shades->empty();
    Json* holder = nullptr;
    if (!withShades) {
      if (shadeId == 0) holder = &p;
    } else {
      for (Json& shade : *shades)
        if (demo::num(shade, "id") == shadeId) holder = &shade;
    }
    if (!holder) return false;
    (*holder)["stock"] = demo::num(*holder, "stock") + delta;  // may go below 0: oversold
    moved_.insert({productId, shadeId}, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return true;
  }
  return false;
}

void DemoServer::catalogueChanged() {
  branch_.catalogVersion = QStringLiteral("demo-%1").arg(++catalogueRevision_);
  if (log)
    log(QStringLiteral("Stock moved: the catalogue is now version \"%1\".")
            .arg(branch_.catalogVersion));
}

void DemoServer::addStockRoutes() {
  route("GET", QStringLiteral("/api/v1/pos/stock"), [this](const Call&) {
    // Counted at the last 06:00 already past (this morning's, or before
    // 06:00 yesterday's), a few minutes apart: never a time still to come.
    const QDateTime local = now();
    QDateTime counted(local.date(), QTime(6, 0));
    if (counted > local) counted = counted.addDays(-1);
    Json items = Json::array();
    for (const Json& p : branch_.products) {
      if (p.value("track_stock", true) != true) continue;
      const qint64 id = p.value("id", qint64(0));
      const QString at = counted.addSecs(-60 * (id * 37 % 600)).toUTC().toString(Qt::ISODate);
      auto line = [&](qint64 shade, qint64 qty) {
        items.push_back({{"product_id", id},
                         {"shade_id", shade},
                         {"qty", qty},
                         {"updated_at", json::utf8(moved_.value({id, shade}, at))}});
      };
      const Json shades = p.value("shades", Json::array());
      if (shades.is_array() && !shades.empty()) {
        for (const Json& sh : shades) line(sh.value("id", qint64(0)), sh.value("stock", qint64(0)));
      } else {
        line(0, p.value("stock", qint64(0)));
      }
    }
    return Response::json(200, {{"items", items}});
  });
}
