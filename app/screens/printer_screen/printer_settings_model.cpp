/*
 * Holds the printer entries as typed and moves them between the device store, the printer search
 * and the test print. Edits change the fields, mark them dirty and emit `updated`; `_save` checks
 * them and writes them out. `_scan` and `_test` set a flag, start work on the shared printer
 * object and clear the flag in a callback. Bluetooth low energy has no entry of its own for the
 * user: it is folded into "bluetooth" on loading and told apart again by address on saving.
 */
#include "screens/printer_screen/printer_settings_model.h"

#include <QRegularExpression>

#include "printing/receipt_printer.h"
#include "store/pos_store.h"

namespace {
const QString kUsb = QStringLiteral("usb");
const QString kNetwork = QStringLiteral("network");
const QString kBluetooth = QStringLiteral("bluetooth");
const QString kBle = QStringLiteral("ble");

// A whole number from 1 to 65535, or none.
std::optional<int> portNumber(const QString& text) {
  // At most five digits, so toInt cannot overflow. " 9100 " gives 9100; "0", "70000", "-1" and an
  // empty text give none.
  static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
  const QString t = text.trimmed();
  if (!digits.match(t).hasMatch()) return std::nullopt;
  const int n = t.toInt();
  if (n < 1 || n > 65535) return std::nullopt;
  return n;
}
}  // namespace

const QList<PrinterSettingsModel::ConnectionType>& PrinterSettingsModel::connectionTypes() {
  static const QList<ConnectionType> types = {
      {kUsb, QStringLiteral("USB / installed"), QStringLiteral("device")},
      {kNetwork, QStringLiteral("Network / Wi-Fi"), QStringLiteral("wifi")},
      {kBluetooth, QStringLiteral("Bluetooth"), QStringLiteral("phone")},
  };
  return types;
}

PrinterSettingsModel::PrinterSettingsModel(PosStore& store, QObject* parent)
    : QObject(parent), store_(store), printer_(new ReceiptPrinter(store, this)) {
  _load();
}

PrinterSettingsModel::~PrinterSettingsModel() {
  // The printer object is a child of this one and is deleted later, by the QObject base, so it
  // still exists here.
  printer_->dispose();
}

void PrinterSettingsModel::_load() {
  const QString type = store_.printerType();
  // "ble" is not among the connection types offered, so it is shown as "bluetooth". The address
  // kept in `bleAddress_` lets an unchanged printer be saved as "ble" again.
  _type = type == kBle ? kBluetooth : type;
  _paper = store_.paperSize();
  _name = store_.printerName();
  _address = store_.printerAddress();
  _port = QString::number(store_.printerPort());
  bleAddress_ = type == kBle ? _address.trimmed() : QString();
  Q_EMIT updated();
}

QString PrinterSettingsModel::_typeLabel() const {
  for (const ConnectionType& t : connectionTypes())
    if (t.id == _type) return t.label;
  return connectionTypes().first().label;
}

