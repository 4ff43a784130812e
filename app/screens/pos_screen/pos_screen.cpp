#include "screens/pos_screen/pos_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "receipt/receipt_data.h"
#include "screens/manager_screen/manager_screen.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/reconciliation_screen/reconciliation_screen.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/status_screen/status_screen.h"
#include "screens/tender_screen/tender_screen.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/confirm.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/money.h"
#include "util/sliced_work.h"
#include "util/uuid.h"

struct PosScreen::IncomingCatalogue {
  std::shared_ptr<const BootData> boot;
  CatalogFilterBuilder index;
  std::function<void()> taken;
  SlicedWork* work = nullptr;
};

namespace {
constexpr int kClockMs = 15000;
constexpr int kToastMs = 3000;
}  // namespace

PosScreen::PosScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent)
    : QWidget(parent), store_(store), onSessionChanged_(std::move(onSessionChanged)) {
  setObjectName(QStringLiteral("posScreen"));
  // The state's own values.
  _saleRef = Uuid::v4();
  _now = Clock::now();

  _buildSearchField();
  setFocusProxy(_searchField);
  _open();

  catalogPanel_ = _buildCatalog();
  orderPanel_ = _buildOrderPanel();

  wideView_ = _buildWide();
  narrowView_ = _buildNarrow();
  wideView_->setParent(this);
  narrowView_->setParent(this);
  wide_ = width() >= kWideFrom;
  _applyLayout();
  _bindShortcuts();
  _rebuild();
}

PosScreen::~PosScreen() {
  _close();
}

// ---- lifecycle --------------------------------------------------------------

void PosScreen::_open() {
  api = new ApiClient(this);
  api->setToken(store_.token());
  _boot = store_.boot();
  _products = _boot ? _boot->products : QList<Product>{};

  // A catalogue update being prepared is the newest boot data: the next
  // refresh asks for changes since its version.
  connection_ = new RegisterConnection(
      store_, api, [this] { return incoming_ ? incoming_->boot : _boot; }, {}, this);
  connect(connection_, &RegisterConnection::changed, this, &PosScreen::_rebuild);
  connect(connection_, &RegisterConnection::notice, this, &PosScreen::_toast);
  connection_->setCatalogueTaker(
      [this](std::shared_ptr<const BootData> boot, RegisterConnection::Done taken) {
        _takeCatalogue(std::move(boot), std::move(taken));
      });
  connect(connection_, &RegisterConnection::sessionExpired, this,
          [this](const QString& why) { _signOut(true, why); });
  connection_->start();
  _clockTimer = new QTimer(this);
  _clockTimer->setInterval(kClockMs);
  connect(_clockTimer, &QTimer::timeout, this, &PosScreen::_tick);
  _clockTimer->start();
}

void PosScreen::_close() {
  if (closed_) return;
  closed_ = true;
  if (connection_) connection_->close();
  if (incoming_) {
    // Not swapped any more; the refresh that waits on it ends on a later
    // turn, as the closed connection's other steps do.
    incoming_->work->cancel();
    if (incoming_->taken) QTimer::singleShot(0, connection_, std::move(incoming_->taken));
    incoming_.reset();
  }
  if (_clockTimer) _clockTimer->stop();
  railAnimation_.stop();
  // Screens and dialogs opened from here only borrowed the client.
  if (api) api->close();
}

void PosScreen::_tick() {
  if (closed_) return;
  _now = Clock::now();
  _rebuild();
}

void PosScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  _focusSearch();
  // After the first frame: the opening refresh, with the busy indicator.
  QTimer::singleShot(0, this, [this] {
    if (!closed_) _refresh(false);
  });
}

void PosScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ZtkColors::page);
}

void PosScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  wideView_->setGeometry(rect());
  narrowView_->setGeometry(rect());
  if (signingOutCover_) signingOutCover_->setGeometry(rect());
  const bool wide = width() >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    _applyLayout();
  } else if (wide_) {
    // The order panel's width follows the window.
    _rebuild();
  }
}

// ---- derived values ---------------------------------------------------------

