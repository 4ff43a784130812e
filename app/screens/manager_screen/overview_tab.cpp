/*
 * Builds the manager's overview as a scrolling page of cards and redraws its figures from the
 * console. The constructor makes the cards once and wires their buttons to the supplied actions;
 * render and its helpers then replace only the changing contents, reading the console's current
 * report, errors, approvals and stock counts each time. Width is handled apart from data:
 * applyWidth remakes the layouts when a threshold is crossed, and rebuilds the tiles because their
 * arrangement depends on it. The console is held by reference, so it must outlive the tab.
 */
#include "screens/manager_screen/overview_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/manager_screen/approval_row.h"
#include "screens/manager_screen/console_widgets.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/overview_figures.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/divider.h"
#include "ui/inline_alert.h"
#include "ui/section_card.h"
#include "ui/status_pill.h"
#include "util/money.h"

namespace {
// Limits the approvals card to its first four requests; a longer list also gets a button to the
// full tab.
constexpr int kCardsShown = 4;

// Returns a widget without a parent and hands its layout back through the pointer. The caller must
// place the widget in a card, layout or scroll area, which then takes ownership.
QWidget* column(QVBoxLayout** layout, int spacing = 0) {
  auto* w = new QWidget;
  *layout = new QVBoxLayout(w);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return w;
}

QLabel* muted(const QString& text, qreal size = 13) {
  QLabel* l = ZtkText::label(text, {.size = size, .color = ZtkColors::muted});
  l->setWordWrap(true);
  return l;
}

// A row of the manager actions card.
TapRow* actionRow(const QString& icon, const QString& title, const QString& subtitle,
                  const QString& name, std::function<void()> onTap) {
  auto* row = new TapRow(std::move(onTap));
  row->setObjectName(name);
  row->setAccessibleName(title);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);
  layout->addWidget(ZtkIcons::tile(
      icon, 40, 20, {.background = ZtkColors::brandSoft, .color = ZtkColors::brand}));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* t = ZtkText::label(title, {.size = 14, .weight = 700});
  t->setWordWrap(true);
  texts->addWidget(t);
  texts->addWidget(muted(subtitle, 12.5));
  layout->addLayout(texts, 1);
  layout->addWidget(
      ZtkIcons::icon(QStringLiteral("chevron-right"), 18, {.color = ZtkColors::faint}));
  return row;
}
}  // namespace

