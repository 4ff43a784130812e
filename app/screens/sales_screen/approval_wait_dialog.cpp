/*
 * Shows an ApprovalWait to the person at the till and closes when that wait ends. The constructor
 * builds the widgets, connects the two callbacks and starts the wait; from then on each change
 * repaints through refresh(), which reads everything from the wait and keeps no state of its own.
 * At the end the answer is stored in answer_ and accept() leads to done(), which shuts the wait
 * down and passes the answer to the caller's callback.
 */
#include "screens/sales_screen/approval_wait_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "ui/spinner.h"
#include "util/format.h"

namespace {
// Holds the replaceable factory, created on first use. While it is empty, the dialog falls back to
// Ticker::make().
std::function<std::unique_ptr<Ticker>()>& tickerFactory() {
  static std::function<std::unique_ptr<Ticker>()> factory;
  return factory;
}

const QString kSeparator = QStringLiteral(" \u00B7 ");

QLabel* muted(const QString& text, const char* name) {
  auto* label = ZtkText::label(text, {.size = 13.5, .color = ZtkColors::muted});
  label->setWordWrap(true);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}
}  // namespace

// Applies to dialogs constructed afterwards and stays in force until replaced; an empty function
// restores the default ticker.
void ApprovalWaitDialog::setTickerFactoryForTests(
    std::function<std::unique_ptr<Ticker>()> factory) {
  tickerFactory() = std::move(factory);
}

ApprovalWaitDialog::ApprovalWaitDialog(QWidget* context, ApiClient* api, ApprovalRequest request,
                                       Done done)
    : ZtkDialog(context), done_(std::move(done)) {
  setObjectName(QStringLiteral("approvalWaitDialog"));
  setWindowTitle(QStringLiteral("Approval request"));
  // Only the request's end closes it.
  setDismissible(false);
  // Copied because the next statement moves `request` into the wait, while the labels below still
  // need its fields.
  const ApprovalRequest shown = request;
  wait_ = new ApprovalWait(api, std::move(request),
                           tickerFactory() ? tickerFactory()() : Ticker::make(), this);

  auto* content = new QWidget;
  content->setMinimumWidth(380);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  // Page 0 is the spinner and page 1 the icon; refresh() picks them by index, so the order of the
  // addWidget calls matters.
  statusIcon_ = new QStackedWidget;
  statusIcon_->setFixedSize(20, 20);
  auto* spinner = new ZtkSpinner(18);
  spinner->setObjectName(QStringLiteral("waitSpinner"));
  auto* spinnerBox = new QWidget;
  auto* spinnerLayout = new QHBoxLayout(spinnerBox);
  spinnerLayout->setContentsMargins(0, 0, 0, 0);
  spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
  statusIcon_->addWidget(spinnerBox);
  icon_ = ZtkIcons::icon(QStringLiteral("clock"), 20, {.color = ZtkColors::warning});
  icon_->setObjectName(QStringLiteral("waitIcon"));
  statusIcon_->addWidget(icon_);
  head->addWidget(statusIcon_, 0, Qt::AlignVCenter);
  title_ = ZtkText::label(QString(), ZtkText::style(ZtkText::Role::titleLarge).withSize(19));
  title_->setObjectName(QStringLiteral("waitTitle"));
  title_->setWordWrap(true);
  head->addWidget(title_, 1);
  column->addLayout(head);
  column->addSpacing(10);

  auto* what = ZtkText::label(shown.actionLabel + kSeparator + shown.saleNo,
                              {.size = 15, .weight = 700, .color = ZtkColors::ink});
  what->setObjectName(QStringLiteral("waitAction"));
  what->setWordWrap(true);
  column->addWidget(what);
  QString requested = QStringLiteral("Requested by ") + shown.requester;
  // With no location the separator is left out too, so the line ends at the requester.
  if (!shown.location.isEmpty()) requested += kSeparator + shown.location;
  column->addWidget(muted(requested, "waitRequester"));
  if (!shown.detail.isEmpty()) column->addWidget(muted(shown.detail, "waitDetail"));
  column->addWidget(
      muted(QStringLiteral("Expires ") + formatStamp(shown.expiresAt), "waitExpires"));
  notice_ = ZtkText::label(QString(), {.size = 13.5, .weight = 600, .color = ZtkColors::warning});
  notice_->setObjectName(QStringLiteral("waitNotice"));
  notice_->setWordWrap(true);
  column->addWidget(notice_);
  column->addSpacing(6);
  column->addWidget(new InlineAlert(
      QStringLiteral("Keep this window open. A manager can decide from another till or in Admin "
                     "\u2192 Point of sale \u2192 Approval requests."),
      ZtkColors::info, ZtkColors::infoSoft, QStringLiteral("info")));

  setContent(new DialogBody(content, 0.75, 440));

  cancel_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel request"));
  cancel_->setObjectName(QStringLiteral("waitCancel"));
  connect(cancel_, &QAbstractButton::clicked, this, &ApprovalWaitDialog::cancelRequest);
  addAction(cancel_);

  // Both callbacks are set before start(), which polls at once, so no change or end can be missed.
  wait_->onChanged([this] { refresh(); });
  wait_->onFinished([this](const ApprovalWaitAnswer& answer) {
    // Stored before accept(), because done() hands answer_ to the caller.
    answer_ = answer;
    if (!closed_) accept();
  });
  // start() does not announce a change itself, so this fills in the title, icon and button before
  // the first reply.
  refresh();
  wait_->start();
}

void ApprovalWaitDialog::cancelRequest() {
  // Checked again at the click: cancel() itself does not look at the status, and the request may
  // have left "pending" by then.
  if (wait_->cancelOffered()) wait_->cancel();
}

void ApprovalWaitDialog::refresh() {
  const QString& status = wait_->status();
  title_->setText(ApprovalWait::label(status));
  const bool pending = status == QLatin1String("pending");
  // Only "pending" spins. For example, "approved" gives page 1 with a green check, while
  // "executing" or "declined" gives page 1 with the warning clock.
  statusIcon_->setCurrentIndex(pending ? 0 : 1);
  if (!pending) {
    const bool good = status == QLatin1String("approved") || status == QLatin1String("executed");
    icon_->setName(good ? QStringLiteral("check") : QStringLiteral("clock"));
    icon_->setColor(good ? ZtkColors::success : ZtkColors::warning);
  }
  notice_->setText(wait_->notice().value_or(QString()));
  // Hidden when there is no notice, so an empty label takes no room in the column.
  notice_->setVisible(wait_->notice().has_value());
  cancel_->setVisible(wait_->cancelOffered());
  cancel_->setEnabled(wait_->cancelEnabled());
}

void ApprovalWaitDialog::done(int result) {
  if (closed_) return;
  // Set first, so a repeated done() returns above and the wait's end callback does not call
  // accept() again.
  closed_ = true;
  // Whatever closed it, nothing more is polled or carried out.
  wait_->close();
  ZtkDialog::done(result);
  // The exchange empties done_ before the call, so the callback runs at most once and whatever it
  // captured is released afterwards. It comes after the base class has closed the dialog.
  if (done_) std::exchange(done_, {})(answer_);
}
