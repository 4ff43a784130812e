/*
 * Edits the open order and works out its totals. Scans, quantity steps and keypad keys change the
 * lines and share a selected index, a keypad mode and a fresh flag, which makes the next digit
 * start a new value. Removing a line moves the selection too, so the index stays within the list
 * or is empty. Totals are computed from the lines at each call, line discounts first, then the
 * order discount on what remains.
 */
#include "screens/pos_screen/sale_order.h"

#include <QtGlobal>
#include <algorithm>

namespace {
// The line's field that the keypad edits in `mode`.
qint64 padValue(const CartLine& line, PadMode mode) {
  switch (mode) {
    case PadMode::disc:
      return line.discount;
    case PadMode::price:
      return line.unitPrice;
    case PadMode::qty:
      break;
  }
  return line.qty;
}

// "007" -> "7", "00" -> "0": zeros standing before another digit go.
QString withoutLeadingZeros(QString digits) {
  // Stops one short of the end, so a lone "0" stays and empty text comes back empty.
  int zeros = 0;
  while (zeros < digits.size() - 1 && digits.at(zeros) == QLatin1Char('0')) ++zeros;
  return digits.mid(zeros);
}

// Decimal digits only, as many as fit in a 64-bit integer; anything else is 0.
qint64 readWhole(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  // toLongLong would also take a sign, so each character is checked first: "-5" and "1.5" give 0.
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  return ok ? v : 0;
}
}  // namespace

const CartLine* SaleOrder::selectedLine() const {
  if (!selected_ || *selected_ < 0 || *selected_ >= lines_.size()) return nullptr;
  return &lines_[*selected_];
}

qint64 SaleOrder::listPrice(const Product& product, const std::optional<Shade>& shade) {
  return shade && shade->price >= 1 ? shade->price : product.price;
}

QString SaleOrder::label(const Product& product, const std::optional<Shade>& shade) {
  return shade ? product.name + QStringLiteral(" — ") + shade->name : product.name;
}

SaleOrder::AddOutcome SaleOrder::addLine(const Product& product, const std::optional<Shade>& shade,
                                         const QString& barcode, bool offlineNow) {
  // 0 stands for no shade on both sides of the comparison, so a line grows only when product and
  // shade both agree.
  const qint64 shadeId = shade ? shade->id : 0;
  int existing = -1;
  for (int i = 0; i < lines_.size(); ++i) {
    const CartLine& l = lines_[i];
    if (l.product.id == product.id && (l.shade ? l.shade->id : 0) == shadeId) {
      existing = i;
      break;
    }
  }

  AddOutcome out;
  // Checked before anything changes, so a refusal leaves lines, selection and keypad as they were.
  if (existing < 0 && product.trackStock && !offlineNow) {
    const qint64 stock = shade ? shade->stock : product.stock;
    if (stock < 1) {
      out.notice = label(product, shade) + QStringLiteral(" is out of stock at this branch.");
      return out;
    }
  }

  if (existing < 0) {
    CartLine line;
    line.product = product;
    line.shade = shade;
    line.qty = 1;
    line.unitPrice = listPrice(product, shade);
    line.discount = 0;
    line.barcode = barcode;
    lines_.append(line);
    existing = int(lines_.size()) - 1;
  } else {
    // Only the quantity grows: the line keeps its first barcode, its discount and a price typed on
    // the keypad.
    lines_[existing].qty += 1;
  }
  selected_ = existing;
  mode_ = PadMode::qty;
  fresh_ = true;

  out.added = true;
  out.index = existing;
  const CartLine& line = lines_[existing];
  if (line.exceedsStock())
    out.notice = QStringLiteral("Only %1 of %2 in stock — the sale will be flagged as oversold.")
                     .arg(*line.available())
                     .arg(line.label());
  return out;
}

void SaleOrder::select(int index) {
  if (index < 0 || index >= lines_.size()) return;
  selected_ = index;
  fresh_ = true;
}

void SaleOrder::changeQty(int index, qint64 delta) {
  if (index < 0 || index >= lines_.size()) return;
  CartLine& line = lines_[index];
  // Tested before storing: 3 with a delta of -3 goes to removeLine, which also picks the next
  // selection.
  if (line.qty + delta > 0) {
    line.qty += delta;
    selected_ = index;
    fresh_ = true;
  } else {
    removeLine(index);
  }
}

void SaleOrder::removeLine(int index) {
  if (index < 0 || index >= lines_.size()) return;
  lines_.removeAt(index);
  // Removing index 2 of 3 lines selects index 1; removing index 0 keeps 0, now the line that
  // followed.
  if (lines_.isEmpty())
    selected_.reset();
  else
    selected_ = qBound(0, index, int(lines_.size()) - 1);
  fresh_ = true;
}

