#include "store/pos_store.h"

#include <QDir>

#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/uuid.h"

namespace {
const QString kToken = QStringLiteral("token");
const QString kBoot = QStringLiteral("boot");
const QString kOfflineMode = QStringLiteral("offline_mode");
const QString kOfflineSince = QStringLiteral("offline_since");
const QString kDeviceName = QStringLiteral("device_name");
const QString kDeviceId = QStringLiteral("device_id");
const QString kRememberPassword = QStringLiteral("remember_password");
const QString kRememberEmail = QStringLiteral("remember_email");
const QString kRememberSecret = QStringLiteral("remember_secret");
const QString kOutbox = QStringLiteral("outbox");
const QString kParkedSales = QStringLiteral("parked_sales");
const QString kLastSync = QStringLiteral("last_sync");
const QString kLastSyncError = QStringLiteral("last_sync_error");
const QString kPrinterType = QStringLiteral("printer_type");
const QString kPrinterName = QStringLiteral("printer_name");
const QString kPrinterAddress = QStringLiteral("printer_address");
const QString kPrinterPort = QStringLiteral("printer_port");
const QString kPaper = QStringLiteral("receipt_paper_mm");
const QString kReceiptShowPrefix = QStringLiteral("receipt_show_");
const QString kBranchLabel = QStringLiteral("receipt_branch_label");
const QString kExtraLine = QStringLiteral("receipt_extra_line");
const QString kFooter = QStringLiteral("receipt_footer");
const QString kRailExpanded = QStringLiteral("rail_expanded");
const QString kDefaultDeviceName = QStringLiteral("ZTK POS");
const QString kDefaultFooter =
    QStringLiteral("Thank you for shopping with us. Keep this receipt for returns.");

const QString& listKey(PosStore::StoredList which) {
  return which == PosStore::StoredList::Outbox ? kOutbox : kParkedSales;
}

QString sidePrefix(PosStore::StoredList which) {
  return listKey(which) + QStringLiteral("_unreadable_");
}

bool isListKey(const QString& key) {
  return key == kOutbox || key == kParkedSales;
}

// The stored lists and the unreadable ones kept aside: only the list
// operations write them, so memory, disk and the decoded copies agree.
bool isListStorage(const QString& key) {
  return isListKey(key) || key.startsWith(sidePrefix(PosStore::StoredList::Outbox)) ||
         key.startsWith(sidePrefix(PosStore::StoredList::ParkedSales));
}
}  // namespace

PosStore::PosStore(std::unique_ptr<KeyValueStore> kv, std::unique_ptr<DataProtector> protector)
    : kv_(std::move(kv)), protector_(std::move(protector)) {}

PosStore::~PosStore() = default;

std::unique_ptr<PosStore> PosStore::createDefault() {
  QString dbPath = SqliteKeyValueStore::defaultPath();
  std::unique_ptr<DataProtector> protector;
  const QString dataDir = qEnvironmentVariable("ZTK_DATA_DIR");
  if (!dataDir.isEmpty()) {
    // A separate till on this machine (demo runs, manual testing).
    dbPath = QDir(dataDir).filePath(QStringLiteral("device-store.sqlite"));
#ifndef Q_OS_WIN
    protector = std::make_unique<KeyFileDataProtector>(
        QDir(dataDir).filePath(QStringLiteral("device-store.key")));
#endif
  }
  if (!protector) protector = makePlatformProtector();
  return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(dbPath),
                                    std::move(protector));
}

bool PosStore::init(QString* error) {
  QString why;
  if (!protector_->ready(&why) || !kv_->load(_prefs, &why)) {
    if (error) *error = why;
    loaded_ = false;
    return false;
  }
  loaded_ = true;
  // Unreadable queued or held sales are kept aside as soon as they are found,
  // so the till can say since when. A failed copy is tried again at the next
  // write of the list.
  keepUnreadableAside(StoredList::Outbox);
  keepUnreadableAside(StoredList::ParkedSales);
  return true;
}

// ---- raw access -----------------------------------------------------------

std::optional<QVariant> PosStore::raw(const QString& key) const {
  auto it = _prefs.constFind(key);
  if (it == _prefs.constEnd()) return std::nullopt;
  return *it;
}

