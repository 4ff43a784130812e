#pragma once

// Recording a sale, without any widget: the sale payload, the outbox entry
// written before anything is sent, the immediate send to the server, the
// receipt and its print. The payment screen runs one CheckoutRun per sale
// and shows what it reports; tests drive it directly.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "approval/manager_approval.h"
#include "models/json.h"
#include "models/order.h"
#include "printing/receipt_printer.h"
#include "receipt/receipt_data.h"
#include "screens/tender_screen/tender_state.h"

class ApiClient;
class PosStore;

// What the payment screen hands back to the register when it closes.
struct CheckoutOutcome {
  bool completed = false;                   // recorded: queued or accepted
  std::optional<ReceiptData> receipt = {};  // when completed
  bool rejected = false;                    // the server refused the sale
  std::optional<QString> message = {};      // the one-line summary when completed

  bool operator==(const CheckoutOutcome&) const = default;
};

// The sale as the payment screen completes it.
struct SaleDraft {
  QList<CartLine> items;  // the order lines with a quantity above 0
  QList<Tender> paid;     // the payment lines with an amount above 0
  qint64 subtotal = 0;
  qint64 discount = 0;  // the order discount applied (capped at the subtotal)
  qint64 total = 0;
  QString customerName;  // "" for a walk-in customer
  QString customerPhone;
  QString note;
  bool offline = false;  // the register was offline when it charged
  std::optional<ManagerApproval> approval;
};

// The sale payload: items, tenders, discount, customer name and phone, note
// and offline, in that order; the manager's id and token follow only when
// the approval carries a token. No totals, number, time or reference: the
// reference travels as the operation's client id.
Json salePayload(const SaleDraft& sale);

// One print of a receipt; `done` gets nothing when it printed, else the text
// for the cashier. The till's printer service by default (one job on a
// printer of its own).
using PrintReceipt =
    std::function<void(PosStore& store, const ReceiptData& receipt, QObject* context, PrintDone)>;
PrintReceipt defaultPrintReceipt();

// The register's one-line summary of a completed sale: "Sale N recorded",
// the change, whether the receipt printed or no printer is set up, and that
// a queued sale syncs later, joined by " · ".
QString doneMessage(const ReceiptData& receipt, bool printed, bool hasPrinter, bool savedOffline);

// Records one sale: the payload goes into the outbox under the sale
// reference before anything else; when a session token is stored and the
// sale is not offline it is sent at once; the receipt is built and printed
// when a printer is set up. Every step after the outbox entry also runs when
// the screen that asked has closed (the server's verdict still takes the
// entry out), only the reports to it are dropped.
class CheckoutRun : public QObject {
  Q_OBJECT
 public:
  struct Params {
    PosStore* store = nullptr;
    ApiClient* api = nullptr;  // lent; the run lives no longer than the client
    SaleDraft sale = {};
    QString saleRef = {};
    PrintReceipt print = {};  // defaultPrintReceipt() when empty
  };

  struct Result {
    enum class Kind {
      notSaved,  // the outbox entry could not be written: nothing recorded
      refused,   // the server refused the sale; its entry is gone again
      recorded,  // queued or accepted
    };
    Kind kind = Kind::notSaved;
    QString refusal = {};  // the server's reason (refused)
    std::optional<ReceiptData> receipt = {};
    bool accepted = false;  // the server took it (else it stays queued)
    std::optional<QString> printError = {};
    bool printed = false;
  };

  struct Reports {
    // The outbox entry is on disk (true), or gone again after a refusal
    // (false): while it is there, the order's lines are spent.
    std::function<void(bool queued)> queued = {};
    std::function<void(const Result&)> done = {};
  };

  // Starts the run; the reports arrive later on the event loop, only while
  // `screen` exists. The run deletes itself when it ends.
  static CheckoutRun* start(Params params, QObject* screen, Reports reports);

  static constexpr const char* kNotSavedText =
      "This sale could not be saved on this till, so it is not recorded and nothing was sent. "
      "Try again.";
  // The same when the disk is full: trying again helps only once there is room.
  static constexpr const char* kDiskFullText =
      "This sale could not be saved on this till because the disk is full, so it is not "
      "recorded and nothing was sent. Free some space on this computer, then try again.";

 private:
  CheckoutRun(Params params, QObject* screen, Reports reports);
  void run();
  void send(const OutboxOp& op);
  void accept(bool accepted, const std::optional<Json>& result);
  void report(const Result& result);
  void tellQueued(bool queued);

  Params p_;
  QPointer<QObject> screen_;
  Reports reports_;
};
