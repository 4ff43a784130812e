#include "sync_service/outbox_flush.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "api/api_client.h"
#include "store/pos_store.h"

namespace {

// Work done in one turn of the event loop before the flush lets everything
// else run: writing the request for, and applying the verdicts of, thousands
// of queued sales takes several turns instead of one long stall.
constexpr qint64 kTurnNs = 8'000'000;
// Verdicts saved in one transaction at most.
constexpr qsizetype kVerdictsPerWrite = 500;

const QString kPending = QStringLiteral("pending");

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

// Verdicts that were not persisted: those sales are still in the outbox and
// go again with the next flush (the server calls them duplicates then).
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

// One queued operation as the request carries it, as compact JSON text.
void writeOperation(QByteArray& body, const OutboxOp& op) {
  const auto text = [](const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  body += "{\"client_id\":";
  body += text(Json(json::utf8(op.clientId)));
  body += ",\"kind\":";
  body += text(Json(json::utf8(op.kind)));
  body += ",\"payload\":";
  body += text(op.payload.get());
  body += '}';
}

class FlushRun;

// The flush under way for each store.
QHash<const PosStore*, FlushRun*>& runs() {
  static QHash<const PosStore*, FlushRun*> r;
  return r;
}

// One flush: takes the pending operations, writes the request, waits for
// the server and applies its verdicts, then tells everybody waiting for it.
class FlushRun : public QObject {
 public:
  explicit FlushRun(PosStore& store) : store_(store) {}

  void wait(QObject* context, FlushDone done, ApiClient& client) {
    waiters_.append({context, std::move(done)});
    clients_.append(&client);
  }

  // Whether a pending operation of the outbox is not among those this flush
  // sends.
  bool leavesPending() const {
    const QList<OutboxOp> ops = store_.outbox();
    for (auto it = ops.crbegin(); it != ops.crend(); ++it)
      if (it->status == kPending && !taken_.contains(it->clientId)) return true;
    return false;
  }

  // The flush to run after this one for those who asked while it ran and
  // had operations it did not take; made on the first such request.
  FlushRun* followUp() {
    if (!next_) next_ = new FlushRun(store_);
    return next_;
  }
  FlushRun* pendingFollowUp() const { return next_; }

  // Becomes the store's flush and takes the operations pending now.
  void begin() {
    runs().insert(&store_, this);
    ops_ = store_.outbox();  // shared with the store, not copied
    for (qsizetype i = 0; i < ops_.size(); ++i) {
      if (ops_[i].status != kPending) continue;
      sent_.append(i);
      taken_.insert(ops_[i].clientId);
    }
    if (sent_.isEmpty()) {
      // Nothing to send, and nothing asked of the server.
      store_.touchSync();
      return end(SyncOutcome{});
    }
    body_ = "{\"operations\":[";
    body_.reserve(sent_.size() * 1200);
    later(&FlushRun::writeSome);
  }

 private:
  using Step = void (FlushRun::*)();
  void later(Step step) { QTimer::singleShot(0, this, step); }

  void writeSome() {
    QElapsedTimer turn;
    turn.start();
    for (; written_ < sent_.size() && turn.nsecsElapsed() < kTurnNs; ++written_) {
      if (written_ > 0) body_ += ',';
      writeOperation(body_, ops_[sent_[written_]]);
    }
    if (written_ < sent_.size()) return later(&FlushRun::writeSome);
    body_ += "]}";
    ops_.clear();  // the store's list is no longer shared with this flush
    send();
  }

  void send() {
    ApiClient* client = nullptr;
    for (const QPointer<ApiClient>& c : std::as_const(clients_))
      if (c) {
        client = c;
        break;
      }
    if (!client) return finish(failed(failureMessage(ApiException::unreachable(), sentCount()), 0));
    ApiCall* call = client->syncText(std::exchange(body_, {}));
    // A call that goes away without answering (its client closed at a
    // sign-out) must not leave this flush, and every later one, waiting.
    connect(call, &QObject::destroyed, this, [this] {
      if (!answered_) finish(failed(failureMessage(ApiException::unreachable(), sentCount()), 0));
    });
    call->then(
        this,
        [this](const Json& reply) {
          answered_ = true;
          reply_ = reply;
          startApplying();
        },
        [this](const ApiException& e) {
          answered_ = true;
          finish(failed(failureMessage(e, sentCount()), e.statusCode));
        });
  }

  void startApplying() {
    if (!reply_.is_object()) return finish(failed(unexpectedMessage(sentCount())));
    auto results = reply_.find("results");
    if (results == reply_.end() || results->is_null()) return finish(SyncOutcome{});
    if (!results->is_array()) return finish(failed(unexpectedMessage(sentCount())));
    results_ = &*results;
    applySome();
  }

  // Applies verdicts in their order, a batch per transaction, until this
  // turn's time is used up.
  void applySome() {
    QElapsedTimer turn;
    turn.start();
    const Json& results = *results_;
    while (next_result_ < results.size()) {
      QList<OutboxVerdict> batch;
      bool malformed = false;
      for (; next_result_ < results.size() && batch.size() < kVerdictsPerWrite; ++next_result_) {
        const Json& r = results[next_result_];
        if (!r.is_object()) {
          malformed = true;  // the verdicts before it still count
          break;
        }
        const QString status = json::readText(r, "status");
        batch.append(OutboxVerdict{
            json::readText(r, "client_id"),
            status == QStringLiteral("applied") || status == QStringLiteral("duplicate"),
            json::readOptText(r, "error")});
        if (turn.nsecsElapsed() >= kTurnNs / 2) {
          ++next_result_;
          break;
        }
      }
      if (!store_.applyVerdicts(batch)) return finish(failed(storeFailureMessage(stillQueued())));
      for (const OutboxVerdict& v : std::as_const(batch))
        ++(v.taken ? counts_.synced : counts_.conflicts);
      if (malformed) return finish(failed(unexpectedMessage(sentCount())));
      if (next_result_ < results.size() && turn.nsecsElapsed() >= kTurnNs)
        return later(&FlushRun::applySome);
    }
    finish(counts_);
  }

  qsizetype sentCount() const { return sent_.size(); }

  // The operations this flush sent that are still waiting in the outbox.
  qsizetype stillQueued() const {
    qsizetype n = 0;
    for (const OutboxOp& op : store_.outbox())
      if (op.status == kPending && taken_.contains(op.clientId)) ++n;
    return n;
  }

  void finish(const SyncOutcome& outcome) {
    if (finished_) return;
    finished_ = true;
    store_.touchSync(outcome.error);
    end(outcome);
  }

  void end(const SyncOutcome& outcome) {
    finished_ = true;
    if (runs().value(&store_) == this) runs().remove(&store_);
    for (const Waiter& w : std::as_const(waiters_))
      if (w.context) deliverLater(w.context, w.done, outcome);
    // Those who asked meanwhile, for operations this flush did not take.
    if (next_) next_->begin();
    deleteLater();
  }

  struct Waiter {
    QPointer<QObject> context;
    FlushDone done;
  };

  PosStore& store_;
  QList<Waiter> waiters_;
  QList<QPointer<ApiClient>> clients_;
  FlushRun* next_ = nullptr;

  QList<OutboxOp> ops_;    // the outbox when this flush began
  QList<qsizetype> sent_;  // the pending ones among them
  QSet<QString> taken_;    // their client ids
  qsizetype written_ = 0;
  QByteArray body_;
  bool answered_ = false;
  Json reply_;
  const Json* results_ = nullptr;
  size_t next_result_ = 0;
  SyncOutcome counts_;
  bool finished_ = false;
};

}  // namespace

void flushOutbox(PosStore& store, ApiClient& client, QObject* context, FlushDone done) {
  Q_ASSERT(context);
  if (FlushRun* running = runs().value(&store)) {
    // Operations the running flush sends are not sent twice; any others go
    // with one more flush right after it.
    FlushRun* target = running->pendingFollowUp();
    if (!target && running->leavesPending()) target = running->followUp();
    (target ? target : running)->wait(context, std::move(done), client);
    return;
  }
  auto* run = new FlushRun(store);
  run->wait(context, std::move(done), client);
  run->begin();
}

bool flushRunning(const PosStore& store) {
  return runs().contains(&store);
}
