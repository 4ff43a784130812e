/*
 * Holds the default initialise step shared by links and the lookup from printer kind to transport.
 */
#include "printing/printer_transport.h"

#include "printing/bluetooth_transport.h"
#include "printing/network_transport.h"
#include "printing/usb_transport.h"

void PrinterLink::initialise(PrinterDone done) {
  // The length is explicit: two bytes, escape and "@".
  write(QByteArray("\x1b@", 2), [done = std::move(done)](const std::optional<PrinterFailure>& f) {
    if (!f) return done(std::nullopt);
    // Relabelled from a write failure, so the user reads that the printer cannot be reached.
    done(PrinterFailure{PrinterFailure::Kind::Connection, f->message});
  });
}

// May return null when no transport is set; ownership stays with the struct.
PrinterTransport* PrinterTransports::of(PrinterKind kind) const {
  switch (kind) {
    case PrinterKind::Usb:
      return usb.get();
    case PrinterKind::Bluetooth:
      return bluetooth.get();
    case PrinterKind::Ble:
      return ble.get();
    case PrinterKind::Network:
      return network.get();
  }
  return nullptr;
}

PrinterTransports PrinterTransports::defaults() {
  return {std::make_shared<UsbTransport>(), std::make_shared<BluetoothTransport>(),
          std::make_shared<BleTransport>(), std::make_shared<NetworkTransport>()};
}