std::optional<QString> PosStore::text(const QString& key) const {
  auto v = raw(key);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  return v->toString();
}

std::optional<bool> PosStore::flag(const QString& key) const {
  auto v = raw(key);
  if (!v || v->typeId() != QMetaType::Bool) return std::nullopt;
  return v->toBool();
}

std::optional<qint64> PosStore::integer(const QString& key) const {
  auto v = raw(key);
  if (!v || v->typeId() != QMetaType::LongLong) return std::nullopt;
  return v->toLongLong();
}

bool PosStore::write(const QString& key, const QVariant& value) {
  const bool ok = kv_->put(key, value);
  // A queued or held sale is only in memory when it is on disk too.
  if (ok || !isListKey(key)) _prefs.insert(key, value);
  return ok;
}

bool PosStore::erase(const QString& key) {
  const bool ok = kv_->remove(key);
  if (ok || !isListKey(key)) _prefs.remove(key);
  return ok;
}

bool PosStore::setText(const QString& key, const std::optional<QString>& value) {
  if (isListStorage(key)) return false;
  return value ? write(key, *value) : erase(key);
}

std::optional<QString> PosStore::readProtected(const QString& key) const {
  auto stored = text(key);
  if (!stored) return std::nullopt;
  auto cached = plainCache_.constFind(key);
  if (cached != plainCache_.constEnd() && cached->first == *stored) return cached->second;
  auto decoded =
      QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || stored->isEmpty()) return std::nullopt;
  auto plain = protector_->unprotect(*decoded);
  if (!plain) return std::nullopt;
  const QString value = QString::fromUtf8(*plain);
  plainCache_.insert(key, {*stored, value});
  return value;
}

bool PosStore::writeProtected(const QString& key, const std::optional<QString>& value) {
  if (!value) {
    plainCache_.remove(key);
    return erase(key);
  }
  auto sealed = protector_->protect(value->toUtf8());
  if (!sealed) return false;
  const QString stored = QString::fromLatin1(sealed->toBase64());
  const bool ok = write(key, stored);
  if (ok) plainCache_.insert(key, {stored, *value});
  return ok;
}

bool PosStore::setTrimmedOrRemove(const QString& key, const QString& value) {
  const QString t = value.trimmed();
  return t.isEmpty() ? erase(key) : write(key, t);
}

// ---- session ----------------------------------------------------------------

std::optional<QString> PosStore::token() const {
  return readProtected(kToken);
}

bool PosStore::setToken(const std::optional<QString>& token) {
  return writeProtected(kToken, token);
}

std::shared_ptr<const BootData> PosStore::boot() const {
  auto stored = text(kBoot);
  if (!stored) return nullptr;
  if (bootCache && bootRaw && *bootRaw == *stored) return bootCache;
  try {
    auto fresh = std::make_shared<const BootData>(BootData::fromJsonText(*stored));
    bootCache = fresh;
    bootRaw = *stored;
    return fresh;
  } catch (const FormatError&) {
    return nullptr;  // unreadable boot data counts as none; the cache stays
  }
}

namespace {
// What reading back the text of `boot` gives, without reading the catalogue
// again: everything but the products goes through its text and the reader;
// products written without loss always read back as they were. None when the
// text does not read back.
std::shared_ptr<const BootData> readBack(const BootData& boot) {
  BootData head = boot;
  head.products.clear();
  try {
    auto back = std::make_shared<BootData>(BootData::fromJsonText(head.toJsonText()));
    back->products = boot.products;
    return back;
  } catch (const FormatError&) {
    return nullptr;
  }
}
}  // namespace

bool PosStore::setBoot(const std::optional<BootData>& boot) {
  if (!boot) {
    bootCache.reset();
    bootRaw.reset();
    return erase(kBoot);
  }
  // The new text replaces the old one in memory whatever happens below; the
  // old one's memory is reused when nothing else holds it.
  bootRaw.reset();
  QString recycled = _prefs.take(kBoot).toString();
  bool lossless = false;
  QString body = boot->toJsonText(std::move(recycled), &lossless);
  return putBoot(*boot, std::move(body), lossless);
}

bool PosStore::setBoot(BootText written) {
  bootRaw.reset();
  return putBoot(written.boot, std::move(written.text), written.lossless);
}

