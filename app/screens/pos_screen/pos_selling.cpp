// The register's selling work: the catalogue and its filters, the scan /
// search box, the shade chooser and adding lines; the order panel with its
// keypad, price changes under a manager's approval, the whole-sale discount
// and clearing the order. The logic lives in CatalogFilter, ScanResolver and
// SaleOrder; this file wires it to the register's widgets.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "approval/approval_dialog.h"
#include "screens/pos_screen/catalog_panel.h"
#include "screens/pos_screen/discount_dialog.h"
#include "screens/pos_screen/menu_label.h"
#include "screens/pos_screen/order_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_pictures.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/pos_screen/scan_resolver.h"
#include "screens/pos_screen/shade_dialog.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "ui/confirm.h"
#include "ui/text_field.h"

namespace {
// Limits used while `_boot` is null; once boot data is loaded, its guardrails are read instead.
constexpr qint64 kDefaultLowStock = 5;
constexpr qint64 kDefaultMaxDiscountPct = 20;
}  // namespace

// ---- catalogue --------------------------------------------------------------

QWidget* PosScreen::_buildCatalog() {
  // The search box has to exist before this runs, since `_productsChanged` reads its text through
  // `_catalogQuery`. That call comes after the panel is made because `_rebuildCatalog` returns
  // early while `catalogView_` is null.
  pictures_ = new ProductPictures(this);
  catalogView_ = new CatalogPanel(pictures_);
  connect(catalogView_, &CatalogPanel::stockFilterChosen, this, [this](const QString& value) {
    _stockFilter = value;
    _rebuildCatalog();
  });
  connect(catalogView_, &CatalogPanel::categoryChosen, this, [this](const QString& category) {
    _category = category;
    _rebuildCatalog();
  });
  connect(catalogView_, &CatalogPanel::productTapped, this, &PosScreen::_tapProduct);
  connect(catalogView_, &CatalogPanel::syncAsked, this, [this] { _refresh(false); });
  // The query and the offline state go in as functions, so the resolver reads the filters, the box
  // and the connection as they are when it asks, not as they were here.
  scanner_ = new ScanResolver(
      api, catalog_, [this] { return _catalogQuery(); }, [this] { return _offlineNow(); }, this);
  _productsChanged();
  return catalogView_;
}

void PosScreen::_productsChanged() {
  catalog_.setProducts(_products);
  _rebuildCatalog();
}

qint64 PosScreen::_lowStockThreshold() const {
  return _boot ? _boot->guardrails.lowStockThreshold : kDefaultLowStock;
}

CatalogQuery PosScreen::_catalogQuery() const {
  // Filled by position, so the order here must follow CatalogQuery's fields. The text comes
  // straight from the box, so `_rebuildCatalog` needs no copy of it to be kept up to date.
  return {_stockFilter, _category, _searchField->text(), _lowStockThreshold()};
}

QList<Product> PosScreen::filtered() const {
  QList<Product> out;
  // `filter` yields positions in `catalog_.products()`, so they have to be looked up there and not
  // in another list.
  for (int i : catalog_.filter(_catalogQuery())) out.append(catalog_.products()[i]);
  return out;
}

void PosScreen::_rebuildCatalog() {
  if (closed_ || !catalogView_) return;
  // The rows are positions in the list passed beside them to `setResult`, so both must come from
  // the same state of `catalog_`. The panel gets the threshold the query used, which keeps the
  // filter and the panel on one limit.
  const QList<int> rows = catalog_.filter(_catalogQuery());
  catalogView_->setFilters(_stockFilter, _category, catalog_.categories());
  catalogView_->setResult(catalog_.products(), rows, _lowStockThreshold());
}

void PosScreen::_submitSearch(const QString& text) {
  if (closed_) return;
  // `later` is true when the answer waits for the server. The callback can then run after this
  // method has returned, so `closed_` is checked again inside it.
  const bool later = scanner_->submit(text, [this](const ScanOutcome& outcome) {
    // Once a sign-out has held the order, a look-up answered late would add
    // a line that leaves with the session.
    if (!closed_ && !signingOut_) _applyScan(outcome);
  });
  // The server is asked: the box is free at once for the next scan, which a
  // scanner types straight on; the code waits with its look-up and comes
  // back into the box only when nothing was found.
  if (later && _searchField->text().trimmed() == text.trimmed()) _searchField->setText(QString());
}

