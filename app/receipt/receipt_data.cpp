/*
 * Builds the record that receipts are printed and shown from, out of a sale just taken, a stored
 * sale, or fixed example data. The two builders for real sales copy the wording, lines and
 * payments first and settle the derived figures afterwards: a readable server figure is preferred,
 * and otherwise the figure is worked out with sums that stop at the integer limits. Both pass the
 * change through clampChange(), so an underpaid sale shows none. Layout code then asks the
 * finished record for payment texts and the pending state and calculates no money itself.
 */
#include "receipt/receipt_data.h"

#include <algorithm>
#include <limits>

#include "models/sales.h"
#include "store/pos_store.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/money.h"

namespace {

// A figure of the sale map, or none when it is missing, null or not a number.
std::optional<qint64> figure(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // A value readInt() rejects becomes none as well, so the value_or() at each call falls back to a
  // computed figure instead of losing the whole receipt.
  try {
    return json::readInt(obj, key);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// The sum stops at the limits instead of wrapping. Addition overflows only when both operands have
// the same sign, so the sign of b tells which limit was passed: the maximum plus 1 stays the
// maximum.
qint64 plus(qint64 a, qint64 b) {
  qint64 sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

// Subtraction overflows only when the signs differ, so here a negative b means the upper limit was
// passed: 0 minus the minimum gives the maximum.
qint64 minus(qint64 a, qint64 b) {
  qint64 diff;
  if (__builtin_sub_overflow(a, b, &diff))
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return diff;
}

}  // namespace

// Stored payments keep the status the server sent, so any text other than this exact one counts as
// not pending.
bool ReceiptTender::pending() const {
  return status == QLatin1String("pending_verification");
}

QString ReceiptTender::label() const {
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-PESA");
  if (method == QLatin1String("bank")) return QStringLiteral("BANK");
  return QStringLiteral("CASH");
}

QString ReceiptTender::line() const {
  // The leading :: picks the formatting function; a bare amount here would mean the member of that
  // name.
  QString out = label() + QLatin1Char(' ') + ::amount(amount);
  // A missing, empty or all-blank reference is treated alike and adds nothing to the line.
  const QString ref = reference.value_or(QString()).trimmed();
  if (!ref.isEmpty()) out += QStringLiteral("  Ref:") + ref;
  return out;
}

bool ReceiptData::hasPendingPayment() const {
  return std::any_of(tenders.begin(), tenders.end(),
                     [](const ReceiptTender& t) { return t.pending(); });
}

ReceiptData ReceiptData::forCompletedSale(const PosStore& store, const CheckoutSale& sale,
                                          bool offline, const std::optional<Json>& result,
                                          const QString& clientId) {
  static const Json kNoResult = Json::object();
  // A result that is null, an array or plain text is read like an absent one. The static object
  // gives the reference something that outlives the expression.
  const Json& res = result && result->is_object() ? *result : kNoResult;

  ReceiptData r;
  r.brand = store.receiptBrand();
  r.branch = store.receiptBranch();
  r.headerLines = store.receiptHeader();
  r.footer = store.receiptFooter();
  const QString serverNo = json::readText(res, "sale_no");
  // A blank server number counts as none; any other is kept exactly as sent.
  r.saleNo = serverNo.trimmed().isEmpty() ? receipt::provisionalSaleNo(clientId) : serverNo;
  r.createdAt = receipt::tillTime();
  const auto boot = store.boot();
  // Without boot data the cashier stays empty, and the ticket then leaves the row out.
  r.cashier = boot ? boot->staff.name : QString();
  if (!sale.customerName.isEmpty()) r.customerName = sale.customerName;
  for (const CartLine& line : sale.lines)
    r.items.append({line.label(), line.qty, line.unitPrice, line.lineTotal()});
  r.subtotal = sale.subtotal;
  r.discount = sale.discount;
  r.total = sale.total;
  qint64 paid = 0;
  for (const CheckoutTender& t : sale.paid) {
    // Skipped before the sum, so such an entry neither prints nor changes the amount paid.
    if (t.amount <= 0) continue;
    paid = plus(paid, t.amount);
    // Cash is confirmed at once and drops whatever was typed as a reference. Every other method
    // starts as pending and brings in the notice on the ticket.
    const bool cash = t.method == QLatin1String("cash");
    r.tenders.append({t.method, t.amount, cash ? QString() : t.reference.trimmed().toUpper(),
                      cash ? QStringLiteral("confirmed") : QStringLiteral("pending_verification")});
  }
  // Paying 1,000 on a total of 850 gives 150 when the server sent no change; paying 800 gives -50,
  // which is clamped to 0.
  r.change = receipt::clampChange(figure(res, "change").value_or(minus(paid, sale.total)));
  r.offline = offline;
  return r;
}

ReceiptData ReceiptData::fromDetail(const SaleDetail& detail, const QString& branch,
                                    const QString& brand, const QString& footer,
                                    const QStringList& headerLines) {
  const Json& sale = detail.sale;
  ReceiptData r;
  r.brand = brand;
  r.branch = branch;
  r.footer = footer;
  r.headerLines = headerLines;
  r.saleNo = json::readText(sale, "sale_no");
  r.createdAt = json::readText(sale, "created_at");
  r.cashier = json::readText(sale, "cashier");
  r.customerName = json::readOptText(sale, "customer_name");
  // Collected on the way and used only when the stored subtotal cannot be read.
  qint64 lines = 0;
  for (const SaleLine& line : detail.items) {
    r.items.append({line.name, line.qty, line.unitPrice, line.lineTotal});
    lines = plus(lines, line.lineTotal);
  }
  r.subtotal = figure(sale, "subtotal").value_or(lines);
  r.discount = figure(sale, "discount").value_or(0);
  r.total = figure(sale, "total").value_or(0);
  qint64 tendered = 0;
  for (const TenderRecord& t : detail.tenders) {
    r.tenders.append({t.method, t.amount, t.reference, t.status});
    tendered = plus(tendered, t.amount);
  }
  // The fallback counts payments of every status, pending ones included.
  r.change = receipt::clampChange(figure(sale, "change_amount").value_or(minus(tendered, r.total)));
  // With several returns, only the first one's credit note is shown.
  if (!detail.returns.isEmpty()) r.creditNoteNo = detail.returns.first().creditNoteNo;
  if (detail.voidRecord) r.voidNo = detail.voidRecord->voidNo;
  r.offline = false;
  return r;
}

ReceiptData ReceiptData::testReceipt(const QString& branch, const QString& brand,
                                     const QString& footer, const QStringList& headerLines) {
  ReceiptData r;
  r.brand = brand;
  r.branch = branch;
  r.saleNo = QStringLiteral("TEST-PRINT");
  r.createdAt = receipt::tillTime();
  r.cashier = QStringLiteral("Test");
  r.items = {{QStringLiteral("Test product"), 1, 100, 100}};
  r.subtotal = 100;
  r.discount = 0;
  r.total = 100;
  r.change = 0;
  r.tenders = {{QStringLiteral("cash"), 100, std::nullopt, QStringLiteral("confirmed")}};
  r.footer = footer;
  r.offline = false;
  r.headerLines = headerLines;
  return r;
}

ReceiptData ReceiptData::sample(const PosStore& store) {
  ReceiptData r;
  r.brand = store.receiptBrand();
  r.branch = store.receiptBranch();
  r.headerLines = store.receiptHeader();
  r.footer = store.receiptFooter();
  r.saleNo = QStringLiteral("POS-SAMPLE-0001");
  r.createdAt = receipt::tillTime();
  const auto boot = store.boot();
  r.cashier = boot ? boot->staff.name : QStringLiteral("Cashier");
  r.items = {
      {QStringLiteral("Velvet Matte Lipstick \u2014 Ruby Red"), 2, 1800, 3600},
      {QStringLiteral("Setting powder"), 1, 1500, 1500},
  };
  r.subtotal = 5100;
  r.discount = 0;
  r.total = 5100;
  // Nothing checks these literals against each other: 2 x 1,800 + 1,500 = 5,100, and 6,000 in cash
  // leaves 900. Change them together.
  r.change = 900;
  r.tenders = {{QStringLiteral("cash"), 6000, std::nullopt, QStringLiteral("confirmed")}};
  r.offline = false;
  return r;
}

namespace receipt {

QString tillTime() {
  // Nineteen characters reach from the year to the seconds; anything after them is cut.
  QString t = isoLocal(Clock::now()).left(19);
  t.replace(QLatin1Char('T'), QLatin1Char(' '));
  return t;
}

qint64 clampChange(qint64 change) {
  return std::clamp<qint64>(change, 0, 1'000'000'000);
}

QString provisionalSaleNo(const QString& clientId) {
  // An id shorter than eight characters is used whole.
  return clientId.left(8).toUpper();
}

}  // namespace receipt
