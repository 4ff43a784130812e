#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

#include "printing/printer_device.h"

// One connection to one printer, over one kind of transport. Each operation
// calls its `done` at most once; after close() none is called any more.
class PrinterLink : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Opens the connection within the transport's time limit; failures are
  // connection failures.
  virtual void open(PrinterDone done) = 0;
  // Sends the bytes; failures are write failures.
  virtual void write(const QByteArray& bytes, PrinterDone done) = 0;
  // Sends the initialise command (ESC "@") after opening. A failure is a
  // connection failure.
  virtual void initialise(PrinterDone done);
  // Open, and nothing has failed or closed it since: a link that errored or
  // that the printer dropped is not alive, so the next job connects again.
  virtual bool alive() const = 0;
  // Closes the connection, letting bytes already sent drain; no `done` runs
  // afterwards.
  virtual void close() = 0;
};

// A kind of transport: makes links to its printers and searches for them.
class PrinterTransport {
 public:
  virtual ~PrinterTransport() = default;
  // A new, not yet opened link to `device`, owned by `parent`.
  virtual PrinterLink* link(const PrinterDevice& device, QObject* parent) = 0;
  // Searches for printers; never fails (a search that cannot run finds
  // nothing) and ends within the transport's time limit. The search's
  // objects belong to `context`: destroying it ends the search silently.
  virtual void scan(QObject* context, PrinterScanDone done) = 0;
};

// The transport of each kind.
struct PrinterTransports {
  std::shared_ptr<PrinterTransport> usb;
  std::shared_ptr<PrinterTransport> bluetooth;
  std::shared_ptr<PrinterTransport> ble;
  std::shared_ptr<PrinterTransport> network;

  PrinterTransport* of(PrinterKind kind) const;
  // The till's real transports with their standard time limits.
  static PrinterTransports defaults();
};
