/*
 * Reads the server's replies into records and derives from a sale's detail how much money was
 * taken and which after-sale actions remain open. SaleDetail::fromJson hands each nested list to
 * the reader of its record type and keeps the sale itself as JSON, which status, total and change
 * look into on each call. The refundable amount builds on the captured, change, total and refunded
 * figures, and the can... checks build on those and on the status.
 */
#include "models/sales.h"

using namespace json;

namespace {
// The server writes "restock" as 1 or true; anything else is false.
bool readRestock(const Json& j) {
  auto it = j.find("restock");
  if (it == j.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  // Compared as a double, so 1 and 1.0 both count; the text "1" is not a number and gives false,
  // as does 2.
  return it->is_number() && it->get<double>() == 1.0;
}

QList<Json> readObjects(const Json& j, std::string_view key) {
  QList<Json> out;
  for (const Json& el : readArray(j, key)) {
    // One element of another type fails the whole list instead of being skipped, so callers can
    // look up fields by name in whatever they get.
    if (!el.is_object()) throw FormatError::expected(key, "a list of objects", el);
    out.append(el);
  }
  return out;
}
}  // namespace

SaleSummary SaleSummary::fromJson(const Json& j) {
  requireObject(j, "sale summary");
  SaleSummary s;
  s.id = readInt(j, "id");
  s.saleNo = readText(j, "sale_no");
  s.total = readInt(j, "total");
  s.status = readText(j, "status");
  s.createdAt = readText(j, "created_at");
  s.customerName = readText(j, "customer_name");
  s.customerPhone = readText(j, "customer_phone");
  s.cashier = readText(j, "cashier");
  s.itemsCount = readInt(j, "items_count");
  for (const Json& m : readArray(j, "methods")) s.methods.append(textForm(m));
  s.returnsCount = readInt(j, "returns_count");
  s.refunded = readInt(j, "refunded");
  return s;
}

SaleLine SaleLine::fromJson(const Json& j) {
  requireObject(j, "sale line");
  SaleLine l;
  l.id = readInt(j, "id");
  l.name = readText(j, "name");
  l.qty = readInt(j, "qty");
  l.unitPrice = readInt(j, "unit_price");
  l.lineTotal = readInt(j, "line_total");
  // canReturn sets this against qty to see whether anything is left to bring back.
  l.returnedQty = readInt(j, "returned_qty");
  return l;
}

TenderRecord TenderRecord::fromJson(const Json& j) {
  requireObject(j, "tender");
  TenderRecord t;
  t.method = readText(j, "method");
  t.amount = readInt(j, "amount");
  t.reference = readOptText(j, "reference");
  t.status = readText(j, "status");
  return t;
}

ReturnRecord ReturnRecord::fromJson(const Json& j) {
  requireObject(j, "return");
  ReturnRecord r;
  r.returnNo = readText(j, "return_no");
  r.creditNoteNo = readText(j, "credit_note_no");
  r.reason = readText(j, "reason");
  r.subtotal = readInt(j, "subtotal");
  r.restock = readRestock(j);
  r.createdAt = readText(j, "created_at");
  return r;
}

RefundRecord RefundRecord::fromJson(const Json& j) {
  requireObject(j, "refund");
  RefundRecord r;
  r.refundNo = readText(j, "refund_no");
  r.amount = readInt(j, "amount");
  r.method = readText(j, "method");
  r.reference = readOptText(j, "reference");
  r.reason = readText(j, "reason");
  r.createdAt = readText(j, "created_at");
  return r;
}

VoidRecord VoidRecord::fromJson(const Json& j) {
  requireObject(j, "void");
  VoidRecord v;
  v.voidNo = readText(j, "void_no");
  v.reason = readText(j, "reason");
  v.restock = readRestock(j);
  return v;
}

SaleDetail SaleDetail::fromJson(const Json& j) {
  requireObject(j, "sale detail");
  SaleDetail d;
  // Its fields are not checked at this point. A value of the wrong type comes to light when an
  // accessor reads it.
  d.sale = readObject(j, "sale");
  d.items = readList<SaleLine>(j, "items", &SaleLine::fromJson);
  d.tenders = readList<TenderRecord>(j, "tenders", &TenderRecord::fromJson);
  d.returns = readList<ReturnRecord>(j, "returns", &ReturnRecord::fromJson);
  d.refunds = readList<RefundRecord>(j, "refunds", &RefundRecord::fromJson);
  auto v = j.find("void");
  // Missing and null both mean that there is no void record; any other non-object throws. isVoided
  // does not look at this record but goes by the status text.
  if (v != j.end() && !v->is_null()) {
    if (!v->is_object()) throw FormatError::expected("void", "an object", *v);
    d.voidRecord = VoidRecord::fromJson(*v);
  }
  return d;
}

QString SaleDetail::status() const {
  // isVoided compares this text, so all three can... checks depend on it.
  return readText(sale, "status");
}

qint64 SaleDetail::total() const {
  // Read where shown: a value of another type shows as 0 instead of failing.
  try {
    return readInt(sale, "total");
  } catch (const FormatError&) {
    return 0;
  }
}

// With 1000 confirmed and 500 pending this is 1000. A tender starts to count when its status reads
// "confirmed".
qint64 SaleDetail::captured() const {
  qint64 sum = 0;
  for (const TenderRecord& t : tenders)
    if (t.status == QStringLiteral("confirmed")) sum += t.amount;
  return sum;
}

qint64 SaleDetail::refunded() const {
  qint64 sum = 0;
  for (const RefundRecord& r : refunds) sum += r.amount;
  return sum;
}

qint64 SaleDetail::change() const {
  auto it = sale.find("change_amount");
  // The server's own figure wins over the calculation below; a negative one becomes 0.
  if (it != sale.end() && it->is_number()) return qMax<qint64>(0, readInt(sale, "change_amount"));
  // Without the figure: whatever was handed over beyond the total, counting
  // every tender, since a pending or declined one was still handed over.
  qint64 tendered = 0;
  for (const TenderRecord& t : tenders) tendered += t.amount;
  // Total 900 with tenders of 500 and 600 gives 200; tenders short of the total give 0.
  return qMax<qint64>(0, tendered - total());
}

qint64 SaleDetail::refundable() const {
  // Only a total the server sent as a number bounds it.
  auto it = sale.find("total");
  // Checked here because total() turns an unusable value into 0, which would cap the refund at 0
  // and make change() count all tenders as change. This branch may go below 0 when refunds exceed
  // the captured money; canRefund then still says no.
  if (it == sale.end() || !it->is_number()) return captured() - refunded();
  // Total 900, 1000 confirmed in cash, change 100 and 300 refunded: min(1000 - 100, 900) - 300 =
  // 600. Had the server sent a change of 0, the total would still hold the figure to 900 before
  // refunds.
  return qMax<qint64>(0, qMin(captured() - change(), total()) - refunded());
}

bool SaleDetail::isVoided() const {
  return status() == QStringLiteral("voided");
}

bool SaleDetail::canVoid() const {
  // Pending or declined tenders do not block a void, but the first confirmed amount does. As
  // canReturn needs at least 1 captured, a sale can never be open to both a void and a return.
  return !isVoided() && captured() == 0;
}

bool SaleDetail::canRefund() const {
  // Amounts are whole numbers, so 1 is the least that can be given back.
  return !isVoided() && refundable() >= 1;
}

bool SaleDetail::canReturn() const {
  // Goods can come back only from a sale that was at least partly paid for with confirmed money.
  if (isVoided() || captured() < 1) return false;
  for (const SaleLine& l : items)
    if (l.qty - l.returnedQty > 0) return true;
  // Reached when each line is fully returned or there are no lines. Qty 3 with 2 returned would
  // have left 1 and ended the loop with true.
  return false;
}

SalesReport SalesReport::fromJson(const Json& j) {
  requireObject(j, "sales report");
  SalesReport r;
  r.branch = readText(j, "branch");
  r.salesToday = readObject(j, "sales_today");
  r.pendingPayments = readObject(j, "pending_payments");
  r.returns = readObject(j, "returns");
  r.refunds = readObject(j, "refunds");
  r.voids = readObject(j, "voids");
  r.oversoldLines = readInt(j, "oversold_lines");
  r.lowStockLines = readInt(j, "low_stock_lines");
  // Checked to be objects here, while the fields inside them are left to the code that shows them.
  r.byMethod = readObjects(j, "by_method");
  return r;
}

StockItem StockItem::fromJson(const Json& j) {
  requireObject(j, "stock item");
  StockItem s;
  // Product and shade id together name the stock level, the same pair that CartLine::key joins.
  s.productId = readInt(j, "product_id");
  s.shadeId = readInt(j, "shade_id");
  s.qty = readInt(j, "qty");
  s.updatedAt = readText(j, "updated_at");
  return s;
}

ApprovalRequest ApprovalRequest::fromJson(const Json& j) {
  requireObject(j, "approval request");
  ApprovalRequest a;
  a.id = readInt(j, "id");
  a.action = readText(j, "action");
  // The fallback matches the member's default, so a request without a label still has something to
  // show.
  a.actionLabel = readText(j, "action_label", QStringLiteral("Approval"));
  a.saleId = readInt(j, "sale_id");
  a.saleNo = readText(j, "sale_no");
  a.saleTotal = readInt(j, "sale_total");
  a.location = readText(j, "location");
  a.requester = readText(j, "requester");
  a.detail = readText(j, "detail");
  // A request that comes without a status is taken as still waiting for a decision.
  a.status = readText(j, "status", QStringLiteral("pending"));
  a.approver = readOptText(j, "approver");
  a.approverNote = readOptText(j, "approver_note");
  a.createdAt = readText(j, "created_at");
  a.expiresAt = readText(j, "expires_at");
  // Optional like the approver and the note, since a request that is still pending has no decision
  // to record.
  a.decidedAt = readOptText(j, "decided_at");
  a.error = readOptText(j, "error");
  // Kept as an object without looking inside, because its content depends on the action.
  a.payload = readObject(j, "payload");
  return a;
}

PosPayment PosPayment::fromJson(const Json& j) {
  requireObject(j, "payment");
  PosPayment p;
  p.id = readInt(j, "id");
  p.saleNo = readText(j, "sale_no");
  p.method = readText(j, "method");
  p.amount = readInt(j, "amount");
  p.reference = readOptText(j, "reference");
  p.status = readText(j, "status");
  p.saleTotal = readInt(j, "sale_total");
  p.customerName = readOptText(j, "customer_name");
  p.customerPhone = readOptText(j, "customer_phone");
  p.cashier = readOptText(j, "cashier");
  p.location = readOptText(j, "location");
  p.createdAt = readText(j, "created_at");
  return p;
}

QString PosPayment::methodLabel() const {
  // The match is exact, including case. A code not listed here comes back unchanged, so a new
  // payment method shows under its code until it gets a name.
  if (method == QStringLiteral("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QStringLiteral("bank")) return QStringLiteral("Bank");
  return method;
}

PaymentSummary PaymentSummary::fromJson(const Json& j) {
  requireObject(j, "payment summary");
  PaymentSummary s;
  s.pendingCount = readInt(j, "pending_count");
  s.pendingValue = readInt(j, "pending_value");
  s.confirmedTodayCount = readInt(j, "confirmed_today_count");
  s.declinedTodayCount = readInt(j, "declined_today_count");
  return s;
}
