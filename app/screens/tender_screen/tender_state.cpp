/*
 * Keeps the payment lines of one sale and works out each amount from them on demand, so no stored
 * total can drift from the lines. Editing works on tenders_, selected_ and fresh_, the last of
 * which decides whether the next digit replaces the amount or extends it. Completing goes through
 * check(), start() and then one of failed(), refused() or finished(); the last two set flags that
 * nothing here clears again.
 */
#include "screens/tender_screen/tender_state.h"

#include <QLatin1String>

#include "util/money.h"

namespace {
// Must stay equal to the literal in Tender::isCash(), or the lines made here would not count as
// cash.
const QLatin1String kCash("cash");

// Integer division drops the rest, so step - 1 is added first: 230 by 50 gives 279 / 50 = 5, hence
// 250, while 200 stays 200. Holds for values of 0 or more.
qint64 roundUp(qint64 value, qint64 step) {
  return (value + step - 1) / step * step;
}
}  // namespace

QString Tender::sentReference() const {
  return isCash() ? QString() : reference.trimmed().toUpper();
}

Json Tender::toJson() const {
  Json j = Json::object();
  j["method"] = json::utf8(method);
  j["amount"] = amount;
  j["reference"] = json::utf8(sentReference());
  return j;
}

TenderState::TenderState(QList<CartLine> items, qint64 orderDiscount)
    : items_(std::move(items)), orderDiscount_(orderDiscount) {
  // total() works here because the initialiser list has already set items_ and orderDiscount_. As
  // fresh_ starts out true, the first digit typed replaces this amount.
  tenders_.append(Tender{QString(kCash), total(), QString(), true});
  selected_ = 0;
}

// ---- amounts ----------------------------------------------------------------

qint64 TenderState::subtotal() const {
  qint64 sum = 0;
  for (const CartLine& line : items_) sum += line.lineTotal();
  return sum;
}

// The cap keeps total() from going below 0: a discount of 500 on a subtotal of 300 counts as 300.
qint64 TenderState::discount() const {
  return qMin(orderDiscount_, subtotal());
}

qint64 TenderState::itemCount() const {
  qint64 n = 0;
  for (const CartLine& line : items_) n += line.qty;
  return n;
}

qint64 TenderState::tendered() const {
  qint64 sum = 0;
  for (const Tender& t : tenders_) sum += t.amount;
  return sum;
}

QList<Tender> TenderState::paid() const {
  QList<Tender> out;
  for (const Tender& t : tenders_)
    if (t.amount > 0) out.append(t);
  return out;
}

// The pointer leads into tenders_, so it holds only until that list changes.
const Tender* TenderState::selectedTender() const {
  if (!selected_ || *selected_ < 0 || *selected_ >= tenders_.size()) return nullptr;
  return &tenders_[*selected_];
}

QList<qint64> TenderState::quickCash() const {
  // What a cash line in the selected place has to cover.
  qint64 due = total() - tendered();
  // The amount in the selected cash line is up for replacement, so it counts as due again: with a
  // total of 1000, 600 by bank and 400 in this line, 400 is offered.
  if (const Tender* t = selectedTender(); t && t->isCash()) due += t->amount;
  if (due < 1) return {};
  QList<qint64> out{due};
  for (qint64 step : {50, 100, 500, 1000}) {
    const qint64 rounded = roundUp(due, step);
    // 230 adds 250, 300, 500 and 1000, of which the cut below drops 1000; 480 rounds to 500 three
    // times but lists it once.
    if (rounded > due && !out.contains(rounded)) out.append(rounded);
  }
  return out.mid(0, 4);
}

QString TenderState::methodLabel(const QString& method) {
  if (method == kCash) return QStringLiteral("Cash");
  if (method == QLatin1String("bank")) return QStringLiteral("Bank transfer");
  return QStringLiteral("M-Pesa");
}

QString TenderState::iconFor(const QString& method) {
  if (method == kCash) return QStringLiteral("cash");
  if (method == QLatin1String("bank")) return QStringLiteral("card");
  return QStringLiteral("phone");
}

QString TenderState::selectedMethodLabel() const {
  const Tender* t = selectedTender();
  return t ? methodLabel(t->method) : QStringLiteral("Cash");
}

// ---- editing ----------------------------------------------------------------

bool TenderState::addMethod(const QString& method) {
  if (!editable()) return false;
  if (tenders_.size() == 1 && tenders_[0].autoLine) {
    // The opening line follows the method key until it is edited.
    tenders_[0] = Tender{method, total(), QString(), true};
    selected_ = 0;
  } else {
    int existing = -1;
    for (int i = 0; i < tenders_.size() && existing < 0; ++i)
      if (tenders_[i].method == method) existing = i;
    if (existing >= 0) {
      selected_ = existing;
    } else {
      // remaining() is worked out before the line is added: with 400 of 1000 in cash the new line
      // gets 600, or 0 when nothing is due.
      tenders_.append(Tender{method, remaining(), QString(), false});
      selected_ = int(tenders_.size()) - 1;
    }
  }
  fresh_ = true;
  error_.reset();
  return true;
}

void TenderState::select(int index) {
  if (index < 0 || index >= tenders_.size()) return;
  selected_ = index;
  fresh_ = true;
  error_.reset();
}