// The hosts, cards and row layouts must all exist before applyWidth and render run at the end,
// because both use them without null checks. The approvals card is the exception: it exists only
// for a user who may approve.
OverviewTab::OverviewTab(ManagerConsole& console, Actions actions, QWidget* parent)
    : QScrollArea(parent), console_(console), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("overviewTab"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);

  QVBoxLayout* main = nullptr;
  content_ = column(&main, 16);
  content_->setAutoFillBackground(false);

  reportError_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  reportError_->setObjectName(QStringLiteral("reportError"));
  reportError_->hide();
  main->addWidget(reportError_);

  kpiHost_ = new QWidget;
  kpiHost_->setObjectName(QStringLiteral("kpiRow"));
  main->addWidget(kpiHost_);

  // The two columns of cards.
  QVBoxLayout* firstColumn = nullptr;
  first_ = column(&firstColumn, 16);
  QVBoxLayout* secondColumn = nullptr;
  second_ = column(&secondColumn, 16);
  // With an ignored width hint the 3 : 2 stretch alone divides the space, so a long label in one
  // column cannot squeeze the other. The vertical policy keeps a column from growing beyond the
  // height its cards ask for.
  for (QWidget* w : {first_, second_}) w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);

  QWidget* takingsBody = column(&takingsRows_, 0);
  takingsCard_ = new SectionCard(QStringLiteral("Takings by payment method"), takingsBody);
  takingsCard_->setObjectName(QStringLiteral("takingsCard"));
  takingsCard_->setSubtitle(QStringLiteral("Today \u00B7 cash is net of change given"));
  auto* fullReport = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Full report"));
  fullReport->setObjectName(QStringLiteral("fullReport"));
  fullReport->setFixedHeight(40);
  // Calling an empty std::function throws, so each action is tested first and an unset one makes
  // the button do nothing.
  connect(fullReport, &QAbstractButton::clicked, this, [this] {
    if (actions_.openSales) actions_.openSales();
  });
  takingsCard_->setTrailing(fullReport);
  firstColumn->addWidget(takingsCard_);

  // The permission is read once, here. Without it both approval pointers stay null, and
  // renderApprovals relies on that to return early.
  if (console_.canApprove()) {
    QWidget* approvalsBody = column(&approvalsRows_, 0);
    approvalsCard_ = new SectionCard(QStringLiteral("Approval requests"), approvalsBody);
    approvalsCard_->setObjectName(QStringLiteral("approvalsCard"));
    firstColumn->addWidget(approvalsCard_);
  }
  firstColumn->addStretch(1);

  QWidget* attentionBody = column(&attentionRows_, 2);
  attentionCard_ = new SectionCard(QStringLiteral("Needs attention"), attentionBody);
  attentionCard_->setObjectName(QStringLiteral("attentionCard"));
  // This text is set only at construction; render does not touch it, so a threshold that changes
  // later would not show here.
  attentionCard_->setSubtitle(
      QStringLiteral("Low stock means %1 or fewer left").arg(console_._threshold()));
  secondColumn->addWidget(attentionCard_);

  QVBoxLayout* actionsColumn = nullptr;
  QWidget* actionsBody = column(&actionsColumn, 2);
  if (console_.canReconcile())
    actionsColumn->addWidget(actionRow(QStringLiteral("card"),
                                       QStringLiteral("Reconcile M-Pesa & bank payments"),
                                       QStringLiteral("Confirm or decline pending payments"),
                                       QStringLiteral("actionReconcile"), [this] {
                                         if (actions_.openReconcile) actions_.openReconcile();
                                       }));
  actionsColumn->addWidget(
      actionRow(QStringLiteral("receipt"), QStringLiteral("Sales & returns"),
                QStringLiteral("Find a sale, return, refund or void \u00B7 today\u2019s report"),
                QStringLiteral("actionSales"), [this] {
                  if (actions_.openSales) actions_.openSales();
                }));
  actionsColumn->addWidget(actionRow(QStringLiteral("settings"), QStringLiteral("Settings"),
                                     QStringLiteral("Printer, receipt details and this till"),
                                     QStringLiteral("actionSettings"), [this] {
                                       if (actions_.openSettings) actions_.openSettings();
                                     }));
  auto* actionsCard = new SectionCard(QStringLiteral("Manager actions"), actionsBody);
  actionsCard->setObjectName(QStringLiteral("actionsCard"));
  secondColumn->addWidget(actionsCard);

  QVBoxLayout* policyColumn = nullptr;
  QWidget* policyBody = column(&policyColumn, 10);
  // The policy rows are also built once and are not part of render.
  for (const auto& [label, value] : policyRows(console_.boot().guardrails)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(muted(label), 1);
    QLabel* v = ZtkText::label(value, {.size = 13.5, .weight = 700, .tabular = true});
    v->setObjectName(QStringLiteral("policyValue"));
    row->addWidget(v, 0, Qt::AlignRight);
    policyColumn->addLayout(row);
  }
  auto* policyCard = new SectionCard(QStringLiteral("Branch policy"), policyBody);
  policyCard->setObjectName(QStringLiteral("policyCard"));
  policyCard->setSubtitle(QStringLiteral("Set by the office in Admin \u2192 POS setup"));
  policyCard->setTrailing(
      new StatusPill(QStringLiteral("Read only"), ZtkColors::muted, QStringLiteral("lock")));
  secondColumn->addWidget(policyCard);
  secondColumn->addStretch(1);

  columnsHost_ = new QWidget;
  columnsHost_->setObjectName(QStringLiteral("overviewColumns"));
  main->addWidget(columnsHost_);
  main->addStretch(1);
  setWidget(content_);
  // The scroll bar takes its own strip instead of covering the cards' edge.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    // The maximum is above 0 only while the content is taller than the viewport, so the 12 pixel
    // margin goes away again when everything fits.
    content_->layout()->setContentsMargins(0, 0, max > 0 ? 12 : 0, 0);
  });

  // The force is needed because both width flags start as false: a narrow first width would look
  // unchanged and leave the two hosts without a layout.
  applyWidth(width(), true);
  render();
}

