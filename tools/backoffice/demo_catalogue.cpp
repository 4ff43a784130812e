// The demo branch's catalogue extras: product pictures served by the back
// office itself, and the barcode look-up (GET /api/v1/pos/barcode/{code}),
// which also knows a few products that are not in the till's catalogue.
#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

using demo::s;

constexpr int kSide = 320;
const char* const kPicturePath = "/demo/pictures/";

// One small picture per kind of product: a soft backdrop and a simple shape.
enum class Shape { Lipstick, Compact, Palette, Bottle, Jar, Perfume, Brush, Gift };

struct Picture {
  const char* name;
  Shape shape;
  QColor backdrop;
  QColor object;
};

const Picture kPictures[] = {
    {"lips", Shape::Lipstick, QColor(0xF6, 0xE1, 0xE5), QColor(0xB4, 0x3A, 0x55)},
    {"face", Shape::Compact, QColor(0xF4, 0xE7, 0xDC), QColor(0xC9, 0x9A, 0x86)},
    {"eyes", Shape::Palette, QColor(0xE7, 0xE3, 0xEE), QColor(0x5E, 0x2A, 0x4A)},
    {"nails", Shape::Bottle, QColor(0xFB, 0xE4, 0xEA), QColor(0xE8, 0x5C, 0x82)},
    {"skincare", Shape::Jar, QColor(0xE3, 0xF1, 0xEA), QColor(0x3E, 0x8E, 0x6C)},
    {"fragrance", Shape::Perfume, QColor(0xFA, 0xF0, 0xD9), QColor(0xD4, 0xA3, 0x41)},
    {"hair", Shape::Bottle, QColor(0xF2, 0xEA, 0xDE), QColor(0x9C, 0x6B, 0x3A)},
    {"tools", Shape::Brush, QColor(0xEA, 0xE6, 0xE4), QColor(0x3B, 0x33, 0x31)},
    {"gifts", Shape::Gift, QColor(0xF9, 0xEC, 0xEF), QColor(0xA3, 0x47, 0x5C)},
};

