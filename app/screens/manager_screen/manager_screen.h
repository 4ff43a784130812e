#pragma once

#include <QWidget>
#include <memory>

#include "models/boot.h"
#include "models/sales.h"
#include "util/ticker.h"

class ApiClient;
class ApprovalsTab;
class InlineAlert;
class ManagerConsole;
class OverviewTab;
class PageScaffold;
class PosStore;
class QLabel;
class QStackedWidget;
class StockTab;

class ZtkButton;
class ZtkSegmented;

// The manager console, pushed by the register's "Manager" entry: today's
// takings and exceptions (Overview), the branch stock (Branch stock) and,
// for a user who may approve, the approval requests of other tills
// (Approvals). Everything it shows is loaded while it is open; it borrows the
// register's server client and reads the offline switch, never writes it.
class ManagerScreen : public QWidget {
  Q_OBJECT
 public:
  // `ticker` drives the quiet 10 s reload (a real timer when none is given).
  ManagerScreen(ApiClient* api, PosStore& store, std::shared_ptr<const BootData> boot,
                bool canReconcile, bool canApprove, std::unique_ptr<Ticker> ticker = {},
                QWidget* parent = nullptr);
  ~ManagerScreen() override;

  ManagerConsole& console() const { return *console_; }
  int tab() const { return _tab; }
  // 0 Overview, 1 Branch stock, 2 Approvals (only for a user who may approve).
  void _setTab(int tab);
  // The Branch stock tab with the "low" or "out" chip chosen.
  void _showStock(const QString& filter);
  // The decision dialog of a waiting request.
  void _decide(const ApprovalRequest& request);

  OverviewTab* overview() const { return overview_; }
  StockTab* stockTab() const { return stock_; }
  ApprovalsTab* approvalsTab() const { return approvals_; }
  PageScaffold* scaffold() const { return scaffold_; }

  static constexpr int kMaxWidth = 1600;
  // The label of a tab selector segment ("Approvals · 3").
  QString tabLabel(int tab) const;
  // Whether the tab selector sits in the top bar (else above the body).
  bool tabsInHeader() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeTabs();
  // Pushes a page over the console; when it closes the console only
  // rebuilds (it keeps its figures).
  void _open(QWidget* screen);
  void _openReconcile();
  void _openSales();
  void _openSettings();
  void _openSale(qint64 saleId);

  void renderHeader();
  void renderBanner();

  std::unique_ptr<ManagerConsole> console_;
  int _tab = 0;
  PageScaffold* scaffold_;
  ZtkSegmented* tabs_;
  QWidget* headerTabs_;
  QWidget* bodyTabs_;
  QLabel* updated_;
  ZtkButton* refresh_;
  InlineAlert* offlineBanner_;
  QStackedWidget* pages_;
  OverviewTab* overview_;
  StockTab* stock_;
  ApprovalsTab* approvals_ = nullptr;
};
