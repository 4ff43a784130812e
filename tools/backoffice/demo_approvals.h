#pragma once

// Remote approval requests of the demo back office. A till asks a manager
// for a void, return or refund ("request"), polls its request ("get") and may
// withdraw it while it waits ("cancel"); a manager on another till lists the
// requests and approves or declines one with their own POS PIN ("decide").
// Requests live in DemoLedger::approvals; a waiting one expires after
// kOpenMinutes.
//
// Carrying an approved request out (POST /pos/approvals/{id}/execute) belongs
// to the after-sale actions, which own voids, returns and refunds: their
// route takes the request with find(), checks that its "status" is
// "approved", sets "executing", carries out the action from its "payload"
// ({"sale_id", then the action's fields}) and ends with setOutcome():
// "executed", or "failed" with the reason in "error". Until that route exists
// the requesting till's execute call gets 404.
#include <QDateTime>
#include <QString>
#include <functional>

#include "demo_data.h"
#include "demo_ledger.h"
#include "support/fake_backoffice.h"

class ApprovalDesk {
 public:
  using Response = FakeBackOffice::Response;
  static constexpr int kOpenMinutes = 15;
  static constexpr int kDefaultLimit = 50;
  static constexpr int kMaxLimit = 200;

  // `location`: the branch's name, shown on every request. `now` gives the
  // time in UTC (tests fix it).
  ApprovalDesk(DemoLedger& ledger, QString location,
               std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);

  // POST /pos/approvals/request: {"action", "client_id", "payload"}. Answers
  // {"status": "created" or "duplicate", "request": {...}}; "duplicate" with
  // the open request when the same client id was seen before or the same
  // action on that sale is still open (waiting, approved or being carried out).
  Response request(const DemoAccount& who, const Json& body);
  // GET /pos/approvals/{id}: {"request": {...}}, for the requester and for
  // anyone who may approve it.
  Response get(const DemoAccount& who, qint64 id);
  // GET /pos/approvals?status=&limit=: {"items": [...]}, newest first, for a
  // user who may approve any action. "approved" also lists requests approved
  // and then carried out (or that failed then); "all" lists every status.
  Response list(const DemoAccount& who, const QString& status, int limit);
  // POST /pos/approvals/{id}/cancel: a waiting request is withdrawn.
  Response cancel(const DemoAccount& who, qint64 id);
  // POST /pos/approvals/{id}/decide: {"decision", "pin", "note"}; the PIN must
  // be the deciding manager's own.
  Response decide(const DemoAccount& who, qint64 id, const Json& body);

  // The request with that id (expired first when its time is up), or nullptr.
  Json* find(qint64 id);
  // Ends a request that was being carried out: "executed", or "failed" with
  // `error`.
  void setOutcome(Json& request, bool executed, const QString& error = {});

  static bool mayApprove(const DemoAccount& who, const QString& action);
  static bool mayApproveAny(const DemoAccount& who);

 private:
  void expireDue();
  QString stamp() const;

  DemoLedger& ledger_;
  QString location_;
  std::function<QDateTime()> now_;
};
