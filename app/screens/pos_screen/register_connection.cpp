#include "screens/pos_screen/register_connection.h"

#include <QPointer>

#include "api/api_client.h"
#include "store/pos_store.h"
#include "sync_service/outbox_flush.h"
#include "sync_service/unreadable_data.h"

namespace {
std::function<std::unique_ptr<Ticker>()>& tickerFactory() {
  static std::function<std::unique_ptr<Ticker>()> factory;
  return factory;
}

void run(const RegisterConnection::Done& done) {
  if (done) done();
}
}  // namespace

void RegisterConnection::setTickerFactoryForTests(
    std::function<std::unique_ptr<Ticker>()> factory) {
  tickerFactory() = std::move(factory);
}

RegisterConnection::RegisterConnection(PosStore& store, ApiClient* api, BootSource boot,
                                       std::unique_ptr<Ticker> ping, QObject* parent)
    : QObject(parent), store_(store), api_(api), boot_(std::move(boot)) {
  if (ping)
    ticker_ = std::move(ping);
  else
    ticker_ = tickerFactory() ? tickerFactory()() : Ticker::make();
}

RegisterConnection::~RegisterConnection() {
  close();
}

void RegisterConnection::start() {
  if (closed_) return;
  ticker_->start(kPingInterval, [this] { ping(); });
}

void RegisterConnection::close() {
  if (closed_) return;
  closed_ = true;
  ticker_->stop();
  // Nothing is stored once the register has closed (signed out).
  if (update_) update_->drop();
}

// ---- state ------------------------------------------------------------------

bool RegisterConnection::offlineNow() const {
  return store_.offline() || !_online;
}

RegisterConnection::State RegisterConnection::state() const {
  if (store_.offline()) return State::offlineMode;
  return _online ? State::online : State::noConnection;
}

QString RegisterConnection::label(State state) {
  switch (state) {
    case State::offlineMode:
      return QStringLiteral("Offline mode");
    case State::online:
      return QStringLiteral("Online");
    case State::noConnection:
      break;
  }
  return QStringLiteral("No connection");
}

bool RegisterConnection::anyPending() const {
  return store_.pendingCount() > 0;
}

QString RegisterConnection::backOnlineNotice() {
  return QStringLiteral("Back online — syncing queued sales.");
}

QString RegisterConnection::expiredOnRefreshNotice() {
  return QStringLiteral("Your POS session has expired. Please sign in again.");
}

QString RegisterConnection::expiredOnSyncNotice() {
  return QStringLiteral(
      "Your POS session has expired. Sign in again — your queued sales are safe.");
}

QString RegisterConnection::syncNotice(const SyncOutcome& o) const {
  if (o.error) return *o.error;
  if (o.conflicts > 0)
    return QStringLiteral("Synced %1 sale(s) · %2 need review (see Sync status).")
        .arg(o.synced)
        .arg(o.conflicts);
  if (o.synced > 0) return QStringLiteral("Synced %1 sale(s).").arg(o.synced);
  // Nothing is "up to date" while queued or held sales cannot be read.
  return unreadableDataNotice(store_).value_or(QStringLiteral("Already up to date."));
}

void RegisterConnection::expire(const QString& why) {
  // The register signs out and closes this connection; nothing follows.
  Q_EMIT sessionExpired(why);
  close();
}

// ---- the 20 s check ---------------------------------------------------------

void RegisterConnection::ping(Done done) {
  if (closed_) return;
  // Any failure, an error status included, counts as unreachable.
  api_->health()->then(
      this, [this, done](const Json&) { pinged(true, done); },
      [this, done](const ApiException&) { pinged(false, done); });
}

void RegisterConnection::pinged(bool reached, Done done) {
  if (closed_) return run(done);
  const bool wasOffline = !_online;
  _online = reached;
  Q_EMIT changed();
  if (reached && wasOffline) Q_EMIT notice(backOnlineNotice());
  // Whatever the check said and also in offline mode: a sync that cannot
  // reach the server only records why.
  if (!_busy && anyPending()) return syncOutbox(true, std::move(done));
  run(done);
}

// ---- refresh ----------------------------------------------------------------

void RegisterConnection::refresh(bool silent, Done done) {
  if (closed_) return run(done);
  if (!silent) {
    // A refresh a person starts never overlaps one a person started.
    if (_busy) return run(done);
    _busy = true;
    Q_EMIT changed();
  }
  api_->health()->then(
      this,
      [this, silent, done](const Json&) {
        if (closed_) return run(done);
        _online = true;
        Q_EMIT changed();
        catalogueStep(silent, done);
      },
      [this, silent, done](const ApiException& e) {
        if (closed_) return run(done);
        refreshFailed(e.statusCode, silent, done);
      });
}