// Brings a look-up's answer to the screen. The box is in one of three states: still holding the
// submitted text, emptied by `_submitSearch` during a server look-up, or holding something newer.
// If code A waits for the server and B is already typed when A is found, A goes to the order and B
// stays in the box.
void PosScreen::_applyScan(const ScanOutcome& outcome) {
  if (outcome.unreachable) {
    // Set before the switch, so that `_addLine` and `_pickShade` below already see the register as
    // offline through `_offlineNow`.
    connection_->_online = false;
    _rebuild();
  }
  const QString box = _searchField->text().trimmed();
  const bool boxHoldsIt = box == outcome.text;
  // Emptied while the server was asked; anything else there is the
  // cashier's next scan and stays as it is.
  const bool boxFree = box.isEmpty();
  switch (outcome.kind) {
    case ScanOutcome::Kind::ignored:
      return;
    case ScanOutcome::Kind::dropped:
      // Nothing is announced here: the text goes back into the box if that is empty, and the
      // return skips the refresh below.
      if (boxFree) _searchField->setText(outcome.text);
      return;
    case ScanOutcome::Kind::addLine:
      if (boxHoldsIt) _searchField->setText(QString());
      _addLine(outcome.product, outcome.shade, outcome.barcode);
      break;
    case ScanOutcome::Kind::pickShade:
      if (boxHoldsIt) _searchField->setText(QString());
      _pickShade(outcome.product, outcome.barcode);
      break;
    case ScanOutcome::Kind::manyMatch:
      if (boxFree) _searchField->setText(outcome.text);
      _toast(outcome.notice);
      break;
    case ScanOutcome::Kind::nothingMatches:
      if (boxFree) _searchField->setText(outcome.text);
      _toast(outcome.notice);
      // The next scan replaces the text.
      if (boxFree || boxHoldsIt) _selectSearch();
      break;
  }
  // Reached by the cases that break out of the switch. An answer that came from the server starts
  // a silent refresh once the case's own work is under way.
  if (outcome.fromServer) _refresh(true);
}

void PosScreen::_tapProduct(int productIndex) {
  // The position comes from the panel and is checked against the present catalogue before it is
  // used.
  if (closed_ || productIndex < 0 || productIndex >= catalog_.products().size()) return;
  // A copy, so what follows does not depend on the catalogue's list staying as it is.
  const Product product = catalog_.products()[productIndex];
  if (!product.shades.isEmpty())
    _pickShade(product);
  else
    _addLine(product, std::nullopt);
}

// Product and barcode are captured by value, because the answer can arrive after this call has
// returned and the caller's references are gone. Without a choice the focus goes back to the
// search box; with one, `_addLine` sees to that itself.
void PosScreen::_pickShade(const Product& product, const QString& barcode) {
  if (closed_) return;
  // Whether shades without stock can be chosen is settled as it opens.
  pickShade(this, product, _offlineNow(),
            [this, product, barcode](const std::optional<Shade>& shade) {
              if (closed_) return;
              _afterDialog();
              if (shade)
                _addLine(product, shade, barcode);
              else
                _focusSearch();
            });
}

void PosScreen::_addLine(const Product& product, const std::optional<Shade>& shade,
                         const QString& barcode) {
  if (closed_) return;
  // SaleOrder decides whether the unit goes in, knowing the offline state. The notice and the
  // result are handled separately, so a notice is shown whether or not a unit was added.
  const SaleOrder::AddOutcome outcome = _order.addLine(product, shade, barcode, _offlineNow());
  if (!outcome.notice.isEmpty()) _toast(outcome.notice);
  if (outcome.added) {
    // The panel has to show the changed order before it can scroll to the selected row.
    _rebuildOrder();
    _scrollToSelected();
  }
  _focusSearch();
}

