/*
 * Keeps a till's settings, session, queued operations and held sales, answering reads from memory
 * and sending changes to a KeyValueStore. init() has to succeed first: it loads the values into
 * _prefs, decodes the outbox rows into ops_ with rows_ beside it, and the held sales into
 * heldJson_ and held_. Sign-in secrets and outbox operations are sealed by the DataProtector,
 * while held sales are plain JSON text. A caller's change reaches the two lists only after its
 * commit succeeded, but an ordinary setting changes in memory even when the disk write fails. What
 * opening planned but could not store waits in opening_ and goes ahead of the next change through
 * commitChanges. A clash with another program makes both lists be read again.
 */
#include "store/pos_store.h"

#include <QDir>
#include <algorithm>
#include <utility>

#include "store/boot_file.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "util/background_worker.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/uuid.h"

namespace {
// These strings are the names of the values on disk: changing one leaves what a till has already
// stored under the old name unread.
const QString kToken = QStringLiteral("token");
const QString kBoot = QStringLiteral("boot");
const QString kOfflineMode = QStringLiteral("offline_mode");
const QString kOfflineSince = QStringLiteral("offline_since");
const QString kDeviceName = QStringLiteral("device_name");
const QString kDeviceId = QStringLiteral("device_id");
const QString kRememberPassword = QStringLiteral("remember_password");
const QString kRememberEmail = QStringLiteral("remember_email");
const QString kRememberSecret = QStringLiteral("remember_secret");
// The outbox as one protected list, as earlier versions kept it: read only
// to move it into rows (see openOutbox).
const QString kOutbox = QStringLiteral("outbox");
// Also the stem of the side keys: copies of an unreadable list go under "parked_sales_unreadable_"
// and a time stamp.
const QString kParkedSales = QStringLiteral("parked_sales");
const QString kLastSync = QStringLiteral("last_sync");
const QString kLastSyncError = QStringLiteral("last_sync_error");
const QString kPrinterType = QStringLiteral("printer_type");
const QString kPrinterName = QStringLiteral("printer_name");
const QString kPrinterAddress = QStringLiteral("printer_address");
const QString kPrinterPort = QStringLiteral("printer_port");
const QString kPaper = QStringLiteral("receipt_paper_mm");
// Completed by a field name: the switch for the phone line is stored under "receipt_show_phone".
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

// write() and erase() use this to leave memory alone when the disk refused a change to a list.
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

// ZTK_DATA_DIR moves the store into a folder of its own; without it the default path and the
// platform's protector are used.
std::unique_ptr<PosStore> PosStore::createDefault() {
  QString dbPath = SqliteKeyValueStore::defaultPath();
  std::unique_ptr<DataProtector> protector;
  const QString dataDir = qEnvironmentVariable("ZTK_DATA_DIR");
  if (!dataDir.isEmpty()) {
    // A separate till on this machine (demo runs, manual testing).
    dbPath = QDir(dataDir).filePath(QStringLiteral("device-store.sqlite"));
#ifndef Q_OS_WIN
    // The key file lies beside the store it seals, so the folder can be moved as a whole. On
    // Windows this branch is absent and the platform's protector serves the separate folder too.
    protector = std::make_unique<KeyFileDataProtector>(
        QDir(dataDir).filePath(QStringLiteral("device-store.key")));
#endif
  }
  if (!protector) protector = makePlatformProtector();
  return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(dbPath),
                                    std::move(protector));
}

// The order of the steps is the point here: lock and load, then the rows, then the key, and only
// then anything that decodes or writes. On failure openFailure_ holds the kind, and `error`, when
// given, the text.
bool PosStore::init(QString* error) {
  loaded_ = false;
  missingKeyPath_.clear();
  QString why;
  // Takes `why` by reference, so it reports whatever text the failing step has put there by the
  // time of the call.
  auto fail = [&](OpenFailure failure) {
    openFailure_ = failure;
    if (error) *error = why;
    return false;
  };
  QList<OutboxRow> rows;
  // The store first: it takes the lock that keeps a second till away, before
  // anything (a new key) is made.
  if (!kv_->load(_prefs, &why)) {
    // Each enumerator returns, so the code after this switch runs only on a store that was loaded
    // and locked.
    switch (kv_->failure()) {
      case KeyValueStore::Failure::DiskFull:
        return fail(OpenFailure::DiskFull);
      case KeyValueStore::Failure::InUse:
        return fail(OpenFailure::InUse);
      case KeyValueStore::Failure::Unreadable:
        return fail(OpenFailure::Unreadable);
    }
  }
  if (!kv_->loadOutbox(rows, &why)) return fail(OpenFailure::Unreadable);
  // Has to come before ready(). A new store without a key passes, since nothing in it needs one; a
  // store with sealed values stops here, because another key could not open them.
  if (const auto key = protector_->missingKey(); key && holdsSealedValues(rows)) {
    missingKeyPath_ = *key;
    why = QStringLiteral("the key file %1 is missing").arg(*key);
    return fail(OpenFailure::KeyMissing);
  }
  if (!protector_->ready(&why)) return fail(OpenFailure::Unreadable);
  // A store where only some values do not open (a damaged row) opens, and
  // keeps those aside.
  if (holdsSealedValues(rows) && !opensASealedValue(rows)) {
    // A protector that has no key file gives an empty path, and the message then speaks of the key
    // without naming a file.
    missingKeyPath_ = protector_->keyFile().value_or(QString());
    why = missingKeyPath_.isEmpty()
              ? QStringLiteral("the key in place opens none of the stored sealed values")
              : QStringLiteral("the key file %1 opens none of the stored sealed values")
                    .arg(missingKeyPath_);
    return fail(OpenFailure::WrongKey);
  }
  openBootFile();
  loaded_ = true;
  // Unreadable queued or held sales are kept aside as soon as they are found,
  // so the till can say since when. A failed copy is tried again with the
  // next change of the list.
  openOutbox(rows);
  // openHeld() sets heldReadable_, which keepHeldAside() goes by, so the two cannot change places.
  // Their results and that of openOutbox() do not stop the opening: a till whose disk is full
  // still starts with what it could read.
  openHeld();
  keepHeldAside();
  return true;
}

