/*
 * Shows one sale and runs void, return and refund on it. _load fetches the sale, raises a version
 * number and calls render, which builds a new page only when that number or the offline switch has
 * changed. An action goes from its button through openAction and a dialog to _run, which sends it
 * directly or as an approval request; success leads to _afterSuccess and a reload. ActionHolds,
 * looked up by server client, keeps further actions on a sale back until a load has shown what the
 * last one did, and updateEnabled turns that state into buttons and notices.
 */
#include "screens/sales_screen/sale_detail_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "api/api_client.h"
#include "receipt/receipt_data.h"
#include "screens/receipt_preview/receipt_preview.h"
#include "screens/sales_screen/action_dialog.h"
#include "screens/sales_screen/action_holds.h"
#include "screens/sales_screen/approval_wait_dialog.h"
#include "screens/sales_screen/panel_parts.h"
#include "screens/sales_screen/sales_filters.h"
#include "screens/sales_screen/sales_list_state.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/confirm.h"
#include "ui/divider.h"
#include "ui/empty_state.h"
#include "ui/inline_alert.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/status_pill.h"
#include "util/format.h"
#include "util/money.h"

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");

QString kes(qint64 n) {
  return QStringLiteral("KES ") + amount(n);
}

QLabel* sectionCaption(const QString& text) {
  auto* label = ZtkText::label(
      text, {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
  label->setContentsMargins(0, 10, 0, 2);
  return label;
}

QLabel* wrapping(const QString& text, const TextStyle& style) {
  auto* label = ZtkText::label(text, style);
  label->setWordWrap(true);
  return label;
}

// A figure that shrinks its font until it fits its column.
class FitLabel : public QWidget {
 public:
  FitLabel(const QString& text, const TextStyle& style) : text_(text), style_(style) {
    // The ignored width lets the layout make the column narrower than the text. The height is that
    // of the unshrunk font, so figures side by side stay equally high when only one of them
    // shrinks.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(style_.font()).height());
    setAccessibleName(text);
    setProperty("textColor", style.color);  // for tests
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = style_.font();
    const qreal natural = QFontMetricsF(f).horizontalAdvance(text_);
    // Scales the font by the room there is, down to 8 px at the least: a 20 px text 200 wide in a
    // column of 150 is drawn at 15 px. The style's font has to be sized in pixels, as pixelSize()
    // is -1 otherwise.
    if (natural > width() && natural > 0)
      f.setPixelSize(qMax(8, int(f.pixelSize() * width() / natural)));
    p.setFont(f);
    p.setPen(style_.color);
    ZtkText::draw(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
  TextStyle style_;
};

// The colour bar at the left of a history row.
class Bar : public QWidget {
 public:
  explicit Bar(const QColor& color) : color_(color) { setFixedSize(3, 34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
  }

 private:
  QColor color_;
};

// A strip with a fill and a border line at its top or bottom.
class Strip : public QWidget {
 public:
  Strip(const QColor& fill, bool borderAtTop) : fill_(fill), top_(borderAtTop) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    // The bottom line lies on the last row inside the widget: a strip 60 high draws it at y 59.
    p.fillRect(QRect(0, top_ ? 0 : height() - 1, width(), 1), ZtkColors::divider);
  }

 private:
  QColor fill_;
  bool top_;
};

// A status other than the two named here gets the danger colour, also one this code does not know.
QColor tenderColor(const QString& status) {
  if (status == QLatin1String("confirmed")) return ZtkColors::success;
  if (status == QLatin1String("pending_verification")) return ZtkColors::warning;
  return ZtkColors::danger;
}

void openReceiptPreview(QWidget* context, const ReceiptData& receipt, PosStore& store) {
  showReceiptPreview(context, receipt, store);
}
}  // namespace

SaleDetailView::SaleDetailView(ApiClient* api, PosStore& store, qint64 saleId,
                               std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), api_(api), store_(store), saleId_(saleId), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("saleDetailView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  stack_ = new QStackedWidget;
  column->addWidget(stack_);

  // This page stays in the stack for the life of the view; render switches to it while a load runs
  // and there is no sale to show yet.
  progress_ = centredSpinner(QStringLiteral("saleLoading"));
  stack_->addWidget(progress_);

  holds_ = api_ ? ActionHolds::of(api_) : new ActionHolds(this);
  // The signal names the sale whose hold has changed, which may be one shown by another detail.
  // For this sale the buttons follow at once, and a load is started only if none is running, since
  // a running one will report by itself.
  connect(holds_, &ActionHolds::changed, this, [this](qint64 saleId) {
    if (saleId != saleId_) return;
    updateEnabled();
    // Another detail's load settled the sale while this one's dialog waits
    // on an unknown outcome: load it here too, so the dialog gives way to
    // the figures as they stand.
    if (!holds_->held(saleId_) && waitingOnUnknown() && !loading_) _load();
  });

  _load();
}

// ---- state -------------------------------------------------------------------

void SaleDetailView::setBusy(bool busy) {
  // Loading and acting are kept apart because they can overlap: after a lost reply the sale is
  // reloaded while the user may already repeat the action. _busy must stay set until both have
  // ended.
  loading_ = busy;
  _busy = loading_ || acting_;
  updateEnabled();
}

void SaleDetailView::setActing(bool acting) {
  acting_ = acting;
  _busy = loading_ || acting_;
  updateEnabled();
}

// Fetches the sale and shows it. `then` runs when the newest load ends, also when that load
// failed, so a step that needs fresh figures has to check for them itself. Steps handed to a load
// that was overtaken are not lost: they stay in followUps_ and run with those of the load that
// replaced it.
void SaleDetailView::_load(std::function<void()> then) {
  // A reload after a lost reply may still be on its way when the repeated
  // action's own reload starts; its late reply would bring back the sale as
  // it was before the action.
  const int seq = ++loadSeq_;
  // Taken before the request goes out and handed back to loaded(), so the holds know when this
  // load began and not just when its reply came.
  const quint64 started = holds_->loadStarted();
  if (then) followUps_.append(std::move(then));
  _error.reset();
  setBusy(true);
  render();
  auto finish = [this] {
    setBusy(false);
    render();
    // The list is emptied before the steps run, as a step may start another load and append to
    // followUps_ during the loop.
    const QList<std::function<void()>> steps = std::exchange(followUps_, {});
    // A step can call onChanged_, which is the opener's code and may delete this view. The loop
    // then ends; the steps themselves are in a local list and outlive the view.
    QPointer<SaleDetailView> self(this);
    for (const auto& step : steps) {
      if (!self) return;
      step();
    }
  };
  api_->sale(saleId_)->then(
      this,
      [this, seq, started, finish](const Json& reply) {
        if (seq != loadSeq_) return;  // a newer load runs: it decides
        try {
          // A reply that cannot be read throws before the assignment: the sale shown so far stays,
          // the version does not move and the hold is not lifted.
          _detail = SaleDetail::fromJson(reply);
          ++detailVersion_;
          // The sale as it stands: an action of unknown outcome is settled.
          holds_->loaded(saleId_, started);
          settle(seq);
        } catch (const FormatError&) {
          _error = QStringLiteral("Unexpected response from server.");
        }
        finish();
      },
      [this, seq, finish](const ApiException& e) {
        // A failure that was overtaken is dropped as well, or it would end the busy state while
        // the newer load is still running.
        if (seq != loadSeq_) return;
        _error = e.statusCode == 0
                     ? QStringLiteral("No connection \u2014 reconnect to view this sale.")
                     : e.message;
        finish();
      });
}

void SaleDetailView::_snack(const QString& text, bool ok) {
  ZtkSnack::show(this, text, 4000, ok ? ZtkColors::ink : ZtkColors::danger);
}

// Common end of the three actions. A direct action was already marked as carried out in _run, and
// the mark is just repeated here; for an approved request this is the place where it is set.
void SaleDetailView::_afterSuccess(const QString& text, std::function<void()> then) {
  // The figures on screen are out of date until the load below succeeds.
  holds_->carriedOut(saleId_);
  // A notice about an earlier action that was settled no longer fits once a new one has gone
  // through.
  settledNotice_.reset();
  _snack(text);
  // The follow-up waits for the reload because the refund offer is worked out from the sale as it
  // stands after the return. The opener hears of the change first.
  _load([this, then = std::move(then)] {
    if (onChanged_) onChanged_();
    if (then) then();
  });
}

void SaleDetailView::_printReceipt(const SaleDetail& detail) {
  const ReceiptData receipt =
      ReceiptData::fromDetail(detail, store_.receiptBranch(), store_.receiptBrand(),
                              store_.receiptFooter(), store_.receiptHeader());
  openReceiptPreview(this, receipt, store_);
}

// ---- after-sale actions ---------------------------------------------------------

void SaleDetailView::openAction(ActionDialogConfig config, OnResult onResult) {
  // Copied before `config` is moved into the dialog, because the submit callback still needs the
  // action's name.
  const QString action = config.action;
  auto* dialog =
      new ActionDialog(this, std::move(config),
                       [this, action, onResult = std::move(onResult)](
                           ActionDialog* d, const ActionInput& input, const QString& clientId) {
                         _run(d, action, input, clientId, onResult);
                       });
  // Remembered so that waitingOnUnknown and settle can find the dialog later.
  dialog_ = dialog;
  // The dialog belongs to the window; it goes when the view does.
  QPointer<ActionDialog> guard(dialog);
  // With the dialog as context, Qt also drops this connection if the dialog goes first.
  connect(this, &QObject::destroyed, dialog, [guard] {
    if (guard) guard->reject();
  });
  dialog->open();
}

void SaleDetailView::_void(const SaleDetail& detail) {
  openAction(ActionDialogConfig::forVoid(detail), [this](const Json& result, const ActionInput&) {
    _afterSuccess(voidedMessage(result));
  });
}

void SaleDetailView::_return(const SaleDetail& detail) {
  openAction(ActionDialogConfig::forReturn(detail), [this](const Json& result,
                                                           const ActionInput& input) {
    // The reply and the input are copied into the follow-up, which runs only after the reload,
    // when the dialog may be gone.
    _afterSuccess(returnedMessage(result), [this, result, input] { offerRefund(result, input); });
  });
}

// `amount` and `reason` fill the dialog in advance when the refund follows a return; the Refund
// button passes neither.
void SaleDetailView::_refund(const SaleDetail& detail, std::optional<qint64> amount,
                             std::optional<QString> reason) {
  openAction(ActionDialogConfig::forRefund(detail, amount, std::move(reason)),
             [this](const Json& result, const ActionInput& input) {
               // The amount asked for goes along because an approval found carried out already
               // brings an empty result.
               _afterSuccess(refundedMessage(result, input.amount));
             });
}

void SaleDetailView::offerRefund(const Json& returnResult, const ActionInput& input) {
  // No offer from figures that a failed reload left out of date.
  if (!_detail || holds_->held(saleId_)) return;
  // The offer is worked out from the server's reply, the estimate made in the dialog and the
  // reloaded sale. No value means that there is nothing to offer, and the question is not asked.
  const std::optional<qint64> offer = refundOffer(returnResult, input.estimate, *_detail);
  if (!offer) return;
  const QString reason = QStringLiteral("Return: ") + input.reason;
  confirmAction(
      this, QStringLiteral("Refund ") + money(*offer) + QStringLiteral(" now?"),
      QStringLiteral(
          "The return is recorded. Do you want to give the money back to the customer now?"),
      QStringLiteral("Refund now"), [this, offer, reason](bool yes) {
        // Time may pass before the question is answered, so the state is checked again, and the
        // dialog is filled from the sale as loaded by then. If a load or an action is running at
        // that moment, no refund dialog opens.
        if (yes && _detail && !_busy) _refund(*_detail, *offer, reason);
      });
}

// Sends one submission of a dialog and takes it to its end. `clientId` identifies the submission:
// a repeat after a lost reply has to carry the same one, because maySend and the check for an own
// open request both go by it. `onResult` runs only on success and only while the view exists.
void SaleDetailView::_run(ActionDialog* dialog, const QString& action, const ActionInput& asked,
                          const QString& clientId, OnResult onResult) {
  // The user may close the dialog while the request is under way. From then on messages go to a
  // snack, where there is one to show.
  QPointer<ActionDialog> guard(dialog);
  // While the outcome of the last action on this sale is unknown, only that
  // submission may go again, unchanged.
  if (!holds_->maySend(saleId_, clientId)) {
    if (guard)
      guard->failed(ActionText::held(), false);
    else
      _snack(ActionText::held(), false);
    return;
  }
  // Locks the buttons until the answer; each callback below that finds the view alive has to
  // release this again.
  setActing(true);
  const Json fields = asked.fields(action);
  const bool online = asked.approval.online;
  // What is kept for after the reply goes without the manager's e-mail and
  // PIN: they are only sent.
  ActionInput input = asked;
  input.approval.email.clear();
  input.approval.pin.clear();
  // The holds hear every answer, also one that comes after the view has
  // closed: what happened to the sale outlives its detail.
  ActionHolds* holds = holds_;
  // The callbacks use these copies and `view` rather than `this`, which may be gone when the
  // answer comes.
  const qint64 saleId = saleId_;
  // Noted before the request leaves, so that the holds know of the submission before an answer to
  // it can arrive.
  holds->sending(saleId, clientId);
  QPointer<SaleDetailView> view(this);
  auto failed = [view, holds, saleId, guard, online](const ApiException& e) {
    // The holds are told before the check for the view, so the result is recorded even if nobody
    // is left to show it to. Only a failure that leaves the outcome open counts as lost; a clear
    // refusal is an answer.
    if (e.outcomeUnknown())
      holds->lost(saleId);
    else
      holds->answered(saleId, false);
    if (!view) return;
    view->setActing(false);
    view->sendFailed(guard, e, online);
  };

  if (!online) {
    // Built from `asked` and not from `input`, whose e-mail and PIN have just been cleared: here
    // they are still needed.
    const Json body = actionBody(clientId, saleId_, asked.approval, fields);
    // An action name other than "void" and "return" is sent as a refund.
    ApiCall* call = action == QLatin1String("void")     ? api_->voidSale(body)
                    : action == QLatin1String("return") ? api_->createReturn(body)
                                                        : api_->refund(body);
    call->then(
        holds,
        [view, holds, saleId, guard, input, onResult](const Json& reply) {
          // Carried out: held until a load shows it, also when the view
          // has closed meanwhile.
          holds->carriedOut(saleId);
          if (!view) return;
          view->setActing(false);
          if (guard) guard->succeeded();
          onResult(actionResult(reply), input);
        },
        failed);
    return;
  }

  // Carries the sale and the fields but no manager's e-mail or PIN, as the manager decides
  // elsewhere. What comes back is an open request, not a finished action, so the sale is marked as
  // carried out only after the wait has ended well.
  api_->requestApproval(action, clientId, approvalPayload(saleId_, fields))
      ->then(
          holds,
          [view, holds, saleId, guard, input, onResult, clientId](const Json& reply) {
            ApprovalRequest request;
            bool ours = false;
            bool readable = true;
            try {
              const Json& raw = json::readObject(reply, "request");
              request = ApprovalRequest::fromJson(raw);
              ours = json::readText(raw, "client_id") == clientId;
            } catch (const FormatError&) {
              readable = false;
            }
            // A request already open for this action is refused, unless it is
            // the one this dialog sent before its reply was lost.
            const bool refused =
                readable && json::readText(reply, "status") == QLatin1String("duplicate") && !ours;
            // Only a request that was taken on counts as accepted; an unreadable reply and a
            // refused duplicate both report false.
            holds->answered(saleId, readable && !refused);
            if (!view) return;
            view->setActing(false);
            if (!readable) {
              if (guard) guard->failed(SalesListState::unreadableMessage(), false);
              return;
            }
            if (refused) {
              if (guard)
                guard->failed(ActionText::duplicate(), false);
              else
                view->_snack(ActionText::duplicate(), false);
              return;
            }
            if (guard) guard->succeeded();
            // Reached for a new request and also for a duplicate with this dialog's own client id,
            // so that a repeat after a lost reply goes on waiting for the request that is already
            // open.
            auto* wait = new ApprovalWaitDialog(
                view, view->api_, request,
                [view, input, onResult](const std::optional<ApprovalWaitAnswer>& answer) {
                  // Without an answer the wait was closed from outside before it ended: its
                  // outcome is not known here, so neither success nor failure is reported.
                  if (!view || !answer) return;
                  if (answer->error) {
                    view->_snack(*answer->error, false);
                    return;
                  }
                  // Found carried out already: a success without numbers.
                  onResult(actionResult(answer->result.value_or(Json::object())), input);
                });
            wait->open();
          },
          failed);
}

// Tells a failure in the dialog while there is one, else in a snack. With an unknown outcome it
// also reloads the sale, and that load may close the dialog through settle.
void SaleDetailView::sendFailed(ActionDialog* dialog, const ApiException& error, bool online) {
  const QString message = error.statusCode == 0 ? ActionText::noConnection() : error.message;
  const bool unknown = error.outcomeUnknown();
  // A refusal with a PIN is mostly a wrong PIN: it is typed again. When the
  // outcome is unknown the PIN stays for the repeat, and the dialog says
  // that the action may have gone through.
  if (dialog && unknown)
    dialog->outcomeUnknown();
  else if (dialog)
    dialog->failed(message, !online);
  else
    _snack(message, false);
  if (unknown) {
    // A load that starts from here on shows whether it happened.
    settleAfter_ = loadSeq_;
    _load();
  }
}

// True while the open dialog offers to repeat a submission whose outcome is unknown. Once the
// repeat is being sent this turns false, so a load that ends meanwhile does not close the dialog:
// the reply to the repeat decides.
bool SaleDetailView::waitingOnUnknown() const {
  return dialog_ && dialog_->isVisible() && dialog_->form().outcomeUnknown() && !dialog_->sending();
}

void SaleDetailView::settle(int seq) {
  // A load numbered settleAfter_ or lower began before the loss was known and may show the sale as
  // it was before the action. With settleAfter_ at 4, load 4 settles nothing and load 5, started
  // by sendFailed, does.
  if (!waitingOnUnknown() || seq <= settleAfter_) return;
  // The open dialog was filled in from figures the action may have changed:
  // it gives way, and the detail says what the sale now shows.
  settledNotice_ = ActionText::nowShows(dialog_->form().config().action, *_detail);
  // Comes after the notice has been made, because that reads the action from the dialog's form.
  dialog_->reject();
}

void SaleDetailView::updateEnabled() {
  // The offline switch is read again whenever this runs.
  const bool offline = store_.offline();
  const bool held = holds_->held(saleId_);
  // The widgets below belong to a sale page, and this method already runs during the first load,
  // when no page has been built. Hence the checks for null.
  if (refresh_) refresh_->setEnabled(!_busy);
  if (headerSpinner_) headerSpinner_->setVisible(_busy);
  // buildActions makes each of these only if the sale allows the action, so some may be missing on
  // a finished page too. Unlike Refresh they also need a connection and a sale that is not held.
  for (ZtkButton* b : {return_.data(), refundButton_.data(), void_.data()})
    if (b) b->setEnabled(!_busy && !offline && !held);
  if (heldNotice_) {
    // An unknown outcome comes before out-of-date figures, and both come before the notice of a
    // settled action: if the first two are true at once, the user reads that the action may have
    // gone through.
    const bool unknown = holds_->unknown(saleId_);
    // Said once the load after the action has failed, not while it runs.
    const bool stale = holds_->stale(saleId_) && !loading_;
    if (unknown || stale)
      heldNotice_->setMessage(unknown ? ActionText::mayHaveGoneThrough()
                                      : ActionText::notUpToDate());
    else if (settledNotice_)
      heldNotice_->setMessage(*settledNotice_);
    heldNotice_->setVisible(unknown || stale || settledNotice_);
    // The figures shown are the sale's own once a load has settled it.
    if (reloadHeld_) reloadHeld_->setVisible(unknown || stale);
  }
  if (reloadHeld_) reloadHeld_->setEnabled(!_busy);
}

// ---- views -------------------------------------------------------------------

void SaleDetailView::render() {
  // Without a sale there are two pages: the spinner while something runs, and the error page once
  // the load has failed. After the first success _detail stays set, so a later failure no longer
  // leads here and the last sale remains in view.
  if (!_detail) {
    if (_busy) {
      stack_->setCurrentWidget(progress_);
      return;
    }
    if (errorPage_) errorPage_->deleteLater();
    auto* retry = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("saleRetry"));
    connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
    errorPage_ = new EmptyState(QStringLiteral("alert"), QStringLiteral("Sale unavailable"),
                                _error.value_or(QString()), retry);
    errorPage_->setObjectName(QStringLiteral("saleError"));
    stack_->addWidget(errorPage_);
    stack_->setCurrentWidget(errorPage_);
    return;
  }
  // The sale stays on screen during a reload; only the busy parts change.
  if (salePage_ && shownVersion_ == detailVersion_ && offlineShown_ == store_.offline()) {
    // The page is kept as it is, since a newly built one would start scrolled to the top again.
    updateEnabled();
    return;
  }
  // Refresh calls _load, which renders at once; if the offline switch has changed since, this
  // replaces the page whose button is still handling the click. deleteLater keeps that page alive
  // until control is back in the event loop.
  if (salePage_) salePage_->deleteLater();
  if (errorPage_) errorPage_->deleteLater();
  salePage_ = buildSale(*_detail);
  // Records what this page was built from, for the comparison above. A change to the sale that
  // does not raise detailVersion_ would not reach the screen.
  shownVersion_ = detailVersion_;
  offlineShown_ = store_.offline();
  stack_->addWidget(salePage_);
  stack_->setCurrentWidget(salePage_);
  // New widgets start out enabled and visible; this brings the buttons, the spinner and the held
  // notice in line with the present state.
  updateEnabled();
}

QWidget* SaleDetailView::buildSale(const SaleDetail& detail) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("salePage"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader(detail));
  // The list alone stretches and scrolls, so the header and the action bar stay in view however
  // long the sale is.
  column->addWidget(buildList(detail), 1);
  column->addWidget(buildActions(detail));
  return page;
}

QWidget* SaleDetailView::buildHeader(const SaleDetail& detail) {
  const Json& sale = detail.sale;
  auto* bar = new Strip(ZtkColors::white, false);
  bar->setObjectName(QStringLiteral("saleHeader"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(20, 14, 12, 14);
  row->setSpacing(10);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  auto* number = ZtkText::label(json::readText(sale, "sale_no"),
                                {.size = 18, .weight = 700, .color = ZtkColors::ink});
  number->setObjectName(QStringLiteral("saleNumber"));
  first->addWidget(number);
  const QString status = detail.status();
  auto* pill = new StatusPill(saleStatusLabel(status), saleStatusColor(status));
  pill->setObjectName(QStringLiteral("saleStatus"));
  first->addWidget(pill, 0, Qt::AlignVCenter);
  first->addStretch(1);
  titles->addLayout(first);

  QString cashier = json::readText(sale, "cashier");
  // A cashier that is missing or null reads "Cashier". For the customer a blank name counts as
  // missing too, which is why that one is read trimmed.
  if (!sale.contains("cashier") || sale["cashier"].is_null()) cashier = QStringLiteral("Cashier");
  const QString customer = json::readTrimmed(sale, "customer_name");
  QString line = formatStamp(json::readOptText(sale, "created_at")) + kSeparator + cashier +
                 kSeparator + (customer.isEmpty() ? QStringLiteral("Walk-in customer") : customer);
  // A wrapped line breaks before the phone number, never inside it.
  const QString phone = json::readText(sale, "customer_phone");
  if (!phone.isEmpty()) line += kSeparator + QString(phone).replace(QLatin1Char(' '), QChar::Nbsp);
  auto* second = wrapping(line, {.size = 13, .color = ZtkColors::muted});
  second->setObjectName(QStringLiteral("saleSubtitle"));
  titles->addWidget(second);
  row->addLayout(titles, 1);

  headerSpinner_ = new ZtkSpinner(18);
  headerSpinner_->setObjectName(QStringLiteral("saleBusy"));
  row->addWidget(headerSpinner_, 0, Qt::AlignVCenter);
  refresh_ = ZtkButton::icon(QStringLiteral("refresh"), QStringLiteral("Refresh"));
  refresh_->setObjectName(QStringLiteral("saleRefresh"));
  connect(refresh_, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _load();
  });
  row->addWidget(refresh_, 0, Qt::AlignVCenter);
  return bar;
}

QWidget* SaleDetailView::_figure(const QString& caption, const QString& value,
                                 const QColor& colour) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(ZtkText::label(
      caption, {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8}));
  auto* figure = new FitLabel(value, ZtkText::money(20, {.color = colour, .weight = 800}));
  // The caption is part of the object name, as in "figurePAID": a new caption also changes the
  // name by which the figure is found.
  figure->setObjectName(QStringLiteral("figure") + caption);
  column->addWidget(figure);
  return box;
}

// Shared by returns and refunds. The texts take the spare width and wrap, while the amount keeps
// its own width; `colour` marks both the bar and the amount.
QWidget* SaleDetailView::_historyRow(const QString& title, const QString& subtitle,
                                     const QString& amount, const QColor& colour) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(12);
  line->addWidget(new Bar(colour), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* head = wrapping(title, {.size = 13.5, .weight = 600, .color = ZtkColors::ink});
  head->setObjectName(QStringLiteral("historyTitle"));
  texts->addWidget(head);
  auto* sub = wrapping(subtitle, {.size = 12.5, .color = ZtkColors::muted});
  sub->setObjectName(QStringLiteral("historySubtitle"));
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  auto* value = ZtkText::label(amount, ZtkText::money(14, {.color = colour}));
  value->setObjectName(QStringLiteral("historyAmount"));
  line->addWidget(value, 0, Qt::AlignVCenter);
  return row;
}

QWidget* SaleDetailView::buildList(const SaleDetail& detail) {
  using namespace ZtkColors;
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("saleScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content takes on the viewport's width. With the horizontal bar switched off, longer texts
  // therefore have to wrap or they would be cut off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, white);
  content->setPalette(pal);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(4);

  // 1. Figures.
  auto* figures = new QHBoxLayout;
  figures->setSpacing(16);
  const qint64 total = detail.total();
  const qint64 captured = detail.captured();
  const qint64 refunded = detail.refunded();
  figures->addWidget(_figure(QStringLiteral("TOTAL"), money(total), ink), 1);
  // PAID stays in the warning colour until the total is covered: 800 of 1000 warns, 1000 of 1000
  // shows success.
  figures->addWidget(
      _figure(QStringLiteral("PAID"), money(captured), captured < total ? warning : success), 1);
  // Faint at 0, in the danger colour from 1 upwards.
  figures->addWidget(
      _figure(QStringLiteral("REFUNDED"), money(refunded), refunded < 1 ? faint : danger), 1);
  column->addLayout(figures);
  column->addSpacing(8);

  // 2. The void.
  if (detail.voidRecord) {
    const VoidRecord& v = *detail.voidRecord;
    QString text = QStringLiteral("Voided ") + v.voidNo + kSeparator + v.reason;
    if (v.restock) text += QStringLiteral(" \u00B7 items restocked");
    auto* alert = new InlineAlert(text, danger, dangerSoft, QStringLiteral("alert"));
    alert->setObjectName(QStringLiteral("voidBanner"));
    column->addWidget(alert);
  }
  // 3. A payment waiting for verification.
  for (const TenderRecord& t : detail.tenders) {
    if (t.status != QLatin1String("pending_verification")) continue;
    auto* alert =
        new InlineAlert(QStringLiteral("A payment on this sale is still waiting for confirmation."),
                        warning, warningSoft, QStringLiteral("alert"));
    alert->setObjectName(QStringLiteral("pendingBanner"));
    column->addWidget(alert);
    // One banner stands for any number of pending payments.
    break;
  }

  // 4. Items.
  column->addWidget(sectionCaption(QStringLiteral("ITEMS")));
  for (const SaleLine& item : detail.items) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("saleItem"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(8);
    auto* qty = ZtkText::label(QString::number(item.qty) + QStringLiteral("\u00D7"),
                               {.size = 13.5, .weight = 600, .color = muted, .tabular = true});
    // A fixed width lines up the item names, whatever the number of digits in the quantity.
    qty->setFixedWidth(36);
    line->addWidget(qty, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wrapping(item.name, {.size = 14, .weight = 600, .color = ink}));
    texts->addWidget(ZtkText::label(kes(item.unitPrice) + QStringLiteral(" each"),
                                    {.size = 12.5, .color = muted}));
    if (item.returnedQty > 0) {
      auto* returned =
          ZtkText::label(QString::number(item.returnedQty) + QStringLiteral(" returned"),
                         {.size = 12.5, .weight = 600, .color = info});
      returned->setObjectName(QStringLiteral("itemReturned"));
      texts->addWidget(returned);
    }
    line->addLayout(texts, 1);
    line->addWidget(ZtkText::label(kes(item.lineTotal), ZtkText::money(14, {.weight = 600})), 0,
                    Qt::AlignTop);
    column->addWidget(row);
  }

  // 5. Discount and total.
  column->addSpacing(4);
  column->addWidget(new ZtkDivider);
  const Json& sale = detail.sale;
  // The type is checked before the value, because get<double>() throws on a JSON null or text. A
  // discount that is missing, null or zero gets no row.
  if (auto it = sale.find("discount");
      it != sale.end() && it->is_number() && it->get<double>() > 0) {
    const qint64 discount = json::readInt(sale, "discount");
    auto* row = new AmountRow(QStringLiteral("Sale discount"),
                              QStringLiteral("- ") + money(discount), false, 14, success);
    row->setObjectName(QStringLiteral("saleDiscount"));
    column->addWidget(row);
  }
  column->addWidget(new AmountRow(QStringLiteral("Total"), money(total), true, 16));

  // 6. Payments.
  column->addWidget(sectionCaption(QStringLiteral("PAYMENTS")));
  for (const TenderRecord& t : detail.tenders) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("salePayment"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ZtkText::label(saleMethodLabel(t.method), {.size = 14, .weight = 600}));
    if (t.reference && !t.reference->isEmpty())
      texts->addWidget(
          wrapping(QStringLiteral("Ref ") + *t.reference, {.size = 12.5, .color = muted}));
    line->addLayout(texts, 1);
    const QString label =
        t.status == QLatin1String("confirmed") ? QStringLiteral("Confirmed") : humanize(t.status);
    line->addWidget(new StatusPill(label, tenderColor(t.status)), 0, Qt::AlignVCenter);
    auto* value = ZtkText::label(kes(t.amount), ZtkText::money(14, {.weight = 600}));
    // With right alignment, the minimum width makes amounts of different lengths end at the same
    // edge and keeps the status pills in one column as long as the amounts fit into 96.
    value->setMinimumWidth(96);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }

  // 7. Returns.
  if (!detail.returns.isEmpty()) {
    column->addWidget(sectionCaption(QStringLiteral("RETURNS & CREDIT NOTES")));
    for (const ReturnRecord& r : detail.returns) {
      QString title = r.returnNo;
      // Without a credit note the return number stands alone, with no separator left hanging.
      if (!r.creditNoteNo.isEmpty()) title += kSeparator + r.creditNoteNo;
      QString subtitle = r.reason;
      if (r.restock) subtitle += QStringLiteral(" \u00B7 restocked");
      subtitle += kSeparator + formatStamp(r.createdAt);
      column->addWidget(_historyRow(title, subtitle, kes(r.subtotal), info));
    }
  }
  // 8. Refunds.
  if (!detail.refunds.isEmpty()) {
    column->addWidget(sectionCaption(QStringLiteral("REFUNDS")));
    for (const RefundRecord& r : detail.refunds) {
      QString subtitle = saleMethodLabel(r.method);
      if (r.reference && !r.reference->isEmpty()) subtitle += kSeparator + *r.reference;
      subtitle += kSeparator + r.reason + kSeparator + formatStamp(r.createdAt);
      // A refund is shown with a minus, as money given back; a return above shows its subtotal
      // without a sign.
      column->addWidget(
          _historyRow(r.refundNo, subtitle, QStringLiteral("- ") + kes(r.amount), danger));
    }
  }
  // Takes up the spare height, so a short sale stays at the top instead of being spread over the
  // pane.
  column->addStretch(1);
  // Comes last because QScrollArea needs the content to have its layout before it is set. The
  // scroll area owns the content from here on.
  scroll->setWidget(content);
  return scroll;
}

QWidget* SaleDetailView::buildActions(const SaleDetail& detail) {
  auto* bar = new Strip(ZtkColors::surfaceLow, true);
  bar->setObjectName(QStringLiteral("saleActions"));
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  // Decided once, when the bar is built. That is why render compares offlineShown_ with the switch
  // and builds a new page when they differ.
  if (store_.offline()) {
    auto* alert = new InlineAlert(
        QStringLiteral("Offline mode \u2014 void, return and refund need a connection."),
        ZtkColors::warning, ZtkColors::warningSoft, QStringLiteral("alert"));
    alert->setObjectName(QStringLiteral("offlineBanner"));
    column->addWidget(alert);
  }
  // Shown while the outcome of the last action is unknown.
  reloadHeld_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Reload sale"));
  reloadHeld_->setObjectName(QStringLiteral("heldReload"));
  connect(reloadHeld_, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _load();
  });
  // The text given here is only a start value: updateEnabled picks the message that fits and hides
  // the notice, or just its reload button, when not needed.
  heldNotice_ = new InlineAlert(ActionText::mayHaveGoneThrough(), ZtkColors::warning,
                                ZtkColors::warningSoft, QStringLiteral("alert"), reloadHeld_);
  heldNotice_->setObjectName(QStringLiteral("heldNotice"));
  // Its text wraps in the narrow side pane: as tall as the wrapped text
  // needs, not one line's height.
  heldNotice_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column->addWidget(heldNotice_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // The ignored width and equal stretch give the buttons the same share of the row whatever their
  // labels: two get a half each, four a quarter. The tip holds the longer wording.
  auto add = [&](ZtkButton* b, const char* name, const QString& tip) {
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(b, 1);
  };
  // Not among the buttons that updateEnabled switches, so it can be used offline, during a load
  // and while the sale is held; it prints the sale as last loaded.
  auto* print = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Print"));
  print->setIconName(QStringLiteral("print"));
  add(print, "salePrint", QStringLiteral("Print receipt"));
  connect(print, &QAbstractButton::clicked, this, [this] {
    if (_detail) _printReceipt(*_detail);
  });
  if (detail.canReturn()) {
    return_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Return"));
    return_->setIconName(QStringLiteral("return"));
    add(return_, "saleReturn", QStringLiteral("Return items"));
    // The sale is read from _detail at the time of the click, not from the `detail` this bar was
    // built from. The same holds for the refund and void handlers below.
    connect(return_, &QAbstractButton::clicked, this, [this] {
      if (_detail && !_busy) _return(*_detail);
    });
  }
  if (detail.canRefund()) {
    refundButton_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Refund"));
    refundButton_->setIconName(QStringLiteral("cash"));
    // The limit in the tip is fixed when the bar is built; a successful reload makes a new page
    // and with it a new tip.
    add(refundButton_, "saleRefund", QStringLiteral("Refund up to ") + money(detail.refundable()));
    connect(refundButton_, &QAbstractButton::clicked, this, [this] {
      if (_detail && !_busy) _refund(*_detail);
    });
  }
  if (detail.canVoid()) {
    void_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Void"));
    void_->setDestructive(true);
    add(void_, "saleVoid", QStringLiteral("Void sale"));
    connect(void_, &QAbstractButton::clicked, this, [this] {
      if (_detail && !_busy) _void(*_detail);
    });
  }
  column->addLayout(row);
  return bar;
}
