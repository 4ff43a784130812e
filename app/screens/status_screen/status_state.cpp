#include "screens/status_screen/status_state.h"

#include <QPointer>
#include <QTimer>

#include "screens/status_screen/operation_list_model.h"
#include "store/pos_store.h"
#include "sync_service/outbox_flush.h"
#include "sync_service/unreadable_data.h"
#include "util/format.h"

namespace {
const QString kConflict = QStringLiteral("conflict");
const QString kStoreFailed = QStringLiteral("Could not save the change on this till. Try again.");
const QString kDiskFull = QStringLiteral(
    "Could not save the change on this till because the disk is full. Free some space on this "
    "computer, then try again.");

// Why a change of the outbox could not be saved, for the person.
QString storeFailed(const PosStore& store) {
  return store.lastWriteFailure() == KeyValueStore::WriteFailure::DiskFull ? kDiskFull
                                                                           : kStoreFailed;
}

// The queue export's reference: the sale number, the client id the sale was
// made with, else the operation's own client id.
QString reference(const OutboxOp& op) {
  for (const char* key : {"sale_no", "client_id"}) {
    auto it = op.payload.find(key);
    if (it != op.payload.end() && !it->is_null()) return json::textForm(*it);
  }
  return op.clientId;
}

// The payload's total as a whole number, or nothing when it is missing or
// is not one.
ExportValue total(const OutboxOp& op) {
  auto it = op.payload.find("total");
  if (it == op.payload.end()) return {};
  bool ok = false;
  const qint64 n = json::textForm(*it).toLongLong(&ok);
  if (!ok) return {};
  return n;
}
}  // namespace

StatusScreenState::StatusScreenState(PosStore& store, ApiClient* api, StatusCallback onSynced,
                                     bool online, StatusCallback onSessionExpired, QObject* parent)
    : QObject(parent),
      store_(store),
      api_(api),
      onSynced_(std::move(onSynced)),
      onSessionExpired_(std::move(onSessionExpired)),
      _online(online),
      operations_(new OperationListModel(this)) {}

bool StatusScreenState::passes(const OutboxOp& op, const QString& filter) {
  return filter == QLatin1String("all") || op.status == filter;
}

StatusScreenState::View StatusScreenState::read() const {
  View v;
  v.total = int(store_.outboxCount());
  v.waiting = int(store_.pendingCount());
  v.conflicts = int(store_.conflictCount());
  v.held = int(store_.parkedCount());
  v.lastSync = store_.lastSync();
  v.lastSyncError = store_.lastSyncError();
  v.offlineMode = store_.offline();
  v.unreadable = unreadableDataWarning(store_);

  v.cloud = !v.offlineMode && _online && !_expired;
  if (v.offlineMode) {
    v.label = QStringLiteral("WORKING OFFLINE");
    v.headline = QStringLiteral("Sales are saved on this device");
  } else if (_expired) {
    v.label = QStringLiteral("SESSION EXPIRED");
    v.headline = QStringLiteral("Sign in again to send queued sales");
  } else if (_online) {
    v.label = QStringLiteral("CONNECTED");
    v.headline = QStringLiteral("Connected to Zentika");
  } else {
    v.label = QStringLiteral("NO CONNECTION");
    v.headline = QStringLiteral("Cannot reach the server right now");
  }

  // Data that could not be read may be sales nobody has sent: no all-clear
  // while it is kept here.
  if (v.waiting > 0)
    v.waitingCaption = QStringLiteral("Retries are automatic");
  else
    v.waitingCaption = v.unreadable ? QStringLiteral("Unreadable data kept, see above")
                                    : QStringLiteral("Queue is clear");
  v.conflictsCaption = v.conflicts > 0 ? QStringLiteral("Fix the cause, then Retry")
                                       : QStringLiteral("Nothing needs review");
  if (v.unreadable) {
    v.emptyIcon = QStringLiteral("alert");
    v.emptyTitle = QStringLiteral("Stored data could not be read");
    v.emptyMessage = QStringLiteral(
        "No readable operations are waiting. What could not be read is kept on this till.");
  } else {
    v.emptyIcon = QStringLiteral("check");
    v.emptyTitle = QStringLiteral("Everything is synced");
    v.emptyMessage = QStringLiteral("No operations are waiting on this till.");
  }
  return v;
}

void StatusScreenState::reloadOperations() {
  operations_->setOperations(store_.outbox());
}

void StatusScreenState::setFilter(const QString& filter) {
  if (closed_) return;
  _filter = filter;
  operations_->setFilter(filter);
  emit changed();
}