// ---- raw access -----------------------------------------------------------

std::optional<QVariant> PosStore::raw(const QString& key) const {
  auto it = _prefs.constFind(key);
  if (it == _prefs.constEnd()) return std::nullopt;
  return *it;
}

// The type has to match exactly and nothing is converted, so a value of another type counts as
// absent and the caller's default applies. flag() and integer() keep the same rule.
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

// Returns whether the value is on disk. For an ordinary key the getters answer with the new value
// either way, until the program ends. While opening_ holds changes, the value shares their
// transaction, so it is stored with them or not at all.
bool PosStore::write(const QString& key, const QVariant& value) {
  // What opening could not persist goes with the first write that can.
  const bool ok = opening_.isEmpty() ? noted(kv_->put(key, value))
                                     : commitChanges({StoreChange::put(key, value)});
  // A queued or held sale is only in memory when it is on disk too.
  if (ok || !isListKey(key)) _prefs.insert(key, value);
  return ok;
}

// Follows write(): an ordinary key is gone from memory even when the disk kept it, and would be
// back at the next start; a list key goes only when the disk agreed.
bool PosStore::erase(const QString& key) {
  const bool ok =
      opening_.isEmpty() ? noted(kv_->remove(key)) : commitChanges({StoreChange::remove(key)});
  if (ok || !isListKey(key)) _prefs.remove(key);
  return ok;
}

// The general way in for text values. List keys are refused because a change made here would leave
// ops_, held_ and their counters behind; an unset value removes the key.
bool PosStore::setText(const QString& key, const std::optional<QString>& value) {
  if (isListStorage(key)) return false;
  // The boot text has its own route because a store may keep it in a separate file (see
  // bootFilePath).
  if (key == kBoot) return storeBoot(value);
  return value ? write(key, *value) : erase(key);
}

// Sealed bytes are stored as base64, which is plain ASCII, so the Latin-1 conversions here and in
// unseal() lose nothing.
std::optional<QString> PosStore::seal(const QByteArray& plain) const {
  auto sealed = protector_->protect(plain);
  if (!sealed) return std::nullopt;
  return QString::fromLatin1(sealed->toBase64());
}

// Strict decoding: one character outside base64 makes the whole value unreadable instead of being
// skipped. The empty text is refused separately, since it would decode without an error.
std::optional<QByteArray> PosStore::unseal(const QString& stored) const {
  auto decoded =
      QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || stored.isEmpty()) return std::nullopt;
  return protector_->unprotect(*decoded);
}

// Each cached plain text is held together with the sealed text it came from and is used only while
// _prefs still has that same sealed text. A value replaced in _prefs therefore needs no clearing
// of the cache. Failures are not cached, so an unreadable value is tried again at each call.
std::optional<QString> PosStore::readProtected(const QString& key) const {
  auto stored = text(key);
  if (!stored) return std::nullopt;
  auto cached = plainCache_.constFind(key);
  if (cached != plainCache_.constEnd() && cached->first == *stored) return cached->second;
  auto plain = unseal(*stored);
  if (!plain) return std::nullopt;
  const QString value = QString::fromUtf8(*plain);
  plainCache_.insert(key, {*stored, value});
  return value;
}

bool PosStore::writeProtected(const QString& key, const std::optional<QString>& value) {
  if (!value) {
    // Dropped before the erase, so the decoded secret leaves the cache even when the disk write
    // fails.
    plainCache_.remove(key);
    return erase(key);
  }
  auto stored = seal(value->toUtf8());
  // When sealing fails the previous value stays, in memory and on disk.
  if (!stored) return false;
  const bool ok = write(key, *stored);
  if (ok) plainCache_.insert(key, {*stored, *value});
  return ok;
}

// A blank entry removes the key instead of storing an empty text, so the getters fall back to
// their defaults: "  " erases, " Hi " stores "Hi".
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