SaleOrder::PadResult SaleOrder::padKey(const QString& key) {
  const CartLine* line = selectedLine();
  if (!line) return PadResult::noLine;
  const int index = *selected_;
  const qint64 current = padValue(*line, mode_);

  qint64 value = 0;
  // Backspace edits the stored value even when fresh_ is set: 12 becomes 1, then 0, as empty text
  // reads as 0. One more press on quantity 0 removes the line, while a discount or price stays at
  // 0.
  if (key == QLatin1String("back")) {
    QString digits = QString::number(current);
    digits.chop(1);
    if (digits.isEmpty() && mode_ == PadMode::qty && current == 0) {
      removeLine(index);
      return PadResult::removed;
    }
    value = readWhole(digits);
  } else {
    // A fresh value or a 0 is replaced: on a new line with quantity 1, "2" gives 2, "0" then 20,
    // and "00" then 2000, which applyPad clamps to 1000.
    const QString start = !fresh_ && current != 0 ? QString::number(current) : QString();
    value = readWhole(withoutLeadingZeros(start + key));
  }
  applyPad(index, value);
  fresh_ = false;
  return PadResult::applied;
}

void SaleOrder::applyPad(int index, qint64 value) {
  if (index < 0 || index >= lines_.size()) return;
  CartLine& line = lines_[index];
  switch (mode_) {
    case PadMode::qty:
      // The discount is left as it is: the line total never goes below 0.
      line.qty = std::clamp<qint64>(value, 0, kMaxQty);
      break;
    case PadMode::disc:
      // The cap is the line's value, 1500 for 3 x 500; std::clamp needs an upper bound not below
      // the lower one, hence the max.
      line.discount = std::clamp<qint64>(value, 0, std::max<qint64>(0, line.qty * line.unitPrice));
      break;
    case PadMode::price:
      line.unitPrice = std::clamp<qint64>(value, 0, kMaxUnitPrice);
      // The discount follows a lower price down: 2 x 500 with discount 800, repriced to 300,
      // leaves 600.
      if (line.discount > line.qty * line.unitPrice) line.discount = line.qty * line.unitPrice;
      break;
  }
}

void SaleOrder::setMode(PadMode mode) {
  mode_ = mode;
  fresh_ = true;
}

void SaleOrder::reset() {
  lines_.clear();
  selected_.reset();
  mode_ = PadMode::qty;
  fresh_ = true;
  orderDiscount_ = 0;
}

void SaleOrder::restore(const QList<CartLine>& lines, qint64 orderDiscount) {
  // Clears the selection first, as an old index would point into the new lines.
  reset();
  lines_ = lines;
  orderDiscount_ = orderDiscount;
}

qint64 SaleOrder::gross() const {
  qint64 sum = 0;
  for (const CartLine& l : lines_) sum += l.qty * l.unitPrice;
  return sum;
}

qint64 SaleOrder::subtotal() const {
  qint64 sum = 0;
  for (const CartLine& l : lines_) sum += l.lineTotal();
  return sum;
}

qint64 SaleOrder::lineDiscounts() const {
  qint64 sum = 0;
  // Taken from lineTotal, so that gross less lineDiscounts equals subtotal.
  for (const CartLine& l : lines_) sum += l.qty * l.unitPrice - l.lineTotal();
  return sum;
}

qint64 SaleOrder::effectiveOrderDiscount() const {
  const qint64 sub = subtotal();
  // orderDiscount_ itself stays uncapped: 5000 counts as 3000 on a subtotal of 3000, and as 5000
  // again once the subtotal reaches 8000.
  return orderDiscount_ > sub ? sub : orderDiscount_;
}

qint64 SaleOrder::totalDiscount() const {
  return lineDiscounts() + effectiveOrderDiscount();
}

qint64 SaleOrder::cartTotal() const {
  return subtotal() - effectiveOrderDiscount();
}

qint64 SaleOrder::cartCount() const {
  qint64 n = 0;
  for (const CartLine& l : lines_) n += l.qty;
  return n;
}

qint64 SaleOrder::inOrder(qint64 productId) const {
  qint64 n = 0;
  for (const CartLine& l : lines_)
    if (l.product.id == productId) n += l.qty;
  return n;
}

// Compares products instead of dividing, so rounding cannot shift the limit: with 10 % of 10000, a
// discount of 1000 passes and 1001 needs approval.
bool SaleOrder::discountNeedsApproval(qint64 maxDiscountPct, bool canOverride) const {
  const qint64 g = gross();
  if (g <= 0 || canOverride) return false;
  // Wide products: a large order times 100 must not wrap around.
  return __int128(totalDiscount()) * 100 > __int128(g) * maxDiscountPct;
}

// For 15 % of 1250: 12 x 15 = 180, plus (50 x 15 + 50) / 100 = 8, gives 188 for an exact 187.5.
qint64 SaleOrder::discountProposal(qint64 subtotal, const QString& typed, bool percent) {
  const qint64 sub = std::max<qint64>(0, subtotal);
  const qint64 v = readWhole(typed);
  if (!percent) return std::clamp<qint64>(v, 0, sub);
  const qint64 pct = std::clamp<qint64>(v, 0, 100);
  // sub x pct / 100, halves rounded up (all values are 0 or more), without
  // multiplying the whole subtotal first.
  return (sub / 100) * pct + ((sub % 100) * pct + 50) / 100;
}