// Qt passes a scroll area the size of its viewport here, so a scroll bar that takes up space is
// already left out of this width.
void OverviewTab::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  applyWidth(e->size().width());
}

// Stores each new width but rebuilds only when a threshold is crossed. Going from 1200 to 1150
// changes nothing else; going on to 1050 stacks the columns and keeps the tiles in one row; at 850
// the tiles become a grid as well.
void OverviewTab::applyWidth(int width, bool force) {
  const bool columns = width >= kColumnsFrom;
  const bool kpiRow = width >= kKpiRowFrom;
  const bool changed = force || columns != wideColumns_ || kpiRow != oneKpiRow_;
  width_ = width;
  wideColumns_ = columns;
  oneKpiRow_ = kpiRow;
  if (!changed) return;

  // Layouts are made afresh; the widgets in them stay.
  delete columnsHost_->layout();
  // A widget accepts a new layout only after its old one is gone, hence the delete first. Deleting
  // a layout does not delete the widgets it arranged, so both columns can be added again.
  QBoxLayout* box = columns ? static_cast<QBoxLayout*>(new QHBoxLayout(columnsHost_))
                            : static_cast<QBoxLayout*>(new QVBoxLayout(columnsHost_));
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(16);
  if (columns) {
    // Top alignment lets the columns end at different heights instead of stretching the shorter
    // one to match.
    box->addWidget(first_, 3, Qt::AlignTop);
    box->addWidget(second_, 2, Qt::AlignTop);
  } else {
    box->addWidget(first_);
    box->addWidget(second_);
  }
  // This must follow the assignment of oneKpiRow_, which decides how the tiles are laid out.
  renderKpis();
}

// The error and the figures are independent: the alert shows above whatever report the console
// still holds, and the figures are not blanked because of it.
void OverviewTab::render() {
  const std::optional<QString>& error = console_._reportError;
  if (error) reportError_->setMessage(*error);
  reportError_->setVisible(error.has_value());
  renderKpis();
  renderTakings();
  renderApprovals();
  renderAttention();
}