// bootCache is valid only for the exact text in bootRaw, and the two are set together. A caller's
// pointer keeps its bundle alive and unchanged after a later setBoot(); call again to see the new
// one.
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
    // The reader saw an empty catalogue, so the given products are put back. That equals a true
    // read only when they were written without loss, which putBoot() checks before it calls this.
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
    return storeBoot(std::nullopt);
  }
  // The new text replaces the old one in memory whatever happens below; the
  // old one's memory is reused when nothing else holds it.
  bootRaw.reset();
  // Taking the value out of _prefs, after bootRaw let go of its copy, can leave `recycled` as the
  // sole holder of the buffer. With another holder left, writing into it would make QString copy
  // the whole text first.
  QString recycled = _prefs.take(kBoot).toString();
  bool lossless = false;
  QString body = boot->toJsonText(std::move(recycled), &lossless);
  return putBoot(*boot, std::move(body), lossless);
}

// For a bundle whose text is written already: there is nothing to serialize, so the old text's
// memory is not reused.
bool PosStore::setBoot(BootText written) {
  bootRaw.reset();
  return putBoot(written.boot, std::move(written.text), written.lossless);
}

// Returns whether the text was stored; what stays cached is decided separately, by what memory
// holds afterwards.
bool PosStore::putBoot(const BootData& boot, QString body, bool lossless) {
  const bool ok = storeBoot(body);
  // The next read would decode the catalogue just written; keep it decoded
  // instead when the store holds that text.
  const std::optional<QString> stored = text(kBoot);
  // Text written with loss is not cached, because the given bundle would then differ from what a
  // restart reads. The next boot() decodes the text itself.
  bootCache = lossless && stored && *stored == body ? readBack(boot) : nullptr;
  bootRaw = bootCache ? stored : std::nullopt;
  return ok;
}

bool PosStore::offline() const {
  return flag(kOfflineMode).value_or(false);
}

// Going offline stamps the time of this call, also when the till was offline already; going online
// removes the stamp.
bool PosStore::setOffline(bool on) {
  bool ok = write(kOfflineMode, on);
  // The call stands before "&& ok" so that it runs even after the first write failed. The other
  // setters of several values chain their steps the same way.
  ok = (on ? write(kOfflineSince, isoLocal(Clock::now())) : erase(kOfflineSince)) && ok;
  return ok;
}

// Ends the sign-in only: the device's name and id, the remembered e-mail and password, queued
// operations and held sales all stay.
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

// A blank name stores the default name itself, so the key is there after this call whatever was
// typed.
bool PosStore::setDeviceName(const QString& name) {
  const QString t = name.trimmed();
  return write(kDeviceName, t.isEmpty() ? kDefaultDeviceName : t);
}

// Not const, because the first call draws the id and stores it. If that write fails, the id holds
// for this run and the next start draws another.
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

// Each value is a write of its own, and true means that all three reached the disk. The e-mail is
// stored as plain text, the password sealed. With `remember` off both are erased, whatever was
// passed in.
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
  // The qint64 makes the variant a LongLong, the one type integer() accepts; stored as an int, the
  // port would read as absent and printerPort() would answer 9100.
  return write(kPrinterPort, QVariant(port));
}
QString PosStore::paperSize() const {
  return text(kPaper).value_or(QStringLiteral("58"));
}
bool PosStore::setPaperSize(const QString& mm) {
  return write(kPaper, mm);
}
// Goes by the address alone: a stored name, type or port does not make a printer.
bool PosStore::hasPrinter() const {
  return !printerAddress().trimmed().isEmpty();
}

// Erasing the address is what turns hasPrinter() off; the type and the paper size stay for the
// next printer.
bool PosStore::forgetPrinter() {
  bool ok = erase(kPrinterName);
  ok = erase(kPrinterAddress) && ok;
  ok = erase(kPrinterPort) && ok;
  return ok;
}

// ---- receipt wording --------------------------------------------------------

bool PosStore::receiptShows(const QString& field) const {
  // A line is shown until a stored false hides it, so a field that was never set prints.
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

// The till's own label wins, then the branch of the receipt profile, then the location's name.
// Without boot data only the own label can answer, and the result is otherwise empty.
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
    // Adds a line only when its switch is on and it has a value, so a prefix such as "Tel: " never
    // stands alone.
    auto add = [&](const char* field, const QString& value, const QString& prefix = {}) {
      if (receiptShows(QLatin1String(field)) && !value.isEmpty()) lines.append(prefix + value);
    };
    add("address", r.address);
    add("phone", r.phone, QStringLiteral("Tel: "));
    add("email", r.email);
    add("website", r.website);
    add("tax_pin", r.taxPin, QStringLiteral("PIN: "));
  }
  // Outside the boot block and without a switch: the till's extra line prints last, even when
  // there is no boot data.
  if (auto extra = text(kExtraLine)) lines.append(*extra);
  return lines;
}