std::optional<QString> PrinterSettingsModel::_validate() const {
  const QString address = _address.trimmed();
  // An empty address passes, so a till without a printer can still be saved. The port is checked
  // for a network printer with an address; for the other types a bad port does not block saving.
  if (_type != kNetwork || address.isEmpty()) return std::nullopt;
  static const QRegularExpression ipv4(
      QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
  // A name without a dot is refused: "printer" fails, "printer.local" passes.
  if (!ipv4.match(address).hasMatch() && !address.contains(QLatin1Char('.')))
    return QStringLiteral("Enter the printer's IP address, e.g. 192.168.1.50.");
  if (!portNumber(_port)) return QStringLiteral("Enter a port between 1 and 65535 (usually 9100).");
  return std::nullopt;
}

QSet<PrinterKind> PrinterSettingsModel::_scanTypes() const {
  if (_type == kNetwork) return {PrinterKind::Network};
  if (_type == kUsb) return {PrinterKind::Usb};
  return {PrinterKind::Bluetooth, PrinterKind::Ble};
}

QString PrinterSettingsModel::addressOf(const PrinterDevice& device) {
  return device.address;
}

QString PrinterSettingsModel::_detail(const PrinterDevice& device) {
  if (device.kind == PrinterKind::Network)
    return device.address + QLatin1Char(':') + QString::number(device.port);
  return addressOf(device);
}

bool PrinterSettingsModel::isPicked(const PrinterDevice& device) const {
  return _address.trimmed() == addressOf(device);
}

QString PrinterSettingsModel::typeToStore() const {
  // The address decides. After a low-energy printer is picked, editing its address stores
  // "bluetooth"; typing the same address back stores "ble" again.
  if (_type == kBluetooth && !bleAddress_.isEmpty() && _address.trimmed() == bleAddress_)
    return kBle;
  return _type;
}

void PrinterSettingsModel::setType(const QString& type) {
  _type = type;
  // The list came from a search of the previous type; picking from it would put that printer's
  // address under the new one.
  found.clear();
  _changed();
}

void PrinterSettingsModel::setPaper(const QString& paper) {
  _paper = paper;
  _changed();
}

void PrinterSettingsModel::setName(const QString& text) {
  _name = text;
  _changed();
}

void PrinterSettingsModel::setAddress(const QString& text) {
  _address = text;
  _changed();
}

void PrinterSettingsModel::setPort(const QString& text) {
  _port = text;
  _changed();
}

void PrinterSettingsModel::pick(const PrinterDevice& device) {
  _name = device.name;
  _address = addressOf(device);
  // Other kinds have no port to take over, so the port field keeps its text.
  if (device.kind == PrinterKind::Network) _port = QString::number(device.port);
  if (device.kind == PrinterKind::Ble) bleAddress_ = _address.trimmed();
  _changed();
}

void PrinterSettingsModel::_changed() {
  dirty = true;
  // Both lines described the entries before this edit.
  message.reset();
  error.reset();
  Q_EMIT updated();
}

bool PrinterSettingsModel::_save(bool quiet) {
  if (const std::optional<QString> invalid = _validate()) {
    error = invalid;
    Q_EMIT updated();
    return false;
  }
  bool ok = store_.setPrinterType(typeToStore());
  // The setter stands left of `&&`, so it runs even when an earlier one failed. A failure can
  // therefore leave some values written; the entries stay dirty and can be saved again.
  ok = store_.setPrinterName(_name.trimmed()) && ok;
  ok = store_.setPrinterAddress(_address.trimmed()) && ok;
  // Falls back to 9100 where `_validate` let an unreadable port through, such as an empty port
  // field with a USB printer.
  ok = store_.setPrinterPort(portNumber(_port).value_or(9100)) && ok;
  ok = store_.setPaperSize(_paper) && ok;
  if (!ok) {
    // Never report a save that did not reach the device store.
    error = QStringLiteral("The printer settings could not be saved on this till. Try again.");
    Q_EMIT updated();
    return false;
  }
  dirty = false;
  if (!quiet) {
    message = store_.hasPrinter()
                  ? QStringLiteral("Printer saved. Receipts will print after every sale.")
                  : QStringLiteral("Saved. No printer is set up on this till.");
    error.reset();
  }
  Q_EMIT updated();
  return true;
}

void PrinterSettingsModel::_scan() {
  scanning = true;
  message.reset();
  error.reset();
  Q_EMIT updated();
  const bool bluetooth = _type != kNetwork && _type != kUsb;
  // Kept by value, because the user can change `_type` before the answer comes.
  const QString searched = _type;
  printer_->scan(_scanTypes(), [this, bluetooth, searched](const PrinterScanResult& result) {
    scanning = false;
    // The type changed while it ran: what it found belongs to another kind
    // of printer (picking one would save the wrong type), so the list and
    // the lines stay as they are.
    if (_type != searched) {
      Q_EMIT updated();
      return;
    }
    if (result.error) {
      // After a failed search the earlier list stays, since `found` is replaced on success and not
      // emptied at the start.
      error = result.error;
    } else {
      found = result.devices;
      if (found.isEmpty())
        message = QStringLiteral("No printers found. Check the printer is on") +
                  (bluetooth ? QStringLiteral(" and paired") : QString()) +
                  QStringLiteral(", then scan again.");
      else
        message = QStringLiteral("Found ") + QString::number(found.size()) +
                  QStringLiteral(" printer(s). Choose one below.");
    }
    Q_EMIT updated();
  });
}

void PrinterSettingsModel::_test() {
  // On failure `_save` has already set the error and emitted `updated`.
  if (!_save(true)) return;
  // Tested after saving, so the answer concerns the stored values. The entries remain saved even
  // when there is nothing to print on.
  if (!store_.hasPrinter()) {
    error = QStringLiteral("Choose or enter a printer first.");
    Q_EMIT updated();
    return;
  }
  printing = true;
  message.reset();
  error.reset();
  Q_EMIT updated();
  const QString branch = store_.receiptBranch();
  const ReceiptData receipt = ReceiptPrinter::testReceipt(
      branch.isEmpty() ? QStringLiteral("Printer test") : branch, store_.receiptBrand(),
      store_.receiptFooter(), store_.receiptHeader());
  printer_->print(receipt, [this](const std::optional<QString>& failure) {
    printing = false;
    if (failure)
      error = failure;
    else
      message = QStringLiteral("Test receipt printed. If it looks right, you are done.");
    Q_EMIT updated();
  });
}

void PrinterSettingsModel::forget() {
  // The store goes first: if it fails, the fields still show the printer that is set up.
  if (!store_.forgetPrinter()) {
    error = QStringLiteral("The printer could not be removed from this till. Try again.");
    Q_EMIT updated();
    return;
  }
  _name.clear();
  _address.clear();
  _port = QStringLiteral("9100");
  bleAddress_.clear();
  found.clear();
  // The emptied fields now match the store, so this path sets the state itself instead of calling
  // `_changed`, which would mark it dirty.
  dirty = false;
  message = QStringLiteral("Printer removed from this till.");
  error.reset();
  Q_EMIT updated();
}