void OverviewTab::renderKpis() {
  delete kpiHost_->layout();
  // Old tiles are hidden at once because without a layout they would stay visible at their former
  // place. Deleting them later lets a tile that is still handling an event finish before it is
  // destroyed.
  for (KpiTileView* t : tiles_) {
    t->hide();
    t->deleteLater();
  }
  tiles_.clear();
  const QList<KpiTile> data = kpiTiles(console_._report, console_.canReconcile());
  for (const KpiTile& tile : data) {
    auto* view = new KpiTileView(tile, [this] {
      if (actions_.openReconcile) actions_.openReconcile();
    });
    // As with the columns, ignoring the width hint leaves the split to the stretch factors, so a
    // long amount does not widen its own tile.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tiles_.append(view);
  }
  if (oneKpiRow_) {
    auto* row = new QHBoxLayout(kpiHost_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The first tile gets 3 parts and the others 2, so five tiles share 11 parts. At a width of
    // 1100, the four gaps of 12 leave 1052: about 287 for the first and 191 for each other tile.
    for (int i = 0; i < tiles_.size(); ++i) row->addWidget(tiles_[i], i == 0 ? 3 : 2);
  } else {
    auto* grid = new QGridLayout(kpiHost_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // Fills two columns row by row: index 3 lands in row 1, column 1, and the fifth tile, index 4,
    // stands alone at the left of row 2.
    for (int i = 0; i < tiles_.size(); ++i) grid->addWidget(tiles_[i], i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
  }
}

void OverviewTab::renderTakings() {
  clearLayout(takingsRows_);
  const Takings t = takings(console_._report);
  // Covers both a missing report and a day without entries, since takings supplies the fitting
  // text for each. The divider and the total are left out as well.
  if (t.rows.isEmpty()) {
    QLabel* empty = muted(t.emptyText);
    empty->setObjectName(QStringLiteral("takingsEmpty"));
    takingsRows_->addWidget(empty);
    return;
  }
  for (const TakingsRow& r : t.rows) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("takingsRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    layout->addWidget(ZtkIcons::tile(r.icon, 40, 20));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(ZtkText::label(r.label, {.size = 14, .weight = 700}));
    texts->addWidget(muted(r.countText, 12.5));
    auto* textBox = new QWidget;
    textBox->setLayout(texts);
    texts->setContentsMargins(0, 0, 0, 0);
    // The fixed text width makes the share bars start at the same place in each row, so their
    // lengths can be compared.
    textBox->setFixedWidth(130);
    layout->addWidget(textBox);
    auto* bar = new ShareBar(r.share);
    bar->setObjectName(QStringLiteral("takingsBar"));
    layout->addWidget(bar, 1, Qt::AlignVCenter);
    QLabel* value = ZtkText::label(money(r.value), ZtkText::money(15));
    value->setObjectName(QStringLiteral("takingsValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves equal room for the amounts, so the bars also end in line unless an amount needs
    // more than 110.
    value->setMinimumWidth(110);
    layout->addWidget(value);
    takingsRows_->addWidget(row);
  }
  takingsRows_->addSpacing(6);
  takingsRows_->addWidget(new ZtkDivider);
  takingsRows_->addSpacing(10);
  auto* total = new QHBoxLayout;
  total->addWidget(ZtkText::label(QStringLiteral("Total taken"), {.size = 14, .weight = 700}), 1);
  QLabel* sum = ZtkText::label(money(t.total), ZtkText::money(17));
  sum->setObjectName(QStringLiteral("takingsTotal"));
  total->addWidget(sum);
  takingsRows_->addLayout(total);
}

// Does nothing when the user may not approve. Otherwise it sets the subtitle and button from the
// pending list first, then fills the body with exactly one of three things: the error, the empty
// note or the requests.
void OverviewTab::renderApprovals() {
  if (!approvalsCard_) return;
  const QList<ApprovalRequest>& pending = console_._approvals;
  const int n = int(pending.size());
  approvalsCard_->setSubtitle(n > 0 ? QString::number(n) + QStringLiteral(" waiting for a manager")
                                    : QStringLiteral("Requests from other tills appear here"));
  // With four requests they all fit and no button appears; with five, four are shown and the
  // button leads to the rest.
  if (n > kCardsShown) {
    auto* viewAll = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("View all"));
    viewAll->setObjectName(QStringLiteral("viewAllApprovals"));
    viewAll->setFixedHeight(40);
    connect(viewAll, &QAbstractButton::clicked, this, [this] {
      if (actions_.viewAllApprovals) actions_.viewAllApprovals();
    });
    approvalsCard_->setTrailing(viewAll);
  } else {
    approvalsCard_->setTrailing(nullptr);
  }

  clearLayout(approvalsRows_);
  // An error takes the place of the rows, while the subtitle and the button set above still follow
  // the list the console holds.
  if (const std::optional<QString>& error = console_._approvalsError) {
    auto* alert = new InlineAlert(InlineAlert::Tone::Error, *error);
    alert->setObjectName(QStringLiteral("approvalsCardError"));
    approvalsRows_->addWidget(alert);
    return;
  }
  if (pending.isEmpty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(ZtkIcons::icon(QStringLiteral("check"), 18, {.color = ZtkColors::success}));
    QLabel* text = ZtkText::label(QStringLiteral("Nothing waiting."), {.size = 13.5});
    text->setObjectName(QStringLiteral("nothingWaiting"));
    row->addWidget(text, 1);
    approvalsRows_->addLayout(row);
    return;
  }
  for (int i = 0; i < qMin(n, kCardsShown); ++i) {
    if (i > 0) approvalsRows_->addWidget(new ZtkDivider);
    const ApprovalRequest& r = pending[i];
    // The request is captured by value because the pending list belongs to the console and may
    // have been replaced by the time the row is tapped.
    approvalsRows_->addWidget(new ApprovalRow(r, false, [this, r] {
      if (actions_.decide) actions_.decide(r);
    }));
  }
}

// Throws away the old rows and builds new ones, so the tap, icon and colours are decided together
// from the current counts.
void OverviewTab::renderAttention() {
  clearLayout(attentionRows_);
  const QList<AttentionRow> rows = attentionRows(console_._report, console_._outCount(),
                                                 console_._lowCount(), console_.canReconcile());
  // Matched by index to the rows from attentionRows. A row added or moved there needs the same
  // change here, or the lookup gives a wrong name or reads past the end.
  static const char* const names[] = {"attentionPayments", "attentionOversold", "attentionOut",
                                      "attentionLow"};
  for (int i = 0; i < rows.size(); ++i) {
    const AttentionRow& a = rows[i];
    std::function<void()> tap;
    switch (a.tap) {
      case AttentionRow::Tap::Reconcile:
        // The action is handed over as it is, so an unset one leaves the tap empty. The stock
        // cases need a wrapper to pass their filter and test the action inside it.
        tap = actions_.openReconcile;
        break;
      case AttentionRow::Tap::Sales:
        tap = actions_.openSales;
        break;
      case AttentionRow::Tap::StockOut:
        tap = [this] {
          if (actions_.showStock) actions_.showStock(QStringLiteral("out"));
        };
        break;
      case AttentionRow::Tap::StockLow:
        tap = [this] {
          if (actions_.showStock) actions_.showStock(QStringLiteral("low"));
        };
        break;
      // The tap stays empty, as it does for a row whose count is 0.
      case AttentionRow::Tap::None:
        break;
    }
    auto* row = new TapRow(tap);
    row->setObjectName(QString::fromLatin1(names[i]));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    // A count of 0 is good news: the row keeps its place but swaps its own icon and colour for a
    // green check and mutes its text.
    const bool none = a.count == 0;
    const QColor colour = none ? ZtkColors::success : a.color;
    layout->addWidget(
        ZtkIcons::tile(none ? QStringLiteral("check") : a.icon, 36, 18,
                       {.background = ZtkColors::withOpacity(colour, 0.12), .color = colour}));
    QLabel* count =
        ZtkText::label(QString::number(a.count),
                       ZtkText::money(18, {.color = none ? ZtkColors::muted : ZtkColors::ink}));
    count->setObjectName(QStringLiteral("attentionCount"));
    layout->addWidget(count);
    QLabel* words =
        ZtkText::label(a.words, {.size = 13.5, .color = none ? ZtkColors::muted : ZtkColors::ink});
    words->setWordWrap(true);
    layout->addWidget(words, 1);
    // The arrow follows what the row itself reports, so it does not promise a tap on a row that
    // has none.
    if (row->tappable())
      layout->addWidget(
          ZtkIcons::icon(QStringLiteral("chevron-right"), 18, {.color = ZtkColors::faint}));
    attentionRows_->addWidget(row);
  }
}
