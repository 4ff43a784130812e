/*
 * Lists sales beside a detail pane, with search, period, status and further filters, an export
 * and, when showReports is set, a second tab with today's report. User actions change filters_ and
 * call _load(), which takes a ticket from list_, sends the query and hands the reply back with
 * that ticket, so that list_ can drop it. The render methods then copy the state of list_ and
 * filters_ into the widgets. applyWidth() decides whether a chosen sale opens in the pane or as a
 * page of its own. Once closed_ is set, replies and dialog results are ignored.
 */
#include "screens/sales_screen/sales_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "api/api_client.h"
#include "export/sales_export/sales_export_flow.h"
#include "export/table_export/export_button.h"
#include "export/table_export/save_dialog.h"
#include "screens/sales_screen/filter_buttons.h"
#include "screens/sales_screen/panel_parts.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "screens/sales_screen/sales_filter_dialog.h"
#include "screens/sales_screen/sales_list_view.h"
#include "screens/sales_screen/sales_report_tab.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/date_range_picker.h"
#include "ui/divider.h"
#include "ui/empty_state.h"
#include "ui/flow_layout.h"
#include "ui/inline_alert.h"
#include "ui/linear_progress.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/segmented.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/money.h"

namespace {
// The pause after the last change of the search text before a load starts, in milliseconds.
constexpr int kSearchMs = 350;
constexpr int kPaneGap = 16;
constexpr int kNarrowPane = 480;
constexpr int kWidePane = 560;

// The side pane: its width while there is room. It never holds the page
// wider than the window, so the page can always narrow to its own layout.
class PaneCard : public ClippedCard {
 public:
  // The width serves as both size hint and maximum, so the pane takes this much and no more.
  // updateGeometry() tells the layout that the hint has changed.
  void setPaneWidth(int width) {
    width_ = width;
    setMaximumWidth(width);
    updateGeometry();
  }
  QSize sizeHint() const override { return {width_, 400}; }
  // Zero lets the layout squeeze the pane below its hint, so it sets no lower limit on the page's
  // width.
  QSize minimumSizeHint() const override { return {0, 0}; }

 private:
  int width_ = kNarrowPane;
};

}  // namespace

// Builds all widgets before the first render(), which touches the chips, the list, the pane and
// the refresh button without null tests. The first _load() comes last, since it renders as well.
SalesScreen::SalesScreen(ApiClient* api, PosStore& store, bool showReports, QWidget* parent)
    : QWidget(parent), api_(api), store_(store), showReports_(showReports) {
  setObjectName(QStringLiteral("salesScreen"));

  // The export flow only borrows this dialog, so it is made first and must live for as long as the
  // flow may ask for a file.
  saveDialog_ = std::make_unique<NativeSaveDialog>(this);
  exportFlow_ = new SalesExportFlow(*api_, store_, *saveDialog_, this);
  // One flow serves the export buttons of both tabs, so they turn busy together. The progress text
  // is cleared at the end, so the next export does not begin with the old one.
  connect(exportFlow_, &SalesExportFlow::busyChanged, this, [this](bool busy) {
    _exporting = busy;
    if (!busy) _exportProgress.clear();
    // The list holds guarded pointers, as the report tab deletes its export button with each page
    // it replaces.
    for (ExportFormatButton* b : exportButtons_)
      if (b) b->setBusy(busy);
    updateRefresh();
  });
  connect(exportFlow_, &SalesExportFlow::progressChanged, this, [this](const QString& text) {
    _exportProgress = text;
    updateRefresh();
  });
  connect(exportFlow_, &SalesExportFlow::exported, this,
          [this](const QString& message, const QString& path) {
            // A message is shown only while the page is open; the export itself may outlast it.
            if (!closed_) showExportedSnack(this, message, path);
          });
  connect(exportFlow_, &SalesExportFlow::failed, this, [this](const QString& message) {
    if (!closed_) showExportError(this, message);
  });

  _searchTimer = new QTimer(this);
  _searchTimer->setSingleShot(true);
  _searchTimer->setInterval(kSearchMs);
  connect(_searchTimer, &QTimer::timeout, this, [this] { _load(); });

  QList<QWidget*> actions;
  if (showReports_) {
    tabSelector_ = new ZtkSegmented(
        {{0, QStringLiteral("Sales")}, {1, QStringLiteral("Today\u2019s report")}}, 0);
    tabSelector_->setObjectName(QStringLiteral("salesTabs"));
    connect(tabSelector_, &ZtkSegmented::changed, this,
            [this](const QVariant& v) { _setTab(v.toInt()); });
    actions << tabSelector_;
  }
  refresh_ = ZtkButton::icon(QStringLiteral("refresh"), QStringLiteral("Refresh"));
  refresh_->setObjectName(QStringLiteral("salesRefresh"));
  // One button serves both tabs and reloads the one in front.
  connect(refresh_, &QAbstractButton::clicked, this, [this] {
    if (_tab == 1 && reportTab_)
      reportTab_->_loadReport();
    else
      _load();
  });
  actions << refresh_;

  tabs_ = new QStackedWidget;
  salesTab_ = buildSalesTab();
  tabs_->addWidget(salesTab_);
  // Without reports there is no report tab and no tab selector, which is why _setTab() and
  // updateRefresh() test the pointers first.
  if (showReports_) {
    reportTab_ = new SalesReportTab(api_, store_, [this] { return _exportButton(true); });
    // The slot takes no argument and asks the tab for its state, so it can also be called from
    // other places.
    connect(reportTab_, &SalesReportTab::loadingChanged, this, &SalesScreen::updateRefresh);
    tabs_->addWidget(reportTab_);
  }

  PageScaffold::Params params;
  params.title = QStringLiteral("Sales & returns");
  if (const auto boot = store_.boot()) params.subtitle = boot->locationName();
  params.actions = actions;
  params.body = tabs_;
  params.maxWidth = 1700;
  auto* page = new PageScaffold(std::move(params));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(page);
  // Focus given to the page goes to the search box, so this must come after buildSalesTab() has
  // made it.
  setFocusProxy(_searchCtl);

  render();
  _load();
}