bool PosStore::putBoot(const BootData& boot, QString body, bool lossless) {
  const bool ok = write(kBoot, body);
  // The next read would decode the catalogue just written; keep it decoded
  // instead when the store holds that text.
  const std::optional<QString> stored = text(kBoot);
  bootCache = lossless && stored && *stored == body ? readBack(boot) : nullptr;
  bootRaw = bootCache ? stored : std::nullopt;
  return ok;
}

bool PosStore::offline() const {
  return flag(kOfflineMode).value_or(false);
}

bool PosStore::setOffline(bool on) {
  bool ok = write(kOfflineMode, on);
  ok = (on ? write(kOfflineSince, isoLocal(Clock::now())) : erase(kOfflineSince)) && ok;
  return ok;
}

bool PosStore::clearSession() {
  bool ok = setToken(std::nullopt);
  ok = setBoot(std::nullopt) && ok;
  ok = setOffline(false) && ok;
  return ok;
}

// ---- till -------------------------------------------------------------------

QString PosStore::deviceName() const {
  return text(kDeviceName).value_or(kDefaultDeviceName);
}

bool PosStore::setDeviceName(const QString& name) {
  const QString t = name.trimmed();
  return write(kDeviceName, t.isEmpty() ? kDefaultDeviceName : t);
}

QString PosStore::deviceId() {
  if (auto id = text(kDeviceId)) return *id;
  const QString id = Uuid::v4();
  write(kDeviceId, id);  // the memory copy answers from now on either way
  return id;
}

// ---- remembered sign-in -----------------------------------------------------

bool PosStore::rememberPassword() const {
  return flag(kRememberPassword).value_or(false);
}

std::optional<QString> PosStore::rememberedEmail() const {
  return text(kRememberEmail);
}

std::optional<QString> PosStore::rememberedPassword() const {
  return readProtected(kRememberSecret);
}

bool PosStore::setRememberedPassword(const QString& email, const QString& password, bool remember) {
  if (remember) {
    bool ok = write(kRememberPassword, true);
    ok = write(kRememberEmail, email.trimmed()) && ok;
    ok = writeProtected(kRememberSecret, password) && ok;
    return ok;
  }
  bool ok = write(kRememberPassword, false);
  ok = erase(kRememberEmail) && ok;
  ok = writeProtected(kRememberSecret, std::nullopt) && ok;
  return ok;
}

// ---- printer ----------------------------------------------------------------

QString PosStore::printerType() const {
  return text(kPrinterType).value_or(QStringLiteral("usb"));
}
bool PosStore::setPrinterType(const QString& type) {
  return write(kPrinterType, type);
}
QString PosStore::printerName() const {
  return text(kPrinterName).value_or(QString());
}
bool PosStore::setPrinterName(const QString& name) {
  return write(kPrinterName, name);
}
QString PosStore::printerAddress() const {
  return text(kPrinterAddress).value_or(QString());
}
bool PosStore::setPrinterAddress(const QString& a) {
  return write(kPrinterAddress, a);
}
qint64 PosStore::printerPort() const {
  return integer(kPrinterPort).value_or(9100);
}
bool PosStore::setPrinterPort(qint64 port) {
  return write(kPrinterPort, QVariant(port));
}
QString PosStore::paperSize() const {
  return text(kPaper).value_or(QStringLiteral("58"));
}
bool PosStore::setPaperSize(const QString& mm) {
  return write(kPaper, mm);
}
bool PosStore::hasPrinter() const {
  return !printerAddress().trimmed().isEmpty();
}

bool PosStore::forgetPrinter() {
  bool ok = erase(kPrinterName);
  ok = erase(kPrinterAddress) && ok;
  ok = erase(kPrinterPort) && ok;
  return ok;
}

// ---- receipt wording --------------------------------------------------------

bool PosStore::receiptShows(const QString& field) const {
  return flag(kReceiptShowPrefix + field).value_or(true);
}

bool PosStore::setReceiptShows(const QString& field, bool show) {
  return write(kReceiptShowPrefix + field, show);
}

