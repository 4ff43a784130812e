/*
 * Converts catalogue records between JSON and Qt structs, and answers stock and barcode questions
 * about them. Reading goes from the outside in: a reply reads its products, a product its shades
 * and barcodes, a shade its barcodes, with the json field readers throwing FormatError on a bad
 * shape or number. CatalogReply::fromJson catches that failure for the product list and stores it
 * in the reply, but a reply that is not an object still throws.
 */
#include "models/catalog.h"

#include "models/catalog_reply.h"

using namespace json;

Barcode Barcode::fromJson(const Json& j) {
  requireObject(j, "barcode");
  Barcode b;
  // A code sent as a JSON number is taken in its text form, so 4006 reads as "4006".
  b.code = readText(j, "code");
  b.type = readText(j, "type", QStringLiteral("internal"));
  return b;
}

Json Barcode::toJson() const {
  Json j = Json::object();
  j["code"] = utf8(code);
  j["type"] = utf8(type);
  return j;
}

Shade Shade::fromJson(const Json& j) {
  requireObject(j, "shade");
  Shade s;
  s.id = readInt(j, "id");
  s.name = readText(j, "name");
  s.hex = readText(j, "hex", QStringLiteral("#cccccc"));
  s.price = readInt(j, "price");
  s.stock = readInt(j, "stock");
  s.barcodes = readList<Barcode>(j, "barcodes", &Barcode::fromJson);
  return s;
}

Json Shade::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = utf8(name);
  j["hex"] = utf8(hex);
  j["price"] = price;
  j["stock"] = stock;
  j["barcodes"] = writeList(barcodes);
  return j;
}

Product Product::fromJson(const Json& j) {
  requireObject(j, "product");
  Product p;
  p.id = readInt(j, "id");
  p.name = readText(j, "name");
  p.slug = readText(j, "slug");
  p.price = readInt(j, "price");
  p.comparePrice = readInt(j, "compare_price");
  p.type = readText(j, "type", QStringLiteral("local"));
  p.trackStock = readFlag(j, "track_stock");
  p.image = readOptText(j, "image");
  p.stock = readInt(j, "stock");
  p.shades = readList<Shade>(j, "shades", &Shade::fromJson);
  p.barcodes = readList<Barcode>(j, "barcodes", &Barcode::fromJson);
  p.category = readText(j, "category");
  p.brand = readText(j, "brand");
  return p;
}

Json Product::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = utf8(name);
  j["slug"] = utf8(slug);
  j["price"] = price;
  j["compare_price"] = comparePrice;
  j["type"] = utf8(type);
  j["track_stock"] = trackStock;
  // Written as null when there is no image, which readOptText turns back into none; an empty
  // string stays a set value.
  j["image"] = image ? Json(utf8(*image)) : Json(nullptr);
  j["stock"] = stock;
  j["shades"] = writeList(shades);
  j["barcodes"] = writeList(barcodes);
  j["category"] = utf8(category);
  j["brand"] = utf8(brand);
  return j;
}

qint64 Product::totalStock() const {
  // Own stock 9 with shades of 2 and 3 gives 5, not 14.
  if (shades.isEmpty()) return stock;
  qint64 sum = 0;
  for (const Shade& s : shades) sum += s.stock;
  return sum;
}

namespace {
bool hasCode(const QList<Barcode>& codes, const QString& code) {
  for (const Barcode& b : codes)
    if (b.code == code) return true;
  return false;
}
}  // namespace

bool Product::matchesCode(const QString& code) const {
  if (hasCode(barcodes, code)) return true;
  for (const Shade& s : shades)
    if (hasCode(s.barcodes, code)) return true;
  return false;
}

std::optional<Shade> Product::shadeForCode(const QString& code) const {
  // Product-level codes are not looked at, so a code that matchesCode accepts can still give none
  // here.
  for (const Shade& s : shades)
    if (hasCode(s.barcodes, code)) return s;
  return std::nullopt;
}

CatalogReply CatalogReply::fromJson(const Json& reply) {
  requireObject(reply, "catalogue reply");
  CatalogReply r;
  r.unchanged = readFlag(reply, "unchanged");
  r.version = readText(reply, "catalog_version");
  const auto products = reply.find("products");
  // Checked before readList, which would turn null into an empty list and throw on another type.
  // An empty array passes and gives a set but empty list.
  if (products == reply.end() || !products->is_array()) return r;
  try {
    // Assigned only after the whole list is read: if the third product fails, the first two are
    // dropped as well.
    r.products = readList<Product>(reply, "products", &Product::fromJson);
  } catch (const FormatError& e) {
    r.fault = e;
  }
  return r;
}