SalesScreen::~SalesScreen() {
  closed_ = true;
  // An export whose file was chosen finishes on its own; one still asking
  // for the file goes now, as it borrows this page's save dialog.
  if (exportFlow_) std::exchange(exportFlow_, nullptr)->release();
}

// Read afresh for each query, so a page left open past midnight moves on to the new day with its
// next load.
QDate SalesScreen::today() {
  return Clock::now().date();
}

// 0 while the pane is hidden in the narrow layout.
int SalesScreen::paneWidth() const {
  return wide_ ? pane_->width() : 0;
}

// Connects to the navigator on the first show at which one can be found. A show without one leaves
// the property unset, so the next show tries again; once it is set, later shows add no second
// connection.
void SalesScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  static const char* kWatched = "ztkSalesWatched";
  if (property(kWatched).toBool()) return;
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  setProperty(kWatched, true);
  // Taken off the stack: replies and timers that end later change nothing.
  connect(nav, &Navigator::pageClosed, this, [this](QWidget* page) {
    // The closed page may be this widget or one that contains it.
    if (page == this || page->isAncestorOf(this)) {
      closed_ = true;
      _searchTimer->stop();
      if (exportFlow_) std::exchange(exportFlow_, nullptr)->release();
    }
  });
}

// ---- building ----------------------------------------------------------------