QString PosStore::receiptFooter() const {
  // setText() can store a blank text under this key, so one of spaces only is passed over here.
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
const QString kPending = QStringLiteral("pending");
const QString kConflict = QStringLiteral("conflict");
// Fixed width, 18 characters from year to millisecond, so sorting side keys as text puts their
// stamps in order of time. Reading a stamp back needs this same format.
const QString kSideStamp = QStringLiteral("yyyyMMdd'T'HHmmsszzz");

// One line without spaces. Bytes that are not valid UTF-8 become the replacement character; with
// the default handler dump() would throw on them.
QByteArray compact(const Json& j) {
  return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A JSON array whose every element reads as a held sale.
std::optional<QList<ParkedSale>> readHeld(const Json& list) {
  // All or nothing: one element that does not read makes the whole list unreadable, so a caller
  // never goes on with part of it and writes that back.
  if (!list.is_array()) return std::nullopt;
  try {
    QList<ParkedSale> sales;
    sales.reserve(qsizetype(list.size()));
    for (const Json& el : list) sales.append(ParkedSale::fromJson(el));
    return sales;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}
}  // namespace

// `taken` holds keys that are planned but not yet in _prefs, which the search could not see
// otherwise.
QString PosStore::sideKey(StoredList which, const QSet<QString>& taken) const {
  const QString stamp = Clock::nowUtc().toString(kSideStamp);
  const QString base = sidePrefix(which) + stamp;
  QString side = base;
  // Two copies within one millisecond share a stamp: the first gets the base name, the next "_2",
  // then "_3".
  for (int n = 2; _prefs.contains(side) || taken.contains(side); ++n)
    side = base + '_' + QString::number(n);
  return side;
}

QStringList PosStore::keptUnreadableKeys(StoredList which) const {
  QStringList keys;
  const QString prefix = sidePrefix(which);
  for (auto it = _prefs.constBegin(); it != _prefs.constEnd(); ++it)
    if (it.key().startsWith(prefix)) keys.append(it.key());
  // The hash gives its keys in no set order; sorted, the oldest stamp comes first.
  keys.sort();
  return keys;
}

// Stays true while a copy is kept aside, even after the list itself has become readable again.
bool PosStore::hasUnreadableData(StoredList which) const {
  const bool stored =
      which == StoredList::Outbox ? outboxDamage_ : raw(kParkedSales).has_value() && !heldReadable_;
  return stored || !keptUnreadableKeys(which).isEmpty();
}

QList<PosStore::UnreadableList> PosStore::unreadableLists() const {
  QList<UnreadableList> lists;
  for (StoredList which : {StoredList::Outbox, StoredList::ParkedSales}) {
    if (!hasUnreadableData(which)) continue;
    UnreadableList entry{which, {}};
    const QString prefix = sidePrefix(which);
    // Side keys sort by their stamp; the first is the oldest.
    for (const QString& key : keptUnreadableKeys(which)) {
      // Cuts the prefix, then the counter: what is left of a stamp followed by "_2" is the stamp
      // alone.
      const QString stamp = key.mid(prefix.size()).section(QLatin1Char('_'), 0, 0);
      QDateTime at = QDateTime::fromString(stamp, kSideStamp);
      // A key whose rest is no stamp is passed over. If none reads, the list is still reported,
      // only without a time.
      if (!at.isValid()) continue;
      // sideKey() wrote the stamp in UTC, but parsing takes it for local time; this relabels it
      // without moving the hour.
      at.setTimeSpec(Qt::UTC);
      entry.since = at;
      break;
    }
    lists.append(entry);
  }
  return lists;
}

// Held sales come back as the JSON that was read, or as an empty array when it was unreadable. The
// outbox is built anew from the decoded operations, so unreadable rows are not in it.
Json PosStore::storedList(StoredList which) const {
  if (which == StoredList::ParkedSales) return heldJson_;
  Json list = Json::array();
  for (const OutboxOp& op : ops_) list.push_back(op.toJson());
  return list;
}

// Replaces a whole list. For the outbox, everything is read and sealed before the single commit,
// so an element that fails leaves rows and memory as they were.
bool PosStore::writeStoredList(StoredList which, const Json& list) {
  if (which == StoredList::ParkedSales) {
    // Written as given, readable or not, like any stored text.
    if (!keepHeldAside()) return false;
    if (!writeHeld(QString::fromUtf8(compact(list)))) return false;
    // Decodes what was just written, since the given list may not read as held sales;
    // heldReadable_ then says so.
    openHeld();
    return true;
  }
  if (!list.is_array()) return false;
  QList<OutboxOp> ops;
  QList<StoreChange> changes;
  // rows_ has only the rows that could be read, so unreadable ones are not removed here.
  for (RowVersion row : rows_) changes.append(StoreChange::removeRow(row));
  try {
    for (const Json& el : list) {
      OutboxOp op = OutboxOp::fromJson(el);
      auto sealed = sealOp(op);
      if (!sealed) return false;
      changes.append(StoreChange::addRow(*sealed));
      ops.append(std::move(op));
    }
  } catch (const FormatError&) {
    return false;
  }
  QList<qint64> added;
  if (!commitChanges(std::move(changes), &added) || added.size() != ops.size()) return false;
  ops_.clear();
  rows_.clear();
  pending_ = conflicts_ = 0;
  // The store numbers the rows and returns the numbers in the order the rows were added, so
  // added[i] belongs to ops[i]. A new row begins at version 0.
  for (qsizetype i = 0; i < ops.size(); ++i) appendOp(ops[i], {added[i], 0});
  return true;
}

// ---- outbox: opening --------------------------------------------------------

namespace {
// The stored form of an operation, the text compact(op.toJson()) gives,
// written without first copying its payload into a new JSON value.
QByteArray storedForm(const OutboxOp& op) {
  // Has to stay in step with OutboxOp::toJson(), names and order alike: a field added there and
  // not here would be missing from each row sealed from then on.
  std::string out;
  const auto add = [&out](const Json& j) {
    out += j.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  out.reserve(256);
  out += "{\"client_id\":";
  add(Json(json::utf8(op.clientId)));
  out += ",\"kind\":";
  add(Json(json::utf8(op.kind)));
  out += ",\"payload\":";
  add(op.payload.get());
  out += ",\"created_at\":";
  add(Json(json::utf8(op.createdAt)));
  out += ",\"status\":";
  add(Json(json::utf8(op.status)));
  out += ",\"error\":";
  // An operation without an error keeps the field, with null as its value.
  add(op.error ? Json(json::utf8(*op.error)) : Json(nullptr));
  out += '}';
  return QByteArray::fromStdString(out);
}
}  // namespace

std::optional<QString> PosStore::sealOp(const OutboxOp& op) const {
  return seal(storedForm(op));
}

// A seal that does not open and JSON that does not read as an operation give the same answer,
// none; the caller then keeps the sealed text aside.
std::optional<OutboxOp> PosStore::unsealOp(const QString& stored) const {
  auto plain = unseal(stored);
  if (!plain) return std::nullopt;
  try {
    return OutboxOp::fromJson(json::parse(*plain));
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// ops_ and rows_ run in parallel: ops_[i] is stored in the row rows_[i]. They grow and shrink
// together, and the counters follow, so add an operation through here.
void PosStore::appendOp(const OutboxOp& op, RowVersion row) {
  ops_.append(op);
  rows_.append(row);
  count(op, +1);
}

// Called with -1 for the operation as it was and +1 as it becomes. A status other than these two
// is in neither counter.
void PosStore::count(const OutboxOp& op, int sign) {
  if (op.status == kPending)
    pending_ += sign;
  else if (op.status == kConflict)
    conflicts_ += sign;
}

// Asks only whether such values exist, not whether they open. Held sales are left out because they
// are not sealed.
bool PosStore::holdsSealedValues(const QList<OutboxRow>& rows) const {
  return !rows.isEmpty() || _prefs.contains(kOutbox) || _prefs.contains(kToken) ||
         _prefs.contains(kRememberSecret);
}

// False only when at least one value has the sealed form and none of those opens. One damaged row
// beside a token that opens gives true, and so does a store where nothing has the sealed form.
bool PosStore::opensASealedValue(const QList<OutboxRow>& rows) const {
  // Damaged values (not of the sealed form at all) say nothing of the key.
  bool any = false;
  auto opens = [&](const QString& stored) {
    auto bytes =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || !protector_->looksProtected(*bytes)) return false;
    any = true;
    return protector_->unprotect(*bytes).has_value();
  };
  // The single values come first: in a healthy store the first one present opens, and no row needs
  // trying.
  for (const QString& key : {kToken, kRememberSecret, kOutbox})
    if (auto stored = text(key); stored && opens(*stored)) return true;
  for (const OutboxRow& row : rows)
    if (opens(row.sealed)) return true;
  return !any;
}

// Builds the outbox state from nothing, at the start and again after a clash. A plan still in
// opening_ is dropped and made anew from the rows as they are now.
void PosStore::openOutbox(const QList<OutboxRow>& rows) {
  ops_.clear();
  rows_.clear();
  pending_ = conflicts_ = 0;
  opening_.clear();
  outboxDamage_ = false;

  // The sealed texts already kept aside. Without them a damaged row, which stays in the table,
  // would be copied again at each start.
  keptOutbox_.clear();
  for (const QString& key : keptUnreadableKeys(StoredList::Outbox))
    keptOutbox_.insert(_prefs.value(key).toString());

  qint64 last = 0;
  ops_.reserve(rows.size());
  rows_.reserve(rows.size());
  for (const OutboxRow& row : rows) {
    // Unreadable rows count too, since they still hold their numbers.
    last = std::max(last, row.seq);
    // An unreadable row stays where it is: nothing writes it again, and a
    // later start reads it afresh.
    if (auto op = unsealOp(row.sealed))
      appendOp(*op, {row.seq, row.version});
    else
      keepOutboxAside(row.sealed);
  }
  // The first free number for operations moved out of the old list: rows 3 and 7 give 8, an empty
  // outbox gives 1.
  nextRow_ = last + 1;

  // The outbox as one protected list, as earlier versions kept it: moved
  // into rows after the ones already there, in its order. Unreadable, it
  // stays under its key and a copy is kept aside.
  if (const auto old = raw(kOutbox)) moveOldList(old->toString());
  // If this commit fails, the plan stays in opening_ while ops_ already shows the moved
  // operations; the next change carries both.
  finishOpening();
}

// An unset `migrated` means the old list could not be read. An empty one is a list without
// operations, whose key is simply removed.
void PosStore::moveOldList(const QString& stored) {
  std::optional<QList<OutboxOp>> migrated;
  if (auto body = readProtected(kOutbox)) {
    try {
      Json list = json::parse(*body);
      if (list.is_array()) {
        QList<OutboxOp> ops;
        for (Json& el : list) ops.append(OutboxOp::fromJson(std::move(el)));
        migrated = std::move(ops);
      }
    } catch (const FormatError&) {
    }
  }
  // readProtected() cached the decoded list; it is not needed again and could be large.
  plainCache_.remove(kOutbox);
  if (!migrated) {
    keepOutboxAside(stored);
  } else {
    QList<StoreChange> moved;
    for (const OutboxOp& op : *migrated) {
      auto sealed = sealOp(op);
      if (!sealed) {
        // Nothing is moved unless all of it can be. The old list stays under
        // its key, is read again at the next start, and until then the till
        // says that queued sales could not be read.
        outboxDamage_ = true;
        return;
      }
      // Numbered here and not by the store, because the operations enter rows_ before the commit
      // is known to succeed. With nextRow_ at 8, two operations get 8 and 9, and the loop below
      // gives rows_ the same numbers.
      moved.append(StoreChange::addRow(nextRow_ + moved.size(), *sealed));
    }
    opening_.append(moved);
    // In the same transaction as the new rows, so the operations are never stored both ways and
    // never lost between the two.
    opening_.append(StoreChange::remove(kOutbox));
    for (const OutboxOp& op : *migrated) appendOp(op, {nextRow_++, 0});
  }
}

void PosStore::keepOutboxAside(const QString& stored) {
  outboxDamage_ = true;
  // What is kept aside already is not copied again.
  if (keptOutbox_.contains(stored)) return;
  // Names planned in this opening are not in _prefs yet. Two damaged rows met in the same
  // millisecond would otherwise get one name, and the second copy would replace the first.
  QSet<QString> planned;
  for (const StoreChange& c : std::as_const(opening_))
    if (c.kind == StoreChange::Kind::PutValue) planned.insert(c.key);
  opening_.append(StoreChange::put(sideKey(StoredList::Outbox, planned), stored));
  keptOutbox_.insert(stored);
}

// With nothing planned this returns true without touching the store.
bool PosStore::finishOpening() {
  return commitChanges({});
}

// Callers bring their own part into memory after true. After false, drop all positions in ops_
// worked out before the call: a clash has the lists read again, and they may have changed.
bool PosStore::commitChanges(QList<StoreChange> changes, QList<qint64>* added) {
  if (opening_.isEmpty()) return changes.isEmpty() || noted(kv_->commit(changes, added));
  // The order matters: an operation moved from the old list already has a row number in rows_, and
  // a change or removal of that row works only after opening's AddRow has run.
  changes = opening_ + changes;  // what opening planned goes first
  if (!noted(kv_->commit(changes, added))) return false;
  // Only the values are brought into _prefs; the planned rows are in ops_ since moveOldList(). On
  // a failed commit this is not reached, and the plan is kept.
  for (const StoreChange& c : std::exchange(opening_, {})) {
    if (c.kind == StoreChange::Kind::PutValue)
      _prefs.insert(c.key, c.value);
    else if (c.kind == StoreChange::Kind::RemoveValue)
      _prefs.remove(c.key);
  }
  return true;
}

// Closes the gaps in one pass, keeping the order. With gone = {false, true, false} the third
// operation moves to place 1 and both lists are cut to 2. `gone` needs one entry for each
// operation.
void PosStore::dropOps(const QList<bool>& gone) {
  qsizetype w = 0;
  for (qsizetype r = 0; r < ops_.size(); ++r) {
    if (gone[r]) {
      count(ops_[r], -1);
      continue;
    }
    // Skips moving an element onto itself, which could leave it emptied.
    if (w != r) {
      ops_[w] = std::move(ops_[r]);
      rows_[w] = rows_[r];
    }
    ++w;
  }
  ops_.resize(w);
  rows_.resize(w);
}

// Passes the store's answer through and records why a write failed. After a clash the caller still
// gets false: its change is not tried again here.
bool PosStore::noted(bool written) {
  if (written) return true;
  writeFailure_ = kv_->writeFailure();
  // Another program changed the outbox or the held sales: this till takes
  // them as they are now, so that its next change goes through and nothing
  // either till stored is lost.
  if (writeFailure_ == KeyValueStore::WriteFailure::Clash && !rereading_) rereadLists();
  return false;
}

// While rereading_ is set, a clash in the commits made below does not start another reading;
// without it the two could call each other without end.
void PosStore::rereadLists() {
  rereading_ = true;
  bool read = true;
  for (const QString& key : {kOutbox, kParkedSales}) {
    std::optional<QVariant> value;
    // When a value or the rows cannot be read, the decoded lists stay as they were.
    if (!(read = kv_->read(key, value))) break;
    if (value)
      _prefs.insert(key, *value);
    else
      _prefs.remove(key);
  }
  QList<OutboxRow> rows;
  if (read && kv_->loadOutbox(rows, nullptr)) {
    openOutbox(rows);
    openHeld();
    keepHeldAside();
  }
  rereading_ = false;
}

// ---- outbox -----------------------------------------------------------------

QList<OutboxOp> PosStore::outbox() const {
  return ops_;
}

qsizetype PosStore::outboxCount() const {
  return ops_.size();
}

qsizetype PosStore::pendingCount() const {
  return pending_;
}

qsizetype PosStore::conflictCount() const {
  return conflicts_;
}

// The operation is queued in memory only once its row is on disk; none means that nothing was
// queued.
std::optional<OutboxOp> PosStore::addOperation(const Json& payload, const QString& clientId) {
  // Anything else would make the operation unreadable.
  if (!payload.is_object()) return std::nullopt;
  OutboxOp op;
  op.clientId = clientId;
  op.payload = payload;
  op.createdAt = isoUtc(Clock::nowUtc());
  auto sealed = sealOp(op);
  if (!sealed) return std::nullopt;
  QList<qint64> added;
  // The row's number has to come back from the store, or later changes could not name the row.
  if (!commitChanges({StoreChange::addRow(*sealed)}, &added) || added.size() != 1)
    return std::nullopt;
  appendOp(op, {added[0], 0});
  return op;
}

// Marks the operation as a conflict whatever `error` holds; without a text the conflict has none.
// An id that is not queued changes nothing and still gives true.
bool PosStore::updateOperation(const QString& clientId, const std::optional<QString>& error) {
  return applyVerdicts({OutboxVerdict{clientId, false, error}});
}

bool PosStore::removeOperation(const QString& clientId) {
  return applyVerdicts({OutboxVerdict{clientId, true, std::nullopt}});
}

bool PosStore::retryOperation(const QString& clientId) {
  return retryOperations({clientId});
}

// Changes nothing itself: it returns positions in ops_ with the operations meant to stand there.
// For operations A, B, A and the ids B, A, B the plan is positions 1, 0, 2, and the second B adds
// nothing.
QList<std::pair<qsizetype, OutboxOp>> PosStore::planRetry(const QStringList& clientIds) const {
  // One pass: where each asked-for client id is, in outbox order.
  QHash<QString, QList<qsizetype>> at;
  at.reserve(clientIds.size());
  for (const QString& id : clientIds) at.insert(id, {});
  for (qsizetype i = 0; i < ops_.size(); ++i) {
    auto it = at.find(ops_[i].clientId);
    if (it != at.end()) it->append(i);
  }
  QList<std::pair<qsizetype, OutboxOp>> plan;
  // In the order asked, each client id's operations in outbox order: the
  // order in which retrying them one by one draws their new client ids. An
  // id asked again finds nothing left under it, as it would one by one.
  for (const QString& id : clientIds) {
    auto it = at.find(id);
    if (it == at.end()) continue;
    for (qsizetype i : std::as_const(*it)) {
      OutboxOp op = ops_[i];
      op.clientId = Uuid::v4();
      op.status = kPending;
      op.error.reset();
      plan.append({i, std::move(op)});
    }
    at.erase(it);
  }
  return plan;
}

// All the operations asked for go back to pending in one commit, or none does. The present status
// is not looked at, and ids that are not queued are passed over.
bool PosStore::retryOperations(const QStringList& clientIds) {
  if (clientIds.isEmpty()) return true;
  QList<std::pair<qsizetype, OutboxOp>> retried = planRetry(clientIds);
  QList<StoreChange> changes;
  for (const auto& [i, op] : retried) {
    auto sealed = sealOp(op);
    if (!sealed) return false;
    changes.append(StoreChange::changeRow(rows_[i], *sealed));
  }
  if (changes.isEmpty()) return true;
  // Returns at once, since a clash may have replaced ops_ and the positions in `retried` would
  // point at other operations.
  if (!commitChanges(std::move(changes))) return false;
  for (auto& [i, op] : retried) {
    count(ops_[i], -1);
    count(op, +1);
    ops_[i] = std::move(op);
    // The store counts a row's version up at each change; following it here, 0 to 1, lets the next
    // change of this row match instead of clashing.
    ++rows_[i].version;
  }
  return true;
}

// Applies a batch in one commit. A verdict covers each operation under its client id; operations
// without one are left as they are.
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
    // For one id, refused, taken, refused ends as a removal: once `removed` is set, a later error
    // is ignored.
    if (v.taken)
      n.removed = true;
    else if (!n.removed)
      n.error = v.error;
  }
  QList<StoreChange> changes;
  QList<bool> gone(ops_.size(), false);
  QList<std::pair<qsizetype, OutboxOp>> refused;
  for (qsizetype i = 0; i < ops_.size(); ++i) {
    auto it = net.constFind(ops_[i].clientId);
    if (it == net.constEnd()) continue;
    if (it->removed) {
      changes.append(StoreChange::removeRow(rows_[i]));
      // Only marked for now: memory must not lose the operation before the commit, and the
      // positions in `refused` have to hold until they are used.
      gone[i] = true;
      continue;
    }
    OutboxOp op = ops_[i];
    op.status = kConflict;
    op.error = it->error;
    auto sealed = sealOp(op);
    if (!sealed) return false;
    changes.append(StoreChange::changeRow(rows_[i], *sealed));
    refused.append({i, std::move(op)});
  }
  if (changes.isEmpty()) return true;
  if (!commitChanges(std::move(changes))) return false;
  for (auto& [i, op] : refused) {
    count(ops_[i], -1);
    count(op, +1);
    ops_[i] = std::move(op);
    ++rows_[i].version;
  }
  // Has to follow the loop above. With operation 0 removed and 1 refused, dropping first would
  // move the refused one to place 0 and leave its position wrong.
  if (gone.contains(true)) dropOps(gone);
  return true;
}

// ---- held sales -------------------------------------------------------------

void PosStore::openHeld() {
  heldJson_ = Json::array();
  held_.clear();
  heldReadable_ = true;
  if (!raw(kParkedSales)) return;
  heldReadable_ = false;
  const auto body = text(kParkedSales);
  // A value that is not text counts as unreadable too.
  if (!body) return;
  try {
    Json list = json::parse(*body);
    if (auto sales = readHeld(list)) {
      heldJson_ = std::move(list);
      held_ = std::move(*sales);
      heldReadable_ = true;
    }
  } catch (const FormatError&) {
  }
}

// True means that the stored list may be written over: it is readable, absent or already copied.
// Writers stop on false, or the only copy of unreadable sales would be lost.
bool PosStore::keepHeldAside() {
  auto stored = raw(kParkedSales);
  if (!stored || heldReadable_) return true;
  // Keep what we cannot read: it may be sales somebody means to finish.
  const QString value = stored->toString();
  // Compares texts, so one unreadable list is copied once and not at each start or change.
  for (const QString& kept : keptUnreadableKeys(StoredList::ParkedSales))
    if (text(kept) == value) return true;
  const QString side = sideKey(StoredList::ParkedSales, {});
  if (!commitChanges({StoreChange::put(side, value)})) return false;
  _prefs.insert(side, value);
  return true;
}

// When no list is stored, `expected` is an invalid variant and the swap demands that the key is
// absent. After a clash the lists are read again, so a repeated call starts from the other
// program's list.
bool PosStore::writeHeld(const QString& text) {
  // Written over only as this till last saw it: another program on the
  // same store (the lock taken away) may have held a sale meanwhile, and
  // this list would drop it.
  const QVariant expected = _prefs.value(kParkedSales);
  if (!commitChanges({StoreChange::swap(kParkedSales, expected, text)})) return false;
  _prefs.insert(kParkedSales, text);
  return true;
}

// The way in for changes to held sales. The list is checked before anything is written, and
// heldJson_, held_ and heldReadable_ change together once it is on disk.
bool PosStore::putHeld(Json list) {
  auto sales = readHeld(list);
  if (!sales) return false;
  if (!keepHeldAside()) return false;
  if (!writeHeld(QString::fromUtf8(compact(list)))) return false;
  heldJson_ = std::move(list);
  held_ = std::move(*sales);
  heldReadable_ = true;
  return true;
}

QList<ParkedSale> PosStore::parkedSales() const {
  return held_;
}

qsizetype PosStore::parkedCount() const {
  return held_.size();
}

// Adds to the JSON as it was read, so fields of older entries that ParkedSale does not know are
// written back. An entry with the same id is not replaced.
bool PosStore::parkSale(const ParkedSale& sale) {
  Json list = heldJson_;
  list.push_back(sale.toJson());
  return putHeld(std::move(list));
}

// Drops each entry with that id. When there is none, the list is written back as it was and the
// result is still true.
bool PosStore::removeParked(const QString& id) {
  Json list = Json::array();
  for (const Json& el : heldJson_)
    if (json::readText(el, "id") != id) list.push_back(el);
  return putHeld(std::move(list));
}

// Takes one sale out and, when `open` is given, holds that one in its place, in a single write, so
// neither is lost if it fails. The resumed sale is not handed back: take it from parkedSales()
// first.
bool PosStore::resumeParked(const QString& id, const std::optional<ParkedSale>& open) {
  Json list = Json::array();
  for (const Json& el : heldJson_)
    if (json::readText(el, "id") != id) list.push_back(el);
  if (open) list.push_back(open->toJson());
  return putHeld(std::move(list));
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