QString PosStore::receiptBranchLabel() const {
  return text(kBranchLabel).value_or(QString());
}
QString PosStore::receiptExtraLine() const {
  return text(kExtraLine).value_or(QString());
}
QString PosStore::ownReceiptFooter() const {
  return text(kFooter).value_or(QString());
}
bool PosStore::setReceiptBranchLabel(const QString& t) {
  return setTrimmedOrRemove(kBranchLabel, t);
}
bool PosStore::setReceiptExtraLine(const QString& t) {
  return setTrimmedOrRemove(kExtraLine, t);
}
bool PosStore::setReceiptFooter(const QString& t) {
  return setTrimmedOrRemove(kFooter, t);
}

QString PosStore::receiptBrand() const {
  auto b = boot();
  return b ? b->receipt.businessName.toUpper() : QStringLiteral("ZENTIKA");
}

QString PosStore::receiptBranch() const {
  const QString label = receiptBranchLabel();
  if (!label.isEmpty()) return label;
  auto b = boot();
  if (!b) return {};
  if (!b->receipt.branch.isEmpty()) return b->receipt.branch;
  return b->locationName();
}

QStringList PosStore::receiptHeader() const {
  QStringList lines;
  if (auto b = boot()) {
    const ReceiptProfile& r = b->receipt;
    auto add = [&](const char* field, const QString& value, const QString& prefix = {}) {
      if (receiptShows(QLatin1String(field)) && !value.isEmpty()) lines.append(prefix + value);
    };
    add("address", r.address);
    add("phone", r.phone, QStringLiteral("Tel: "));
    add("email", r.email);
    add("website", r.website);
    add("tax_pin", r.taxPin, QStringLiteral("PIN: "));
  }
  if (auto extra = text(kExtraLine)) lines.append(*extra);
  return lines;
}

QString PosStore::receiptFooter() const {
  if (auto own = text(kFooter); own && !own->trimmed().isEmpty()) return *own;
  if (auto b = boot(); b && !b->receipt.footer.isEmpty()) return b->receipt.footer;
  return kDefaultFooter;
}

// ---- register layout --------------------------------------------------------

bool PosStore::railExpanded() const {
  return flag(kRailExpanded).value_or(true);
}
bool PosStore::setRailExpanded(bool expanded) {
  return write(kRailExpanded, expanded);
}

// ---- stored lists -----------------------------------------------------------