int PosScreen::pendingCount() const {
  return int(store_.outboxCount());
}

int PosScreen::conflictCount() const {
  return int(store_.conflictCount());
}

bool PosScreen::_isManager() const {
  return _boot &&
         (_boot->can(QStringLiteral("reports")) || _boot->can(QStringLiteral("reconcile")));
}

bool PosScreen::_canReconcile() const {
  return _boot && _boot->can(QStringLiteral("reconcile"));
}

bool PosScreen::_offlineNow() const {
  return connection_->offlineNow();
}

PosScreen::Connection PosScreen::_connection() const {
  const RegisterConnection::State state = connection_->state();
  const QString label = RegisterConnection::label(state);
  switch (state) {
    case RegisterConnection::State::offlineMode:
      return {ZtkColors::warning, label};
    case RegisterConnection::State::online:
      return {ZtkColors::success, label};
    case RegisterConnection::State::noConnection:
      break;
  }
  return {ZtkColors::danger, label};
}

// ---- navigation -------------------------------------------------------------

void PosScreen::_push(QWidget* screen, std::function<void()> then) {
  Navigator* nav = Navigator::of(this);
  if (!nav || closed_) {
    delete screen;
    return;
  }
  QPointer<PosScreen> self(this);
  nav->push(screen, [self, then = std::move(then)] {
    if (!self || self->closed_) return;
    self->_rebuild();
    self->_focusSearch();
    if (then) then();
  });
}

void PosScreen::_toast(const QString& text) {
  if (closed_) return;
  if (keepNotices_) signOutNotices_ << text;
  ZtkSnack::show(this, text, kToastMs);
}

void PosScreen::_openSales() {
  _push(new SalesScreen(api, store_, _boot && _boot->can(QStringLiteral("reports"))));
}

void PosScreen::_openManager() {
  if (!_isManager()) return;
  const bool canApprove = _boot->can(QStringLiteral("void")) ||
                          _boot->can(QStringLiteral("return")) ||
                          _boot->can(QStringLiteral("refund"));
  _push(new ManagerScreen(api, store_, _boot, _canReconcile(), canApprove));
}

void PosScreen::_openReconcile() {
  if (!_canReconcile()) return;
  _push(new ReconciliationScreen(api, store_));
}

void PosScreen::_openStatus() {
  QPointer<PosScreen> self(this);
  // The screen waits for each callback: the quiet refresh hands `done` on
  // when it has ended; the sign-out is done when it returns.
  auto onSynced = [self](std::function<void()> done) {
    if (self && !self->closed_)
      self->_refresh(true, std::move(done));
    else
      done();
  };
  auto onSessionExpired = [self](std::function<void()> done) {
    if (self && !self->closed_) self->_signOut(true);
    done();
  };
  _push(new StatusScreen(store_, api, onSynced, connection_->_online, onSessionExpired));
}

void PosScreen::_openSettings() {
  _push(new SettingsScreen(store_, QStringLiteral("printer")));
}

bool PosScreen::_railExpandedNow() {
  if (!_railExpanded) _railExpanded = store_.railExpanded();
  return *_railExpanded;
}

void PosScreen::_toggleRail() {
  _railExpanded = !_railExpandedNow();
  _rebuildRail(true);
  // The next register starts with the rail as it is left.
  store_.setRailExpanded(*_railExpanded);
}

// ---- keyboard ---------------------------------------------------------------

