/*
 * Turns a receipt or sales report into one print job: it reads the saved printer from the store,
 * connects, lays out the ticket, prints and disconnects, each step starting in the callback of the
 * one before. The first failure ends the chain and becomes a text for the user. Print results are
 * queued on the ReceiptPrinter, and one still waiting when dispose() is called is dropped. The
 * one-shot functions create a ReceiptPrinter that is removed once its job has reported.
 */
#include "printing/receipt_printer.h"

#include <QPointer>
#include <exception>

#include "models/sales.h"
#include "receipt/escpos_ticket.h"
#include "receipt/receipt_layout.h"
#include "store/pos_store.h"

const QString ReceiptPrinter::kNoPrinterText =
    QStringLiteral("No receipt printer selected. Open the printer settings first.");

namespace {

// Puts the user's prefix before the manager's message: a State failure with "The printer is not
// connected" reads "Print failed: The printer is not connected".
QString failureText(const PrinterFailure& f) {
  switch (f.kind) {
    case PrinterFailure::Kind::Permission:
      return QStringLiteral("Printer permission denied: ") + f.message;
    case PrinterFailure::Kind::Connection:
      return QStringLiteral("Cannot reach the printer: ") + f.message;
    case PrinterFailure::Kind::Write:
    case PrinterFailure::Kind::State:
    case PrinterFailure::Kind::Search:
      return QStringLiteral("Print failed: ") + f.message;
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about a new kind left unhandled.
  return QStringLiteral("Print failed: ") + f.message;
}

bool needsBluetooth(PrinterKind kind) {
  return kind == PrinterKind::Bluetooth || kind == PrinterKind::Ble;
}

// Takes charge of `printer`: whatever the outcome, its manager is destroyed and the object deleted
// once the job reports. `done` is skipped if the context has died meanwhile.
void runOnce(ReceiptPrinter* printer, QObject* context, const std::function<void(PrintDone)>& start,
             PrintDone done) {
  // A null guard alone could mean either that no context was given or that it was destroyed.
  // Without a context `done` still runs; with a destroyed one it does not.
  const bool guarded = context != nullptr;
  QPointer<QObject> guard(context);
  start([printer, guarded, guard, done = std::move(done)](const std::optional<QString>& error) {
    // Destroying the manager first closes a connection that a failed job left open, before the
    // caller hears the result.
    printer->dispose();
    // Deletion waits for the event loop because this callback runs inside a call queued on the
    // printer itself.
    printer->deleteLater();
    if (guarded && !guard) return;
    if (done) done(error);
  });
}

}  // namespace

PrinterDevice SavedPrinter::toDevice() const {
  PrinterDevice d;
  d.kind = type;
  d.address = address;
  d.port = quint16(port);
  QString fallback;
  switch (type) {
    case PrinterKind::Usb:
      fallback = QStringLiteral("USB printer");
      break;
    case PrinterKind::Bluetooth:
      fallback = QStringLiteral("Bluetooth printer");
      break;
    case PrinterKind::Ble:
      fallback = QStringLiteral("BLE printer");
      break;
    case PrinterKind::Network:
      fallback = QStringLiteral("Network printer");
      break;
  }
  // The fallback is used only when no name was saved; it does not affect which connection is used.
  d.name = name.isEmpty() ? fallback : name;
  return d;
}

ReceiptPrinter::ReceiptPrinter(PosStore& store, QObject* parent)
    : ReceiptPrinter(store, PrinterManager::create(), parent) {}

ReceiptPrinter::ReceiptPrinter(PosStore& store, std::unique_ptr<PrinterManager> manager,
                               QObject* parent)
    : QObject(parent), store_(store), manager_(std::move(manager)) {}

ReceiptPrinter::~ReceiptPrinter() {
  dispose();
}

// Closes an open connection and drops the manager's waiting callbacks. Calling it again does
// nothing.
void ReceiptPrinter::dispose() {
  manager_.reset();
}

// An address that is blank after trimming means no printer is chosen, whatever the other settings
// hold.
std::optional<SavedPrinter> ReceiptPrinter::saved() const {
  const QString address = store_.printerAddress().trimmed();
  if (address.isEmpty()) return std::nullopt;
  SavedPrinter p;
  const QString type = store_.printerType();
  // The type is compared exactly, and any text other than these three counts as Bluetooth.
  p.type = type == QLatin1String("network") ? PrinterKind::Network
           : type == QLatin1String("ble")   ? PrinterKind::Ble
           : type == QLatin1String("usb")   ? PrinterKind::Usb
                                            : PrinterKind::Bluetooth;
  p.name = store_.printerName();
  p.address = address;
  p.port = int(store_.printerPort());
  return p;
}

// Queuing also lets the manager's own callback return before `done` runs, which matters because
// `done` may dispose of the manager, as runOnce() does.
void ReceiptPrinter::finish(const PrintDone& done, const std::optional<QString>& error) {
  if (disposed() || !done) return;
  // Never inside the caller's own call.
  QMetaObject::invokeMethod(
      this,
      [this, done, error] {
        // Checked again because dispose() may have been called while this waited in the event
        // loop.
        if (!disposed()) done(error);
      },
      Qt::QueuedConnection);
}

void ReceiptPrinter::print(const ReceiptData& receipt, PrintDone done) {
  // The receipt is copied into the maker, since the layout runs after this call has returned.
  _send([receipt](const QString& paper) { return ReceiptLayout::ticket(receipt, paper); },
        std::move(done));
}

void ReceiptPrinter::printReport(const SalesReport& report, const QString& cashier,
                                 const QString& till, PrintDone done) {
  _send(
      [report, cashier, till](const QString& paper) {
        return ReceiptLayout::reportTicket(report, cashier, paper, till);
      },
      std::move(done));
}

// Takes a function rather than a finished ticket, so that a missing printer or failed connection
// ends the job before any layout is done.
void ReceiptPrinter::_send(TicketMaker makeTicket, PrintDone done) {
  if (disposed()) return;
  const std::optional<SavedPrinter> printer = saved();
  if (!printer) return finish(done, kNoPrinterText);
  if (auto refusal = ensurePermissions(needsBluetooth(printer->type)))
    return finish(done, *refusal);

  // Capturing `this` works because the manager belongs to this object and its callbacks end with
  // it.
  manager_->connectPrinter(printer->toDevice(), [this, makeTicket = std::move(makeTicket),
                                                 done](const std::optional<PrinterFailure>& f) {
    if (f) return finish(done, failureText(*f));
    // The layout runs once the connection stands, with the paper of now.
    std::optional<EscPosTicket> ticket;
    // An exception from the layout becomes an ordinary failure text instead of escaping into the
    // event loop.
    try {
      ticket = makeTicket(store_.paperSize());
    } catch (const std::exception& e) {
      return finish(done, QStringLiteral("Print failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
      return finish(done, QStringLiteral("Print failed: the ticket could not be made"));
    }
    // The ticket is local to this callback; printTicket() takes its bytes before returning.
    manager_->printTicket(*ticket, [this, done](const std::optional<PrinterFailure>& f) {
      if (f) return finish(done, failureText(*f));
      // Success is reported only after the disconnect, so the caller hears of it when the link has
      // been closed.
      manager_->disconnectPrinter([this, done](const std::optional<PrinterFailure>& f) {
        finish(done, f ? std::optional(failureText(*f)) : std::nullopt);
      });
    });
  });
}

void ReceiptPrinter::scan(const QSet<PrinterKind>& kinds,
                          std::function<void(const PrinterScanResult&)> done) {
  if (disposed()) return;
  const bool bluetooth = kinds.contains(PrinterKind::Bluetooth) || kinds.contains(PrinterKind::Ble);
  if (auto refusal = ensurePermissions(bluetooth)) {
    // A refusal is queued too, so `done` does not run inside the call to scan(); it carries an
    // empty device list and the reason.
    QMetaObject::invokeMethod(
        this,
        [this, done, refusal] {
          if (!disposed() && done) done({{}, refusal});
        },
        Qt::QueuedConnection);
    return;
  }
  // No extra queuing is needed, as the manager already answers from the event loop.
  manager_->scanPrinters(kinds, [this, done](const QList<PrinterDevice>& devices) {
    if (!disposed() && done) done({devices, std::nullopt});
  });
}

std::optional<QString> ReceiptPrinter::ensurePermissions(bool needsBluetooth) {
  // Windows and Linux ask nothing of the user for printers.
  Q_UNUSED(needsBluetooth);
  return std::nullopt;
}

ReceiptData ReceiptPrinter::testReceipt(const QString& branch, const QString& brand,
                                        const QString& footer, const QStringList& headerLines) {
  return ReceiptData::testReceipt(branch, brand, footer, headerLines);
}

void ReceiptPrinter::printOnce(PosStore& store, const ReceiptData& receipt, QObject* context,
                               PrintDone done) {
  // Created without a parent, so runOnce() alone frees it. It keeps a reference to the store,
  // which must outlive the job.
  auto* printer = new ReceiptPrinter(store);
  runOnce(
      printer, context, [printer, receipt](PrintDone d) { printer->print(receipt, std::move(d)); },
      std::move(done));
}

void ReceiptPrinter::printReportOnce(PosStore& store, const SalesReport& report,
                                     const QString& cashier, const QString& till, QObject* context,
                                     PrintDone done) {
  auto* printer = new ReceiptPrinter(store);
  runOnce(
      printer, context,
      [printer, report, cashier, till](PrintDone d) {
        // The report and texts are copies held by the start function, so the caller's own may go
        // away once this returns.
        printer->printReport(report, cashier, till, std::move(d));
      },
      std::move(done));
}