namespace {
// Whether every element reads with the record's own reader.
bool elementsRead(PosStore::StoredList which, const Json& list) {
  try {
    for (const Json& el : list) {
      if (which == PosStore::StoredList::Outbox)
        OutboxOp::fromJson(el);
      else
        ParkedSale::fromJson(el);
    }
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

int slot(PosStore::StoredList which) {
  return which == PosStore::StoredList::Outbox ? 0 : 1;
}
}  // namespace

const Json* PosStore::readList(StoredList which) const {
  static const Json kEmpty = Json::array();
  const QString& key = listKey(which);
  if (!raw(key)) return &kEmpty;
  std::optional<QString> body = which == StoredList::Outbox ? readProtected(key) : text(key);
  if (!body) return nullptr;
  auto& cache = listCache_[slot(which)];
  if (!cache || cache->body != *body) {
    std::optional<Json> list;
    try {
      Json parsed = json::parse(*body);
      if (parsed.is_array() && elementsRead(which, parsed)) list = std::move(parsed);
    } catch (const FormatError&) {
    }
    cache = ListCache{*body, std::move(list)};
  }
  return cache->list ? &*cache->list : nullptr;
}

Json PosStore::storedList(StoredList which) const {
  const Json* list = readList(which);
  return list ? *list : Json::array();
}

const Json& PosStore::currentList(StoredList which) const {
  static const Json kEmpty = Json::array();
  const Json* list = readList(which);
  return list ? *list : kEmpty;
}

bool PosStore::keepUnreadableAside(StoredList which) {
  auto stored = raw(listKey(which));
  if (!stored || readList(which)) return true;
  // Keep what we cannot read: it may be sales nobody has sent yet.
  const QString value = stored->toString();
  for (const QString& kept : keptUnreadableKeys(which))
    if (text(kept) == value) return true;
  const QString stamp = Clock::nowUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
  QString side = sidePrefix(which) + stamp;
  for (int n = 2; _prefs.contains(side); ++n)
    side = sidePrefix(which) + stamp + '_' + QString::number(n);
  if (!kv_->put(side, value)) return false;
  _prefs.insert(side, value);
  return true;
}

bool PosStore::putList(StoredList which, const QString& body) {
  const QString& key = listKey(which);
  if (!keepUnreadableAside(which)) return false;
  if (which == StoredList::Outbox) return writeProtected(key, body);
  return write(key, body);
}

bool PosStore::writeStoredList(StoredList which, const Json& list) {
  return putList(which, json::dump(list));
}

bool PosStore::commitList(StoredList which, Json list) {
  QString body = json::dump(list);
  if (!putList(which, body)) return false;
  listCache_[slot(which)] = ListCache{std::move(body), std::move(list)};
  return true;
}

bool PosStore::appendToList(StoredList which, Json element) {
  // Appending to the text spares encoding the whole list again: with
  // thousands of queued sales that is most of the cost of queuing one.
  const Json* current = readList(which);
  const QString text = json::dump(element);
  auto& cache = listCache_[slot(which)];
  QString body;
  if (!current || current->empty()) {
    body = QLatin1Char('[') + text + QLatin1Char(']');
  } else {
    const QString& old = cache->body;  // a readable, non-empty stored list is cached
    body = old.left(old.lastIndexOf(QLatin1Char(']'))) + QLatin1Char(',') + text + QLatin1Char(']');
  }
  const bool wasReadable = current != nullptr;
  if (!putList(which, body)) return false;
  if (wasReadable && cache && cache->list) {
    cache->list->push_back(std::move(element));
    cache->body = std::move(body);
  } else {
    cache = ListCache{std::move(body), Json::array({std::move(element)})};
  }
  return true;
}

// ---- outbox -----------------------------------------------------------------

namespace {
bool hasClientId(const Json& op, const QString& clientId) {
  return json::readText(op, "client_id") == clientId;
}
}  // namespace

QList<OutboxOp> PosStore::outbox() const {
  QList<OutboxOp> ops;
  if (const Json* list = readList(StoredList::Outbox)) {
    ops.reserve(qsizetype(list->size()));
    for (const Json& el : *list) ops.append(OutboxOp::fromJson(el));
  }
  return ops;
}

qsizetype PosStore::outboxCount() const {
  const Json* list = readList(StoredList::Outbox);
  return list ? qsizetype(list->size()) : 0;
}

namespace {
qsizetype countStatus(const Json* list, QLatin1String status) {
  qsizetype n = 0;
  if (list)
    for (const Json& el : *list)
      if (json::readText(el, "status", QStringLiteral("pending")) == status) ++n;
  return n;
}
}  // namespace

qsizetype PosStore::pendingCount() const {
  return countStatus(readList(StoredList::Outbox), QLatin1String("pending"));
}

qsizetype PosStore::conflictCount() const {
  return countStatus(readList(StoredList::Outbox), QLatin1String("conflict"));
}

std::optional<OutboxOp> PosStore::addOperation(const Json& payload, const QString& clientId) {
  // Anything else would make the whole outbox unreadable.
  if (!payload.is_object()) return std::nullopt;
  OutboxOp op;
  op.clientId = clientId;
  op.payload = payload;
  op.createdAt = isoUtc(Clock::nowUtc());
  if (!appendToList(StoredList::Outbox, op.toJson())) return std::nullopt;
  return op;
}

bool PosStore::updateOperation(const QString& clientId, const std::optional<QString>& error) {
  return applyVerdicts({OutboxVerdict{clientId, false, error}});
}

bool PosStore::removeOperation(const QString& clientId) {
  return applyVerdicts({OutboxVerdict{clientId, true, std::nullopt}});
}

bool PosStore::retryOperation(const QString& clientId) {
  Json list = currentList(StoredList::Outbox);
  for (Json& el : list) {
    if (!hasClientId(el, clientId)) continue;
    OutboxOp op = OutboxOp::fromJson(el);
    op.clientId = Uuid::v4();
    op.status = QStringLiteral("pending");
    op.error.reset();
    el = op.toJson();
  }
  return commitList(StoredList::Outbox, std::move(list));
}

bool PosStore::applyVerdicts(const QList<OutboxVerdict>& verdicts) {
  if (verdicts.isEmpty()) return true;
  // Per client id, the net effect of the verdicts in order: a removal is
  // final; otherwise the last refusal's error stands.
  struct Net {
    bool removed = false;
    std::optional<QString> error;
  };
  QHash<QString, Net> net;
  net.reserve(verdicts.size());
  for (const OutboxVerdict& v : verdicts) {
    Net& n = net[v.clientId];
    if (v.taken)
      n.removed = true;
    else if (!n.removed)
      n.error = v.error;
  }
  const Json& current = currentList(StoredList::Outbox);
  Json list = Json::array();
  for (const Json& el : current) {
    auto it = net.constFind(json::readText(el, "client_id"));
    if (it == net.constEnd()) {
      list.push_back(el);
    } else if (!it->removed) {
      OutboxOp op = OutboxOp::fromJson(el);
      op.status = QStringLiteral("conflict");
      op.error = it->error;
      list.push_back(op.toJson());
    }
  }
  return commitList(StoredList::Outbox, std::move(list));
}

// ---- held sales -------------------------------------------------------------

QList<ParkedSale> PosStore::parkedSales() const {
  QList<ParkedSale> sales;
  if (const Json* list = readList(StoredList::ParkedSales)) {
    sales.reserve(qsizetype(list->size()));
    for (const Json& el : *list) sales.append(ParkedSale::fromJson(el));
  }
  return sales;
}

qsizetype PosStore::parkedCount() const {
  const Json* list = readList(StoredList::ParkedSales);
  return list ? qsizetype(list->size()) : 0;
}

bool PosStore::parkSale(const ParkedSale& sale) {
  return appendToList(StoredList::ParkedSales, sale.toJson());
}

bool PosStore::removeParked(const QString& id) {
  const Json& current = currentList(StoredList::ParkedSales);
  Json list = Json::array();
  for (const Json& el : current)
    if (json::readText(el, "id") != id) list.push_back(el);
  return commitList(StoredList::ParkedSales, std::move(list));
}

bool PosStore::resumeParked(const QString& id, const std::optional<ParkedSale>& open) {
  const Json& current = currentList(StoredList::ParkedSales);
  Json list = Json::array();
  for (const Json& el : current)
    if (json::readText(el, "id") != id) list.push_back(el);
  if (open) list.push_back(open->toJson());
  return commitList(StoredList::ParkedSales, std::move(list));
}

// ---- sync marks -------------------------------------------------------------

bool PosStore::touchSync(const std::optional<QString>& error) {
  bool ok = write(kLastSync, isoLocal(Clock::now()));
  ok = (error ? write(kLastSyncError, *error) : erase(kLastSyncError)) && ok;
  return ok;
}

std::optional<QString> PosStore::lastSync() const {
  return text(kLastSync);
}

std::optional<QString> PosStore::lastSyncError() const {
  return text(kLastSyncError);
}

bool PosStore::hasUnreadableData(StoredList which) const {
  if (raw(listKey(which)) && !readList(which)) return true;
  return !keptUnreadableKeys(which).isEmpty();
}

QStringList PosStore::keptUnreadableKeys(StoredList which) const {
  QStringList keys;
  const QString prefix = sidePrefix(which);
  for (auto it = _prefs.constBegin(); it != _prefs.constEnd(); ++it)
    if (it.key().startsWith(prefix)) keys.append(it.key());
  keys.sort();
  return keys;
}

QList<PosStore::UnreadableList> PosStore::unreadableLists() const {
  QList<UnreadableList> lists;
  for (StoredList which : {StoredList::Outbox, StoredList::ParkedSales}) {
    if (!hasUnreadableData(which)) continue;
    UnreadableList entry{which, {}};
    const QString prefix = sidePrefix(which);
    // Side keys sort by their stamp; the first is the oldest.
    for (const QString& key : keptUnreadableKeys(which)) {
      const QString stamp = key.mid(prefix.size()).section(QLatin1Char('_'), 0, 0);
      QDateTime at = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
      if (!at.isValid()) continue;
      at.setTimeSpec(Qt::UTC);
      entry.since = at;
      break;
    }
    lists.append(entry);
  }
  return lists;
}