QWidget* SalesScreen::buildSalesTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("salesTab"));
  // The layout follows the width of this tab, not of the window; eventFilter() passes each resize
  // on to applyWidth().
  tab->installEventFilter(this);
  auto* row = new QHBoxLayout(tab);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kPaneGap);

  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  left->addWidget(buildFilterBar());

  // The lambda is called on the spot and only serves to build the retry button that the alert
  // receives.
  refreshNotice_ = new InlineAlert(InlineAlert::Tone::Warning, QString(), [this] {
    auto* retry = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("refreshRetry"));
    connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
    return retry;
  }());
  refreshNotice_->setObjectName(QStringLiteral("refreshNotice"));
  refreshNotice_->hide();
  left->addWidget(refreshNotice_);

  listArea_ = new QStackedWidget;
  listArea_->setObjectName(QStringLiteral("salesListArea"));
  listSpinner_ = centredSpinner(QStringLiteral("salesLoading"));
  listArea_->addWidget(listSpinner_);

  listCard_ = new ClippedCard;
  listCard_->setObjectName(QStringLiteral("salesListCard"));
  auto* card = new QVBoxLayout(listCard_);
  card->setContentsMargins(1, 1, 1, 1);
  card->setSpacing(0);
  listHeader_ = new SalesListHeader;
  card->addWidget(listHeader_);
  card->addWidget(new ZtkDivider);
  reloadBar_ = new LinearProgress;
  reloadBar_->setObjectName(QStringLiteral("salesReloading"));
  reloadBar_->hide();
  card->addWidget(reloadBar_);
  listView_ = new SalesListView;
  // wide_ is read at the time of the choice, so the same list opens the pane or a page as the
  // layout then stands.
  connect(listView_, &SalesListView::saleChosen, this,
          [this](const SaleSummary& sale) { _open(sale, wide_); });
  connect(listView_, &SalesListView::loadMoreRequested, this, [this] { _load(true); });
  // The header stands outside the list view, so it has to be told how wide the rows are.
  connect(listView_, &SalesListView::rowWidthChanged, listHeader_, &SalesListHeader::setRowWidth);
  card->addWidget(listView_, 1);
  listArea_->addWidget(listCard_);
  left->addWidget(listArea_, 1);
  row->addLayout(left, 1);

  // applyWidth() casts pane_ back to PaneCard, so it must remain one.
  auto* pane = new PaneCard;
  pane->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  pane->setPaneWidth(kNarrowPane);
  pane_ = pane;
  pane_->setObjectName(QStringLiteral("salesPane"));
  auto* paneColumn = new QVBoxLayout(pane_);
  paneColumn->setContentsMargins(1, 1, 1, 1);
  paneStack_ = new QStackedWidget;
  paneEmpty_ = new EmptyState(
      QStringLiteral("receipt"), QStringLiteral("Select a sale"),
      QStringLiteral("Its items, payments and actions (print, return, refund, void) appear here."));
  paneEmpty_->setObjectName(QStringLiteral("paneEmpty"));
  paneStack_->addWidget(paneEmpty_);
  paneColumn->addWidget(paneStack_);
  row->addWidget(pane_);
  return tab;
}

