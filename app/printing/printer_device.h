#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// How a receipt printer is reached.
enum class PrinterKind { Usb, Bluetooth, Ble, Network };

// A printer as the printer manager sees it: found by a search, or made from
// the saved printer for a connection.
struct PrinterDevice {
  PrinterKind kind = PrinterKind::Network;
  QString name;
  // USB: the installed printer's name or the device (e.g. /dev/usb/lp0);
  // Bluetooth: the device address; BLE: the device id; network: the host.
  QString address;
  quint16 port = 9100;  // network only

  bool operator==(const PrinterDevice&) const = default;
  // The same printer connection: same kind and identifier (and port for a
  // network printer).
  bool sameConnection(const PrinterDevice& other) const;
};

// A failure of the printer manager, by what went wrong; the message is the
// manager's own and reaches the user after the print job's prefix.
struct PrinterFailure {
  enum class Kind { Permission, Connection, Write, State, Search };
  Kind kind = Kind::Connection;
  QString message;
};

using PrinterDone = std::function<void(const std::optional<PrinterFailure>& failure)>;
using PrinterScanDone = std::function<void(const QList<PrinterDevice>& devices)>;

inline size_t qHash(PrinterKind kind, size_t seed = 0) {
  return ::qHash(int(kind), seed);
}
