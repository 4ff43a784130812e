#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "models/json.h"

class QTimer;

// The error of every server call. Callers branch on statusCode: 0 means the
// server could not be reached (or did not answer in time), 401 means the
// session has expired; every other status is shown to the user as `message`.
struct ApiException {
  int statusCode = 0;
  QString message;

  // Status 0 with the connection sentence.
  static ApiException unreachable();
  // Whether the server may have carried the request out all the same: no
  // reply at all (status 0), or a gateway's 502, 503 or 504, which say as
  // little about it. An action is then looked up again, not given up on.
  bool outcomeUnknown() const;
};

// One server call in flight, returned by every endpoint method of ApiClient.
//
// Attach the callbacks at once, in the same turn of the event loop that
// started the call:
//
//   client->sale(id)->then(this,
//       [this](const Json& reply) { showSale(SaleDetail::fromJson(reply)); },
//       [this](const ApiException& e) { showError(e.message); });
//
// Exactly one of the two callbacks runs, later, on the event loop: never
// inside the endpoint method, then() or ApiClient::close(). Neither runs once
// `context` (the screen or dialog that asked) has been destroyed, so a page
// that closes while its call is in flight needs no clean-up; the request
// itself still runs to its end. The call deletes itself after delivering;
// keep at most a QPointer<ApiCall> to it. A call finishing with no callbacks
// attached is dropped.
class ApiCall : public QObject {
  Q_OBJECT

 public:
  using OnReply = std::function<void(const Json& reply)>;
  using OnError = std::function<void(const ApiException& error)>;

  using OnText = std::function<void(const QString& text)>;

  // `context` must not be null. Without `onError` a failure is ignored.
  void then(QObject* context, OnReply onReply, OnError onError = {});
  // For a call whose reply comes as text (see ApiClient::catalogText): a
  // reply of status 200 to 299 is handed over as its text, unread; failures
  // come as for every call.
  void thenText(QObject* context, OnText onText, OnError onError = {});

 private:
  friend class ApiClient;
  // `quiet`: every failure completes as an empty reply instead (sign-out).
  // `asText`: a successful reply is kept as text, not read as JSON.
  explicit ApiCall(bool quiet, bool asText = false);
  ~ApiCall() override;

  void start(QNetworkReply* reply, std::chrono::milliseconds timeout);
  // Breaks the transfer off and fails with status 0.
  void breakOff();
  bool running() const { return reply_ != nullptr; }

  void headArrived();
  void bodyArrived();
  void transferEnded();
  void finish(Json reply);
  void fail(const ApiException& error);
  void stopTransfer();
  void deliverWhenAttached();
  void deliver();

  const bool quiet_;
  const bool asText_;
  QPointer<QNetworkReply> reply_;
  QTimer* timer_ = nullptr;
  bool headSeen_ = false;
  QByteArray body_;

  bool attached_ = false;
  bool done_ = false;
  bool deliveryQueued_ = false;
  QPointer<QObject> context_;
  OnReply onReply_;
  OnError onError_;
  OnText onText_;
  std::optional<Json> result_;
  std::optional<QString> text_;
  std::optional<ApiException> error_;
};
