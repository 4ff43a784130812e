#pragma once

#include "printing/printer_transport.h"

class QObject;

// Classic Bluetooth printers over the serial port profile (RFCOMM). Without a
// Bluetooth adapter a search finds nothing and a connection fails.
class BluetoothTransport : public PrinterTransport {
 public:
  struct Options {
    int connectTimeoutMs = 12000;
    int writeTimeoutMs = 12000;
    // A discovery, of which the paired devices are kept (all devices found
    // when none of them is paired).
    int discoveryMs = 6000;
  };

  BluetoothTransport() = default;
  explicit BluetoothTransport(Options options) : options_(options) {}

  PrinterLink* link(const PrinterDevice& device, QObject* parent) override;
  void scan(QObject* context, PrinterScanDone done) override;

  // Whether this computer has a Bluetooth adapter.
  static bool hasAdapter();

 private:
  Options options_;
};

// Bluetooth low-energy printers: the first writable characteristic of the
// printer's services takes the bytes, in pieces it accepts.
class BleTransport : public PrinterTransport {
 public:
  struct Options {
    int connectTimeoutMs = 12000;
    int writeTimeoutMs = 12000;
    int scanMs = 6000;
  };

  BleTransport() = default;
  explicit BleTransport(Options options) : options_(options) {}

  PrinterLink* link(const PrinterDevice& device, QObject* parent) override;
  void scan(QObject* context, PrinterScanDone done) override;

 private:
  Options options_;
};
