#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "models/boot.h"
#include "models/json.h"
#include "models/order.h"
#include "store/key_value_store.h"

class BackgroundWorker;
class BootFile;
class DataProtector;

// The server's answer for one queued operation: taken ("applied" or
// "duplicate"), or refused with its reason.
struct OutboxVerdict {
  QString clientId;
  bool taken = false;
  std::optional<QString> error;
};

// Everything the till remembers between runs. Loaded into memory once by
// init(); reads answer from memory, writes are persisted (one committed
// transaction each) before they return. Writers return whether the value was
// persisted.
class PosStore {
 public:
  PosStore(std::unique_ptr<KeyValueStore> kv, std::unique_ptr<DataProtector> protector);
  ~PosStore();
  PosStore(const PosStore&) = delete;
  PosStore& operator=(const PosStore&) = delete;

  // The store of this user: SQLite in the application data folder (or in
  // $ZTK_DATA_DIR when set) and the platform's data protection.
  static std::unique_ptr<PosStore> createDefault();

  // Loads every stored value. False (with a reason) when the store cannot be
  // opened or read; nothing else may be called then.
  //
  // It never makes a new key for a store that holds values sealed with a key
  // that is missing, nor opens one whose sealed values none opens with the
  // key in place (another till's key): either would leave them unreadable,
  // and the sales queued under the new key unreadable once the old one is
  // put back. It changes nothing then.
  bool init(QString* error = nullptr);

  // Why init() failed, for the person at the till.
  enum class OpenFailure {
    Unreadable,  // damaged, not readable, or anything else
    DiskFull,    // no room on the disk to open it
    InUse,       // another till on this computer has it open
    KeyMissing,  // sealed values are stored, but their key is missing
    WrongKey,    // sealed values are stored, and the key opens none of them
  };
  OpenFailure openFailure() const { return openFailure_; }
  // OpenFailure::KeyMissing and WrongKey: where the key file belongs (empty
  // when the key is not a file's).
  QString missingKeyPath() const { return missingKeyPath_; }

  // Session
  std::optional<QString> token() const;
  bool setToken(const std::optional<QString>& token);
  // The same bundle object for as long as the stored text does not change.
  std::shared_ptr<const BootData> boot() const;
  bool setBoot(const std::optional<BootData>& boot);
  // The same with the text written beforehand (a big catalogue is written
  // over several turns of the event loop, or away from it).
  bool setBoot(BootText written);
  // A store on files keeps the boot bundle in a file of its own (BootFile)
  // and writes it away from the UI thread: setBoot changes what boot()
  // answers at once and returns as soon as the write is handed over (true);
  // a till ended before it is on disk starts with the bundle stored before.
  // Blocks until every boot write handed over has ended (exit, tests).
  void waitForBootWrites();
  // Boot writes handed over whose end has not been seen on the event loop.
  bool bootWritePending() const;
  bool offline() const;
  bool setOffline(bool offline);
  bool clearSession();

  // Till
  QString deviceName() const;
  bool setDeviceName(const QString& name);
  QString deviceId();

  // Remembered sign-in
  bool rememberPassword() const;
  std::optional<QString> rememberedEmail() const;
  std::optional<QString> rememberedPassword() const;
  bool setRememberedPassword(const QString& email, const QString& password, bool remember);

  // Printer
  QString printerType() const;
  bool setPrinterType(const QString& type);
  QString printerName() const;
  bool setPrinterName(const QString& name);
  QString printerAddress() const;
  bool setPrinterAddress(const QString& address);
  qint64 printerPort() const;
  bool setPrinterPort(qint64 port);
  QString paperSize() const;
  bool setPaperSize(const QString& mm);
  bool hasPrinter() const;
  bool forgetPrinter();

  // Receipt wording stored on this till
  bool receiptShows(const QString& field) const;
  bool setReceiptShows(const QString& field, bool show);
  QString receiptBranchLabel() const;
  QString receiptExtraLine() const;
  QString ownReceiptFooter() const;
  bool setReceiptBranchLabel(const QString& text);
  bool setReceiptExtraLine(const QString& text);
  bool setReceiptFooter(const QString& text);
  // Effective wording for receipts and reports
  QString receiptBrand() const;
  QString receiptBranch() const;
  QStringList receiptHeader() const;
  QString receiptFooter() const;

  // Register layout
  bool railExpanded() const;
  bool setRailExpanded(bool expanded);

