/*
 * Puts the manager console on screen: a header with tab selector, load time and Refresh, an
 * offline banner, and a stack of two or three tabs. The tabs are built on console_, whose signals
 * are connected to the render methods before open() starts the first load. Actions in the tabs
 * come back as callbacks that switch tabs, push another page or open the decision dialog.
 * Callbacks handed to the dialog or the navigator hold a QPointer and check closed(), because the
 * page may be gone by the time they run.
 */
#include "screens/manager_screen/manager_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "screens/manager_screen/approvals_tab.h"
#include "screens/manager_screen/decision_dialog.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/overview_figures.h"
#include "screens/manager_screen/overview_tab.h"
#include "screens/manager_screen/stock_tab.h"
#include "screens/reconciliation_screen/reconciliation_screen.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/settings_screen/settings_screen.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "util/format.h"
#include "util/ticker.h"

namespace {
constexpr int kToastMs = 4000;
}  // namespace

ManagerScreen::ManagerScreen(ApiClient* api, PosStore& store, std::shared_ptr<const BootData> boot,
                             bool canReconcile, bool canApprove, std::unique_ptr<Ticker> ticker,
                             QWidget* parent)
    : QWidget(parent),
      console_(std::make_unique<ManagerConsole>(api, store, std::move(boot), canReconcile,
                                                canApprove, std::move(ticker))) {
  setObjectName(QStringLiteral("managerScreen"));

  // Header actions: the tab selector, the time of the last load, Refresh.
  QList<ZtkSegmented::Segment> segments{{0, tabLabel(0)}, {1, tabLabel(1)}};
  // The segment values are also the page indices in pages_, so selector and stack must keep the
  // same order: 0, 1 and, with approval rights, 2.
  if (canApprove) segments.append({2, tabLabel(2)});
  tabs_ = new ZtkSegmented(segments, 0);
  tabs_->setObjectName(QStringLiteral("managerTabs"));
  tabs_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Where the tab selector can stand: in the top bar, or, when the window
  // is too narrow for it beside the titles, above the body.
  headerTabs_ = new QWidget;
  auto* headerTabsLayout = new QHBoxLayout(headerTabs_);
  headerTabsLayout->setContentsMargins(0, 0, 0, 0);
  bodyTabs_ = new QWidget;
  auto* bodyTabsLayout = new QHBoxLayout(bodyTabs_);
  bodyTabsLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch keeps the selector at the left edge, provided it is inserted before it;
  // placeTabs() therefore inserts at index 0.
  bodyTabsLayout->addStretch(1);
  headerTabsLayout->addWidget(tabs_);
  connect(tabs_, &ZtkSegmented::changed, this, [this](const QVariant& v) { _setTab(v.toInt()); });
  updated_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  updated_->setObjectName(QStringLiteral("updatedAt"));
  updated_->hide();
  refresh_ = ZtkButton::icon(QStringLiteral("refresh"), QStringLiteral("Refresh"));
  refresh_->setObjectName(QStringLiteral("managerRefresh"));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { console_->_load(); });

  // Body: the offline banner over the chosen tab; each tab scrolls itself.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(bodyTabs_);
  offlineBanner_ = new InlineAlert(
      InlineAlert::Tone::Warning,
      QStringLiteral("Offline \u2014 showing the last saved figures. Approvals and reconciling "
                     "need a connection."));
  offlineBanner_->setObjectName(QStringLiteral("offlineBanner"));
  column->addWidget(offlineBanner_);

  pages_ = new QStackedWidget;
  overview_ = new OverviewTab(*console_,
                              {.openReconcile = [this] { _openReconcile(); },
                               .openSales = [this] { _openSales(); },
                               .openSettings = [this] { _openSettings(); },
                               .showStock = [this](const QString& filter) { _showStock(filter); },
                               .viewAllApprovals = [this] { _setTab(2); },
                               .decide = [this](const ApprovalRequest& r) { _decide(r); }});
  pages_->addWidget(overview_);
  stock_ = new StockTab(*console_);
  pages_->addWidget(stock_);
  // Without approval rights the tab is not built, and the methods below test approvals_ to find
  // that out.
  if (canApprove) {
    approvals_ = new ApprovalsTab(
        *console_, [this](const ApprovalRequest& r) { _decide(r); },
        [this](qint64 saleId) { _openSale(saleId); });
    pages_->addWidget(approvals_);
  }
  column->addWidget(pages_, 1);

  PageScaffold::Params params;
  params.title = QStringLiteral("Manager");
  params.subtitle = managerSubtitle(console_->boot());
  params.actions = {headerTabs_, updated_, refresh_};
  params.body = body;
  params.maxWidth = kMaxWidth;
  scaffold_ = new PageScaffold(std::move(params));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold_);
  setFocusProxy(scaffold_);

  ManagerConsole* c = console_.get();
  // The stock and approvals tabs are redrawn as well, not only the header, so that they can follow
  // the start and end of a full load.
  connect(c, &ManagerConsole::loadingChanged, this, [this] {
    renderHeader();
    stock_->render();
    if (approvals_) approvals_->render();
  });
  connect(c, &ManagerConsole::reportChanged, this, [this] { overview_->render(); });
  connect(c, &ManagerConsole::stockChanged, this, [this] {
    stock_->render();
    overview_->renderAttention();
  });
  connect(c, &ManagerConsole::approvalsChanged, this, [this] {
    renderHeader();
    overview_->renderApprovals();
    if (approvals_) approvals_->render();
  });
  // A history load can also set or clear the approvals error, so the overview's approvals part is
  // redrawn together with the tab.
  connect(c, &ManagerConsole::historyChanged, this, [this] {
    overview_->renderApprovals();
    if (approvals_) approvals_->render();
  });

  renderHeader();
  renderBanner();
  placeTabs();
  // Has to come last. Without a client the loads end inside this call and their signals render at
  // once, which needs the tabs, the header and the connections in place.
  console_->open();
}

