// The parts of PosStore whose work leaves the UI thread: the boot bundle's
// file, and the sealing of many retried operations. What the event loop sees
// (the memory copy, the outbox in memory) changes only on the event loop.
#include <QHash>

#include "store/boot_file.h"
#include "store/pos_store.h"
#include "util/background_worker.h"

namespace {
const QString kBoot = QStringLiteral("boot");

// How a boot write handed over ended.
enum class BootWrite { written, failed, passed };
}  // namespace

BackgroundWorker& PosStore::worker() {
  if (!worker_) worker_ = std::make_unique<BackgroundWorker>();
  return *worker_;
}

void PosStore::openBootFile() {
  const QString path = kv_->bootFilePath();
  if (path.isEmpty()) return;
  auto file = std::make_shared<const BootFile>(path);
  bootFile_ = file;
  bootInValues_ = _prefs.contains(kBoot);
  std::optional<QString> stored;
  if (!file->read(stored)) {
    // A file that is there but cannot be read: no boot data, as for a text
    // that does not decode (the till asks for a sign-in).
    _prefs.remove(kBoot);
    return;
  }
  // The file, once there, holds the newest bundle; the earlier form among
  // the values is only read while there is no file.
  if (stored) _prefs.insert(kBoot, *stored);
}

bool PosStore::storeBoot(const std::optional<QString>& text) {
  if (!bootFile_) {
    // A store without files (the gallery's) keeps it among the values.
    return text ? write(kBoot, *text) : erase(kBoot);
  }
  if (text)
    _prefs.insert(kBoot, *text);
  else
    _prefs.remove(kBoot);
  const quint64 turn = ++*bootTurn_;
  std::shared_ptr<const BootFile> file = bootFile_;
  std::shared_ptr<std::atomic<quint64>> newest = bootTurn_;
  worker().run<BootWrite>(
      [file, text, turn, newest] {
        // A newer bundle handed over meanwhile replaces this one: writing
        // this one first would only delay it.
        if (newest->load() != turn) return BootWrite::passed;
        return file->write(text) ? BootWrite::written : BootWrite::failed;
      },
      [this](BootWrite how) {
        // The earlier form's copy goes once the file holds a newer bundle
        // (or none): never before, so a till ended in between starts with
        // the old bundle or the new one.
        if (how != BootWrite::written || !bootInValues_) return;
        if (commitChanges({StoreChange::remove(kBoot)})) bootInValues_ = false;
      });
  return true;
}

void PosStore::waitForBootWrites() {
  if (worker_) worker_->wait();
}

bool PosStore::bootWritePending() const {
  return worker_ && worker_->busy() > 0;
}

void PosStore::retryOperationsInBackground(const QStringList& clientIds,
                                           std::function<void(bool)> done) {
  // Planned now, as retryOperations would: in the order asked, each client
  // id's operations in outbox order, so the new client ids are drawn in the
  // same order. Each keeps its row and the client id it had.
  struct Retried {
    qint64 seq = 0;
    QString was;
    OutboxOp op;
    std::optional<QString> sealed;
  };
  auto plan = std::make_shared<QList<Retried>>();
  for (auto& [i, op] : planRetry(clientIds))
    plan->append({rows_[i].seq, ops_[i].clientId, std::move(op), std::nullopt});
  // Sealing (a JSON text and a cipher per operation) is the work; the data
  // protector holds nothing that sealing changes, so a job may use it.
  worker().run<bool>(
      [this, plan] {
        for (Retried& r : *plan)
          if (!(r.sealed = sealOp(r.op))) return false;
        return true;
      },
      [this, plan, done = std::move(done)](bool sealed) {
        bool ok = sealed;
        if (ok) {
          // The outbox may have changed meanwhile: each operation is found
          // again by its row, and one that is gone or no longer under the
          // client id it had (retried or removed) stays as it now is.
          QHash<qint64, qsizetype> byRow;
          byRow.reserve(rows_.size());
          for (qsizetype i = 0; i < rows_.size(); ++i) byRow.insert(rows_[i].seq, i);
          QList<StoreChange> changes;
          QList<std::pair<qsizetype, OutboxOp>> retried;
          for (Retried& r : *plan) {
            auto it = byRow.constFind(r.seq);
            if (it == byRow.constEnd() || ops_[*it].clientId != r.was) continue;
            changes.append(StoreChange::changeRow(rows_[*it], *r.sealed));
            retried.append({*it, std::move(r.op)});
          }
          ok = changes.isEmpty() || commitChanges(std::move(changes));
          if (ok) {
            for (auto& [i, op] : retried) {
              count(ops_[i], -1);
              count(op, +1);
              ops_[i] = std::move(op);
              ++rows_[i].version;
            }
          }
        }
        if (done) done(ok);
      });
}
