/*
 * Shows the console's approval requests and narrows them by status, type and search text. The
 * widgets are built once in the constructor; after that render() reads the state back from the
 * console and rewrites the chips, count, error and rows. The chosen filters live in the console,
 * not in the tab, so a handler writes there and the tab is drawn from it. Two stacks are nested:
 * the outer one swaps the whole tab for an offline notice, the inner one only the part below the
 * filters.
 */
#include "screens/manager_screen/approvals_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "export/table_export/export_button.h"
#include "screens/manager_screen/approval_lists.h"
#include "screens/manager_screen/approval_row.h"
#include "screens/manager_screen/console_widgets.h"
#include "screens/manager_screen/manager_console.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/divider.h"
#include "ui/empty_state.h"
#include "ui/field_frame.h"
#include "ui/inline_alert.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

namespace {
// The order here is the order of the chips on screen. renderChips() pairs chip i with entry i, so
// the constructor has to append exactly one chip per entry, in the same order.
const struct {
  const char* value;
  const char* label;
} kStatuses[] = {{"pending", "Waiting"},
                 {"approved", "Approved"},
                 {"declined", "Declined"},
                 {"expired", "Expired"},
                 {"all", "All"}},
  kTypes[] = {{"", "Any type"}, {"void", "Voids"}, {"return", "Returns"}, {"refund", "Refunds"}};

// These are page indexes of body_, so the constructor has to insert the pages in this order.
enum BodyPage { Loading, List, EmptyPending, EmptyOther };
}  // namespace

