#pragma once

// Waiting on a remote approval request, without widgets: polls the request
// at once and then on every tick of its ticker (3 s), carries the action out
// once a manager has approved it, withdraws it on request, and ends exactly
// once with the action's reply or a text that says why nothing was done.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/json.h"
#include "models/sales.h"
#include "util/ticker.h"

class ApiClient;
struct ApiException;

// How a wait ended: the execute reply, or an error for the person, or
// neither (the request was found carried out already).
struct ApprovalWaitAnswer {
  std::optional<Json> result;
  std::optional<QString> error;
};

class ApprovalWait : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kInterval{3000};

  // `api` is lent and never closed here.
  ApprovalWait(ApiClient* api, ApprovalRequest request, std::unique_ptr<Ticker> ticker,
               QObject* parent = nullptr);
  ~ApprovalWait() override;

  // Runs on every change of what is shown.
  void onChanged(std::function<void()> f) { onChanged_ = std::move(f); }
  // Runs once, when the wait ends (not after close()).
  void onFinished(std::function<void(const ApprovalWaitAnswer&)> f) { onFinished_ = std::move(f); }

  // Starts ticking and polls at once.
  void start();
  // One poll; nothing while a poll, an execute or a cancel runs, or after
  // the end.
  void poll();
  // Withdraws the request (the "Cancel request" button).
  void cancel();
  // The dialog has gone: stops ticking; later replies change nothing.
  void close();

  const ApprovalRequest& request() const { return request_; }
  const QString& status() const { return status_; }
  const std::optional<QString>& notice() const { return notice_; }
  bool polling() const { return polling_; }
  bool executing() const { return executing_; }
  bool cancelling() const { return cancelling_; }
  bool done() const { return done_; }
  bool ticking() const { return ticker_->active(); }
  // "Cancel request" is offered while the request is pending and enabled
  // until the wait has ended (and while no cancel runs).
  bool cancelOffered() const { return status_ == QLatin1String("pending"); }
  bool cancelEnabled() const { return !done_ && !cancelling_; }

  // The title text of a status.
  static QString label(const QString& status);

 private:
  void applyPolled(const ApprovalRequest& polled);
  void pollFailed(const QString& notice);
  void execute();
  void finish(std::optional<QString> error, std::optional<Json> result = std::nullopt);
  void changed();

  ApiClient* api_;
  ApprovalRequest request_;
  std::unique_ptr<Ticker> ticker_;
  std::function<void()> onChanged_;
  std::function<void(const ApprovalWaitAnswer&)> onFinished_;

  QString status_;
  std::optional<QString> notice_;
  bool polling_ = false;
  bool executing_ = false;
  bool cancelling_ = false;
  bool done_ = false;
  bool closed_ = false;
};
