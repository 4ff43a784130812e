#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/sales.h"
#include "screens/sales_screen/after_sale_action.h"
#include "ui/button.h"
#include "ui/spinner.h"

class ActionDialog;
class ActionHolds;
class ApiClient;
struct ApiException;
class InlineAlert;
class PosStore;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// One recorded sale as the server holds it: header, figures, banners, the
// lines, payments, returns and refunds, and the actions print, return,
// refund and void. Loads the sale once when it is made; a caller that wants
// another sale makes a new view. `onChanged` runs after every successful
// void, return or refund, once the sale has been loaded again. While the
// outcome of an action on the sale is unknown, or an action carried out is
// not shown yet (ActionHolds), its action buttons are off and a notice
// offers to load it again. A dialog left open after an unknown outcome
// closes when a load shows the sale as it stands, and the notice says what
// the sale now shows.
class SaleDetailView : public QWidget {
  Q_OBJECT
 public:
  SaleDetailView(ApiClient* api, PosStore& store, qint64 saleId,
                 std::function<void()> onChanged = {}, QWidget* parent = nullptr);

  qint64 saleId() const { return saleId_; }
  bool busy() const { return _busy; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<SaleDetail>& detail() const { return _detail; }

  // (Re)loads the sale; `then` runs once the load has ended, whatever its
  // outcome (not when the view has closed). Loads may overlap: only the
  // newest applies its reply and ends loading, and the `then` of a load it
  // replaced runs (once) when the newest has ended.
  void _load(std::function<void()> then = {});
  // A short message at the bottom of the window for 4 s; `ok` false paints
  // it red.
  void _snack(const QString& text, bool ok = true);
  // After a successful void, return or refund: the message, a fresh load of
  // the sale, then `onChanged`, then `then` (not when the view has closed).
  void _afterSuccess(const QString& text, std::function<void()> then = {});
  // Opens the receipt preview of the shown sale.
  void _printReceipt(const SaleDetail& detail);

  // The after-sale actions, each with the sale shown. Each opens its dialog;
  // nothing is sent when it is cancelled. `_refund` may start with a preset
  // amount and reason (the refund offered after a return).
  void _void(const SaleDetail& detail);
  void _return(const SaleDetail& detail);
  void _refund(const SaleDetail& detail, std::optional<qint64> amount = std::nullopt,
               std::optional<QString> reason = std::nullopt);

  // What a successful action hands on: its result and what was asked.
  using OnResult = std::function<void(const Json& result, const ActionInput& input)>;
  // Sends one action from `dialog`: with the manager's PIN straight to the
  // server, or as an approval request followed by the wait for a manager.
  void _run(ActionDialog* dialog, const QString& action, const ActionInput& asked,
            const QString& clientId, OnResult onResult);

 private:
  void setBusy(bool busy);
  void setActing(bool acting);
  void openAction(ActionDialogConfig config, OnResult onResult);
  // A send that failed: the dialog shows why; after a lost reply or a
  // gateway error the sale is loaded again, so it shows whether the action
  // happened.
  void sendFailed(ActionDialog* dialog, const ApiException& error, bool online);
  void offerRefund(const Json& returnResult, const ActionInput& input);
  // The load numbered `seq` succeeded: an open dialog whose outcome is
  // unknown gives way to the sale as it stands.
  void settle(int seq);
  // The dialog is open, not sending, after a send whose outcome is unknown.
  bool waitingOnUnknown() const;
  // Shows what the state calls for: progress, the error, or the sale.
  void render();
  QWidget* buildSale(const SaleDetail& detail);
  QWidget* buildHeader(const SaleDetail& detail);
  QWidget* buildList(const SaleDetail& detail);
  QWidget* buildActions(const SaleDetail& detail);
  QWidget* _figure(const QString& caption, const QString& value, const QColor& colour);
  QWidget* _historyRow(const QString& title, const QString& subtitle, const QString& amount,
                       const QColor& colour);
  void updateEnabled();

  ApiClient* api_;
  PosStore& store_;
  qint64 saleId_;
  std::function<void()> onChanged_;
  // Actions on sales whose outcome is unknown: the register's, shared with
  // every other detail opened from it.
  ActionHolds* holds_ = nullptr;

  bool _busy = false;  // a load or an action runs
  bool loading_ = false;
  bool acting_ = false;
  std::optional<QString> _error;
  std::optional<SaleDetail> _detail;
  // Number of the newest load; only its reply counts.
  int loadSeq_ = 0;
  // What the loads in flight carry, to run once the newest has ended.
  QList<std::function<void()>> followUps_;

  QStackedWidget* stack_;
  QWidget* progress_;
  QPointer<QWidget> errorPage_;
  QPointer<QWidget> salePage_;
  // Parts of the sale page that follow `_busy`.
  QPointer<ZtkSpinner> headerSpinner_;
  QPointer<ZtkButton> refresh_;
  QPointer<ZtkButton> return_;
  QPointer<ZtkButton> refundButton_;
  QPointer<ZtkButton> void_;
  // The dialog opened last, while it is open.
  QPointer<ActionDialog> dialog_;
  // Loads numbered above this started after the last unknown outcome.
  int settleAfter_ = 0;
  // What a load after an unknown outcome showed, for the notice.
  std::optional<QString> settledNotice_;
  // Says the last action may have gone through, or that the figures are
  // out of date, with a reload; or what the sale now shows.
  QPointer<InlineAlert> heldNotice_;
  QPointer<ZtkButton> reloadHeld_;
  bool offlineShown_ = false;
  // Which loaded sale the sale page shows.
  int detailVersion_ = 0;
  int shownVersion_ = -1;
};