void PosScreen::_afterDialog() {
  // `activeWindow` is null when no window of the application holds the keyboard. If one does, it
  // is left alone.
  if (!QApplication::activeWindow() && isVisible()) window()->activateWindow();
}

void PosScreen::_scrollToSelected() {
  if (!closed_) orderView_->scrollToSelected(_order);
}

// ---- order ------------------------------------------------------------------

QWidget* PosScreen::_buildOrderPanel() {
  orderView_ = new OrderPanel;
  connect(orderView_, &OrderPanel::actionsAsked, this,
          [this] { _popupBelow(_orderActionsMenu(), orderView_->actionsButton()); });
  connect(orderView_, &OrderPanel::rowTapped, this, &PosScreen::_select);
  connect(orderView_, &OrderPanel::qtyChangeAsked, this, &PosScreen::_changeQty);
  connect(orderView_, &OrderPanel::padKeyPressed, this, &PosScreen::_padKey);
  connect(orderView_, &OrderPanel::removeAsked, this, [this] {
    // The selection is optional: without a selected line the request does nothing.
    if (_order.selected()) _removeLine(*_order.selected());
  });
  connect(orderView_, &OrderPanel::modeAsked, this, &PosScreen::_setMode);
  connect(orderView_, &OrderPanel::customerAsked, this, [this] { _editCustomer(); });
  connect(orderView_, &OrderPanel::discountAsked, this, [this] { _editOrderDiscount(); });
  connect(orderView_, &OrderPanel::paymentAsked, this, [this] { _charge(); });
  return orderView_;
}

void PosScreen::_rebuildOrder() {
  // Both panels must be built before the first full run, since the badges on the catalogue's tiles
  // are set here too.
  if (closed_ || !orderView_) return;
  OrderPanelView view;
  const QString branch = _boot ? _boot->locationName() : QString();
  view.branch = branch.isEmpty() ? QStringLiteral("Till") : branch;
  view.customerName = _customerName;
  view.offlineNow = _offlineNow();
  // The warning colour stands for the offline switch; the danger colour covers going offline
  // without it, through a failed connection.
  view.connectionColor = store_.offline() ? ZtkColors::warning : ZtkColors::danger;
  if (_approval) view.approvedBy = _approval->name;
  orderView_->show(_order, view);

  QHash<qint64, qint64> inOrder;
  // Several lines can carry the same product, for example in different shades, so quantities are
  // summed by product id: lines of 2 and 3 give 5 on its one tile.
  for (const CartLine& line : _order.lines()) inOrder[line.product.id] += line.qty;
  catalogView_->setInOrder(inOrder);
  _rebuildNavOrder();
}

// Built for one showing and deleted when it closes, so `lines` matches the order at that moment.
// Held sales and the reprint are offered for an empty order too.
QMenu* PosScreen::_orderActionsMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("orderActionsMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool lines = !_order.isEmpty();
  addMenuEntry(
      menu,
      new MenuLabel(QStringLiteral("tag"), QStringLiteral("Discount whole sale"),
                    QStringLiteral("F6")),
      [this] { _editOrderDiscount(); }, lines);
  addMenuEntry(
      menu,
      new MenuLabel(QStringLiteral("clock"), QStringLiteral("Hold sale"), QStringLiteral("F8")),
      [this] { _holdSale(); }, lines);
  addMenuEntry(
      menu,
      new MenuLabel(QStringLiteral("receipt"), QStringLiteral("Held sales"), QStringLiteral("F9")),
      [this] { _openHeld(); });
  addMenuEntry(menu,
               new MenuLabel(QStringLiteral("print"), QStringLiteral("Reprint last receipt"),
                             QStringLiteral("Ctrl+R")),
               [this] { _reprintLast(); });
  menu->addSeparator();
  addMenuEntry(
      menu,
      new MenuLabel(QStringLiteral("alert"), QStringLiteral("Clear order"), std::nullopt, true),
      [this] { _clearSale(); }, lines);
  return menu;
}

void PosScreen::_select(int index) {
  if (closed_) return;
  _order.select(index);
  _rebuildOrder();
}

