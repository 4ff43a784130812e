#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "printing/printer_transport.h"

// Network printers: raw TCP (normally port 9100) to the printer's host.
class NetworkTransport : public PrinterTransport {
 public:
  struct Options {
    int connectTimeoutMs = 12000;
    // A printer that stops taking bytes fails the job instead of hanging it.
    int writeTimeoutMs = 12000;
    // The search: a TCP connection to base.first .. base.last on `scanPort`,
    // all at once, each given up after `probeTimeoutMs`; the search ends when
    // every try has ended or after `scanTimeoutMs`. `scanBase` gives the
    // first three parts of the address ("192.168.1"), or none when the till
    // has no IPv4 address to search around.
    std::function<std::optional<QString>()> scanBase = localScanBase;
    int scanFirst = 1;
    int scanLast = 254;
    quint16 scanPort = 9100;
    int probeTimeoutMs = 500;
    int scanTimeoutMs = 6000;
  };

  NetworkTransport() = default;
  explicit NetworkTransport(Options options) : options_(std::move(options)) {}

  PrinterLink* link(const PrinterDevice& device, QObject* parent) override;
  void scan(QObject* context, PrinterScanDone done) override;

  // The /24 around this till's IPv4 address: a Wi-Fi interface's when there
  // is one that is up, else a wired one's; none without either.
  static std::optional<QString> localScanBase();

 private:
  Options options_;
};