void StatusScreenState::close() {
  closed_ = true;
}

void StatusScreenState::sync() {
  startSync(false);
}

void StatusScreenState::startSync(bool nextTurn) {
  if (closed_ || !api_) return;
  ++syncsRunning_;
  _syncing = true;
  emit changed();
  auto send = [this] {
    if (closed_) return;
    // Whether this flush asks the server: it sends only what is pending, or
    // answers with a flush already under way.
    const bool asks = flushRunning(store_) || store_.pendingCount() > 0;
    flushOutbox(store_, *api_, this,
                [this, asks](const SyncOutcome& outcome) { finishSync(outcome, asks); });
  };
  if (nextTurn)
    QTimer::singleShot(0, this, send);
  else
    send();
}

void StatusScreenState::finishSync(const SyncOutcome& outcome, bool asked) {
  if (closed_) return;
  if (outcome.statusCode == 401) {
    --syncsRunning_;
    _expired = true;
    _syncing = syncsRunning_ > 0;
    emit changed();
    runThen(onSessionExpired_, {});
    return;
  }
  _expired = false;
  // The card follows what this sync found out about the server.
  if (outcome.statusCode == 0)
    _online = false;
  else if (asked)
    _online = true;
  emit changed();
  runThen(onSynced_, [this, outcome] {
    QString text;
    if (outcome.error)
      text = *outcome.error;
    else if (outcome.hadWork() && outcome.conflicts > 0)
      text = QStringLiteral("Synced %1 sale(s) · %2 need review below.")
                 .arg(outcome.synced)
                 .arg(outcome.conflicts);
    else if (outcome.hadWork())
      text = QStringLiteral("Synced %1 sale(s).").arg(outcome.synced);
    else
      text = unreadableDataNotice(store_).value_or(QStringLiteral("Everything is already synced."));
    emit message(text);
    // A Retry made during this sync goes with one more right after it:
    // the screen syncs until that one has ended too.
    _syncing = --syncsRunning_ > 0;
    emit changed();
  });
}

void StatusScreenState::runThen(const StatusCallback& step, std::function<void()> then) {
  QPointer<StatusScreenState> self(this);
  auto after = [self, then = std::move(then)] {
    if (!self || self->closed_ || !then) return;
    then();
  };
  if (step)
    step(after);
  else
    after();
}

void StatusScreenState::retry(const QString& clientId) {
  if (closed_) return;
  const bool ok = store_.retryOperation(clientId);
  emit changed();
  if (!ok) {
    emit message(storeFailed(store_));
    return;
  }
  sync();
}

void StatusScreenState::retryAllConflicts() {
  if (closed_ || _syncing) return;
  QStringList ids;
  for (const OutboxOp& op : store_.outbox())
    if (op.status == kConflict) ids.append(op.clientId);
  // One transaction for all of them, sealed away from the UI thread: a
  // thousand conflicts sealed and written here would hold the screen still.
  // The screen counts as syncing from the click on (Retry all and Sync now
  // wait), and syncs once they are queued again.
  ++syncsRunning_;
  _syncing = true;
  emit changed();
  QPointer<StatusScreenState> self(this);
  store_.retryOperationsInBackground(ids, [self](bool ok) {
    if (!self) return;
    self->_syncing = --self->syncsRunning_ > 0;
    if (self->closed_) return;
    if (!ok) {
      emit self->changed();
      emit self->message(storeFailed(self->store_));
      return;
    }
    // The screen shows them queued again at once; the sync starts in the
    // next turn of the event loop, so that neither holds the other up.
    self->startSync(true);
  });
}

ExportTable StatusScreenState::opsExport() const {
  ExportTable t;
  t.title = QStringLiteral("Sync queue");
  t.slug = QStringLiteral("sync-queue");
  t.totals = false;
  t.filters = {_filter == QLatin1String("all") ? QStringLiteral("All operations")
                                               : humanize(_filter)};
  t.columns = {{QStringLiteral("Created"), false, 17},   {QStringLiteral("Type"), false, 12},
               {QStringLiteral("Reference"), false, 22}, {QStringLiteral("Total (KES)"), true, 12},
               {QStringLiteral("Status"), false, 11},    {QStringLiteral("Error"), false, 48}};
  for (const OutboxOp& op : store_.outbox()) {
    if (!passes(op, _filter)) continue;
    t.rows.append({formatStamp(op.createdAt), humanize(op.kind), reference(op), total(op),
                   humanize(op.status), op.error.value_or(QString())});
  }
  return t;
}
