// The register's work on the sale as a whole: the customer details, holding
// the order and resuming a held one, charging (the hand-over to the payment
// page and what its outcome does here) and reprinting the last receipt.
#include <QPointer>
#include <cmath>
#include <memory>

#include "screens/pos_screen/customer_dialog.h"
#include "screens/pos_screen/held_sales_dialog.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/receipt_preview/receipt_preview.h"
#include "screens/tender_screen/tender_screen.h"
#include "store/pos_store.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/money.h"
#include "util/uuid.h"

namespace {
constexpr qint64 kDefaultMaxDiscountPct = 20;
const QString kHeldNotice = QStringLiteral("Sale held. Resume it from Held sales (F9).");
}  // namespace

// ---- customer ---------------------------------------------------------------

void PosScreen::_editCustomer() {
  if (closed_) return;
  editCustomer(this, {_customerName, _customerPhone, _note},
               [this](const std::optional<CustomerDetails>& details) {
                 if (closed_) return;
                 _afterDialog();
                 if (details) {
                   _customerName = details->name;
                   _customerPhone = details->phone;
                   _note = details->note;
                   _rebuildOrder();
                 }
                 _focusSearch();
               });
}

// ---- held sales -------------------------------------------------------------

ParkedSale PosScreen::_parkedFromOrder() const {
  ParkedSale sale;
  sale.id = Uuid::v4();
  sale.createdAt = isoLocal(Clock::now());
  sale.customerName = _customerName;
  sale.customerPhone = _customerPhone;
  sale.note = _note;
  // As set, not capped at the subtotal; lines of quantity 0 are kept too.
  sale.orderDiscount = _order.orderDiscount();
  sale.lines = _order.lines();
  return sale;
}

bool PosScreen::_holdSale() {
  if (closed_) return false;
  if (_order.isEmpty()) {
    _toast(QStringLiteral("Nothing to hold — the order is empty."));
    return false;
  }
  // Not stored: the order stays on screen as it is. A sign-out that holds
  // the order says itself what became of it.
  if (!store_.parkSale(_parkedFromOrder())) {
    if (!keepNotices_)
      _toast(store_.lastWriteFailure() == KeyValueStore::WriteFailure::DiskFull
                 ? QStringLiteral("The sale could not be held on this till because the disk is "
                                  "full. Free some space on this computer, then try again.")
                 : QStringLiteral("The sale could not be held on this till. Try again."));
    return false;
  }
  _resetSale();
  _toast(kHeldNotice);
  return true;
}

bool PosScreen::holdOnClosing() {
  // As a sign-out holds it: an order already queued by the payment page is
  // not held again, or the customer could be charged twice.
  if (closed_ || _order.isEmpty() || _linesSpent()) return true;
  if (!store_.parkSale(_parkedFromOrder())) return false;
  _resetSale();
  return true;
}

void PosScreen::_openHeld() {
  if (closed_) return;
  if (store_.parkedCount() == 0) {
    _toast(QStringLiteral("No held sales on this till."));
    return;
  }
  openHeldSales(this, store_, [this](const std::optional<ParkedSale>& chosen) {
    if (closed_) return;
    _afterDialog();
    // A deletion may have changed the count on the held-sales button.
    _rebuild();
    if (chosen) _resume(*chosen);
    _focusSearch();
  });
}

void PosScreen::_resume(const ParkedSale& sale) {
  if (closed_) return;
  const std::optional<ParkedSale> open =
      _order.isEmpty() ? std::nullopt : std::optional<ParkedSale>(_parkedFromOrder());
  // One write holds the open order and takes the chosen sale out: if it
  // fails, the open order stays on screen and nothing is overwritten, and a
  // resumed sale is never both held and on screen.
  if (!store_.resumeParked(sale.id, open)) {
    _toast(store_.lastWriteFailure() == KeyValueStore::WriteFailure::DiskFull
               ? QStringLiteral("The held sale could not be resumed because the disk is full. "
                                "Nothing was changed. Free some space on this computer, then try "
                                "again.")
               : QStringLiteral("The held sale could not be resumed. Nothing was changed."));
    return;
  }
  if (open) {
    _resetSale();
    _toast(kHeldNotice);
  }
  // A resumed sale is a new sale: a new reference and no approval.
  _order.restore(sale.lines, sale.orderDiscount);
  _order.setMode(PadMode::qty);
  if (!sale.lines.isEmpty()) _order.select(0);
  _customerName = sale.customerName;
  _customerPhone = sale.customerPhone;
  _note = sale.note;
  _newSaleRef();
  _rebuild();
  _scrollToSelected();
}

