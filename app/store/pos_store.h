#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "models/boot.h"
#include "models/json.h"

class DataProtector;
class KeyValueStore;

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
  bool init(QString* error = nullptr);

  // Session
  std::optional<QString> token() const;
  bool setToken(const std::optional<QString>& token);
  // The same bundle object for as long as the stored text does not change.
  std::shared_ptr<const BootData> boot() const;
  bool setBoot(const std::optional<BootData>& boot);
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

  // Stored lists (queued operations and held sales), read and written whole.
  enum class StoredList { Outbox, ParkedSales };
  // The stored JSON array; an empty array when nothing is stored or the
  // stored value cannot be read.
  Json storedList(StoredList which) const;
  // Writes the whole list. A stored value that cannot be read is first kept
  // under a side key, never overwritten. False when nothing was persisted.
  [[nodiscard]] bool writeStoredList(StoredList which, const Json& list);
  // True while unreadable data of this list is stored or kept aside.
  bool hasUnreadableData(StoredList which) const;
  // Side keys holding unreadable data that was kept aside.
  QStringList keptUnreadableKeys(StoredList which) const;

  // Raw access for the sync marks (see the outbox storage).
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
  std::optional<Json> readList(StoredList which) const;

  std::unique_ptr<KeyValueStore> kv_;
  std::unique_ptr<DataProtector> protector_;
  QHash<QString, QVariant> _prefs;
  bool loaded_ = false;

  // Decoded boot bundle and the text it came from.
  mutable std::optional<QString> bootRaw;
  mutable std::shared_ptr<const BootData> bootCache;
  // Unprotected values by key, valid while the stored text is unchanged.
  mutable QHash<QString, std::pair<QString, QString>> plainCache_;
};