// Creates the search box, the totals and the rows that later methods rely on. filterBar_ is set
// only after firstRow_, totals_ and secondRow_, because placeTotals() takes it as the sign that
// they exist.
QWidget* SalesScreen::buildFilterBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("salesFilterBar"));
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // First row: search, filters, export, totals.
  auto* first = new QHBoxLayout;
  first->setSpacing(10);
  _searchCtl = new ZtkTextField;
  _searchCtl->setObjectName(QStringLiteral("salesSearch"));
  _searchCtl->setHint(QStringLiteral("Search receipt number, customer name or phone"));
  _searchCtl->setPrefixIcon(QStringLiteral("search"));
  _searchCtl->setMinimumWidth(120);
  searchClear_ = ZtkButton::icon(QStringLiteral("minus"), QStringLiteral("Clear"), 18);
  searchClear_->setObjectName(QStringLiteral("salesSearchClear"));
  // Reached by the Tab key but not by a click, so clicking it does not take the focus from the
  // search box.
  searchClear_->setFocusPolicy(Qt::TabFocus);
  searchClear_->hide();
  auto* suffix = new QWidget;
  auto* suffixRow = new QHBoxLayout(suffix);
  suffixRow->setContentsMargins(0, 0, 6, 0);
  suffixRow->addWidget(searchClear_);
  _searchCtl->setSuffixWidget(suffix);
  connect(_searchCtl, &ZtkTextField::textChanged, this, &SalesScreen::_onSearch);
  connect(_searchCtl, &ZtkTextField::submitted, this, [this] {
    // Enter loads at once; the pending timer is stopped so that the same text is not loaded a
    // second time.
    _searchTimer->stop();
    _load();
  });
  connect(searchClear_, &QAbstractButton::clicked, this, [this] {
    {
      // Without the blocker, clearing the text would run _onSearch() and start the timer, giving a
      // second load after the one below. What _onSearch() would have done to the clear button is
      // therefore done here by hand.
      const QSignalBlocker block(_searchCtl);
      _searchCtl->setText(QString());
    }
    searchClear_->hide();
    _searchTimer->stop();
    _searchCtl->lineEdit()->setFocus(Qt::OtherFocusReason);
    _load();
  });
  first->addWidget(_searchCtl, 1, Qt::AlignVCenter);

  auto* filters = new FiltersButton;
  // renderActiveFilters() casts this back to FiltersButton to set its count.
  filtersButton_ = filters;
  connect(filters, &QAbstractButton::clicked, this, &SalesScreen::_openFilters);
  first->addWidget(filters, 0, Qt::AlignVCenter);
  if (QWidget* exportButton = _exportButton(false))
    first->addWidget(exportButton, 0, Qt::AlignVCenter);

  // The count and value stand at the end of this row while the search box
  // beside them still shows its whole hint; otherwise beside the chips.
  totals_ = new QWidget;
  totals_->setObjectName(QStringLiteral("salesTotals"));
  auto* totals = new QVBoxLayout(totals_);
  totals->setContentsMargins(6, 0, 0, 0);
  totals->setSpacing(0);
  countLabel_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  countLabel_->setObjectName(QStringLiteral("salesCount"));
  countLabel_->setAlignment(Qt::AlignRight);
  valueLabel_ = ZtkText::label(QString(), ZtkText::money(18, {.weight = 800}));
  valueLabel_->setObjectName(QStringLiteral("salesValue"));
  valueLabel_->setAlignment(Qt::AlignRight);
  totals->addWidget(countLabel_);
  totals->addWidget(valueLabel_);
  first->addWidget(totals_, 0, Qt::AlignVCenter);
  firstRow_ = first;
  column->addLayout(first);

  // Second row: period and status chips, wrapping onto a further row where
  // they do not fit, so that none is cut at the edge.
  auto* second = new QHBoxLayout;
  second->setSpacing(16);
  auto* chips = new QWidget;
  chips->setObjectName(QStringLiteral("salesChips"));
  auto* chipFlow = new FlowLayout(chips, 8, 8);
  chipFlow->setContentsMargins(0, 0, 0, 4);
  buildChips(chipFlow);
  second->addWidget(chips, 1);
  secondRow_ = second;
  column->addLayout(second);
  filterBar_ = bar;
  // The bar's resizes lead to placeTotals(), as its width decides which row has room for the
  // totals.
  bar->installEventFilter(this);

  // Third row: the active advanced filters.
  activeRow_ = new QWidget;
  activeRow_->setObjectName(QStringLiteral("activeFilters"));
  activeFlow_ = new FlowLayout(activeRow_, 8, 8);
  activeRow_->hide();
  column->addWidget(activeRow_);

  // Fourth row: the progress of an export.
  exportRow_ = new QWidget;
  exportRow_->setObjectName(QStringLiteral("exportProgressRow"));
  auto* exportLine = new QHBoxLayout(exportRow_);
  exportLine->setContentsMargins(0, 0, 0, 0);
  exportLine->setSpacing(10);
  exportBar_ = new LinearProgress;
  exportBar_->setFixedWidth(160);
  exportLine->addWidget(exportBar_, 0, Qt::AlignVCenter);
  exportText_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  exportLine->addWidget(exportText_, 1);
  exportRow_->hide();
  column->addWidget(exportRow_);
  return bar;
}

// Adds the chips in the order of periods() and statuses(). renderChips() pairs chip and choice by
// index, so nothing else may go into periodChips_ or statusChips_; the custom chip is kept apart
// for that reason.
void SalesScreen::buildChips(FlowLayout* row) {
  for (const FilterChoice& p : SalesFilters::periods()) {
    auto* chip = new ZtkChip(p.label);
    chip->setObjectName(QStringLiteral("period-") + p.code);
    // The code is copied into the handler, which runs long after the loop variable is gone.
    connect(chip, &QAbstractButton::clicked, this, [this, code = p.code] { _setPeriod(code); });
    periodChips_ << chip;
    row->addWidget(chip);
  }
  customChip_ = new ZtkChip(QStringLiteral("Custom dates\u2026"));
  customChip_->setObjectName(QStringLiteral("period-custom"));
  customChip_->setIconName(QStringLiteral("clock"));
  connect(customChip_, &QAbstractButton::clicked, this, &SalesScreen::_pickCustomRange);
  row->addWidget(customChip_);
  auto* rule = new ZtkDivider(Qt::Vertical);
  rule->setFixedHeight(24);
  auto* between = new QWidget;
  between->setObjectName(QStringLiteral("chipGroupsRule"));
  auto* ruleRow = new QHBoxLayout(between);
  ruleRow->setContentsMargins(4, 0, 4, 0);
  ruleRow->addWidget(rule, 0, Qt::AlignVCenter);
  row->addSeparator(between);
  for (const FilterChoice& s : SalesFilters::statuses()) {
    auto* chip = new ZtkChip(s.label);
    chip->setObjectName(QStringLiteral("status-") +
                        (s.code.isEmpty() ? QStringLiteral("all") : s.code));
    connect(chip, &QAbstractButton::clicked, this, [this, code = s.code] { _setStatus(code); });
    statusChips_ << chip;
    row->addWidget(chip);
  }
}

