#pragma once

// The register's connection, without widgets: the 20 s health check, the
// refresh (health, catalogue changes, then the outbox), syncing by hand, the
// offline switch, and the forced sign-out when the server no longer takes the
// session (401). PosScreen wires it to its pill, bars, keys and notices; tests
// drive it directly with a scripted server and a ManualTicker.
//
//   auto* c = new RegisterConnection(store, api, [this] { return _boot; }, {}, this);
//   connect(c, &RegisterConnection::changed, this, [this] { _rebuild(); });
//   connect(c, &RegisterConnection::notice, this, [this](const QString& t) { _toast(t); });
//   connect(c, &RegisterConnection::sessionExpired, this,
//           [this](const QString& why) { _signOut(true, why); });
//   c->start();
//
// Every step that waits on the server or the outbox flush checks afterwards
// whether the connection was closed meanwhile; once closed it changes,
// emits and sends nothing more.
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "models/boot.h"
#include "models/order.h"
#include "screens/pos_screen/catalogue_update.h"
#include "util/ticker.h"

class ApiClient;
class PosStore;

class RegisterConnection : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPingInterval{20000};

  // The register's boot data at the moment of asking (none without one).
  using BootSource = std::function<std::shared_ptr<const BootData>()>;
  // Runs when a piece of work has ended (whatever its outcome).
  using Done = std::function<void()>;

  // `api` is the register's client, used and never closed here. `ping`
  // drives the 20 s check (a real timer when none is given, or the tests'
  // factory's).
  RegisterConnection(PosStore& store, ApiClient* api, BootSource boot,
                     std::unique_ptr<Ticker> ping = {}, QObject* parent = nullptr);
  ~RegisterConnection() override;

  // How the register takes a stored catalogue update: it runs `taken` once
  // it sells from the new catalogue (preparing it may take a few turns of
  // the event loop); the refresh goes on from there. Without one, an update
  // counts as taken once catalogueReplaced has been emitted.
  using CatalogueTaker = std::function<void(std::shared_ptr<const BootData> boot, Done taken)>;
  void setCatalogueTaker(CatalogueTaker taker) { taker_ = std::move(taker); }

  // Tests: registers built while it is set take their 20 s timer from it.
  static void setTickerFactoryForTests(std::function<std::unique_ptr<Ticker>()> factory);

  // Starts the 20 s check.
  void start();
  // Stops the check; replies that arrive later change nothing.
  void close();
  bool closed() const { return closed_; }
  Ticker& ticker() const { return *ticker_; }

  // ---- state ----------------------------------------------------------------
  // The last health check or refresh reached the server.
  bool _online = true;
  // A refresh or sync that a person started is running.
  bool _busy = false;
  // The offline switch is on, or the last check failed.
  bool offlineNow() const;
  enum class State { offlineMode, online, noConnection };
  State state() const;
  // "Offline mode", "Online" or "No connection".
  static QString label(State state);

  // ---- work -----------------------------------------------------------------
  // The 20 s check: health (6 s), the notice when the server is back, then a
  // quiet sync when sales are pending and nobody runs a refresh or sync.
  void ping(Done done = {});
  // Health, catalogue changes (unless the offline switch is on), then the
  // outbox. Not silent: only when no refresh or sync started by a person
  // runs; busy meanwhile and ending with a notice.
  void refresh(bool silent = false, Done done = {});
  // Sends the outbox; not silent, ends with a notice.
  void syncOutbox(bool silent = false, Done done = {});
  // A sync started by a person (nothing while one runs); `then` runs after
  // it, unless the connection has closed meanwhile.
  void syncByHand(Done then);

  // What switching offline mode on asks of the person at the till.
  enum class GoingOffline { confirm, managerApproval };
  GoingOffline goingOffline() const;
  // Stores the switch; after switching it off, a refresh (not silent).
  void setOfflineMode(bool on);

  // The notices.
  static QString backOnlineNotice();
  static QString expiredOnRefreshNotice();
  static QString expiredOnSyncNotice();
  // The notice of a sync started by a person.
  QString syncNotice(const SyncOutcome& outcome) const;

 Q_SIGNALS:
  // The connection state, the busy flag or the outbox changed: draw again.
  void changed();
  // The register's short notice.
  void notice(const QString& text);
  // A new catalogue was stored; the register takes it from here on (see
  // setCatalogueTaker).
  void catalogueReplaced(std::shared_ptr<const BootData> boot);
  // The server refused the session: the register signs out at once, without
  // asking and without calling the server (and closes this connection).
  // `why` is the notice for the person (empty after a quiet sync): it goes
  // with the sign-out to the sign-in screen, since the register's own
  // notices end with its session.
  void sessionExpired(const QString& why);

 private:
  void pinged(bool reached, Done done);
  void catalogueStep(bool silent, Done done);
  void applyCatalogue(const QString& reply, const std::shared_ptr<const BootData>& asked,
                      bool silent, Done done);
  void catalogueApplied(const CatalogueUpdate::Result& result, bool silent, Done done);
  // Steps 4 and on of a refresh that failed with a server error.
  void refreshFailed(int statusCode, bool silent, Done done);
  void syncStep(bool silent, Done done);
  void refreshEnded(bool silent, const Done& done);
  void expire(const QString& why);
  bool anyPending() const;

  PosStore& store_;
  ApiClient* api_;
  BootSource boot_;
  std::unique_ptr<Ticker> ticker_;
  CatalogueTaker taker_;
  // The catalogue reply being applied; a newer one replaces it.
  QPointer<CatalogueUpdate> update_;
  bool closed_ = false;
};
