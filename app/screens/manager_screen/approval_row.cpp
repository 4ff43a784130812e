/*
 * Builds a request's row from left to right in the constructor: the action pill, the texts, then
 * the buttons or the status pill. The row has no way to refresh itself, so a changed request needs
 * a new row. Clicks leave through the two callbacks handed in; the row itself changes nothing
 * about the request.
 */
#include "screens/manager_screen/approval_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "screens/manager_screen/approval_lists.h"
#include "screens/manager_screen/console_widgets.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/clamped_text.h"
#include "ui/elided_label.h"
#include "ui/status_pill.h"
#include "util/money.h"

QColor ApprovalRow::actionColour(const QString& action) {
  if (action == QLatin1String("void")) return ZtkColors::muted;
  if (action == QLatin1String("return")) return ZtkColors::info;
  if (action == QLatin1String("refund")) return ZtkColors::danger;
  // An action not named above, an unknown one included, gets the warning colour.
  return ZtkColors::warning;
}

QColor ApprovalRow::statusColour(const QString& status) {
  if (status == QLatin1String("approved")) return ZtkColors::success;
  if (status == QLatin1String("declined")) return ZtkColors::danger;
  // "expired" and any unknown status end up here.
  return ZtkColors::muted;
}

ApprovalRow::ApprovalRow(const ApprovalRequest& request, bool full, std::function<void()> onDecide,
                         std::function<void()> onReview, QWidget* parent)
    : QWidget(parent), request_(request) {
  setObjectName(QStringLiteral("approvalRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(full ? 16 : 0, 12, full ? 16 : 0, 12);
  row->setSpacing(12);

  auto* pill = new StatusPill(request.actionLabel, actionColour(request.action));
  pill->setObjectName(QStringLiteral("actionPill"));
  // The usual pills take the same width, so the titles line up.
  auto* pillSlot = new QWidget;
  auto* pillLayout = new QHBoxLayout(pillSlot);
  pillLayout->setContentsMargins(0, 1, 0, 0);
  pillLayout->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignTop);
  // The slot gets the fixed width, not the pill. A temporary "Refund" pill is measured as the
  // lower limit: a shorter label leaves space at its right, and a longer one widens its own slot,
  // moving that row's title to the right.
  pillSlot->setFixedWidth(
      qMax(pill->sizeHint().width(),
           StatusPill(QStringLiteral("Refund"), ZtkColors::danger).sizeHint().width()));
  row->addWidget(pillSlot, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = new ElidedLabel;
  ZtkText::apply(title, {.size = 14, .weight = 700, .color = ZtkColors::ink, .tabular = true});
  title->setFullText(request.saleNo + QStringLiteral(" \u00B7 ") + money(request.saleTotal));
  title->setObjectName(QStringLiteral("approvalTitle"));
  texts->addWidget(title);
  auto* line = new ClampedText(approvalRowLine(request, full), ZtkText::font(12.5, 400),
                               ZtkColors::muted, full ? 2 : 1);
  line->setObjectName(QStringLiteral("approvalLine"));
  texts->addWidget(line);
  row->addLayout(texts, 1);

  if (full) {
    auto* review = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Review sale"));
    review->setObjectName(QStringLiteral("reviewSale"));
    review->setFixedHeight(40);
    // Calling an empty std::function throws, and onReview is empty by default, so the callback is
    // tested at the click. The "Decide" button does the same.
    connect(review, &QAbstractButton::clicked, this, [onReview] {
      if (onReview) onReview();
    });
    row->addWidget(review, 0, Qt::AlignVCenter);
  }

  // The status is read once, as it was when the row was built. One of the two widgets takes the
  // place at the right end: the button for a pending request, the pill for any other status.
  if (request.status == QLatin1String("pending")) {
    auto* decide = new ZtkButton(ZtkButton::Kind::Tonal, QStringLiteral("Decide"));
    decide->setFixedHeight(40);
    decide->setObjectName(QStringLiteral("decideButton"));
    connect(decide, &QAbstractButton::clicked, this, [onDecide] {
      if (onDecide) onDecide();
    });
    row->addWidget(decide, 0, Qt::AlignVCenter);
  } else {
    auto* status = new StatusPill(approvalStatusText(request), statusColour(request.status));
    status->setObjectName(QStringLiteral("statusPill"));
    row->addWidget(status, 0, Qt::AlignVCenter);
  }
}