  // Outbox. Kept in memory from init() on and answered from there: the list
  // is shared, so outbox() costs no copy, and the counts are kept as it
  // changes. Each queued operation is a sealed row of its own on disk, and
  // every change is one transaction: false (and nothing changed, in memory or
  // on disk) when it could not be persisted.
  QList<OutboxOp> outbox() const;
  qsizetype outboxCount() const;
  qsizetype pendingCount() const;   // status "pending"
  qsizetype conflictCount() const;  // status "conflict"
  // Queues a pending operation stamped now in UTC; none when it was not
  // persisted. The payload must be a JSON object.
  [[nodiscard]] std::optional<OutboxOp> addOperation(const Json& payload, const QString& clientId);
  // Marks every operation with that client id as a conflict with the error.
  // An unknown client id changes and writes nothing.
  [[nodiscard]] bool updateOperation(const QString& clientId, const std::optional<QString>& error);
  [[nodiscard]] bool removeOperation(const QString& clientId);
  // Makes every operation with that client id pending again, in its place,
  // under a new client id so that the server takes it as new.
  [[nodiscard]] bool retryOperation(const QString& clientId);
  // retryOperation for each client id in turn, in one transaction and one
  // pass over the outbox: the same outbox, the new client ids drawn in the
  // same order.
  [[nodiscard]] bool retryOperations(const QStringList& clientIds);
  // retryOperations, with the operations sealed away from the UI thread:
  // the event loop only draws the new client ids (at once, in the same order)
  // and, on a later turn, writes the one transaction. `done` then runs with
  // whether it was written (nothing changed otherwise). An operation retried
  // or removed meanwhile is left as it now is.
  void retryOperationsInBackground(const QStringList& clientIds, std::function<void(bool)> done);
  // Applies verdicts in order, in one transaction: the same outbox as
  // removeOperation/updateOperation called for each verdict in turn.
  [[nodiscard]] bool applyVerdicts(const QList<OutboxVerdict>& verdicts);

  // Held sales, in the order they were held.
  QList<ParkedSale> parkedSales() const;
  qsizetype parkedCount() const;
  [[nodiscard]] bool parkSale(const ParkedSale& sale);
  [[nodiscard]] bool removeParked(const QString& id);
  // Resuming: takes the held sale `id` out of the list and, when given,
  // holds `open` (the order that was on screen) at the end, in one write, so
  // that either both happen or nothing changes.
  [[nodiscard]] bool resumeParked(const QString& id, const std::optional<ParkedSale>& open);

  // Why the last write that failed did: a full disk, a clash with another
  // program on the store (the outbox and held sales are then read afresh,
  // so the next change goes through), or another error.
  KeyValueStore::WriteFailure lastWriteFailure() const { return writeFailure_; }

  // Sync marks: the local time the last flush ended and, when it failed, its
  // message.
  bool touchSync(const std::optional<QString>& error = std::nullopt);
  std::optional<QString> lastSync() const;
  std::optional<QString> lastSyncError() const;

  // The stored lists as JSON arrays: the held sales as stored, the outbox as
  // its operations' stored form, in order. An empty array when nothing is
  // stored or the held sales cannot be read.
  enum class StoredList { Outbox, ParkedSales };
  Json storedList(StoredList which) const;
  // Replaces a whole list in one write. For the outbox every element must
  // read as an operation (false otherwise, nothing written). Unreadable held
  // sales are first kept under a side key, never overwritten. False when
  // nothing was persisted.
  [[nodiscard]] bool writeStoredList(StoredList which, const Json& list);
  // True while unreadable data of this list is stored or kept aside.
  bool hasUnreadableData(StoredList which) const;
  // Side keys holding unreadable data that was kept aside.
  QStringList keptUnreadableKeys(StoredList which) const;
  // A stored list with data that could not be read. The till keeps that data
  // aside from the moment it finds it (at start-up, or with the next change
  // of the list when that first copy could not be written) and never deletes
  // it. An unreadable queued operation also stays in its row, untouched, and
  // is read again at the next start.
  struct UnreadableList {
    StoredList which;
    QDateTime since;  // UTC, when it was first kept aside; invalid until then
  };
  // The lists with unreadable data, outbox first; empty when all read.
  QList<UnreadableList> unreadableLists() const;

  // Raw access for the sync marks (see the outbox storage). The stored lists
  // (and unreadable ones kept aside) are not written this way: setText
  // refuses their keys, changes nothing and gives false.
  std::optional<QString> text(const QString& key) const;
  bool setText(const QString& key, const std::optional<QString>& value);

 private:
  std::optional<QVariant> raw(const QString& key) const;
  std::optional<bool> flag(const QString& key) const;
  std::optional<qint64> integer(const QString& key) const;
  bool write(const QString& key, const QVariant& value);
  bool erase(const QString& key);
  std::optional<QString> readProtected(const QString& key) const;
  bool writeProtected(const QString& key, const std::optional<QString>& value);
  bool setTrimmedOrRemove(const QString& key, const QString& text);
  // Stores `body`, the text of `boot`, and keeps `boot` decoded.
  bool putBoot(const BootData& boot, QString body, bool lossless);
  // The boot text (none removes it): in memory at once, in the boot file
  // in the background; among the values for a store without a boot file.
  bool storeBoot(const std::optional<QString>& text);
  // At opening: the boot file's text replaces a boot text of the earlier
  // form among the values.
  void openBootFile();
  BackgroundWorker& worker();
  // Sealing as every protected value is sealed: protected UTF-8, as Base64.
  std::optional<QString> seal(const QByteArray& plain) const;
  std::optional<QByteArray> unseal(const QString& stored) const;
  std::optional<QString> sealOp(const OutboxOp& op) const;
  // What retrying `clientIds` makes of the outbox: each operation's place
  // and the operation under its new client id, in the order they are drawn.
  QList<std::pair<qsizetype, OutboxOp>> planRetry(const QStringList& clientIds) const;
  std::optional<OutboxOp> unsealOp(const QString& stored) const;

