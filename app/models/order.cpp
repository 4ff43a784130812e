/*
 * Reads and writes cart lines, held sales and queued operations as JSON, and works out the amounts
 * of an order. A held sale nests its lines: its writer calls toStorage for each one and its reader
 * calls CartLine::fromStorage, which may drop a line. The flat form from CartLine::toJson has no
 * reader here. Totals are computed from the fields on each call, so in-place changes to a line
 * show at once.
 */
#include "models/order.h"

#include <utility>

using namespace json;

// ---- CartLine ---------------------------------------------------------------

qint64 CartLine::lineTotal() const {
  // Qty 2 at 500 with a discount of 1200 gives -200 and returns 0, so one line's discount cannot
  // eat into the other lines of ParkedSale::total.
  const qint64 t = qty * unitPrice - discount;
  return t < 0 ? 0 : t;
}

QString CartLine::label() const {
  if (!shade) return product.name;
  return product.name + QStringLiteral(" — ") + shade->name;
}

QString CartLine::key() const {
  // Product 12 gives "12:0" without a shade and "12:5" with shade 5. Price and discount play no
  // part.
  return QString::number(product.id) + QLatin1Char(':') + QString::number(shade ? shade->id : 0);
}

std::optional<qint64> CartLine::available() const {
  // None means no limit, which is not the same as a stock of 0.
  if (!product.trackStock) return std::nullopt;
  return shade ? shade->stock : product.stock;
}

bool CartLine::exceedsStock() const {
  const auto a = available();
  // Stock 3 covers qty 3; only qty 4 exceeds it.
  return a && *a < qty;
}

Json CartLine::toJson() const {
  Json j = Json::object();
  j["product_id"] = product.id;
  j["shade_id"] = shade ? shade->id : qint64(0);
  j["name"] = utf8(label());
  j["barcode"] = utf8(barcode);
  j["qty"] = qty;
  j["unit_price"] = unitPrice;
  j["discount"] = discount;
  return j;
}

Json CartLine::toStorage() const {
  Json j = Json::object();
  j["product"] = product.toJson();
  // The id is enough, since fromStorage finds the shade again among those of the stored product.
  j["shade_id"] = shade ? shade->id : qint64(0);
  j["qty"] = qty;
  j["unit_price"] = unitPrice;
  j["discount"] = discount;
  j["barcode"] = utf8(barcode);
  return j;
}

std::optional<CartLine> CartLine::fromStorage(const Json& j) {
  requireObject(j, "held line");
  auto p = j.find("product");
  // A missing product drops just this line; one of the wrong type throws and so fails the whole
  // held sale.
  if (p == j.end() || p->is_null()) return std::nullopt;
  if (!p->is_object()) throw FormatError::expected("product", "an object", *p);

  CartLine line;
  line.product = Product::fromJson(*p);
  const qint64 shadeId = readInt(j, "shade_id");
  // Several shades with one id: the last one wins.
  for (const Shade& s : line.product.shades)
    if (s.id == shadeId) line.shade = s;
  line.qty = readInt(j, "qty", 1);
  qint64 fallback = line.product.price;
  // A shade price below 1 counts as not set: product 800 with shade 0 falls back to 800, with
  // shade 950 to 950.
  if (line.shade && line.shade->price >= 1) fallback = line.shade->price;
  line.unitPrice = readInt(j, "unit_price", fallback);
  line.discount = readInt(j, "discount");
  line.barcode = readText(j, "barcode");
  return line;
}

// ---- ParkedSale -------------------------------------------------------------

ParkedSale ParkedSale::fromJson(const Json& j) {
  requireObject(j, "held sale");
  ParkedSale s;
  s.id = readText(j, "id");
  s.createdAt = readText(j, "created_at");
  s.customerName = readText(j, "customer_name");
  s.customerPhone = readText(j, "customer_phone");
  s.note = readText(j, "note");
  s.orderDiscount = readInt(j, "order_discount");
  for (const Json& el : readArray(j, "lines"))
    if (auto line = CartLine::fromStorage(el)) s.lines.append(std::move(*line));
  return s;
}

Json ParkedSale::toJson() const {
  Json arr = Json::array();
  for (const CartLine& l : lines) arr.push_back(l.toStorage());
  Json j = Json::object();
  j["id"] = utf8(id);
  j["created_at"] = utf8(createdAt);
  j["customer_name"] = utf8(customerName);
  j["customer_phone"] = utf8(customerPhone);
  j["note"] = utf8(note);
  j["order_discount"] = orderDiscount;
  j["lines"] = std::move(arr);
  return j;
}

QString ParkedSale::label() const {
  const QString name = customerName.trimmed();
  return name.isEmpty() ? QStringLiteral("Walk-in customer") : name;
}

qint64 ParkedSale::total() const {
  qint64 sum = 0;
  for (const CartLine& l : lines) sum += l.lineTotal();
  // Taken off after each line has been floored at 0: lines of 300 and 500 less 1000 give 0.
  sum -= orderDiscount;
  return sum < 0 ? 0 : sum;
}

qint64 ParkedSale::itemCount() const {
  qint64 n = 0;
  // Counts units, not lines: qty 2 and qty 3 make 5.
  for (const CartLine& l : lines) n += l.qty;
  return n;
}

// ---- OutboxOp ---------------------------------------------------------------

OutboxOp OutboxOp::fromJson(const Json& j) {
  requireObject(j, "queued operation");
  OutboxOp op;
  op.clientId = readText(j, "client_id");
  op.kind = readText(j, "kind", QStringLiteral("sale"));
  op.payload = readObject(j, "payload");
  op.createdAt = readText(j, "created_at");
  op.status = readText(j, "status", QStringLiteral("pending"));
  op.error = readOptText(j, "error");
  return op;
}

OutboxOp OutboxOp::fromJson(Json&& j) {
  requireObject(j, "queued operation");
  // Must run before the move below, which leaves null in the field and would hide a payload of the
  // wrong type.
  readObject(j, "payload");  // fails as the copying reader does
  Json payload = Json::object();
  auto it = j.find("payload");
  if (it != j.end() && !it->is_null()) {
    payload = std::move(*it);
    *it = nullptr;
  }
  OutboxOp op = fromJson(std::as_const(j));
  // Set last, because the overload above builds the whole operation from the emptied JSON. The
  // caller's object keeps a null payload.
  op.payload = std::move(payload);
  return op;
}

Json OutboxOp::toJson() const {
  Json j = Json::object();
  j["client_id"] = utf8(clientId);
  j["kind"] = utf8(kind);
  j["payload"] = payload.get();
  j["created_at"] = utf8(createdAt);
  j["status"] = utf8(status);
  j["error"] = error ? Json(utf8(*error)) : Json(nullptr);
  return j;
}