QWidget* SalesScreen::_exportButton(bool today) {
  auto* button = new ExportFormatButton(ExportFormatButton::Face::Field);
  button->setObjectName(today ? QStringLiteral("reportExport") : QStringLiteral("salesExport"));
  // A report page can be rebuilt during an export, so a new button starts in the current state.
  button->setBusy(_exporting);
  connect(button, &ExportFormatButton::formatChosen, this,
          [this, today](const QString& format) { _export(format, today); });
  // Drops the pointers of deleted buttons; otherwise the list would grow by one with each rebuild
  // of the report page.
  exportButtons_.removeIf([](const QPointer<ExportFormatButton>& b) { return b.isNull(); });
  exportButtons_.append(button);
  return button;
}

// Starts at most one export at a time. The export for today carries no filters of the list, while
// the other takes the filters as they stand at this moment.
void SalesScreen::_export(const QString& format, bool today) {
  if (closed_ || _exporting) return;
  SalesExportRequest request;
  request.format = format;
  request.today = today;
  if (!today) {
    // Taken straight from the box, so text typed within the timer's pause counts too.
    filters_.search = _searchCtl->text();
    // One date serves both the query and the period label, so they cannot fall on different sides
    // of midnight.
    const QDate day = SalesScreen::today();
    request.filters = filters_.query(day, 1);
    request.period = filters_.periodLabel(day);
    request.filterLabels = filters_.filterLabels();
  }
  exportFlow_->start(request);
}

// ---- loading -----------------------------------------------------------------

void SalesScreen::_load(bool more) {
  if (closed_) return;
  const std::optional<SalesListState::Ticket> ticket = list_.begin(more);
  if (!ticket) return;
  // The search text enters filters_ here and in _export(), not while typing.
  filters_.search = _searchCtl->text();
  // Drawn before the request goes out, so that the loading state shows while waiting.
  renderList();
  updateRefresh();
  const SalesQuery query = filters_.query(today(), ticket->page);
  api_->sales(query)->then(
      this,
      [this, t = *ticket](const Json& reply) {
        if (closed_) return;
        switch (list_.apply(t, reply)) {
          // A dropped reply returns without drawing, leaving the screen to the load that replaced
          // it.
          case SalesListState::Outcome::Dropped:
            return;
          case SalesListState::Outcome::Applied:
            applyReply(t);
            break;
          // The rows stay untouched; renderList() below shows the error that list_ holds.
          case SalesListState::Outcome::Failed:
            break;
        }
        renderList();
        updateRefresh();
      },
      [this, t = *ticket](const ApiException& e) {
        // closed_ is tested first, so a failure after closing does not reach list_ at all.
        if (closed_ || list_.fail(t, e) == SalesListState::Outcome::Dropped) return;
        renderList();
        updateRefresh();
      });
}

// Brings the model in line with list_ after a successful apply().
void SalesScreen::applyReply(const SalesListState::Ticket& ticket) {
  SalesListModel* model = listView_->salesModel();
  const QDate day = today();
  if (ticket.more) {
    const QList<SaleSummary>& rows = list_.sales();
    // Only the newly added tail is appended, which leaves the scroll position alone. With 70 sales
    // held, 20 of them from this reply, mid(50) gives those 20.
    model->appendSales(rows.mid(rows.size() - list_.lastApplied()), day);
  } else {
    model->setSales(list_.sales(), day);
    // A fresh first page replaces all rows, so the old scroll position no longer points at
    // anything meaningful.
    listView_->scrollToTop();
  }
  model->setHasMore(list_.hasMore());
}

// Keys at 0, 200 and 400 ms lead to one load at 750 ms, as each restarts the single-shot timer.
void SalesScreen::_onSearch(const QString& text) {
  searchClear_->setVisible(!text.isEmpty());
  if (closed_) return;
  _searchTimer->start();  // restarts a pending one
}

// A custom range chosen earlier is left in filters_, so the date picker can open with it again.
void SalesScreen::_setPeriod(const QString& code) {
  filters_.period = code;
  renderChips();
  _load();
}

void SalesScreen::_setStatus(const QString& code) {
  filters_.status = code;
  renderChips();
  _load();
}

