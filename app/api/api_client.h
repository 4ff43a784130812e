#pragma once

// The till's only way to the back-office server: JSON over HTTPS under
// "/api/v1". Every endpoint method starts one request and returns its
// ApiCall; attach the callbacks right away (see api/api_call.h):
//
//   api->catalog(version)->then(this,
//       [this](const Json& reply) { applyCatalog(reply); },
//       [this](const ApiException& e) {
//         if (e.statusCode == 0) showOffline();        // no connection
//         else if (e.statusCode == 401) signOut();     // session expired
//         else showError(e.message);                   // shown unchanged
//       });
//
// Replies are handed back unchanged; the callers read them. Several calls may
// be in flight at once and finish in any order. Everything runs on the event
// loop of the thread that created the client.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

#include "api/api_call.h"
#include "models/json.h"

class QNetworkAccessManager;

// Arguments of the sales list query; only the fields that are set are sent.
struct SalesQuery {
  qint64 cashier = 0;  // sent when greater than 0
  QString from;
  QString to;
  std::optional<qint64> maxTotal;
  std::optional<qint64> minTotal;
  QString method;
  int page = 1;
  QString search;  // trimmed; sent when not blank
  QString sort;
  QString status;
  int perPage = 50;  // sent when not 50
  bool summary = false;
};

// Filters of the payments list; "status" is sent also when empty.
struct PaymentsQuery {
  QString from;
  QString method;
  QString search;
  QString status;
  QString to;
};

class ApiClient : public QObject {
  Q_OBJECT

 public:
  struct Timeouts {
    std::chrono::milliseconds standard{20000};
    std::chrono::milliseconds health{6000};
    std::chrono::milliseconds sync{30000};
  };

  // A client of the server this till was built for.
  explicit ApiClient(QObject* parent = nullptr);
  // A client of `origin` (tests, the local back office): blanks and trailing
  // "/" are removed.
  explicit ApiClient(const QString& origin, QObject* parent = nullptr);
  // Like close(): calls still in flight fail with status 0.
  ~ApiClient() override;

  // The origin fixed when the application was built.
  static QString serverOrigin();
  // Tests: clients created without an origin use `origin` instead of the
  // built-in one; an empty text restores the built-in origin.
  static void setOriginForTests(const QString& origin);

  const QString& baseUrl() const { return baseUrl_; }

  // The session token; read by every request when it builds its headers.
  const std::optional<QString>& token() const { return token_; }
  void setToken(const std::optional<QString>& token) { token_ = token; }

  // How long a call waits for the reply's head, and for the next piece of its
  // body. Tests shorten them.
  const Timeouts& timeouts() const { return timeouts_; }
  void setTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }

  // Breaks off every call in flight (status 0; a sign-out completes) and
  // makes every later call fail the same way.
  void close();
  bool isClosed() const { return closed_; }

  // Session and staff.
  ApiCall* login(const QString& email, const QString& password, const QString& tillName);
  ApiCall* verify2fa(const QString& challengeToken, const QString& code, const QString& tillName);
  ApiCall* bootstrap();
  // The same with the reply handed over as text (ApiCall::thenText): the
  // bundle holds the whole branch catalogue, which the sign-in reads away
  // from the UI thread.
  ApiCall* bootstrapText();
  // Never fails: completes with an empty object whatever the server says.
  ApiCall* logout();
  ApiCall* resetPassword(const QString& managerEmail, const QString& managerPin,
                         const QString& newPassword, const QString& staffEmail);
  ApiCall* verifyManager(const QString& email, const QString& permission, const QString& pin,
                         const QString& ref);

  // Till and catalogue.
  ApiCall* health();
  ApiCall* catalog(const QString& since);
  // The same request with the reply handed over as text (ApiCall::thenText):
  // a whole branch catalogue runs to tens of megabytes, which the register
  // reads a slice at a time. The caller treats text that is not a JSON object
  // as the unexpected reply it is.
  ApiCall* catalogText(const QString& since);
  // A code made only of "." or ".." cannot travel in a path: such a call
  // fails with 400 "Request failed." and nothing is sent.
  ApiCall* barcode(const QString& code);
  // `operations`: array of objects with "client_id", "kind" and "payload".
  ApiCall* sync(const Json& operations);
  // The same request with its body already written as compact JSON text,
  // {"operations":[...]}: a queue of thousands of sales is written over
  // several turns of the event loop rather than in one.
  ApiCall* syncText(const QByteArray& body);
  ApiCall* stock();
  ApiCall* report();

  // Sales and after-sale actions; bodies are carried unchanged.
  ApiCall* sales(const SalesQuery& query);
  ApiCall* sale(qint64 id);
  ApiCall* voidSale(const Json& body);
  ApiCall* createReturn(const Json& body);
  ApiCall* refund(const Json& body);
  ApiCall* requestApproval(const QString& action, const QString& clientId, const Json& payload);

  // Approvals and payments.
  ApiCall* approvals(int limit, const QString& status);
  ApiCall* approval(qint64 id);
  ApiCall* executeApproval(qint64 id);
  ApiCall* cancelApproval(qint64 id);
  ApiCall* decideApproval(qint64 id, const QString& decision, const QString& note,
                          const QString& pin);
  ApiCall* payments(const PaymentsQuery& query);
  ApiCall* confirmPayment(qint64 id, const QString& reference);
  ApiCall* declinePayment(qint64 id, const QString& reason);

 private:
  enum class Verb { Get, Post };

  QList<QPair<QByteArray, QByteArray>> headers() const;
  // `path` follows "/api/v1", starts with "/" and holds any query, with every
  // inserted value already percent-encoded. Without `timeout` the standard
  // one applies; a `quiet` call completes with an empty object on failure.
  // `asText`: the successful reply is kept as text. `bodyText`, when given,
  // is sent as the body instead of `body`.
  ApiCall* call(Verb verb, const QString& path, const std::optional<Json>& body = std::nullopt,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt, bool quiet = false,
                bool asText = false, const QByteArray* bodyText = nullptr);

  QString baseUrl_;
  std::optional<QString> token_;
  Timeouts timeouts_;
  // A manager with a free connection for one more call. Qt opens at most six
  // connections to a host per manager and queues the rest, and a queued call
  // would spend its time-out waiting behind the others; so each manager
  // carries at most six calls at once and another one is made when all are
  // busy.
  QNetworkAccessManager* freeNetwork();

  bool closed_ = false;
  QList<QNetworkAccessManager*> networks_;
  struct InFlight {
    QPointer<ApiCall> call;
    QNetworkAccessManager* network;
  };
  QList<InFlight> inFlight_;
};