void PosScreen::_changeQty(int index, qint64 delta) {
  if (closed_) return;
  _order.changeQty(index, delta);
  _rebuildOrder();
}

void PosScreen::_padKey(const QString& key) {
  if (closed_) return;
  // The key had no line to act on, so a notice takes the place of the rebuild.
  if (_order.padKey(key) == SaleOrder::PadResult::noLine) {
    _toast(QStringLiteral("Select a line in the order first."));
    return;
  }
  _rebuildOrder();
}

bool PosScreen::_canOverride() const {
  // Either ground is enough. While there is no boot data, an approval is the one way to get true.
  return (_boot && _boot->can(QStringLiteral("price_override"))) || _approval.has_value();
}

bool PosScreen::_discountNeedsApproval() const {
  // The same limit, with the same fallback of 20, goes to the discount dialog in
  // `_editOrderDiscount`, so the dialog and this check work from one figure.
  const qint64 max = _boot ? _boot->guardrails.maxDiscountPct : kDefaultMaxDiscountPct;
  return _order.discountNeedsApproval(max, _canOverride());
}

void PosScreen::_setMode(PadMode mode) {
  if (closed_) return;
  // Other modes need no right. For the price mode the keypad stays as it is until the approval
  // comes; then the mode is set on the order directly, as `_approval` is stored before the
  // callback runs. A refusal leaves the previous mode.
  if (mode == PadMode::price && !_canOverride()) {
    _askOverride(QStringLiteral("Change a price"),
                 QStringLiteral("Changing a price needs the price-override right. A manager can "
                                "approve it for this sale."),
                 [this](bool approved) {
                   if (!approved) return;
                   _order.setMode(PadMode::price);
                   _rebuildOrder();
                 });
    return;
  }
  _order.setMode(mode);
  _rebuildOrder();
}

void PosScreen::_askOverride(const QString& title, const QString& message,
                             std::function<void(bool)> done) {
  if (closed_) return;
  // Taken now and compared with `_saleRef` when the answer comes. If another sale has started by
  // then, the approval is discarded and `done` gets false. If the register has closed, `done` is
  // not called at all.
  const QString ref = _saleRef;
  requestManagerApproval(
      this,
      {.api = api,
       .permission = QStringLiteral("price_override"),
       .title = title,
       .message = message,
       .ref = ref},
      [this, ref, done = std::move(done)](const std::optional<ManagerApproval>& approval) {
        if (closed_) return;
        _afterDialog();
        _focusSearch();
        // An approval is for the sale it was asked for only.
        if (!approval || ref != _saleRef) {
          if (done) done(false);
          return;
        }
        // Stored before the rebuild, which shows the approver's name, and before `done`, whose
        // work may rely on `_canOverride`.
        _approval = approval;
        _toast(QStringLiteral("Approved by %1 for this sale.").arg(approval->name));
        _rebuildOrder();
        if (done) done(true);
      });
}

void PosScreen::_editOrderDiscount() {
  if (closed_ || _order.isEmpty()) return;
  const qint64 max = _boot ? _boot->guardrails.maxDiscountPct : kDefaultMaxDiscountPct;
  // The subtotal, the present discount and the limit are those at opening. An empty answer leaves
  // the discount untouched; a value, zero included, is passed on to the order.
  editOrderDiscount(this, _order.subtotal(), _order.orderDiscount(), max,
                    [this](const std::optional<qint64>& discount) {
                      if (closed_) return;
                      _afterDialog();
                      if (discount) {
                        _order.setOrderDiscount(*discount);
                        _rebuildOrder();
                      }
                      _focusSearch();
                    });
}

void PosScreen::_clearSale() {
  if (closed_ || _order.isEmpty()) return;
  confirmAction(this, QStringLiteral("Clear this sale?"),
                QStringLiteral("All %1 lines will be removed.").arg(_order.lines().size()),
                QStringLiteral("Clear sale"), {.destructive = true}, [this](bool confirmed) {
                  // The closed check is repeated because the answer may come after the register
                  // has closed.
                  if (confirmed && !closed_) _resetSale();
                });
}