void SalesScreen::_pickCustomRange() {
  // A click may have changed the chip's checked state, and the picker can still be dismissed; this
  // puts back what filters_ says.
  renderChips();  // the chip does not toggle by itself
  const QDate day = today();
  DateRangePickerOptions options;
  options.first = QDate(2024, 1, 1);
  options.last = day;
  // Without an earlier choice the picker opens on seven days counting today: for the 16th, the
  // 10th to the 16th.
  options.initial = filters_.customRange.value_or(DateRange{day.addDays(-6), day});
  options.helpText = QStringLiteral("Choose the sales period");
  pickDateRange(this, options, [this](std::optional<DateRange> range) {
    // No range means the picker was dismissed, and the filters stay as they were.
    if (closed_ || !range) return;
    // Range and period are set together, as the "custom" code means nothing without its dates.
    filters_.customRange = range;
    filters_.period = QStringLiteral("custom");
    renderChips();
    _load();
  });
}

// The dialog works on a draft, and filters_ changes only if one comes back. The cashiers are read
// again at that point, since a reply may have renewed the list while the dialog was open.
void SalesScreen::_openFilters() {
  openSalesFilters(this, filters_, list_.cashiers(), showReports_,
                   [this](std::optional<SalesFilterDraft> draft) {
                     if (closed_ || !draft) return;
                     draft->applyTo(filters_, list_.cashiers());
                     renderActiveFilters();
                     _load();
                   });
}

void SalesScreen::_clearAdvanced() {
  filters_.clearAdvanced();
  renderActiveFilters();
  _load();
}

// In the wide layout a choice fills the pane. In the narrow one it pushes a detail page and leaves
// _selectedId alone, so the pane later shows the last sale chosen while wide.
void SalesScreen::_open(const SaleSummary& sale, bool wide) {
  if (closed_) return;
  if (wide) {
    // Choosing the shown sale again does nothing, so its view is not disturbed.
    if (_selectedId == sale.id) return;
    _selectedId = sale.id;
    listView_->setSelectedId(_selectedId);
    renderPane();
    return;
  }
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  // The callback runs when the detail page closes, by which time this page may be gone.
  QPointer<SalesScreen> self(this);
  nav->push(new SaleDetailScreen(api_, store_, sale.id), [self] {
    // Page 1 again, whether or not anything changed there.
    if (self && !self->closed_) self->_load();
  });
}

void SalesScreen::_setTab(int tab) {
  // A request for the report falls back to the sales tab when there is no report tab.
  _tab = tab == 1 && reportTab_ ? 1 : 0;
  if (tabSelector_) tabSelector_->setSelected(_tab);
  tabs_->setCurrentIndex(_tab);
  // The report is loaded on the first visit, and again on later ones only while none is held;
  // otherwise Refresh renews it.
  if (_tab == 1 && !reportTab_->report()) reportTab_->_loadReport();
  updateRefresh();
}

// ---- layout ------------------------------------------------------------------

bool SalesScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == salesTab_ && event->type() == QEvent::Resize) applyWidth(salesTab_->width());
  if (watched == filterBar_ && event->type() == QEvent::Resize) placeTotals();
  // Passes the event on, so that the watched widgets still handle their own resize.
  return QWidget::eventFilter(watched, event);
}

// Moves the totals between the two rows. In a bar 1100 wide with spacing 10, buttons of 110 and
// 120 and totals of 140, others is 250 and the room is 1100 - 250 - 140 - 10 = 700. If the hint
// needs 420 the totals stay in the first row; at 800 the room is 400, and they go to the second.
void SalesScreen::placeTotals() {
  if (!filterBar_) return;
  // The first row's widths as its layout hands them out.
  int others = 0;
  for (int i = 0; i < firstRow_->count(); ++i) {
    QLayoutItem* item = firstRow_->itemAt(i);
    // The totals are left out here and subtracted below wherever they stand, so the result does
    // not depend on the present row and they cannot flip back and forth. The search box gets what
    // remains.
    if (item->widget() == _searchCtl || item->widget() == totals_) continue;
    // Hidden widgets count as empty and take no room.
    if (item->isEmpty()) continue;
    others += item->sizeHint().width() + (item->spacerItem() ? 0 : firstRow_->spacing());
  }
  const int room =
      filterBar_->width() - others - totals_->sizeHint().width() - firstRow_->spacing();
  const bool first = room >= _searchCtl->widthForWholeHint();
  QBoxLayout* target = first ? firstRow_ : secondRow_;
  // Already in the right row; without this each resize would add them again.
  if (target->indexOf(totals_) >= 0) return;
  // Qt takes the widget out of its former layout when it is added to another one in the same
  // parent.
  target->addWidget(totals_, 0, first ? Qt::AlignVCenter : Qt::AlignTop);
}