// The selector's parent is the only record of where it stands. Adding it to a layout reparents it,
// so there is no separate flag that could fall out of step.
bool ManagerScreen::tabsInHeader() const {
  return tabs_->parentWidget() == headerTabs_;
}

void ManagerScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeTabs();
}

void ManagerScreen::placeTabs() {
  // Back button, the titles at their natural width (at most 360), the
  // selector, "Updated hh:mm", Refresh and the gaps between them.
  // The subtitle is the wider of the two (the title is one short word).
  const int titles = qMin(
      360, QFontMetrics(ZtkText::font(12.5)).horizontalAdvance(managerSubtitle(console_->boot())));
  // With a subtitle 200 wide and a selector 300 wide this gives 64 + 200 + 24 + 300 + 8 + 110 + 8
  // + 40 + 16 = 770: at a width of 770 the selector stands in the header, at 769 above the body.
  const int needed = 64 + titles + 24 + tabs_->sizeHint().width() + 8 + 110 + 8 + 40 + 16;
  const bool header = width() >= needed;
  // This runs on each resize, so it stops here unless the selector has to change sides.
  if (header == tabsInHeader() && tabs_->parentWidget()) return;
  if (header) {
    headerTabs_->layout()->addWidget(tabs_);
  } else {
    static_cast<QHBoxLayout*>(bodyTabs_->layout())->insertWidget(0, tabs_);
  }
  headerTabs_->setVisible(header);
  bodyTabs_->setVisible(!header);
}

// console_ is a member and goes before the QWidget base deletes the child tabs, so a tab's
// destructor must not reach for the console it was built with.
ManagerScreen::~ManagerScreen() {
  console_->close();
}

// The overview's "view all" action asks for tab 2 whatever the user's rights are; without an
// approvals tab that ends at 0. Numbers outside 0 to 2 also become 0, so the index always names a
// page in the stack.
void ManagerScreen::_setTab(int tab) {
  if (tab == 2 && !approvals_) tab = 0;
  if (tab < 0 || tab > 2) tab = 0;
  _tab = tab;
  tabs_->setSelected(tab);
  pages_->setCurrentIndex(tab);
  renderBanner();
  // Switching tabs never reloads; the offline switch is read afresh.
  if (tab == 2 && approvals_) approvals_->render();
}

void ManagerScreen::_showStock(const QString& filter) {
  // The filter is written before refilter() so that the tab can read it, and the switch comes last
  // so that the page appears with its new rows.
  console_->stockQuery.filter = filter;
  stock_->refilter();
  _setTab(1);
}

void ManagerScreen::_decide(const ApprovalRequest& request) {
  if (console_->closed()) return;
  QPointer<ManagerScreen> self(this);
  openDecisionDialog(this, console_->api(), request, [self] {
    // Two different cases: self is null when the page has been destroyed, while closed() covers a
    // page that still exists but whose console has ended.
    if (!self || self->console_->closed()) return;
    ZtkSnack::show(self, QStringLiteral("Decision sent to the till."), kToastMs);
    self->console_->decisionSent();
  });
}

QString ManagerScreen::tabLabel(int tab) const {
  switch (tab) {
    case 0:
      return QStringLiteral("Overview");
    case 1:
      return QStringLiteral("Branch stock");
    default: {
      // Counts the waiting list as loaded, regardless of the type and search filters: three
      // requests give "Approvals · 3", none gives the bare word. The constructor calls this before
      // any load, so the label starts without a number.
      const int pending = int(console_->_approvals.size());
      return pending > 0 ? QStringLiteral("Approvals \u00B7 ") + QString::number(pending)
                         : QStringLiteral("Approvals");
    }
  }
}

void ManagerScreen::renderHeader() {
  if (approvals_) tabs_->setSegmentLabel(2, tabLabel(2));
  // The label stays hidden until the first full load has ended. The ticker's quiet reloads do not
  // move the time, since only _load() stamps it.
  if (console_->_updatedAt) {
    updated_->setText(QStringLiteral("Updated ") + formatClock(*console_->_updatedAt));
    updated_->show();
  }
  const bool loading = console_->_loading;
  refresh_->setBusy(loading);
  refresh_->setEnabled(!loading);
}

// The switch is read only when this runs: at construction, on a tab change and from the callback
// given to the navigator.
void ManagerScreen::renderBanner() {
  offlineBanner_->setVisible(console_->offline());
}

// Takes over the new screen: it goes to the navigator, or is deleted here when there is none or
// the console has closed. Callers must not use the pointer afterwards.
void ManagerScreen::_open(QWidget* screen) {
  Navigator* nav = Navigator::of(this);
  if (!nav || console_->closed()) {
    delete screen;
    return;
  }
  QPointer<ManagerScreen> self(this);
  nav->push(screen, [self] {
    if (!self || self->console_->closed()) return;
    self->renderHeader();
    self->renderBanner();
  });
}

void ManagerScreen::_openReconcile() {
  // Checked before the screen is created, so the right holds whichever control asked for it.
  if (!console_->canReconcile()) return;
  _open(new ReconciliationScreen(console_->api(), console_->store()));
}

void ManagerScreen::_openSales() {
  _open(new SalesScreen(console_->api(), console_->store(), true));
}

void ManagerScreen::_openSettings() {
  _open(new SettingsScreen(console_->store(), QStringLiteral("printer")));
}

// The approvals tab calls this with the id of a sale. The new screen gets the same client and
// store as this page, so both work on the same data.
void ManagerScreen::_openSale(qint64 saleId) {
  _open(new SaleDetailScreen(console_->api(), console_->store(), saleId));
}
