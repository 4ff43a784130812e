#pragma once

#include <QSet>
#include <functional>
#include <memory>

#include "printing/printer_device.h"

class EscPosTicket;

// The printer manager: one printer connection at a time. connectPrinter,
// printTicket and disconnectPrinter run one after another in the order they
// were asked for; scanPrinters runs beside them. Every `done` runs exactly
// once, later, on the event loop (never inside the call), unless the manager
// has been destroyed by then. Destroying the manager closes a connection left
// open.
class PrinterManager {
 public:
  virtual ~PrinterManager() = default;

  // Connects to `device` and sends the printer's initialise command
  // (ESC "@"). Already connected to the same printer over a link that still
  // works: nothing happens. Another connection left open is closed first.
  virtual void connectPrinter(const PrinterDevice& device, PrinterDone done) = 0;
  // Sends the ticket's bytes over the open connection.
  virtual void printTicket(const EscPosTicket& ticket, PrinterDone done) = 0;
  virtual void disconnectPrinter(PrinterDone done) = 0;
  // Printers of every requested kind; a kind whose search fails adds none.
  virtual void scanPrinters(const QSet<PrinterKind>& kinds, PrinterScanDone done) = 0;

  // A new manager over the till's real transports (see EscPosPrinterManager),
  // or what the test factory makes while one is set.
  static std::unique_ptr<PrinterManager> create();
  // Tests: while set, create() returns what `factory` makes; an empty
  // function restores the real manager.
  static void setFactoryForTests(std::function<std::unique_ptr<PrinterManager>()> factory);
};