QByteArray draw(const Picture& pic) {
  QImage image(kSide, kSide, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient backdrop(0, 0, 0, kSide);
  backdrop.setColorAt(0, pic.backdrop.lighter(106));
  backdrop.setColorAt(1, pic.backdrop.darker(106));
  p.fillRect(image.rect(), backdrop);
  // A soft shadow under every object.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 28));
  p.drawEllipse(QRectF(90, 250, 140, 22));
  const QColor body = pic.object;
  const QColor dark = body.darker(140);
  const QColor light = body.lighter(135);
  switch (pic.shape) {
    case Shape::Lipstick:
      p.setBrush(QColor(0x2B, 0x24, 0x22));
      p.drawRoundedRect(QRectF(125, 165, 70, 95), 8, 8);
      p.setBrush(QColor(0xC8, 0xA2, 0x5A));
      p.drawRect(QRectF(130, 140, 60, 28));
      p.setBrush(body);
      {
        QPainterPath bullet;
        bullet.moveTo(136, 142);
        bullet.lineTo(136, 95);
        bullet.lineTo(184, 70);
        bullet.lineTo(184, 142);
        bullet.closeSubpath();
        p.drawPath(bullet);
      }
      break;
    case Shape::Compact:
      p.setBrush(dark);
      p.drawEllipse(QRectF(70, 110, 180, 150));
      p.setBrush(body);
      p.drawEllipse(QRectF(90, 122, 140, 118));
      p.setBrush(light);
      p.drawEllipse(QRectF(115, 140, 50, 30));
      break;
    case Shape::Palette: {
      p.setBrush(QColor(0x2B, 0x24, 0x22));
      p.drawRoundedRect(QRectF(55, 100, 210, 150), 14, 14);
      const QColor pans[] = {body,
                             light,
                             dark,
                             QColor(0xC9, 0x9A, 0x86),
                             QColor(0x9C, 0x6B, 0x3A),
                             QColor(0xE8, 0xD3, 0xB0)};
      for (int i = 0; i < 6; ++i) {
        p.setBrush(pans[i]);
        p.drawEllipse(QRectF(75 + (i % 3) * 60, 118 + (i / 3) * 62, 50, 50));
      }
      break;
    }
    case Shape::Bottle:
      p.setBrush(dark);
      p.drawRoundedRect(QRectF(138, 60, 44, 70), 6, 6);
      p.setBrush(body);
      p.drawRoundedRect(QRectF(105, 125, 110, 135), 24, 24);
      p.setBrush(QColor(255, 255, 255, 70));
      p.drawRoundedRect(QRectF(120, 145, 18, 90), 9, 9);
      break;
    case Shape::Jar:
      p.setBrush(dark);
      p.drawRoundedRect(QRectF(85, 120, 150, 38), 10, 10);
      p.setBrush(body);
      p.drawRoundedRect(QRectF(92, 155, 136, 105), 18, 18);
      p.setBrush(QColor(255, 255, 255, 200));
      p.drawRoundedRect(QRectF(112, 185, 96, 40), 6, 6);
      break;
    case Shape::Perfume:
      p.setBrush(dark);
      p.drawRect(QRectF(145, 72, 30, 40));
      p.setBrush(QColor(0x2B, 0x24, 0x22));
      p.drawRoundedRect(QRectF(135, 58, 50, 22), 6, 6);
      p.setBrush(body);
      p.drawRoundedRect(QRectF(88, 110, 144, 150), 30, 30);
      p.setBrush(QColor(255, 255, 255, 80));
      p.drawEllipse(QRectF(110, 135, 40, 60));
      break;
    case Shape::Brush:
      p.setBrush(QColor(0x2B, 0x24, 0x22));
      p.drawRoundedRect(QRectF(148, 150, 24, 115), 10, 10);
      p.setBrush(QColor(0xC8, 0xA2, 0x5A));
      p.drawRect(QRectF(144, 125, 32, 30));
      p.setBrush(body.lighter(160));
      p.drawEllipse(QRectF(125, 55, 70, 85));
      break;
    case Shape::Gift:
      p.setBrush(body);
      p.drawRoundedRect(QRectF(80, 130, 160, 125), 8, 8);
      p.setBrush(dark);
      p.drawRoundedRect(QRectF(70, 110, 180, 32), 6, 6);
      p.setBrush(QColor(0xC8, 0xA2, 0x5A));
      p.drawRect(QRectF(150, 110, 20, 145));
      p.drawEllipse(QRectF(118, 82, 40, 32));
      p.drawEllipse(QRectF(162, 82, 40, 32));
      break;
  }
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The picture of a product by its category, or none (every fifth product
// has none, so the till's initials show too).
const char* pictureFor(const Json& product) {
  if (product.value("id", 0) % 5 == 0) return nullptr;
  static const QHash<QString, const char*> byCategory = {
      {"Lips", "lips"},        {"Face", "face"},         {"Eyes", "eyes"},
      {"Nails", "nails"},      {"Skincare", "skincare"}, {"Fragrance", "fragrance"},
      {"Hair", "hair"},        {"Tools", "tools"},       {"Services", "gifts"},
      {"Gift cards", "gifts"}, {"Accessories", "gifts"}};
  return byCategory.value(json::qstr(product.value("category", std::string())), nullptr);
}

// Sets or refreshes the products' picture addresses for the origin the back
// office listens on now.
void stampPictures(Json& products, const QString& origin) {
  for (Json& p : products) {
    const char* name = pictureFor(p);
    p["image"] = name ? Json(s(origin + kPicturePath + name + ".png")) : Json(nullptr);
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
  for (const Picture& pic : kPictures)
    http_.on(
        "GET", QByteArray(kPicturePath) + pic.name + ".png",
        Response::raw(200, "image/png", draw(pic)).withHeader("Cache-Control", "max-age=86400"));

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
    static const Json extra = serverOnlyProducts();
    for (const Json& p : extra)
      if (carries(p, code)) return Response::json(200, {{"product", p}});
    return Response::json(404, {{"error", "No product has this barcode."}});
  });
}
