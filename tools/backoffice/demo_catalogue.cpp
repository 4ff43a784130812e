// The demo branch's catalogue extras: product pictures served by the back
// office itself (drawn in demo_pictures.cpp), and the barcode look-up
// (GET /api/v1/pos/barcode/{code}), which also knows a few products that are
// not in the till's catalogue.
#include <QUrl>

#include "demo_json.h"
#include "demo_pictures.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

using demo::s;

const char* const kPicturePath = "/demo/pictures/";

// Sets or refreshes the products' picture addresses for the origin the back
// office listens on now: each product shows a picture of its own kind.
void stampPictures(Json& products, const QString& origin) {
  for (Json& p : products) {
    const QString name = demoPictureFor(p);
    p["image"] = name.isEmpty() ? Json(nullptr)
                                : Json(s(origin + QLatin1String(kPicturePath) + name + ".png"));
  }
}

// Products that only the server knows: the look-up finds them although the
// till's catalogue does not hold them.
Json serverOnlyProducts() {
  Json micellar = {{"id", 9001},
                   {"name", "Micellar Cleansing Water 400 ml"},
                   {"slug", "micellar-cleansing-water-400-ml"},
                   {"price", 1450},
                   {"compare_price", 0},
                   {"type", "local"},
                   {"track_stock", true},
                   {"image", nullptr},
                   {"stock", 9},
                   {"shades", Json::array()},
                   {"barcodes", Json::array({{{"code", "ZTK-SRV-0001"}, {"type", "internal"}}})},
                   {"category", "Skincare"},
                   {"brand", "Zentika"}};
  Json shades = Json::array();
  const char* names[] = {"Warm Nude", "Berry", "Terracotta"};
  const char* hexes[] = {"#C99A86", "#8E2F4F", "#B4643A"};
  for (int i = 0; i < 3; ++i)
    shades.push_back(
        {{"id", 900200 + i + 1},
         {"name", names[i]},
         {"hex", hexes[i]},
         {"price", 0},
         {"stock", 4 + i},
         {"barcodes", Json::array({{{"code", s(QStringLiteral("ZTK-SRV-02%1").arg(i + 1))},
                                    {"type", "internal"}}})}});
  Json trio = {{"id", 9002},
               {"name", "Lip & Cheek Tint Trio"},
               {"slug", "lip-cheek-tint-trio"},
               {"price", 1850},
               {"compare_price", 2200},
               {"type", "local"},
               {"track_stock", true},
               {"image", nullptr},
               {"stock", 0},
               {"shades", shades},
               {"barcodes", Json::array({{{"code", "ZTK-SRV-0002"}, {"type", "internal"}}})},
               {"category", "Lips"},
               {"brand", "Kilima"}};
  return Json::array({micellar, trio});
}

bool carries(const Json& product, const std::string& code) {
  auto has = [&](const Json& barcodes) {
    for (const Json& b : barcodes)
      if (b.value("code", std::string()) == code) return true;
    return false;
  };
  if (has(product["barcodes"])) return true;
  for (const Json& shade : product["shades"])
    if (has(shade["barcodes"])) return true;
  return false;
}
}  // namespace

void DemoServer::addCatalogueRoutes() {
  for (const QString& name : demoPictureNames())
    http_.on("GET", QByteArray(kPicturePath) + name.toLatin1() + ".png",
             Response::raw(200, "image/png", drawDemoPicture(name))
                 .withHeader("Cache-Control", "max-age=86400"));

  // The boot bundle as the server's own, with picture addresses on the port
  // the back office was started on.
  route("GET", QStringLiteral("/api/v1/pos/bootstrap"), [this](const Call& call) {
    stampPictures(branch_.products, http_.origin());
    return bootstrap(call.account);
  });

  route("GET", QStringLiteral("/api/v1/pos/barcode/([^/]+)"), [this](const Call& call) {
    const std::string code = s(QUrl::fromPercentEncoding(call.match.captured(1).toUtf8()));
    stampPictures(branch_.products, http_.origin());
    for (const Json& p : branch_.products)
      if (carries(p, code)) return Response::json(200, {{"product", p}});
    Json extra = serverOnlyProducts();
    stampPictures(extra, http_.origin());
    for (const Json& p : extra)
      if (carries(p, code)) return Response::json(200, {{"product", p}});
    return Response::json(404, {{"error", "No product has this barcode."}});
  });
}
