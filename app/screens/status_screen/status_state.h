#pragma once

// The sync status screen without widgets: what it shows of the outbox, held
// sales and sync marks (read afresh from the device store at every drawing),
// and its work: syncing, retrying refused operations and the queue export.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "export/table_export/table_export.h"
#include "models/order.h"

class ApiClient;
class OperationListModel;
class PosStore;

// A step the opener runs for the screen; it calls `done` once it has
// finished (the screen waits for it).
using StatusCallback = std::function<void(std::function<void()> done)>;

class StatusScreenState : public QObject {
  Q_OBJECT
 public:
  // `online`: the opener's connection state when it opened the screen.
  // `onSynced` runs after every sync that was not refused with 401 (before
  // its message shows); `onSessionExpired` instead of any message after a
  // 401. `api` is borrowed, never closed here.
  StatusScreenState(PosStore& store, ApiClient* api, StatusCallback onSynced, bool online,
                    StatusCallback onSessionExpired, QObject* parent = nullptr);

  // What one drawing shows; the operations themselves are in operations().
  struct View {
    int total = 0;      // every queued operation
    int waiting = 0;    // status "pending"
    int conflicts = 0;  // status "conflict"
    int held = 0;
    std::optional<QString> lastSync;
    std::optional<QString> lastSyncError;
    bool offlineMode = false;
    // While stored data could not be read: the warning shown in place of
    // every all-clear text.
    std::optional<QString> unreadable;

    // The connection card.
    bool cloud = false;  // cloud icon; cloud_off otherwise
    QString label;
    QString headline;

    // Captions and the empty outbox.
    QString waitingCaption;
    QString conflictsCaption;
    QString emptyIcon;
    QString emptyTitle;
    QString emptyMessage;
  };
  View read() const;

  // The operations the filter lets through, in outbox order, as rows.
  OperationListModel* operations() const { return operations_; }
  // Brings the rows up to the outbox as it is now; they change only where
  // it changed.
  void reloadOperations();

  bool syncing() const { return _syncing; }
  bool expired() const { return _expired; }
  // The connection as far as this screen knows it: the opener's state, then
  // the outcome of each sync started here that reached (or failed to reach)
  // the server.
  bool online() const { return _online; }
  // "all", "pending" or "conflict".
  const QString& filter() const { return _filter; }
  void setFilter(const QString& filter);
  static bool passes(const OutboxOp& op, const QString& filter);

  // Sends the outbox now (the header icon, "Sync now", after retries).
  void sync();
  // Puts one refused operation back in the queue, then syncs.
  void retry(const QString& clientId);
  // Puts every refused operation back in the queue, then syncs once.
  void retryAllConflicts();
  // The queue as the export button exports it (the filter applies).
  ExportTable opsExport() const;

  // The screen has closed: nothing more is shown, changed or called back.
  void close();
  bool closed() const { return closed_; }

 Q_SIGNALS:
  // Draw again.
  void changed();
  // The short message for the bottom of the window.
  void message(const QString& text);

 private:
  // Starts a sync: shown at once, sent now or in the next turn of the event
  // loop.
  void startSync(bool nextTurn);
  void finishSync(const SyncOutcome& outcome, bool asked);
  // Runs `step` (when set) and then `then`, unless the screen has closed.
  void runThen(const StatusCallback& step, std::function<void()> then);

  PosStore& store_;
  ApiClient* api_;
  StatusCallback onSynced_;
  StatusCallback onSessionExpired_;

  bool _syncing = false;
  // Syncs started here whose outcome has not come yet.
  int syncsRunning_ = 0;
  bool _expired = false;
  QString _filter = QStringLiteral("all");
  bool _online;
  bool closed_ = false;
  OperationListModel* operations_;
};
