#pragma once

#include <QPointer>
#include <deque>
#include <memory>
#include <optional>

#include "printing/printer_manager.h"
#include "printing/printer_transport.h"

// The till's printer manager over its transports (network, USB, Bluetooth
// and BLE). Tests give it transports with short time limits.
class EscPosPrinterManager : public PrinterManager {
 public:
  explicit EscPosPrinterManager(PrinterTransports transports = PrinterTransports::defaults());
  ~EscPosPrinterManager() override;

  void connectPrinter(const PrinterDevice& device, PrinterDone done) override;
  void printTicket(const EscPosTicket& ticket, PrinterDone done) override;
  void disconnectPrinter(PrinterDone done) override;
  void scanPrinters(const QSet<PrinterKind>& kinds, PrinterScanDone done) override;

  // The device of the connection held now, if any.
  std::optional<PrinterDevice> connectedDevice() const { return device_; }

 private:
  using Step = std::function<void(PrinterDone finish)>;
  struct Op {
    Step run;
    PrinterDone done;
  };

  void enqueue(Step run, PrinterDone done);
  void next();
  void doConnect(const PrinterDevice& device, PrinterDone finish);
  void doPrint(const QByteArray& bytes, PrinterDone finish);
  // Closes the link held now; it is deleted once control is back in the
  // event loop (it may be the sender of the signal being handled).
  void retire();
  // Runs `f` on the next turn of the event loop, unless the manager is gone.
  void later(std::function<void()> f);

  PrinterTransports transports_;
  std::unique_ptr<QObject> context_;
  QPointer<PrinterLink> link_;
  std::optional<PrinterDevice> device_;
  std::deque<Op> queue_;
  bool running_ = false;
};