// ---- charging ---------------------------------------------------------------

void PosScreen::_charge() {
  if (closed_) return;
  bool any = false;
  for (const CartLine& line : _order.lines()) any |= line.qty > 0;
  if (!any) {
    _toast(QStringLiteral("Add at least one item to the order."));
    return;
  }
  if (!_discountNeedsApproval()) {
    _openPayment();
    return;
  }
  const qint64 max = _boot ? _boot->guardrails.maxDiscountPct : kDefaultMaxDiscountPct;
  const qint64 gross = _order.gross();
  // The percentage with no decimals, halves rounded up.
  const qint64 pct =
      qint64(std::floor(double(_order.totalDiscount()) * 100.0 / double(gross) + 0.5));
  _askOverride(QStringLiteral("Approve discount"),
               QStringLiteral("This sale has %1% off (%2). Discounts above %3% need a manager.")
                   .arg(pct)
                   .arg(money(_order.totalDiscount()))
                   .arg(max),
               [this](bool approved) {
                 // Without an approval the order stays as it is.
                 if (approved && !closed_) _openPayment();
               });
}

void PosScreen::_openPayment() {
  // The order is held once a sign-out runs; it is not charged as well.
  if (closed_ || signingOut_) return;
  TenderScreen::Params params;
  params.store = &store_;
  params.api = api;
  for (const CartLine& line : _order.lines())
    if (line.qty > 0) params.items.append(line);
  params.orderDiscount = _order.effectiveOrderDiscount();
  params.customerName = _customerName;
  params.customerPhone = _customerPhone;
  params.note = _note;
  params.saleRef = _saleRef;
  params.approval = _approval;
  params.offline = _offlineNow();
  auto* screen = new TenderScreen(std::move(params));
  payment_ = screen;

  auto outcome = std::make_shared<std::optional<CheckoutOutcome>>();
  screen->onClosed([outcome](const CheckoutOutcome& o) { *outcome = o; });
  QPointer<PosScreen> self(this);
  const QString ref = _saleRef;
  screen->onQueued([self, ref](bool queued) {
    if (!self || self->closed_) return;
    if (queued)
      self->_spentRef = ref;
    else if (self->_spentRef == ref)
      self->_spentRef.clear();
  });
  _push(screen, [this, outcome] { _afterCharge(*outcome); });
}

void PosScreen::_afterCharge(const std::optional<CheckoutOutcome>& outcome) {
  if (closed_ || !outcome) return;
  if (outcome->completed) {
    _lastReceipt = outcome->receipt;
    _resetSale();
    if (outcome->message) _toast(*outcome->message);
    // Queued sales go out and stock changes come in.
    _refresh(true);
  } else if (outcome->rejected) {
    // The order stays for correction; charging again is a new sale.
    _spentRef.clear();
    _newSaleRef();
    _order.setMode(PadMode::qty);
    _rebuildOrder();
  }
  _focusSearch();
}

// ---- reprinting -------------------------------------------------------------

void PosScreen::_reprintLast() {
  if (closed_) return;
  if (!_lastReceipt) {
    _toast(QStringLiteral("No receipt yet in this session. Reprint older sales from Sales."));
    return;
  }
  showReceiptPreview(this, *_lastReceipt, store_, [this] {
    if (closed_) return;
    _afterDialog();
    _focusSearch();
  });
}
