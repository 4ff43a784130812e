#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/sales.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "screens/sales_screen/sales_filters.h"
#include "screens/sales_screen/sales_list_state.h"

class ApiClient;
class ClippedCard;
class ExportFormatButton;
class NativeSaveDialog;
class SalesExportFlow;
class FlowLayout;
class InlineAlert;
class LinearProgress;
class PosStore;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class SalesListHeader;
class SalesListView;
class SalesReportTab;
class ZtkButton;
class ZtkChip;
class ZtkSegmented;
class ZtkTextField;

// "Sales & returns": the branch's past sales as the server reports them, a
// period at a time, narrowed by status, payment method, cashier, amount and
// a search, in pages of 50. From 1100 wide a side pane shows the chosen
// sale; narrower, a tap opens the sale as a page of its own. With
// `showReports` the page also has the "Today's report" tab and the cashier
// filter. Works only online; borrows the opener's server client.
class SalesScreen : public QWidget {
  Q_OBJECT
 public:
  SalesScreen(ApiClient* api, PosStore& store, bool showReports, QWidget* parent = nullptr);
  ~SalesScreen() override;

  static constexpr int kWideFrom = 1100;
  static constexpr int kWidePaneFrom = 1400;

  bool showReports() const { return showReports_; }
  int tab() const { return _tab; }
  const SalesFilters& filters() const { return filters_; }
  const SalesListState& list() const { return list_; }
  std::optional<qint64> selectedId() const { return _selectedId; }
  bool wideLayout() const { return wide_; }
  // The side pane's width (0 when narrow).
  int paneWidth() const;
  SalesReportTab* reportTab() const { return reportTab_; }
  SaleDetailView* paneView() const { return paneView_; }
  QTimer* searchTimer() const { return _searchTimer; }

  void _setTab(int tab);
  void _load(bool more = false);
  void _onSearch(const QString& text);
  void _setPeriod(const QString& code);
  void _setStatus(const QString& code);
  void _openFilters();
  void _pickCustomRange();
  void _clearAdvanced();
  void _open(const SaleSummary& sale, bool wide);
  // Exports the filtered sales, or with `today` all of today's sales, as
  // "pdf" or "xlsx" (any other format).
  void _export(const QString& format, bool today);
  bool exporting() const { return _exporting; }
  QString exportProgress() const { return _exportProgress; }
  // Today's date, from the till's clock.
  static QDate today();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* buildSalesTab();
  QWidget* buildFilterBar();
  void buildChips(FlowLayout* row);
  // Puts the count and value where the search box keeps its whole hint.
  void placeTotals();
  // The export button of the sales tab or of the report tab (`today`).
  QWidget* _exportButton(bool today);
  void applyWidth(int width);
  // Brings filter bar, list and pane up to date with the state.
  void render();
  void renderChips();
  void renderActiveFilters();
  void renderList();
  void renderPane();
  void updateRefresh();
  void applyReply(const SalesListState::Ticket& ticket);

  ApiClient* api_;
  PosStore& store_;
  bool showReports_;
  bool closed_ = false;

  // ---- state ------------------------------------------------------------
  int _tab = 0;
  QTimer* _searchTimer = nullptr;
  SalesFilters filters_;
  SalesListState list_;
  std::optional<qint64> _selectedId;
  // The export run.
  bool _exporting = false;
  QString _exportProgress;
  std::unique_ptr<NativeSaveDialog> saveDialog_;
  SalesExportFlow* exportFlow_ = nullptr;
  QList<QPointer<ExportFormatButton>> exportButtons_;

  // ---- views ------------------------------------------------------------
  bool wide_ = true;
  QStackedWidget* tabs_ = nullptr;
  ZtkSegmented* tabSelector_ = nullptr;
  ZtkButton* refresh_ = nullptr;
  QWidget* salesTab_ = nullptr;
  SalesReportTab* reportTab_ = nullptr;

  ZtkTextField* _searchCtl = nullptr;
  ZtkButton* searchClear_ = nullptr;
  QAbstractButton* filtersButton_ = nullptr;
  QWidget* filterBar_ = nullptr;
  QBoxLayout* firstRow_ = nullptr;
  QBoxLayout* secondRow_ = nullptr;
  QWidget* totals_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  QList<ZtkChip*> periodChips_;
  ZtkChip* customChip_ = nullptr;
  QList<ZtkChip*> statusChips_;
  QWidget* activeRow_ = nullptr;
  FlowLayout* activeFlow_ = nullptr;
  QWidget* exportRow_ = nullptr;
  LinearProgress* exportBar_ = nullptr;
  QLabel* exportText_ = nullptr;
  InlineAlert* refreshNotice_ = nullptr;

  QStackedWidget* listArea_ = nullptr;
  QWidget* listSpinner_ = nullptr;
  QPointer<QWidget> listEmpty_;
  QString listEmptyKey_;
  QWidget* listCard_ = nullptr;
  SalesListHeader* listHeader_ = nullptr;
  LinearProgress* reloadBar_ = nullptr;
  SalesListView* listView_ = nullptr;

  ClippedCard* pane_ = nullptr;
  QStackedWidget* paneStack_ = nullptr;
  QWidget* paneEmpty_ = nullptr;
  QPointer<SaleDetailView> paneView_;
};