  // Reads the outbox's rows, and the outbox as one protected list as earlier
  // versions kept it, into memory; plans keeping unreadable data aside and
  // moving the old list into rows.
  void openOutbox(const QList<OutboxRow>& rows);
  // Moves the outbox as one protected list into rows (or, unreadable, keeps
  // a copy aside).
  void moveOldList(const QString& stored);
  // Plans a copy of unreadable outbox data under a side key, unless one
  // holds it already.
  void keepOutboxAside(const QString& stored);
  // Persists what opening planned, in one transaction.
  bool finishOpening();
  // Commits changes in one transaction, with whatever opening could not
  // persist first (every write of the store goes this way while that waits).
  // The numbers of rows added without one go to `added`.
  bool commitChanges(QList<StoreChange> changes, QList<qint64>* added = nullptr);
  // Passes on whether a write of the key-value store went through; when it
  // did not, notes why, and after a clash reads both lists afresh.
  bool noted(bool written);
  // Reads the outbox and the held sales again as stored now.
  void rereadLists();
  void appendOp(const OutboxOp& op, RowVersion row);
  void count(const OutboxOp& op, int sign);
  // Drops the operations marked in `gone` from memory.
  void dropOps(const QList<bool>& gone);
  // A side key for unreadable data of that list, not in use nor in `taken`.
  QString sideKey(StoredList which, const QSet<QString>& taken) const;

  // Whether the store holds values sealed with the protector's key.
  bool holdsSealedValues(const QList<OutboxRow>& rows) const;
  // Whether the key opens at least one of them (true when none has the
  // sealed form at all: all are damaged).
  bool opensASealedValue(const QList<OutboxRow>& rows) const;

  // Held sales: decodes the stored list into memory.
  void openHeld();
  // Replaces the stored held-sales text with `text`, only where it is still
  // the text this till read or wrote last.
  bool writeHeld(const QString& text);
  // Stores a readable list of held sales (after keeping an unreadable one
  // aside) and keeps it in memory.
  bool putHeld(Json list);
  // Copies an unreadable held-sales list under a time-stamped side key,
  // unless a side key already holds that very text. False when the copy was
  // needed and could not be persisted.
  bool keepHeldAside();

  std::unique_ptr<KeyValueStore> kv_;
  std::unique_ptr<DataProtector> protector_;
  KeyValueStore::WriteFailure writeFailure_ = KeyValueStore::WriteFailure::Other;
  bool rereading_ = false;
  QHash<QString, QVariant> _prefs;
  bool loaded_ = false;
  OpenFailure openFailure_ = OpenFailure::Unreadable;
  QString missingKeyPath_;

  // Decoded boot bundle and the text it came from.
  mutable std::optional<QString> bootRaw;
  mutable std::shared_ptr<const BootData> bootCache;
  // Unprotected values by key, valid while the stored text is unchanged.
  mutable QHash<QString, std::pair<QString, QString>> plainCache_;

  // The readable outbox in order, and the row of each operation with the
  // version read or written last.
  QList<OutboxOp> ops_;
  QList<RowVersion> rows_;
  qint64 nextRow_ = 1;
  qsizetype pending_ = 0;
  qsizetype conflicts_ = 0;
  // Found unreadable at start-up: rows or an old whole list.
  bool outboxDamage_ = false;
  // What opening could not persist yet; every outbox change carries it.
  QList<StoreChange> opening_;
  // The texts of unreadable outbox data kept aside (or planned to be).
  QSet<QString> keptOutbox_;

  // The held sales as stored (when readable) and as records.
  Json heldJson_ = Json::array();
  QList<ParkedSale> held_;
  bool heldReadable_ = true;

  // The boot file (none: the boot text stays among the values), the number
  // of the newest boot write handed over, and whether the values still hold
  // a boot text of the earlier form (removed once the file holds a newer one).
  std::shared_ptr<const BootFile> bootFile_;
  std::shared_ptr<std::atomic<quint64>> bootTurn_ = std::make_shared<std::atomic<quint64>>(0);
  bool bootInValues_ = false;
  // Last, so that it goes first: every job handed over ends before the rest
  // of the store goes.
  std::unique_ptr<BackgroundWorker> worker_;
};
