#pragma once

// The server interface of the back office, as far as the till uses it so
// far, answering from the demo branch. It sits on the tests' fake back
// office, which listens on 127.0.0.1 only.
//
// Sign-in and the boot bundle are answered here; every other feature keeps
// its endpoints in a file of its own (demo_<feature>.cpp) with an
// add<Feature>Routes() member that the constructor calls, registering its
// paths with route(). Routed endpoints always need a signed-in session.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <functional>

#include "demo_data.h"
#include "demo_ledger.h"
#include "support/fake_backoffice.h"

class DemoServer : public QObject {
 public:
  explicit DemoServer(QObject* parent = nullptr);

  // Listens on 127.0.0.1:port (0 picks a free port).
  bool listen(quint16 port);
  quint16 port() const { return http_.port(); }
  QString origin() const { return http_.origin(); }
  const DemoBranch& branch() const { return branch_; }
  const DemoLedger& ledger() const { return ledger_; }

  // Going away and coming back (demo_connection.cpp), so a person can watch
  // the till lose the back office, queue sales and send them on its return.
  // Away, it stops listening: the till's calls fail as with no connection.
  // Back, it listens on the same port again, with every session and sale it
  // held. False when the port cannot be taken again.
  bool away() const { return away_; }
  void goAway();
  bool comeBack();
  // Lines for the person watching the back office (main prints them): the
  // catalogue requests, going away and coming back. Nothing when unset.
  std::function<void(const QString&)> log;
  // The local time now, for the branch stock's count stamps (tests set it).
  std::function<QDateTime()> now = &QDateTime::currentDateTime;

 private:
  using Request = FakeBackOffice::Request;
  using Response = FakeBackOffice::Response;

  // What a routed endpoint is handed: the request, the signed-in account, the
  // JSON body of a POST (an empty object without one) and the captures of
  // the path pattern (captured(1) is the first group).
  struct Call {
    const Request& request;
    int account;
    const Json& body;
    QRegularExpressionMatch match;
  };
  using RouteHandler = std::function<Response(const Call&)>;
  // `pattern` matches the whole path (without the query), for example
  // "/api/v1/pos/sales/(\\d+)".
  void route(const QByteArray& method, const QString& pattern, RouteHandler handler);

  void addSalesRoutes();      // demo_sales.cpp
  void addApprovalsRoutes();  // demo_approvals.cpp
  void addStockRoutes();      // demo_stock.cpp
  // Moves the stock of a line sold or taken back, of a product whose stock
  // is kept: its shade's for a shade line, else the product's (a line
  // without a shade of a product with shades moves nothing). False when
  // nothing moved. demo_stock.cpp.
  bool moveStock(qint64 productId, qint64 shadeId, qint64 delta);
  // After stock moved: a new catalogue version, so the till's next refresh
  // brings the new stock instead of "unchanged".
  void catalogueChanged();
  // Void, returns, refunds and the execute of approved requests
  // (demo_actions.cpp); carryOut does one action once per client id.
  void addActionRoutes();
  Response carryOut(const QString& action, const Json& payload, const QString& clientId);
  void addCheckoutRoutes();   // demo_checkout.cpp
  void addConnectionRoutes();  // demo_connection.cpp: catalogue changes

  struct Route {
    QByteArray method;
    QRegularExpression path;
    RouteHandler handler;
  };

  struct Challenge {
    int account = -1;
    QDateTime expires;
    int wrongCodes = 0;
  };

  Response answer(const Request& request);
  Response login(const Json& body);
  Response verifySecondFactor(const Json& body);
  Response bootstrap(int account) const;
  Response logout(const Request& request);
  Response resetPassword(const Json& body);
  Response verifyManager(int account, const Json& body);

  void addPaymentsRoutes();  // demo_payments.cpp
  // Product pictures and the barcode look-up (demo_catalogue.cpp).
  void addCatalogueRoutes();

  // The signed-in account of the request's token, or -1.
  int sessionOf(const Request& request) const;
  Response startSession(int account);
  // The account with that e-mail (any case, blanks around ignored), or -1.
  int accountByEmail(const QString& email) const;
  static QString newToken();

  FakeBackOffice http_;
  DemoBranch branch_;
  DemoLedger ledger_;
  QHash<QString, int> sessions_;  // token -> account index
  QHash<QString, Challenge> challenges_;
  QList<Route> routes_;
  int catalogueRevision_ = 1;                    // "demo-1" at start
  QHash<QPair<qint64, qint64>, QString> moved_;  // (product, shade) -> when its stock last moved
  bool away_ = false;
  quint16 awayFrom_ = 0;  // the port to come back on
};