void PosScreen::_bindShortcuts() {
  struct Binding {
    QKeySequence keys;
    std::function<void()> action;
  };
  const QList<Binding> bindings = {
      {QKeySequence(Qt::Key_F2), [this] { _selectSearch(); }},
      {QKeySequence(Qt::Key_Escape), [this] { _onEscape(); }},
      {QKeySequence(Qt::Key_F4), [this] { _editCustomer(); }},
      {QKeySequence(Qt::Key_F6), [this] { _editOrderDiscount(); }},
      {QKeySequence(Qt::Key_F8), [this] { _holdSale(); }},
      {QKeySequence(Qt::Key_F9), [this] { _openHeld(); }},
      {QKeySequence(Qt::Key_F12), [this] { _charge(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { _charge(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { _charge(); }},
      {QKeySequence(Qt::Key_Delete), [this] { _deleteKey(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { _refresh(false); }},
      {QKeySequence(Qt::CTRL | Qt::Key_P), [this] { _openPrinter(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_B), [this] { _toggleRail(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { _reprintLast(); }},
  };
  for (const Binding& b : bindings) {
    auto* shortcut = new QShortcut(b.keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // A held key repeats its action; once a page or dialog covers the
    // register, the repeats stop here instead of opening a second one.
    connect(shortcut, &QShortcut::activated, this, [this, action = b.action] {
      if (_front()) action();
    });
    shortcuts_.append(shortcut);
  }
  // The search box takes Delete for itself; the register needs it first.
  _searchField->lineEdit()->installEventFilter(this);
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _searchField->lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && mods == Qt::NoModifier && _front() && _order.selected() &&
        _searchField->text().isEmpty()) {
      _removeLine(*_order.selected());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool PosScreen::_front() const {
  if (closed_ || signingOut_) return false;
  if (QApplication::activeModalWidget()) return false;
  if (Navigator* nav = Navigator::of(const_cast<PosScreen*>(this))) {
    QWidget* top = nav->top();
    if (top != this && !(top && top->isAncestorOf(this))) return false;
    if (!nav->openDialogs().isEmpty()) return false;
  }
  return true;
}

void PosScreen::_focusSearch() {
  if (closed_) return;
  _searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PosScreen::_selectSearch() {
  _focusSearch();
  _searchField->lineEdit()->selectAll();
}

void PosScreen::_onEscape() {
  if (!_searchField->text().isEmpty()) {
    _searchField->setText(QString());
    _focusSearch();
    return;
  }
  if (!wide_ && _tab == 1) {
    _tab = 0;
    _rebuild();
  }
}

void PosScreen::_deleteKey() {
  if (_order.selected() && _searchField->text().isEmpty()) _removeLine(*_order.selected());
}

// ---- the sale ---------------------------------------------------------------

void PosScreen::_removeLine(int index) {
  if (index < 0 || index >= _order.lines().size()) return;
  _order.removeLine(index);
  _rebuildOrder();
}

void PosScreen::_newSaleRef() {
  _saleRef = Uuid::v4();
  _approval.reset();
  // Prices are edited only while someone may override them.
  if (_order.mode() == PadMode::price && !_canOverride()) _order.setMode(PadMode::qty);
}

void PosScreen::_resetSale() {
  _order.reset();
  _customerName.clear();
  _customerPhone.clear();
  _note.clear();
  _newSaleRef();
  _rebuild();
  _focusSearch();
}

// ---- connection, refresh, sync and the offline switch ----------------------

void PosScreen::_ping() {
  if (!closed_) connection_->ping();
}

void PosScreen::_refresh(bool silent, std::function<void()> done) {
  if (closed_) {
    if (done) done();
    return;
  }
  connection_->refresh(silent, std::move(done));
}

void PosScreen::_syncAndOpenStatus() {
  if (closed_) return;
  connection_->syncByHand([this] {
    // A 401 has signed the till out; there is no queue to show then.
    if (!closed_ && store_.token()) _openStatus();
  });
}

void PosScreen::_toggleOffline() {
  if (closed_) return;
  // Going back online asks nothing and refreshes at once.
  if (store_.offline()) {
    connection_->setOfflineMode(false);
    return;
  }
  const QString saved =
      QStringLiteral("Sales will be saved on this till and synced when you go back online.");
  auto afterwards = [this](bool on) {
    if (closed_) return;
    _afterDialog();
    if (on) connection_->setOfflineMode(true);
    _focusSearch();
  };
  if (connection_->goingOffline() == RegisterConnection::GoingOffline::confirm) {
    confirmAction(this, QStringLiteral("Work offline?"),
                  saved + QStringLiteral(" Do not clear the app data while sales are queued."),
                  QStringLiteral("Work offline"), afterwards);
    return;
  }
  // The approval lets this till go offline once; it is not kept.
  requestManagerApproval(this,
                         {.api = api,
                          .permission = QStringLiteral("offline"),
                          .title = QStringLiteral("Work offline"),
                          .message = saved + QStringLiteral(" A manager must approve."),
                          .ref = QString()},
                         [afterwards](const std::optional<ManagerApproval>& approval) {
                           afterwards(approval.has_value());
                         });
}

void PosScreen::_takeCatalogue(std::shared_ptr<const BootData> boot, std::function<void()> taken) {
  if (closed_ || !boot) {
    if (taken) taken();
    return;
  }
  if (incoming_) {
    // Replaced by a newer update before it was swapped in.
    std::unique_ptr<IncomingCatalogue> old = std::move(incoming_);
    old->work->cancel();
    old->work->deleteLater();
    QList<Product> products = old->boot->products;
    auto oldTaken = std::move(old->taken);
    old.reset();
    CatalogFilter::releaseInSlices(CatalogFilter(), std::move(products), this);
    if (oldTaken) oldTaken();
  }
  auto* in = new IncomingCatalogue{boot, CatalogFilterBuilder(boot->products), std::move(taken)};
  incoming_.reset(in);
  in->work =
      new SlicedWork([in] { return in->index.build(64); }, [this] { _swapCatalogue(); }, this);
  in->work->start();
}

void PosScreen::_swapCatalogue() {
  std::unique_ptr<IncomingCatalogue> in = std::move(incoming_);
  if (!in) return;
  in->work->deleteLater();
  // The old catalogue and its index run to tens of megabytes at a big
  // branch; letting them go takes time of its own, so they go after the
  // swap, a slice at a time.
  QList<Product> oldProducts = std::move(_products);
  std::shared_ptr<const BootData> oldBoot = std::move(_boot);
  CatalogFilter oldIndex = std::move(catalog_);
  catalog_ = in->index.take();
  _boot = std::move(in->boot);
  _products = _boot->products;
  _rebuildCatalog();
  _rebuild();
  oldBoot.reset();
  CatalogFilter::releaseInSlices(std::move(oldIndex), std::move(oldProducts), this);
  if (in->taken) in->taken();
}

QString PosScreen::orderLostNotice() {
  return QStringLiteral(
      "You were signed out, and the open sale could not be kept on this till: it was not saved. "
      "Sign in and ring it up again.");
}

QString PosScreen::recordedSaleNotice(const std::optional<QString>& saleNo, qint64 total,
                                      bool queued) {
  const QString sale = saleNo && !saleNo->trimmed().isEmpty()
                           ? QStringLiteral("Sale %1 of %2").arg(*saleNo, money(total))
                           : QStringLiteral("The sale of %1").arg(money(total));
  if (queued)
    return sale + QStringLiteral(
                      " was recorded on this till and will be sent after you sign in. Do not ring "
                      "it up again.");
  return sale + QStringLiteral(" was recorded. Do not ring it up again.");
}

QString PosScreen::_spentSaleNotice() const {
  bool queued = false;
  for (const OutboxOp& op : store_.outbox()) queued |= op.clientId == _spentRef;
  std::optional<QString> saleNo;
  qint64 total = _order.cartTotal();
  if (payment_) {
    total = payment_->state().total();
    if (payment_->receipt()) saleNo = payment_->receipt()->saleNo;
  }
  // Queued, the sale goes by the number its receipt shows until the server
  // numbers it.
  if (!saleNo && queued) saleNo = receipt::provisionalSaleNo(_spentRef);
  return recordedSaleNotice(saleNo, total, queued);
}

namespace {
// Laid over the register while it waits for the server's sign-out: the
// screen is dimmed and a card in its middle says what is happening.
class SigningOutCover : public QWidget {
 public:
  explicit SigningOutCover(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signingOutCover"));
    setAccessibleName(text());
    font_ = TextStyle{.size = 15, .weight = 700}.font();
    spinner_ = new ZtkSpinner(22, ZtkColors::brand, this);
  }
  static QString text() { return QStringLiteral("Signing out…"); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QRect c = card();
    spinner_->move(c.left() + kPad, c.center().y() - spinner_->height() / 2 + 1);
  }
  void paintEvent(QPaintEvent*) override {
    // Drawn by hand: the register under it (this cover included) is
    // disabled, and disabled labels would be drawn faint.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), ZtkColors::withOpacity(ZtkColors::page, 0.6));
    const QRect c = card();
    p.setPen(QPen(ZtkColors::divider, 1));
    p.setBrush(ZtkColors::white);
    p.drawRoundedRect(QRectF(c).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.setFont(font_);
    p.setPen(ZtkColors::ink);
    const int textLeft = c.left() + kPad + spinner_->width() + kGap;
    ZtkText::draw(p, QRect(textLeft, c.top(), c.right() - kPad - textLeft, c.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  static constexpr int kPad = 24;
  static constexpr int kGap = 14;
  QRect card() const {
    const int w =
        kPad * 2 + spinner_->width() + kGap + QFontMetrics(font_).horizontalAdvance(text()) + 2;
    const int h = 72;
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
  }
  QFont font_;
  ZtkSpinner* spinner_;
};
}  // namespace

void PosScreen::_showSigningOut() {
  if (!signingOutCover_) signingOutCover_ = new SigningOutCover(this);
  signingOutCover_->setGeometry(rect());
  signingOutCover_->show();
  signingOutCover_->raise();
}

void PosScreen::_signOut(bool force, const QString& why) {
  if (closed_ || (signingOut_ && !force)) return;
  QPointer<PosScreen> self(this);
  auto leave = [self] {
    if (!self || self->closed_) return;
    self->store_.clearSession();
    // Signed out, the register talks to nobody any more: its timers stop and
    // replies still on their way change nothing.
    self->_close();
    const QString notice = self->signOutNotices_.join(QLatin1Char(' '));
    if (!notice.isEmpty()) emit self->sessionNotice(notice);
    if (self->onSessionChanged_) self->onSessionChanged_();
  };
  auto proceed = [self, force, why, leave] {
    if (!self || self->closed_) return;
    // A forced sign-out may end one that waits for the server: what that
    // one has said still holds.
    if (!self->signingOut_) self->signOutNotices_.clear();
    if (!why.isEmpty()) self->signOutNotices_ << why;
    // The open order is held first, so nothing is lost; a sale already
    // queued is not, or it could be charged twice, and the cashier is told
    // it was recorded instead.
    const bool spent = self->_linesSpent();
    self->keepNotices_ = true;
    const bool kept = self->_order.isEmpty() || spent || self->_holdSale();
    self->keepNotices_ = false;
    if (!kept && !force) {
      self->signOutNotices_.clear();
      self->_toast(
          QStringLiteral("The order could not be held on this till, so you are still signed in."));
      return;
    }
    if (spent) self->signOutNotices_ << self->_spentSaleNotice();
    if (!kept) self->signOutNotices_ << orderLostNotice();
    // Whatever is scanned, typed or tapped from here on would be dropped
    // with the session, so the register takes nothing until it is gone.
    self->signingOut_ = true;
    self->setEnabled(false);
    if (force) {
      leave();
      return;
    }
    self->_showSigningOut();
    // The server's sign-out never fails; the till signs out either way.
    self->api->logout()->then(self, [leave](const Json&) { leave(); });
  };
  if (force) {
    proceed();
    return;
  }
  QString message;
  const int held = int(store_.parkedCount());
  if (!_order.isEmpty())
    message = QStringLiteral("The current order will be held on this till so nothing is lost.");
  else if (held > 0)
    message = QStringLiteral("%1 held sale(s) stay on this till.").arg(held);
  else
    message = QStringLiteral("You will need to sign in again to use this till.");
  confirmAction(this, QStringLiteral("Sign out?"), message, QStringLiteral("Sign out"),
                [proceed](bool ok) {
                  if (ok) proceed();
                });
}