void RegisterConnection::catalogueStep(bool silent, Done done) {
  std::shared_ptr<const BootData> boot = boot_ ? boot_() : nullptr;
  if (store_.offline() || !boot) return syncStep(silent, std::move(done));
  // The reply comes as text: a whole branch catalogue is read a slice at a
  // time (see CatalogueUpdate).
  api_->catalogText(boot->catalogVersion)
      ->thenText(
          this,
          [this, boot, silent, done](const QString& reply) {
            if (closed_) return run(done);
            applyCatalogue(reply, boot, silent, done);
          },
          [this, silent, done](const ApiException& e) {
            if (closed_) return run(done);
            // Only an expired session stops the refresh; any other error
            // leaves the saved catalogue as it is.
            if (e.statusCode == 401) return refreshFailed(401, silent, done);
            syncStep(silent, done);
          });
}

void RegisterConnection::applyCatalogue(const QString& reply,
                                        const std::shared_ptr<const BootData>& asked, bool silent,
                                        Done done) {
  // Two refreshes may overlap: the reply that arrived last wins, as it
  // would if each were applied at once.
  if (update_) update_->drop();
  // Built on the boot data of the moment the reply has been read; another
  // refresh may have replaced it. The boot data that was asked for serves
  // only when there is none: without its catalogue, so that the old one is
  // not kept alive by the update.
  BootData head = *asked;
  head.products.clear();
  auto fallback = std::make_shared<const BootData>(std::move(head));
  auto base = [this, fallback]() -> std::shared_ptr<const BootData> {
    std::shared_ptr<const BootData> now = boot_ ? boot_() : nullptr;
    return now ? now : fallback;
  };
  auto* update = new CatalogueUpdate(
      store_, reply, base,
      [this, silent, done](const CatalogueUpdate::Result& result) {
        catalogueApplied(result, silent, done);
      },
      this);
  update_ = update;
  update->start();
}

void RegisterConnection::catalogueApplied(const CatalogueUpdate::Result& result, bool silent,
                                          Done done) {
  if (closed_) return run(done);
  switch (result.outcome) {
    case CatalogueUpdate::Outcome::stored:
      break;
    case CatalogueUpdate::Outcome::noCatalogue:
      // A reply that does not read as a catalogue: the saved one stays.
      _online = false;
      Q_EMIT changed();
      return syncStep(silent, std::move(done));
    case CatalogueUpdate::Outcome::malformed:
      // Not a JSON object: the unexpected reply it is, ignored like any
      // other error of the catalogue request.
    case CatalogueUpdate::Outcome::unchanged:
    case CatalogueUpdate::Outcome::dropped:
      return syncStep(silent, std::move(done));
  }
  Q_EMIT catalogueReplaced(result.boot);
  if (closed_) return run(done);
  if (!taker_) return syncStep(silent, std::move(done));
  QPointer<RegisterConnection> self(this);
  taker_(result.boot, [self, silent, done] {
    if (!self) return;
    if (self->closed_) return run(done);
    self->syncStep(silent, done);
  });
}

void RegisterConnection::refreshFailed(int statusCode, bool silent, Done done) {
  if (statusCode == 401) {
    expire(expiredOnRefreshNotice());
    return run(done);  // no sync with an expired session
  }
  // An error status means the server answered.
  _online = statusCode != 0;
  Q_EMIT changed();
  syncStep(silent, std::move(done));
}

void RegisterConnection::syncStep(bool silent, Done done) {
  if (closed_) return run(done);
  syncOutbox(silent, [this, silent, done] { refreshEnded(silent, done); });
}

void RegisterConnection::refreshEnded(bool silent, const Done& done) {
  if (!silent && !closed_) {
    _busy = false;
    Q_EMIT changed();
  }
  run(done);
}

// ---- sync -------------------------------------------------------------------

void RegisterConnection::syncOutbox(bool silent, Done done) {
  if (closed_) return run(done);
  flushOutbox(store_, *api_, this, [this, silent, done](const SyncOutcome& outcome) {
    if (closed_) return run(done);
    Q_EMIT changed();
    if (outcome.statusCode == 401) {
      expire(silent ? QString() : expiredOnSyncNotice());
      return run(done);
    }
    if (!silent) Q_EMIT notice(syncNotice(outcome));
    run(done);
  });
}

void RegisterConnection::syncByHand(Done then) {
  if (closed_ || _busy) return;
  _busy = true;
  Q_EMIT changed();
  syncOutbox(false, [this, then] {
    if (closed_) return;
    _busy = false;
    Q_EMIT changed();
    run(then);
  });
}

// ---- offline switch ---------------------------------------------------------

RegisterConnection::GoingOffline RegisterConnection::goingOffline() const {
  const std::shared_ptr<const BootData> boot = boot_ ? boot_() : nullptr;
  if (boot && boot->can(QStringLiteral("offline"))) return GoingOffline::confirm;
  // Without boot data nobody can tell what the branch allows: a manager.
  if (!boot || boot->guardrails.offlineRequireManager) return GoingOffline::managerApproval;
  return GoingOffline::confirm;
}

void RegisterConnection::setOfflineMode(bool on) {
  if (closed_) return;
  store_.setOffline(on);
  Q_EMIT changed();
  // Back online: the catalogue and the queue at once.
  if (!on) refresh(false);
}
