#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "printing/printer_device.h"
#include "printing/printer_manager.h"
#include "receipt/receipt_data.h"

class EscPosTicket;
class PosStore;
struct SalesReport;

// The printer chosen in the settings, as the device store holds it.
struct SavedPrinter {
  PrinterKind type = PrinterKind::Usb;
  QString name;
  QString address;  // trimmed, never empty
  int port = 9100;

  // The manager's description of the connection; an empty name becomes
  // "USB printer", "Bluetooth printer", "BLE printer" or "Network printer".
  PrinterDevice toDevice() const;
};

// What a print job yields: nothing when it printed, else one text for the
// user beginning "No receipt printer selected. ...", "Printer permission
// denied: ", "Cannot reach the printer: " or "Print failed: ".
using PrintDone = std::function<void(const std::optional<QString>& error)>;

// What a search yields: the printers found, or the permission step's refusal.
struct PrinterScanResult {
  QList<PrinterDevice> devices;
  std::optional<QString> error;
};

// The one way the till prints: sale receipts, the daily till report and the
// test receipt, on the printer saved in the device store; and the printer
// search of the printer settings. The saved printer and the paper are read
// anew for every job. A job connects, prints and disconnects; after a failure
// the connection stays with the manager until the next job or disposal.
//
// Results arrive through the callbacks, on the event loop, never inside the
// call; none arrives once the printer is disposed or destroyed.
//
// For one job, use printOnce / printReportOnce: they make a printer with a
// new manager and release it when the job ends, so the job finishes even when
// the screen that asked closes.
class ReceiptPrinter : public QObject {
  Q_OBJECT
 public:
  static const QString kNoPrinterText;

  // With a new manager (PrinterManager::create()).
  explicit ReceiptPrinter(PosStore& store, QObject* parent = nullptr);
  ReceiptPrinter(PosStore& store, std::unique_ptr<PrinterManager> manager,
                 QObject* parent = nullptr);
  ~ReceiptPrinter() override;

  // None when the saved address, trimmed, is empty. "network" is network,
  // "ble" BLE, "usb" USB, every other type classic Bluetooth.
  std::optional<SavedPrinter> saved() const;

  void print(const ReceiptData& receipt, PrintDone done);
  void printReport(const SalesReport& report, const QString& cashier, const QString& till,
                   PrintDone done);
  // The job: makes the ticket with `makeTicket`(paper) once connected and
  // sends it. A maker may throw; its text then follows "Print failed: ".
  using TicketMaker = std::function<EscPosTicket(const QString& paper)>;
  void _send(TicketMaker makeTicket, PrintDone done);

  void scan(const QSet<PrinterKind>& kinds, std::function<void(const PrinterScanResult&)> done);

  // The permission step before every job and search; a text is a refusal.
  // Desktop platforms grant at once.
  static std::optional<QString> ensurePermissions(bool needsBluetooth);

  // The printer test receipt (see ReceiptData::testReceipt).
  static ReceiptData testReceipt(const QString& branch, const QString& brand, const QString& footer,
                                 const QStringList& headerLines);

  // Releases the manager, closing a connection left open. Idempotent.
  void dispose();
  bool disposed() const { return !manager_; }

  // One job on a printer of its own, released when the job ends. `done` runs
  // once when the job ends, unless `context` is given and has gone by then.
  static void printOnce(PosStore& store, const ReceiptData& receipt, QObject* context,
                        PrintDone done);
  static void printReportOnce(PosStore& store, const SalesReport& report, const QString& cashier,
                              const QString& till, QObject* context, PrintDone done);

 private:
  void finish(const PrintDone& done, const std::optional<QString>& error);

  PosStore& store_;
  std::unique_ptr<PrinterManager> manager_;
};
