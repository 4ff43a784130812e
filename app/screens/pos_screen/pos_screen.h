#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "approval/manager_approval.h"
#include "models/boot.h"
#include "models/catalog.h"
#include "models/order.h"
#include "receipt/receipt_data.h"
#include "screens/pos_screen/catalog_filter.h"
#include "screens/pos_screen/sale_order.h"

class ApiClient;
class CatalogPanel;
struct CheckoutOutcome;
class OrderPanel;
class ProductPictures;
class QAbstractButton;
class ScanResolver;
struct ScanOutcome;
class ConnectionPill;
class ElidedLabel;
class IconView;
class InlineAlert;
class QLabel;
class NavDestination;
class QMenu;
class QShortcut;
class QTimer;
class QVBoxLayout;
class PosStore;
class RailItem;
class RegisterConnection;
class TenderScreen;
class ZtkButton;
class ZtkTextField;

// The register: the till's main screen and the hub of the application. The
// root builds it afresh after every session change. Wide windows (1000 and
// up) get a side rail, a top bar and a status bar; narrow ones an app bar with
// a "More" menu and a bottom bar switching between products and the order.
//
// The register owns one server client (with the stored session token) for as
// long as it is open; every screen it opens borrows it. Every page it opens
// goes through _push, which brings the keyboard focus back to the search box
// when the page closes, so the next scan lands there.
class PosScreen : public QWidget {
  Q_OBJECT
 public:
  PosScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent = nullptr);
  ~PosScreen() override;

  PosStore& store() const { return store_; }

  // Derived on every read; nothing is cached.
  // Operations in the stored outbox, whatever their status.
  int pendingCount() const;
  // Stored outbox operations refused by the server.
  int conflictCount() const;
  bool _isManager() const;
  bool _canReconcile() const;
  // The offline switch is on, or the last connection check failed.
  bool _offlineNow() const;
  struct Connection {
    QColor color;
    QString label;
  };
  Connection _connection() const;
  // The open order: lines, selection, keypad state, discounts and totals.
  const SaleOrder& order() const { return _order; }
  // Sum of the line quantities.
  qint64 cartCount() const { return _order.cartCount(); }
  // What the order comes to after line and order discounts.
  qint64 cartTotal() const { return _order.cartTotal(); }
  qint64 subtotal() const { return _order.subtotal(); }
  qint64 effectiveOrderDiscount() const { return _order.effectiveOrderDiscount(); }
  // The products that pass the stock filter, the category and the search
  // text, in catalogue order.
  QList<Product> filtered() const;
  // The staff member holds "price_override" or a manager approved this sale.
  bool _canOverride() const;
  // The discount guardrail at charging: the discounts exceed the branch's
  // maximum percentage of the gross and nobody may override.
  bool _discountNeedsApproval() const;

  // Which layout is shown (1000 logical pixels and up: wide).
  bool wideLayout() const { return wide_; }
  static constexpr int kWideFrom = 1000;
  // From this width the wide layout's top bar stays one row in every
  // connection state; the search box's hint gives way first.
  static constexpr int kTopBarOneRowFrom = 1280;

  // A sign-out runs: the order is held and the till waits for the server's
  // sign-out. The register takes no keys, scans or taps meanwhile.
  bool signingOut() const { return signingOut_; }
  // The till is ending (its window closed, the session ending): the open
  // order is held as a sign-out holds it, so it waits in Held sales at the
  // next start. False when it could not be stored (the order stays).
  bool holdOnClosing();
  // What the sign-in screen is told when a forced sign-out could not hold
  // the open order.
  static QString orderLostNotice();
  // What the sign-in screen is told when the session ends while the payment
  // page shows a sale it has already recorded: the customer has paid, and
  // ringing the sale up again would charge them twice. `queued`: the sale is
  // still in the outbox (sent after the next sign-in); else the server has
  // taken it. `saleNo` is the number the cashier would know it by, when
  // there is one.
  static QString recordedSaleNotice(const std::optional<QString>& saleNo, qint64 total,
                                    bool queued);

 Q_SIGNALS:
  // Emitted just before the register hands over to the sign-in screen when
  // that screen has to tell the person something.
  void sessionNotice(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct PosScreenProbe;  // tests and the gallery

  // ---- lifecycle --------------------------------------------------------
  void _open();
  void _close();
  void _tick();  // the clock timer

  // ---- building and rebuilding (pos_layout.cpp) -------------------------
  void _buildSearchField();
  QWidget* _buildWide();
  QWidget* _buildNarrow();
  QWidget* _buildRail();
  QWidget* _buildTopBar();
  QWidget* _buildStatusBar();
  QWidget* _buildAppBar();
  QWidget* _buildBottomNav();
  // Puts the search box and the two panels into the layout in use.
  void _applyLayout();
  // Reads the store again and brings every part of the register up to date:
  // counts, badges, banner, bars, clock, printer line and permissions.
  void _rebuild();
  void _rebuildRail(bool animate);
  // The narrow layout's order destination: total and item count.
  void _rebuildNavOrder();
  void _rebuildBanner(QWidget* slot);
  InlineAlert* _banner(const QString& text, bool conflict);
  QMenu* _moreMenu();
  QMenu* _connectionMenu();
  void _popupBelow(QMenu* menu, QWidget* anchor);

  // ---- navigation -------------------------------------------------------
  // Pushes `screen` as a page; when it closes and the register is still
  // open, rebuilds, gives the focus back to the search box, then runs `then`.
  void _push(QWidget* screen, std::function<void()> then = {});
  // The register's short notice (3 s), replacing the one shown.
  void _toast(const QString& text);
  void _openSales();
  void _openManager();
  void _openReconcile();
  void _openStatus();
  void _openSettings();
  void _openPrinter() { _openSettings(); }
  void _toggleRail();
  bool _railExpandedNow();

  // ---- keyboard ---------------------------------------------------------
  void _bindShortcuts();
  // True while nothing covers the register: no page pushed over it and no
  // dialog open. Keys and taps that open something act only then.
  bool _front() const;
  void _focusSearch();
  // After one of the register's dialogs closed: the register's window takes
  // the keyboard back when no window of the till holds it.
  void _afterDialog();
  void _selectSearch();
  void _onEscape();
  void _deleteKey();

  // ---- the sale ---------------------------------------------------------
  void _removeLine(int index);
  // Starts afresh (after a sale is held, cleared or completed): empty order,
  // no customer, discount or approval, and a new sale reference. The search
  // text, the catalogue filters, the tab and the last receipt stay.
  void _resetSale();
  // Draws a new sale reference; an approval given for the old one goes with
  // it (also when a held sale is resumed or the server refuses a sale).
  void _newSaleRef();

  // ---- catalogue, search and scanning (pos_selling.cpp) ------------------
  QWidget* _buildCatalog();
  // After `_products` was set as the register opened: prepares the search
  // texts once and shows the catalogue.
  void _productsChanged();
  // Filters and shows the catalogue as the box and the filters say.
  void _rebuildCatalog();
  CatalogQuery _catalogQuery() const;
  qint64 _lowStockThreshold() const;
  void _submitSearch(const QString& text);
  void _applyScan(const ScanOutcome& outcome);
  void _tapProduct(int productIndex);
  // The shade chooser; ends in _addLine with the chosen shade.
  void _pickShade(const Product& product, const QString& barcode = {});
  // Adds one unit of the product or shade to the order (the one way in).
  void _addLine(const Product& product, const std::optional<Shade>& shade,
                const QString& barcode = {});
  void _scrollToSelected();

  // ---- order, keypad and discounts (pos_selling.cpp) ----------------------
  QWidget* _buildOrderPanel();
  // Shows the order: rows, totals, keypad, tiles' badges and the narrow tab.
  void _rebuildOrder();
  QMenu* _orderActionsMenu();
  void _select(int index);
  void _changeQty(int index, qint64 delta);
  void _padKey(const QString& key);
  void _setMode(PadMode mode);
  // Asks a manager to approve "price_override" for this sale; `done` gets
  // true once the approval is kept as the sale's.
  void _askOverride(const QString& title, const QString& message,
                    std::function<void(bool)> done);
  void _clearSale();
  void _editOrderDiscount();

  // ---- customer, held sales, charging and reprinting (pos_checkout.cpp) --
  void _editCustomer();
  // Holds the open order and starts a new sale. False when nothing was held:
  // an empty order (with its notice) or a failed write (the order stays).
  bool _holdSale();
  void _openHeld();
  // Puts a held sale on screen as a new sale, holding the open order first.
  void _resume(const ParkedSale& sale);
  // The held sale made of the open order.
  ParkedSale _parkedFromOrder() const;
  void _charge();
  void _openPayment();
  void _afterCharge(const std::optional<CheckoutOutcome>& outcome);
  void _reprintLast();
  // The order on screen is queued as a sale: the payment page recorded it
  // and the outcome has not come back yet. Its lines are spent; holding them
  // could charge the customer twice.
  bool _linesSpent() const { return !_spentRef.isEmpty() && _spentRef == _saleRef; }

  // ---- connection, refresh, sync and the offline switch (the work itself
  // is RegisterConnection's).
  void _ping();
  // `done` runs once the refresh has ended (the sync status screen waits).
  void _refresh(bool silent = false, std::function<void()> done = {});
  void _syncAndOpenStatus();
  void _toggleOffline();
  // A catalogue update was stored. Its search index is prepared a slice at
  // a time while the catalogue on screen keeps selling (searches and scans
  // answer from it); then the register swaps to the new one at once and
  // runs `taken`. A newer update replaces one still being prepared.
  void _takeCatalogue(std::shared_ptr<const BootData> boot, std::function<void()> taken);
  void _swapCatalogue();
  // Signing out: asks first unless forced (a 401, an expired session), holds
  // an open order (never one whose lines are spent), clears the session and
  // hands over to the sign-in screen. Forced, it never calls the server.
  // What the sign-out has to say (`why`, the held or lost order, a sale the
  // payment page recorded) becomes the sign-in screen's notice, since the
  // register's own notices end with its session.
  void _signOut(bool force = false, const QString& why = {});
  // The notice of the sale whose lines are spent (see recordedSaleNotice).
  QString _spentSaleNotice() const;
  // The cover that says the register is signing out while it waits for the
  // server.
  void _showSigningOut();

  PosStore& store_;
  std::function<void()> onSessionChanged_;

  // ---- the register's state ---------------------------------------------
  ApiClient* api = nullptr;
  std::shared_ptr<const BootData> _boot;
  QList<Product> _products;
  // The order: `_lines`, `_selected`, `_mode`, `_fresh` and `_orderDiscount`.
  SaleOrder _order;
  // The search box holds `_search` and `_searchFocus` (its line edit).
  ZtkTextField* _searchField = nullptr;
  // `_online`, `_busy` and the 20 s check (`_pingTimer`).
  RegisterConnection* connection_ = nullptr;
  std::optional<bool> _railExpanded;  // read from the store when first needed
  int _tab = 0;                       // narrow layout: 0 products, 1 order
  QString _stockFilter = QStringLiteral("all");
  QString _category;
  QString _customerName;
  QString _customerPhone;
  QString _note;
  QString _saleRef;
  std::optional<ManagerApproval> _approval;
  std::optional<ReceiptData> _lastReceipt;
  // The reference of the sale the payment page has queued (see _linesSpent).
  QString _spentRef;
  // The payment page while it is open.
  QPointer<TenderScreen> payment_;
  QTimer* _clockTimer = nullptr;
  QDateTime _now;

  bool closed_ = false;
  bool signingOut_ = false;
  // While a sign-out holds the order, the register's notices are kept for
  // the sign-in screen too.
  bool keepNotices_ = false;
  QStringList signOutNotices_;
  QWidget* signingOutCover_ = nullptr;
  bool shownOnce_ = false;
  bool wide_ = false;
  // The layouts are being switched: nothing stays where it was on screen.
  bool switchingLayout_ = false;
  QList<QShortcut*> shortcuts_;

  // The catalogue prepared for searching, the scan resolver, the pictures.
  CatalogFilter catalog_;
  // A stored catalogue update whose index is being prepared.
  struct IncomingCatalogue;
  std::unique_ptr<IncomingCatalogue> incoming_;
  ScanResolver* scanner_ = nullptr;
  ProductPictures* pictures_ = nullptr;
  CatalogPanel* catalogView_ = nullptr;
  OrderPanel* orderView_ = nullptr;

  // ---- views ------------------------------------------------------------
  // Moved between the two layouts.
  QWidget* searchSuffix_ = nullptr;
  QWidget* searchKeyCap_ = nullptr;
  ZtkButton* searchClear_ = nullptr;
  QWidget* catalogPanel_ = nullptr;
  QWidget* orderPanel_ = nullptr;

  QWidget* wideView_ = nullptr;
  QWidget* narrowView_ = nullptr;

  // Wide layout.
  QWidget* rail_ = nullptr;
  QVariantAnimation railAnimation_;
  ElidedLabel* railBusiness_ = nullptr;
  ElidedLabel* railBranch_ = nullptr;
  QWidget* railTitles_ = nullptr;
  RailItem* railRegister_ = nullptr;
  RailItem* railSales_ = nullptr;
  RailItem* railManager_ = nullptr;
  RailItem* railPayments_ = nullptr;
  RailItem* railSync_ = nullptr;
  RailItem* railSettings_ = nullptr;
  RailItem* railSignOut_ = nullptr;
  RailItem* railCollapse_ = nullptr;
  QWidget* orderSlot_ = nullptr;
  QVBoxLayout* wideSearchSlot_ = nullptr;
  QVBoxLayout* wideCatalogSlot_ = nullptr;
  ZtkButton* heldButton_ = nullptr;
  ConnectionPill* wideConnection_ = nullptr;
  ZtkButton* syncButton_ = nullptr;
  QWidget* wideBanner_ = nullptr;
  QWidget* statusDot_ = nullptr;
  QLabel* statusConnection_ = nullptr;
  QLabel* statusOutbox_ = nullptr;
  QWidget* statusPrinter_ = nullptr;
  IconView* statusPrinterIcon_ = nullptr;
  QLabel* statusPrinterText_ = nullptr;
  QLabel* statusStaff_ = nullptr;
  ElidedLabel* statusTill_ = nullptr;
  QLabel* statusClock_ = nullptr;

  // Narrow layout.
  ElidedLabel* appBarTitle_ = nullptr;
  ConnectionPill* narrowConnection_ = nullptr;
  ZtkButton* moreButton_ = nullptr;
  QVBoxLayout* narrowSearchSlot_ = nullptr;
  QWidget* narrowBanner_ = nullptr;
  QVBoxLayout* narrowContent_ = nullptr;
  NavDestination* navProducts_ = nullptr;
  NavDestination* navOrder_ = nullptr;
};
