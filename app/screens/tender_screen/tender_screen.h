#pragma once

// The payment screen: the page on which the cashier takes the payment for
// one order, pushed by the register. Split payments in cash, M-Pesa (the
// transaction code typed by hand) and bank transfer, from the keyboard, the
// on-screen keypad or quick cash amounts; then completing the sale (outbox,
// immediate send, receipt, print, done dialog). The page ends by handing a
// CheckoutOutcome back; nothing else on it closes it.
//
// Keys (while the reference field does not have the focus): digits and
// Backspace edit the selected amount (also when held), Delete removes the
// selected line, Enter completes, F1/F2/F3 pick cash, M-Pesa or bank. Esc
// and the back button go back to the order, but never while completing.
// A barcode scanned here (digits, letters and punctuation, then Enter, at a
// scanner's speed, into the amount or the reference field) is given back
// and completes nothing.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "approval/manager_approval.h"
#include "models/order.h"
#include "screens/tender_screen/checkout.h"
#include "screens/tender_screen/scan_guard.h"
#include "screens/tender_screen/tender_state.h"

class ApiClient;
class CompleteButton;
class InlineAlert;
class MethodButton;
class NumPad;
class PageScaffold;
class PaymentRow;
class PosStore;
class QuickCashButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SaleSummaryPanel;
class StatusPill;
class StepHeading;
class TotalsSegment;
class ZtkTextField;
class DoneDialog;

class TenderScreen : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    PosStore* store = nullptr;
    ApiClient* api = nullptr;  // the register's client, lent; never closed here
    QList<CartLine> items;     // the order lines with a quantity above 0
    qint64 orderDiscount = 0;  // the register's effective order discount
    QString customerName;      // "" for a walk-in customer
    QString customerPhone;
    QString note;
    QString saleRef;
    std::optional<ManagerApproval> approval;
    bool offline = false;
    PrintReceipt print;  // the till's printer service when empty
  };

  explicit TenderScreen(Params params, QWidget* parent = nullptr);
  ~TenderScreen() override;

  // Runs once when the page closes with its outcome (going back, or after a
  // recorded sale). A page removed with every other one (the session
  // changed) closes without one.
  void onClosed(std::function<void(const CheckoutOutcome&)> closed) { closed_ = std::move(closed); }
  // The sale was queued in the outbox (true) or taken out again after the
  // server refused it (false).
  void onQueued(std::function<void(bool)> queued) { queued_ = std::move(queued); }

  const TenderState& state() const { return state_; }
  // The receipt of the sale once it is recorded (queued or accepted), while
  // the page shows its outcome; none before.
  const std::optional<ReceiptData>& receipt() const { return _receipt; }
  // The page lays out side by side (a page body of 1100 x 660 and more).
  bool wideLayout() const { return wide_; }
  static constexpr int kWideWidth = 1100;
  static constexpr int kWideHeight = 660;

  // ---- the page's operations (keys, buttons and taps call these) ---------
  void _addMethod(const QString& method);
  void _select(int index);
  void _removeTender(int index);
  void _padKey(const QString& key);
  void _quick(qint64 amount);
  void _back();
  void _complete();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  friend struct TenderScreenProbe;  // tests and the gallery

  QWidget* buildTotals();
  QWidget* buildMethods();
  QWidget* buildAmount();
  QWidget* buildKeypad();
  QWidget* buildPayments();
  // Places the parts for the page body's size.
  void applyLayout();
  // Shows the state: every part that follows it.
  void refresh();
  void refreshPayments();
  void refreshQuickCash();
  void _syncReference();
  void focusKeys();
  void focusReference();
  // The keys and Enter of a scan: what they changed goes back, with a notice.
  void _scanned(const TenderState::Typing& before);
  void onRecorded(const CheckoutRun::Result& result);
  void _showDoneDialog(const ReceiptData& receipt, const std::optional<QString>& printError);
  void _finish();
  void closeWith(const CheckoutOutcome& outcome);
  // Closed, or taken off the navigator with every other page.
  bool gone() const;

  Params p_;
  TenderState state_;
  std::function<void(const CheckoutOutcome&)> closed_;
  std::function<void(bool)> queued_;
  bool closing_ = false;
  bool wide_ = false;
  // Scanner runs in the page's keys and in the reference field, and what
  // each run's first character found.
  ScanGuard keysScan_;
  ScanGuard referenceScan_;
  TenderState::Typing beforeKeys_;
  TenderState::Typing beforeReference_;
  bool laidOut_ = false;

  // The outcome of a recorded sale.
  std::optional<ReceiptData> _receipt;
  bool _savedOffline = false;
  bool _printed = false;
  QPointer<DoneDialog> doneDialog_;

  // ---- views ------------------------------------------------------------
  PageScaffold* page_ = nullptr;
  QWidget* body_ = nullptr;
  StatusPill* offlinePill_ = nullptr;
  QWidget* totals_ = nullptr;
  TotalsSegment* due_ = nullptr;
  TotalsSegment* received_ = nullptr;
  TotalsSegment* change_ = nullptr;
  QWidget* methods_ = nullptr;
  QList<MethodButton*> methodButtons_;
  QWidget* amountCard_ = nullptr;
  StepHeading* amountHeading_ = nullptr;
  QLabel* amount_ = nullptr;
  QLabel* autoNote_ = nullptr;
  QWidget* quickRow_ = nullptr;
  QList<QuickCashButton*> quickButtons_;
  QLabel* covered_ = nullptr;
  QList<qint64> quickShown_;
  QWidget* referenceBox_ = nullptr;
  ZtkTextField* reference_ = nullptr;
  QLabel* referenceHelp_ = nullptr;
  InlineAlert* error_ = nullptr;
  QWidget* keypad_ = nullptr;
  QLabel* keypadHint_ = nullptr;
  NumPad* numPad_ = nullptr;
  QWidget* payments_ = nullptr;
  QLabel* paymentsHint_ = nullptr;
  QLabel* noPayments_ = nullptr;
  QScrollArea* paymentsScroll_ = nullptr;
  QVBoxLayout* paymentRows_ = nullptr;
  QList<PaymentRow*> rows_;
  CompleteButton* complete_ = nullptr;
  SaleSummaryPanel* summary_ = nullptr;
  // The two arrangements the parts move between.
  QWidget* wideView_ = nullptr;
  QVBoxLayout* wideLeft_ = nullptr;
  QVBoxLayout* wideRight_ = nullptr;
  QVBoxLayout* wideSide_ = nullptr;
  QVBoxLayout* wideKeypad_ = nullptr;
  QVBoxLayout* completeSlot_ = nullptr;
  QScrollArea* narrowView_ = nullptr;
  QVBoxLayout* narrowColumn_ = nullptr;
};
