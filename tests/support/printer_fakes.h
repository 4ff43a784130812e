#pragma once

// Printer managers and transports for tests. Header only: tests that include
// it link ztk_printing themselves.
#include <QTimer>
#include <memory>

#include "printing/escpos_printer_manager.h"
#include "printing/network_transport.h"
#include "printing/printer_manager.h"

// A printer manager that records what it is asked and answers from a script,
// on the next turn of the event loop.
class ScriptedPrinterManager : public PrinterManager {
 public:
  // What the manager saw; shared so a test keeps it after the manager is gone.
  struct Log {
    QList<PrinterDevice> connects;
    int prints = 0;
    int disconnects = 0;
    QList<QSet<PrinterKind>> scans;
    bool destroyed = false;
  };
  // The answers.
  struct Script {
    std::optional<PrinterFailure> connect;
    std::optional<PrinterFailure> print;
    QList<PrinterDevice> found;
    int delayMs = 0;  // before every answer
  };

  ScriptedPrinterManager(std::shared_ptr<Log> log = std::make_shared<Log>(),
                         std::shared_ptr<Script> script = std::make_shared<Script>())
      : log_(std::move(log)), script_(std::move(script)), context_(std::make_unique<QObject>()) {}
  ~ScriptedPrinterManager() override { log_->destroyed = true; }

  void connectPrinter(const PrinterDevice& device, PrinterDone done) override {
    log_->connects.append(device);
    answer(std::move(done), script_->connect);
  }
  void printTicket(const EscPosTicket&, PrinterDone done) override {
    ++log_->prints;
    answer(std::move(done), script_->print);
  }
  void disconnectPrinter(PrinterDone done) override {
    ++log_->disconnects;
    answer(std::move(done), std::nullopt);
  }
  void scanPrinters(const QSet<PrinterKind>& kinds, PrinterScanDone done) override {
    log_->scans.append(kinds);
    const QList<PrinterDevice> found = script_->found;
    QTimer::singleShot(script_->delayMs, context_.get(), [done, found] { done(found); });
  }

  std::shared_ptr<Log> log() const { return log_; }

 private:
  void answer(PrinterDone done, std::optional<PrinterFailure> failure) {
    QTimer::singleShot(script_->delayMs, context_.get(), [done, failure] { done(failure); });
  }

  std::shared_ptr<Log> log_;
  std::shared_ptr<Script> script_;
  std::unique_ptr<QObject> context_;
};

// A transport with a fixed search result whose connections always fail.
class StaticTransport : public PrinterTransport {
 public:
  explicit StaticTransport(QList<PrinterDevice> found = {}) : found_(std::move(found)) {}
  PrinterLink* link(const PrinterDevice& device, QObject* parent) override {
    return new FailingLink(device.address, parent);
  }
  void scan(QObject* context, PrinterScanDone done) override {
    QTimer::singleShot(0, context, [done, found = found_] { done(found); });
  }

 private:
  class FailingLink : public PrinterLink {
   public:
    FailingLink(QString address, QObject* parent) : PrinterLink(parent), address_(address) {}
    void open(PrinterDone done) override {
      done(PrinterFailure{PrinterFailure::Kind::Connection,
                          QStringLiteral("No link to ") + address_});
    }
    void write(const QByteArray&, PrinterDone done) override {
      done(PrinterFailure{PrinterFailure::Kind::Write, QStringLiteral("No link")});
    }
    bool alive() const override { return false; }
    void close() override {}

   private:
    QString address_;
  };
  QList<PrinterDevice> found_;
};

// Network options for tests: loopback only, short time limits.
inline NetworkTransport::Options loopbackNetwork(quint16 scanPort, int first = 1, int last = 12) {
  NetworkTransport::Options o;
  o.connectTimeoutMs = 1500;
  o.writeTimeoutMs = 1500;
  o.scanBase = [] { return std::optional<QString>(QStringLiteral("127.0.0")); };
  o.scanFirst = first;
  o.scanLast = last;
  o.scanPort = scanPort;
  o.probeTimeoutMs = 300;
  o.scanTimeoutMs = 1500;
  return o;
}

// The till's printer manager with a real network transport on loopback and
// the other kinds given (none when not given).
inline std::unique_ptr<PrinterManager> loopbackManager(
    NetworkTransport::Options network, std::shared_ptr<PrinterTransport> usb = nullptr,
    std::shared_ptr<PrinterTransport> bluetooth = nullptr,
    std::shared_ptr<PrinterTransport> ble = nullptr) {
  PrinterTransports t;
  t.network = std::make_shared<NetworkTransport>(std::move(network));
  t.usb = std::move(usb);
  t.bluetooth = std::move(bluetooth);
  t.ble = std::move(ble);
  return std::make_unique<EscPosPrinterManager>(std::move(t));
}