bool TenderState::removeTender(int index) {
  if (busy_ || index < 0 || index >= tenders_.size()) return false;
  tenders_.removeAt(index);
  if (tenders_.isEmpty())
    selected_.reset();
  else
    selected_ = qMin(index, int(tenders_.size()) - 1);
  fresh_ = true;
  error_.reset();
  return true;
}

QString TenderState::selectedDigits() const {
  const Tender* t = selectedTender();
  return t && t->amount != 0 ? QString::number(t->amount) : QString();
}

// Edits the amount as text and parses it back. A digit extends the text, or replaces it when
// fresh_ is set; "back" ignores fresh_ and shortens what is there, so 1500 becomes 150.
bool TenderState::padKey(const QString& key) {
  if (!editable()) return false;
  const bool back = key == QLatin1String("back");
  if (!selectedTender()) {
    if (back) return false;
    // A digit with nothing selected starts a cash payment.
    tenders_.append(Tender{QString(kCash), 0, QString(), false});
    selected_ = int(tenders_.size()) - 1;
    fresh_ = true;
  }
  QString text;
  if (back) {
    text = selectedDigits();
    text.chop(1);
  } else {
    text = fresh_ ? QString() : selectedDigits();
    text += key;
  }
  // Nine digits at most: amounts stay below a billion.
  text = text.left(kMaxDigits);
  Tender& t = tenders_[*selected_];
  t.amount = text.isEmpty() ? 0 : text.toLongLong();
  t.autoLine = false;
  fresh_ = false;
  error_.reset();
  return true;
}

bool TenderState::quick(qint64 amount) {
  if (!editable()) return false;
  if (const Tender* t = selectedTender(); t && t->isCash()) {
    Tender& line = tenders_[*selected_];
    line.amount = amount;
    line.autoLine = false;
  } else {
    tenders_.append(Tender{QString(kCash), amount, QString(), false});
    selected_ = int(tenders_.size()) - 1;
  }
  fresh_ = true;
  error_.reset();
  return true;
}

void TenderState::setReference(const QString& text) {
  if (!selectedTender()) return;
  tenders_[*selected_].reference = text;
  error_.reset();
}

void TenderState::undoScan(const Typing& before) {
  if (busy_ || done_) return;
  tenders_ = before.tenders;
  selected_ = before.selected;
  fresh_ = before.fresh;
  error_ = scanNotice();
}

QString TenderState::scanNotice() {
  return QStringLiteral(
      "A barcode was scanned on the payment page and was ignored. To add the item, go back to "
      "the order (Esc).");
}

// ---- completing -------------------------------------------------------------

bool TenderState::canComplete() const {
  if (busy_ || done_) return false;
  // The paid() test matters for a total of 0, where the balance alone would already pass.
  return rejected_ || (balance() < 1 && !paid().isEmpty());
}

std::optional<TenderState::CheckFailure> TenderState::check() {
  qint64 paidSum = 0;
  qint64 nonCash = 0;
  int lines = 0;
  int missingReference = -1;
  for (int i = 0; i < tenders_.size(); ++i) {
    const Tender& t = tenders_[i];
    if (t.amount <= 0) continue;
    ++lines;
    paidSum += t.amount;
    if (t.isCash()) continue;
    nonCash += t.amount;
    if (missingReference < 0 && t.reference.trimmed().isEmpty()) missingReference = i;
  }
  CheckFailure failure;
  if (lines == 0) {
    failure.message = QStringLiteral(
        "Choose how the customer is paying — Cash, M-Pesa or Bank (F1–F3), or type the cash "
        "received.");
  } else if (paidSum < total()) {
    failure.message = QStringLiteral("Still due: %1. Add another payment to cover it.")
                          .arg(money(total() - paidSum));
  } else if (missingReference >= 0) {
    // select() clears error_, so it has to run before the message is stored below.
    select(missingReference);
    failure.message = QStringLiteral("Enter the %1 transaction reference.")
                          .arg(methodLabel(tenders_[missingReference].method));
    failure.needsReference = true;
  } else if (nonCash > total()) {
    // With a total of 1000, 1200 by M-Pesa stops here, but 1000 by M-Pesa with 500 in cash passes
    // and leaves 500 as change.
    failure.message = QStringLiteral(
                          "Only cash can be more than the amount due. Reduce the M-Pesa / bank "
                          "amount to %1 or less.")
                          .arg(money(total()));
  } else {
    return std::nullopt;
  }
  error_ = failure.message;
  return failure;
}

void TenderState::start() {
  busy_ = true;
  error_.reset();
  tenders_.removeIf([](const Tender& t) { return t.amount == 0; });
  // Removing lines shifts the indexes after them, so the old selection could point at another
  // line.
  selected_.reset();
}

// start() has cleared the selection, so unless a line is selected again the next digit appends a
// new cash line.
void TenderState::failed(const QString& message) {
  busy_ = false;
  error_ = message;
}

void TenderState::refused(const QString& reason) {
  busy_ = false;
  rejected_ = true;
  error_ = reason;
}

void TenderState::finished() {
  busy_ = false;
  done_ = true;
}