void SalesScreen::applyWidth(int width) {
  const bool wide = width >= kWideFrom;
  // Set before the early return below, because the pane's width can change while the layout stays
  // wide.
  static_cast<PaneCard*>(pane_)->setPaneWidth(width >= kWidePaneFrom ? kWidePane : kNarrowPane);
  // isVisibleTo() is used because isVisible() is false until the page itself is on screen. Testing
  // the visibility as well makes the first narrow layout hide the pane even though wide_ already
  // matches.
  if (wide == wide_ && pane_->isVisibleTo(salesTab_) == wide) return;
  wide_ = wide;
  pane_->setVisible(wide);
  listView_->setWide(wide);
  listHeader_->setWide(wide);
  // Comes after wide_ is set, as renderPane() does nothing in the narrow layout; a sale chosen
  // earlier reappears here.
  renderPane();
}

// ---- rendering ---------------------------------------------------------------

void SalesScreen::render() {
  renderChips();
  renderActiveFilters();
  renderList();
  renderPane();
  updateRefresh();
}

// Sets all chips from filters_, whatever a click did to their own checked state.
void SalesScreen::renderChips() {
  const QList<FilterChoice>& periods = SalesFilters::periods();
  for (int i = 0; i < periodChips_.size(); ++i)
    periodChips_[i]->setChecked(filters_.period == periods[i].code);
  const bool custom = filters_.period == QLatin1String("custom");
  customChip_->setChecked(custom);
  customChip_->setText(filters_.customChipLabel(today()));
  customChip_->setAccessibleName(customChip_->text());
  // The label changes with the chosen range and so does its width; the flow layout has to place
  // the chips again.
  customChip_->updateGeometry();
  const QList<FilterChoice>& statuses = SalesFilters::statuses();
  for (int i = 0; i < statusChips_.size(); ++i)
    statusChips_[i]->setChecked(filters_.status == statuses[i].code);
}

void SalesScreen::renderActiveFilters() {
  const int count = filters_.advancedCount();
  static_cast<FiltersButton*>(filtersButton_)->setActiveCount(count);
  // Comes after the count is set, since the Filters button's size hint enters into the room for
  // the totals.
  placeTotals();
  // The tags are rebuilt from nothing on each call, so they cannot drift from filters_.
  activeFlow_->clear();
  activeRow_->setVisible(count > 0);
  if (count == 0) return;
  // Makes a tag that removes its own filter when clicked, then redraws and reloads. The clear
  // function is captured by copy, as the parameter is gone by the time of the click.
  auto tag = [this](const QString& label, const char* name, std::function<void()> clear) {
    auto* t = new FilterTag(label);
    t->setObjectName(QString::fromLatin1(name));
    connect(t, &QAbstractButton::clicked, this, [this, clear] {
      clear();
      renderActiveFilters();
      _load();
    });
    activeFlow_->addWidget(t);
  };
  if (!filters_.method.isEmpty())
    tag(QStringLiteral("Paid by ") + SalesFilters::methodFilterLabel(filters_.method),
        "activeMethod", [this] { filters_.method.clear(); });
  if (filters_.cashierId > 0)
    tag(QStringLiteral("Cashier: ") + filters_.cashierName, "activeCashier", [this] {
      filters_.cashierId = 0;
      filters_.cashierName.clear();
    });
  // Both limits share one tag, so removing it resets the two together.
  if (filters_.minAmount || filters_.maxAmount)
    tag(QStringLiteral("Amount ") + filters_.amountLabel(), "activeAmount", [this] {
      filters_.minAmount.reset();
      filters_.maxAmount.reset();
    });
  if (!filters_.sort.isEmpty())
    tag(SalesFilters::sortFilterLabel(filters_.sort), "activeSort",
        [this] { filters_.sort.clear(); });
  auto* clear = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Clear filters"));
  clear->setObjectName(QStringLiteral("clearFilters"));
  connect(clear, &QAbstractButton::clicked, this, &SalesScreen::_clearAdvanced);
  activeFlow_->addWidget(clear);
}

