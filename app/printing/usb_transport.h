#pragma once

#include <QString>
#include <optional>

#include "printing/printer_transport.h"

// USB printers. On Windows a printer installed in Windows, by name, printed
// to through the print spooler as raw jobs (a COM or LPT port name opens that
// port). On Linux the printer's raw device file (/dev/usb/lp0 and so on),
// named by its file name or full path; nothing else is ever opened, so a
// typed address cannot make the till write to an arbitrary file.
class UsbTransport : public PrinterTransport {
 public:
  struct Options {
    QString deviceDir = QStringLiteral("/dev/usb");           // Linux
    QString sysfsDir = QStringLiteral("/sys/class/usbmisc");  // Linux: printer names
    int writeTimeoutMs = 12000;                               // Linux
  };

  UsbTransport() = default;
  explicit UsbTransport(Options options) : options_(std::move(options)) {}

  PrinterLink* link(const PrinterDevice& device, QObject* parent) override;
  void scan(QObject* context, PrinterScanDone done) override;

  // Linux: the device file an identifier names ("lp0" or "<deviceDir>/lp0");
  // none for any other text.
  std::optional<QString> devicePath(const QString& identifier) const;

 private:
  Options options_;
};
