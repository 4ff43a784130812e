#include "sync_service/outbox_flush.h"

#include <QHash>
#include <QPointer>

#include "api/api_client.h"
#include "store/pos_store.h"

namespace {

QString unexpectedMessage(qsizetype n) {
  return QStringLiteral("Sync failed unexpectedly — %1 sale(s) are still queued on this till.")
      .arg(n);
}

QString failureMessage(const ApiException& e, qsizetype n) {
  if (e.statusCode == 401)
    return QStringLiteral(
               "Your POS session has expired. Sign in again — %1 sale(s) are still queued "
               "safely on this till.")
        .arg(n);
  if (e.statusCode == 0)
    return QStringLiteral("No connection to the server — %1 sale(s) are still queued on this till.")
        .arg(n);
  return QStringLiteral(
             "The server could not be reached (error %1) — %2 sale(s) are still queued on this "
             "till.")
      .arg(e.statusCode)
      .arg(n);
}

// The verdicts were not persisted, so every sale sent is still in the outbox
// and goes again with the next flush (the server calls it a duplicate then).
QString storeFailureMessage(qsizetype n) {
  return QStringLiteral(
             "Could not save the sync results on this till — %1 sale(s) are still queued on "
             "this till.")
      .arg(n);
}

SyncOutcome failed(const QString& message, std::optional<int> status = std::nullopt) {
  SyncOutcome o;
  o.error = message;
  o.statusCode = status;
  return o;
}

void deliverLater(QObject* context, const FlushDone& done, const SyncOutcome& outcome) {
  // Queued on the context: dropped if it is destroyed first.
  QMetaObject::invokeMethod(
      context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
}

class FlushRun;

QHash<const PosStore*, FlushRun*>& runs() {
  static QHash<const PosStore*, FlushRun*> r;
  return r;
}

// One flush waiting for the server, and everybody waiting for its outcome.
class FlushRun : public QObject {
 public:
  FlushRun(PosStore& store, qsizetype pending) : store_(store), pending_(pending) {
    runs().insert(&store_, this);
  }

  void wait(QObject* context, FlushDone done) { waiters_.append({context, std::move(done)}); }

  void start(ApiCall* call) {
    // A call that vanishes without answering must not block every later
    // flush of this till.
    connect(call, &QObject::destroyed, this, [this] {
      if (!finished_) finish(failed(failureMessage(ApiException::unreachable(), pending_), 0));
    });
    call->then(
        this, [this](const Json& reply) { finish(apply(reply)); },
        [this](const ApiException& e) {
          finish(failed(failureMessage(e, pending_), e.statusCode));
        });
  }

 private:
  SyncOutcome apply(const Json& reply) {
    QList<OutboxVerdict> verdicts;
    bool malformed = !reply.is_object();
    if (!malformed) {
      auto results = reply.find("results");
      if (results != reply.end() && !results->is_null()) {
        if (!results->is_array()) {
          malformed = true;
        } else {
          for (const Json& r : *results) {
            if (!r.is_object()) {
              malformed = true;  // the verdicts before it still count
              break;
            }
            const QString status = json::readText(r, "status");
            verdicts.append(OutboxVerdict{
                json::readText(r, "client_id"),
                status == QStringLiteral("applied") || status == QStringLiteral("duplicate"),
                json::readOptText(r, "error")});
          }
        }
      }
    }
    if (!store_.applyVerdicts(verdicts)) return failed(storeFailureMessage(pending_));
    if (malformed) return failed(unexpectedMessage(pending_));
    SyncOutcome o;
    for (const OutboxVerdict& v : verdicts) ++(v.taken ? o.synced : o.conflicts);
    return o;
  }

  void finish(const SyncOutcome& outcome) {
    if (finished_) return;
    finished_ = true;
    runs().remove(&store_);
    store_.touchSync(outcome.error);
    for (const Waiter& w : waiters_)
      if (w.context) deliverLater(w.context, w.done, outcome);
    deleteLater();
  }

  struct Waiter {
    QPointer<QObject> context;
    FlushDone done;
  };

  PosStore& store_;
  const qsizetype pending_;
  QList<Waiter> waiters_;
  bool finished_ = false;
};

}  // namespace

void flushOutbox(PosStore& store, ApiClient& client, QObject* context, FlushDone done) {
  Q_ASSERT(context);
  if (FlushRun* running = runs().value(&store)) {
    running->wait(context, std::move(done));
    return;
  }

  // Only what is pending goes; the creation time, status and error stay here.
  Json operations = Json::array();
  for (const OutboxOp& op : store.outbox()) {
    if (op.status != QStringLiteral("pending")) continue;
    Json o = Json::object();
    o["client_id"] = json::utf8(op.clientId);
    o["kind"] = json::utf8(op.kind);
    o["payload"] = op.payload;
    operations.push_back(std::move(o));
  }
  if (operations.empty()) {
    store.touchSync();
    deliverLater(context, done, SyncOutcome{});
    return;
  }

  auto* run = new FlushRun(store, qsizetype(operations.size()));
  run->wait(context, std::move(done));
  run->start(client.sync(operations));
}

bool flushRunning(const PosStore& store) {
  return runs().contains(&store);
}