// Rows take precedence: while there are sales to show they stay, with a bar during a reload and a
// notice after a failed one. Only an empty list gives way to the spinner, or to a message that
// tells an error from an empty result.
void SalesScreen::renderList() {
  const qint64 count = list_.count();
  countLabel_->setText(QString::number(count) +
                       (count == 1 ? QStringLiteral(" sale") : QStringLiteral(" sales")));
  valueLabel_->setText(money(list_.value()));
  // The texts just set can be wider than before, and the totals may no longer fit their row.
  placeTotals();

  const bool rows = !list_.sales().isEmpty();
  // With no rows the same error goes into the empty state below, so it is not shown twice.
  refreshNotice_->setVisible(rows && list_.refreshFailed());
  if (rows && list_.refreshFailed())
    refreshNotice_->setMessage(
        QStringLiteral("The list could not be refreshed for these filters; the sales below are "
                       "from before the change. ") +
        list_.error().value_or(QString()));
  reloadBar_->setVisible(rows && list_.loading());
  // Told on every draw, so the list's footer follows the state even when the method returns early
  // below.
  listView_->setLoadingMore(list_.loadingMore(), list_.canLoadMore());

  if (list_.loading() && !rows) {
    listArea_->setCurrentWidget(listSpinner_);
    return;
  }
  if (rows) {
    listArea_->setCurrentWidget(listCard_);
    return;
  }
  QString icon, title, message;
  QWidget* action = nullptr;
  if (list_.error()) {
    icon = QStringLiteral("cloud_off");
    title = QStringLiteral("Couldn\u2019t load sales");
    message = *list_.error();
  } else {
    icon = QStringLiteral("receipt");
    title = QStringLiteral("No sales found");
    const QString typed = _searchCtl->text();
    // The search text is named first, ahead of the filters, and the period is blamed only when
    // neither is in use.
    if (!typed.isEmpty())
      message = QStringLiteral("Nothing matches \"") + typed + QStringLiteral("\" in this period.");
    else if (filters_.advancedCount() > 0 || !filters_.status.isEmpty())
      message = QStringLiteral("No sales match these filters. Try clearing some of them.");
    else
      message = QStringLiteral("No sales in this period. Try a longer date range.");
  }
  // The empty state is rebuilt only when what it says changes, so repeated draws keep the same
  // widget. The title differs between an error and an empty result, so the key also tells whether
  // a retry button belongs there.
  const QString key = icon + QLatin1Char('\n') + title + QLatin1Char('\n') + message;
  if (!listEmpty_ || key != listEmptyKey_) {
    if (listEmpty_) listEmpty_->deleteLater();
    if (list_.error()) {
      auto* retry = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Try again"));
      retry->setObjectName(QStringLiteral("salesRetry"));
      connect(retry, &QAbstractButton::clicked, this, [this] { _load(); });
      action = retry;
    }
    listEmpty_ = new EmptyState(icon, title, message, action);
    listEmpty_->setObjectName(QStringLiteral("salesEmpty"));
    listEmptyKey_ = key;
    listArea_->addWidget(listEmpty_);
  }
  listArea_->setCurrentWidget(listEmpty_);
}

// Shows the selected sale in the pane, or the prompt when none is chosen. In the narrow layout it
// returns at once and leaves an existing view alive for when the pane comes back.
void SalesScreen::renderPane() {
  if (!wide_) return;
  if (!_selectedId) {
    paneStack_->setCurrentWidget(paneEmpty_);
    return;
  }
  // The view is kept while the sale is the same, so widening the page or drawing again does not
  // build it anew.
  if (paneView_ && paneView_->saleId() == *_selectedId) {
    paneStack_->setCurrentWidget(paneView_);
    return;
  }
  if (paneView_) paneView_->deleteLater();
  // The view gets a callback that reloads the list, so changes made in the pane can reach the
  // rows.
  paneView_ = new SaleDetailView(api_, store_, *_selectedId, [this] { _load(); });
  paneStack_->addWidget(paneView_);
  paneStack_->setCurrentWidget(paneView_);
}

void SalesScreen::updateRefresh() {
  const bool reportLoading = reportTab_ && reportTab_->reportLoading();
  // Either load disables the button, whichever tab is in front.
  refresh_->setEnabled(!list_.loading() && !reportLoading);
  exportRow_->setVisible(_exporting);
  exportText_->setText(_exportProgress);
}
