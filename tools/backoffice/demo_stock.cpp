// The branch stock: one line per shade of a product with shades, else one
// for the product, for every product whose stock is kept, as the catalogue
// holds it now.
#include <QDateTime>

#include "demo_server.h"

void DemoServer::addStockRoutes() {
  route("GET", QStringLiteral("/api/v1/pos/stock"), [this](const Call&) {
    // Counted this morning at 06:00, a few minutes apart.
    const QDateTime counted(QDate::currentDate(), QTime(6, 0));
    Json items = Json::array();
    for (const Json& p : branch_.products) {
      if (p.value("track_stock", true) != true) continue;
      const qint64 id = p.value("id", qint64(0));
      const QString at = counted.addSecs(-60 * (id * 37 % 600)).toUTC().toString(Qt::ISODate);
      auto line = [&](qint64 shade, qint64 qty) {
        items.push_back({{"product_id", id},
                         {"shade_id", shade},
                         {"qty", qty},
                         {"updated_at", json::utf8(at)}});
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