// The console is kept by reference and must outlive the tab. The render() at the end needs every
// widget to exist already, as it touches both stacks, the chips, the export button, the count, the
// error line and the rows.
ApprovalsTab::ApprovalsTab(ManagerConsole& console,
                           std::function<void(const ApprovalRequest&)> onDecide,
                           std::function<void(qint64)> onReview, QWidget* parent)
    : QWidget(parent),
      console_(console),
      onDecide_(std::move(onDecide)),
      onReview_(std::move(onReview)) {
  setObjectName(QStringLiteral("approvalsTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget;
  outer->addWidget(pages_);

  auto* main = new QWidget;
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  for (const auto& s : kStatuses) {
    auto* chip = new ZtkChip(QString::fromLatin1(s.label));
    const QString value = QString::fromLatin1(s.value);
    chip->setObjectName(QStringLiteral("statusChip_") + value);
    // Also the chip already chosen loads its history again.
    connect(chip, &QAbstractButton::clicked, this,
            [this, value] { console_.setApprovalStatus(value); });
    statusChips_.append(chip);
    chips->addWidget(chip);
  }
  auto* separator = new ZtkDivider(Qt::Vertical);
  separator->setFixedHeight(24);
  chips->addSpacing(4);
  chips->addWidget(separator, 0, Qt::AlignVCenter);
  chips->addSpacing(4);
  for (const auto& t : kTypes) {
    auto* chip = new ZtkChip(QString::fromLatin1(t.label));
    const QString value = QString::fromLatin1(t.value);
    // An empty value would leave the name ending in the underscore, so the "Any type" chip is
    // named typeChip_any.
    chip->setObjectName(QStringLiteral("typeChip_") +
                        (value.isEmpty() ? QStringLiteral("any") : value));
    // The type is written straight to the console and drawn at once. The status chips go through
    // setApprovalStatus() instead, and their handler does not call render() itself.
    connect(chip, &QAbstractButton::clicked, this, [this, value] {
      console_._approvalType = value;
      render();
    });
    typeChips_.append(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);

  auto* line = new QHBoxLayout;
  line->setSpacing(12);
  search_ = new ZtkTextField;
  search_->setObjectName(QStringLiteral("approvalSearch"));
  search_->setHint(QStringLiteral("Sale no., cashier or reason"));
  search_->setPrefixIcon(QStringLiteral("search"));
  search_->setMaximumWidth(460);
  // The stored search is put back before textChanged is connected further down. The other way
  // round, this call could run render() while rows_ and body_ are not yet set.
  search_->setText(console_._approvalSearch);
  line->addWidget(search_, 1);
  // The button gets a function rather than a finished table, so a table made on a later call can
  // follow the filters chosen by then.
  export_ = new ExportMenuButton(console_.store(), [this] { return console_._approvalsExport(); });
  export_->setObjectName(QStringLiteral("approvalsExport"));
  // Level with the search field's box, as tall as it.
  export_->setFaceHeight(FieldFrame::kBoxHeight);
  line->addWidget(export_, 0, Qt::AlignBottom);
  line->addStretch(0);
  count_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  count_->setObjectName(QStringLiteral("approvalsCount"));
  line->addWidget(count_, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(line);

  error_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  error_->setObjectName(QStringLiteral("approvalsError"));
  error_->hide();
  column->addWidget(error_);

  body_ = new QStackedWidget;
  auto* ring = new QWidget;
  auto* ringLayout = new QVBoxLayout(ring);
  ringLayout->addWidget(new ZtkSpinner(28), 0, Qt::AlignCenter);
  ring->setObjectName(QStringLiteral("approvalsLoading"));
  body_->insertWidget(Loading, ring);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("approvalsList"));
  // The holder takes the width of the viewport and there is no sideways scrolling, so long texts
  // have to be shortened inside the rows.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  auto* card = new ZtkCard(nullptr, 14);
  rows_ = new QVBoxLayout(card);
  rows_->setContentsMargins(0, 2, 0, 2);
  rows_->setSpacing(0);
  holderColumn->addWidget(card);
  // Takes up the spare height, so a card with few rows is not stretched down the page.
  holderColumn->addStretch(1);
  scroll->setWidget(holder);
  body_->insertWidget(List, scroll);

  emptyPending_ = new EmptyState(
      QStringLiteral("shield"), QStringLiteral("No approval requests waiting"),
      QStringLiteral("When a cashier on another till asks for a void, return or refund, it "
                     "appears here."));
  emptyPending_->setObjectName(QStringLiteral("approvalsEmptyPending"));
  body_->insertWidget(EmptyPending, emptyPending_);
  emptyOther_ = new EmptyState(QStringLiteral("shield"), QStringLiteral("No requests match"),
                               QStringLiteral("Try another status, type or search."));
  emptyOther_->setObjectName(QStringLiteral("approvalsEmptyOther"));
  body_->insertWidget(EmptyOther, emptyOther_);
  column->addWidget(body_, 1);
  pages_->addWidget(main);

  auto* offline =
      new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("Approvals need a connection"),
                     QStringLiteral("Reconnect to review requests from other tills."));
  offline->setObjectName(QStringLiteral("approvalsOffline"));
  // Added after `main`, which makes it page 1, the index render() picks when the console is
  // offline.
  pages_->addWidget(offline);

  connect(search_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    console_._approvalSearch = text;
    render();
  });
  render();
}

// Draws the tab anew from the console's state. Offline it stops after switching the page, so the
// chips, count and rows behind the notice keep their old content until a render() with a
// connection.
void ApprovalsTab::render() {
  if (console_.offline()) {
    pages_->setCurrentIndex(1);
    return;
  }
  pages_->setCurrentIndex(0);
  renderChips();
  const QList<ApprovalRequest> shown = console_._approvalsShown();
  export_->setAvailable(!shown.isEmpty());
  count_->setText(approvalCountText(int(shown.size())));
  const std::optional<QString>& error = console_._approvalsError;
  // The message is replaced only when there is an error; otherwise the alert is hidden and its old
  // text does not show.
  if (error) error_->setMessage(*error);
  error_->setVisible(error.has_value());
  renderList();
}

void ApprovalsTab::renderChips() {
  for (int i = 0; i < statusChips_.size(); ++i) {
    const QString value = QString::fromLatin1(kStatuses[i].value);
    QString label = QString::fromLatin1(kStatuses[i].label);
    // The number is the size of the waiting list itself, not of the rows shown, and it appears
    // whichever chip is chosen. With 3 requests waiting the chip reads "Waiting · 3", with none
    // just "Waiting".
    if (value == QLatin1String("pending") && !console_._approvals.isEmpty())
      label += QStringLiteral(" \u00B7 ") + QString::number(console_._approvals.size());
    statusChips_[i]->setText(label);
    statusChips_[i]->setChecked(console_._approvalStatus == value);
  }
  for (int i = 0; i < typeChips_.size(); ++i)
    typeChips_[i]->setChecked(console_._approvalType == QLatin1String(kTypes[i].value));
}

void ApprovalsTab::renderList() {
  const bool pending = console_._approvalStatus == QLatin1String("pending");
  const QList<ApprovalRequest> shown = console_._approvalsShown();
  // The old rows go before the early returns below, so the loading and empty pages leave none
  // behind. clearLayout() only schedules the widgets for deletion, which lets a redraw happen
  // while one of their buttons is still handling its click.
  clearLayout(rows_);
  // The waiting list gives way to the spinner only while it has nothing to show, so reloading it
  // keeps its rows in view. A history gives way whenever it loads, even if older items are held.
  if ((pending && console_._loading && console_._approvals.isEmpty()) ||
      (!pending && console_._historyLoading())) {
    body_->setCurrentIndex(Loading);
    return;
  }
  if (shown.isEmpty()) {
    body_->setCurrentIndex(pending ? EmptyPending : EmptyOther);
    return;
  }
  for (int i = 0; i < shown.size(); ++i) {
    if (i > 0) rows_->addWidget(new ZtkDivider);
    const ApprovalRequest& r = shown[i];
    // The callbacks hold their own copies of the request and the sale id, because `shown` is gone
    // once this function returns while the row lives on.
    rows_->addWidget(new ApprovalRow(
        r, true,
        [this, r] {
          if (onDecide_) onDecide_(r);
        },
        [this, id = r.saleId] {
          if (onReview_) onReview_(id);
        }));
  }
  body_->setCurrentIndex(List);
}
