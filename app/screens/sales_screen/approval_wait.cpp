/*
 * Follows one approval request from its first poll to a single end. Poll replies go to
 * applyPolled(), which ends the wait, starts execute() or just announces the change; execute() and
 * cancel() end it from their own replies, or hand back to polling when the outcome of an execute
 * is unknown. A cancel may overlap a poll or an execute, so each reply clears its own flag first
 * and then checks whether the wait has closed or ended. finish() is the one way out to the owner.
 */
#include "screens/sales_screen/approval_wait.h"

#include "api/api_client.h"
#include "util/format.h"

namespace {
const QString kDropped = QStringLiteral("Connection dropped \u2014 retrying\u2026");
const QString kUnreadable = QStringLiteral("Unexpected response from server.");

bool is(const QString& status, const char* value) {
  return status == QLatin1String(value);
}
}  // namespace

// A null ticker is replaced by Ticker::make(), so the other methods use ticker_ unchecked. status_
// is copied from request_, not from the moved-from parameter, which relies on request_ being
// declared before it.
ApprovalWait::ApprovalWait(ApiClient* api, ApprovalRequest request, std::unique_ptr<Ticker> ticker,
                           QObject* parent)
    : QObject(parent),
      api_(api),
      request_(std::move(request)),
      ticker_(ticker ? std::move(ticker) : Ticker::make()),
      status_(request_.status) {}

ApprovalWait::~ApprovalWait() {
  ticker_->stop();
}

QString ApprovalWait::label(const QString& status) {
  if (is(status, "pending")) return QStringLiteral("Waiting for a manager");
  if (is(status, "approved")) return QStringLiteral("Approved \u2014 completing\u2026");
  if (is(status, "executing")) return QStringLiteral("Completing\u2026");
  if (is(status, "executed")) return QStringLiteral("Completed");
  if (is(status, "declined")) return QStringLiteral("Declined");
  if (is(status, "expired")) return QStringLiteral("Expired");
  if (is(status, "cancelled")) return QStringLiteral("Cancelled");
  if (is(status, "failed")) return QStringLiteral("Failed");
  // A status not listed here still gets a readable title.
  return humanize(status);
}

void ApprovalWait::start() {
  status_ = request_.status;
  ticker_->start(kInterval, [this] { poll(); });
  poll();
}

void ApprovalWait::poll() {
  // A tick during a slow poll is skipped, not queued.
  if (polling_ || executing_ || cancelling_ || done_ || closed_) return;
  polling_ = true;
  api_->approval(request_.id)
      ->then(
          this,
          [this](const Json& reply) {
            polling_ = false;
            if (closed_ || done_) return;
            ApprovalRequest polled;
            try {
              polled = ApprovalRequest::fromJson(json::readObject(reply, "request"));
            } catch (const FormatError&) {
              // A reply that cannot be parsed counts as a failed poll: status_ keeps its last
              // value and the ticker keeps running.
              pollFailed(kUnreadable);
              return;
            }
            applyPolled(polled);
          },
          [this](const ApiException& e) {
            polling_ = false;
            if (closed_ || done_) return;
            // Status code 0 is shown as a dropped connection; with any other code the exception's
            // own message is shown.
            pollFailed(e.statusCode == 0 ? kDropped : e.message);
          });
}

void ApprovalWait::pollFailed(const QString& notice) {
  // Not an end: the ticker goes on and the next poll tries again.
  notice_ = notice;
  changed();
}

void ApprovalWait::applyPolled(const ApprovalRequest& polled) {
  status_ = polled.status;
  // A readable reply clears the notice left by an earlier failed poll.
  notice_.reset();
  if (is(status_, "approved")) {
    // From here the execute or cancel reply decides, so ticks are not needed; execute() restarts
    // the ticker if its outcome stays unknown.
    ticker_->stop();
    // Withdrawing it was asked for: its reply decides the end.
    if (!cancelling_) execute();
    changed();
  } else if (is(status_, "declined")) {
    const QString note = polled.approverNote.value_or(QString());
    finish(note.isEmpty() ? QStringLiteral("The manager declined this request.")
                          : QStringLiteral("The manager declined: ") + note);
  } else if (is(status_, "expired")) {
    finish(QStringLiteral("The approval request expired. Please send a new one."));
  } else if (is(status_, "cancelled")) {
    finish(QStringLiteral("The approval request was cancelled."));
  } else if (is(status_, "failed")) {
    const QString error = polled.error.value_or(QString());
    finish(error.isEmpty() ? QStringLiteral("The approved action could not be completed.") : error);
  } else if (is(status_, "executed")) {
    finish(std::nullopt);
  } else {
    // Pending, executing and unlisted statuses end nothing; the next tick asks again.
    changed();
  }
}

void ApprovalWait::execute() {
  if (done_ || closed_) return;
  executing_ = true;
  api_->executeApproval(request_.id)
      ->then(
          this,
          [this](const Json& reply) {
            executing_ = false;
            if (closed_ || done_) return;
            finish(std::nullopt, reply);
          },
          [this](const ApiException& e) {
            executing_ = false;
            if (closed_ || done_) return;
            if (e.outcomeUnknown()) {
              // The server may have carried it out all the same: ask it
              // again instead of reporting a failure. "executed" ends as a
              // success, "approved" (the execute never arrived) executes
              // once more.
              notice_ = e.statusCode == 0 ? kDropped : e.message;
              // applyPolled() stopped the ticker on approval, so without this restart no further
              // poll would come. executing_ is already false here, so poll() is not held back.
              ticker_->start(kInterval, [this] { poll(); });
              changed();
              return;
            }
            finish(e.message);
          });
}

// Either reply ends the wait: a failed cancel finishes with its message and does not go back to
// polling.
void ApprovalWait::cancel() {
  if (done_ || closed_ || cancelling_) return;
  cancelling_ = true;
  changed();
  api_->cancelApproval(request_.id)
      ->then(
          this,
          [this](const Json&) {
            cancelling_ = false;
            if (closed_) return;
            finish(QStringLiteral("Approval request cancelled."));
          },
          [this](const ApiException& e) {
            cancelling_ = false;
            if (closed_) return;
            finish(e.message);
          });
}

// Unlike finish(), this leaves done_ unset and calls no callback.
void ApprovalWait::close() {
  closed_ = true;
  ticker_->stop();
}

void ApprovalWait::finish(std::optional<QString> error, std::optional<Json> result) {
  // Exactly once: a late reply (a cancel after a poll has ended it) is dropped.
  if (done_) return;
  // Set before the callbacks, so a nested finish() returns at the check above. onFinished_ runs
  // last because its receiver may close the dialog.
  done_ = true;
  ticker_->stop();
  changed();
  if (onFinished_) onFinished_(ApprovalWaitAnswer{std::move(result), std::move(error)});
}

void ApprovalWait::changed() {
  if (onChanged_) onChanged_();
}
