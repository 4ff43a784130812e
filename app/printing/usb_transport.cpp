/*
 * Opens a USB printer as a link and lists the printers present, with one implementation for
 * Windows and one for the other platforms, chosen at compile time. The Windows link finishes each
 * write before write() returns, as a spooler job or a direct port write. The other link writes to
 * a non-blocking descriptor until the device is full, resumes when a notifier reports room, and
 * gives up when its timer runs out. In both, a transfer that fails sets failed_ for good, so
 * printing again takes a new link.
 */
#include "printing/usb_transport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

const char* const kWriteFailed = "USB spooler write failed";

PrinterFailure openFailure(const QString& identifier) {
  return {PrinterFailure::Kind::Connection, QStringLiteral("Failed to open printer ") + identifier};
}

PrinterFailure writeFailure() {
  return {PrinterFailure::Kind::Write, QString::fromLatin1(kWriteFailed)};
}

const QString kUnknownPrinter = QStringLiteral("Unknown Printer");

#ifdef Q_OS_WIN

std::wstring wide(const QString& s) {
  return s.toStdWString();
}

// A raw job per write through the spooler, or plain writes to a COM/LPT port.
// The initialise command travels with the next job instead of making a job of
// its own.
class WindowsUsbLink : public PrinterLink {
 public:
  WindowsUsbLink(const PrinterDevice& device, QObject* parent)
      : PrinterLink(parent), identifier_(device.address) {}
  ~WindowsUsbLink() override { close(); }

  void open(PrinterDone done) override {
    static const QRegularExpression port(QStringLiteral("^(COM|LPT)\\d{1,3}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (port.match(identifier_).hasMatch()) {
      const std::wstring path = wide(QStringLiteral("\\\\.\\") + identifier_.toUpper());
      file_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      // CreateFileW signals failure with INVALID_HANDLE_VALUE, which is not null; it is turned
      // into null because alive() and close() take any non-null handle as open.
      if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        return done(openFailure(identifier_));
      }
      return done(std::nullopt);
    }
    // A modifiable copy, since OpenPrinterW takes a non-const name.
    std::wstring name = wide(identifier_);
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr) || !h) return done(openFailure(identifier_));
    printer_ = h;
    done(std::nullopt);
  }

  void initialise(PrinterDone done) override {
    prefix_ = QByteArray("\x1b@", 2);
    done(std::nullopt);
  }

  void write(const QByteArray& bytes, PrinterDone done) override {
    if (!alive()) return done(writeFailure());
    // Taking the prefix empties it, so only the first write after initialise() carries the two
    // command bytes: a 200-byte ticket goes out as 202 bytes, the next one unchanged.
    const QByteArray data = std::exchange(prefix_, {}) + bytes;
    if (file_) {
      DWORD written = 0;
      // A short write counts as a failure even when the call itself succeeds, because the ticket
      // would be cut off.
      const bool ok = WriteFile(file_, data.constData(), DWORD(data.size()), &written, nullptr) &&
                      written == DWORD(data.size());
      if (!ok) failed_ = true;
      return done(ok ? std::nullopt : std::optional(writeFailure()));
    }
    DOC_INFO_1W doc{};
    wchar_t docName[] = L"Zentika receipt";
    wchar_t dataType[] = L"RAW";
    doc.pDocName = docName;
    doc.pDatatype = dataType;
    bool ok = false;
    // Each End call is paired with a Start that succeeded, and both run even when WritePrinter
    // fails, so the handle is not left inside an open job. Success means that the spooler took all
    // the bytes, not that paper came out.
    if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc))) {
      if (StartPagePrinter(printer_)) {
        DWORD written = 0;
        ok = WritePrinter(printer_, const_cast<char*>(data.constData()), DWORD(data.size()),
                          &written) &&
             written == DWORD(data.size());
        EndPagePrinter(printer_);
      }
      EndDocPrinter(printer_);
    }
    if (!ok) failed_ = true;
    done(ok ? std::nullopt : std::optional(writeFailure()));
  }

  bool alive() const override { return (printer_ || file_) && !failed_; }

  // Nulling the handles makes a second call harmless, which matters because the destructor closes
  // again after an explicit close().
  void close() override {
    if (printer_) ClosePrinter(printer_);
    if (file_) CloseHandle(file_);
    printer_ = nullptr;
    file_ = nullptr;
  }

 private:
  QString identifier_;
  HANDLE printer_ = nullptr;
  HANDLE file_ = nullptr;
  QByteArray prefix_;
  bool failed_ = false;
};

QList<PrinterDevice> installedPrinters() {
  QList<PrinterDevice> out;
  DWORD needed = 0;
  DWORD count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // Called without a buffer just to learn the size in `needed`; this call is expected to fail when
  // there are printers, so its result is ignored.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  // Aligned for the records the spooler writes into it.
  std::vector<PRINTER_INFO_4W> buffer(needed / sizeof(PRINTER_INFO_4W) + 1);
  // The list can grow between the two calls; the buffer is then too small, this call fails and the
  // search yields no printers.
  if (!EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(buffer.data()),
                     DWORD(buffer.size() * sizeof(PRINTER_INFO_4W)), &needed, &count))
    return out;
  const PRINTER_INFO_4W* info = buffer.data();
  for (DWORD i = 0; i < count; ++i) {
    const QString name =
        info[i].pPrinterName ? QString::fromWCharArray(info[i].pPrinterName) : QString();
    // Only the shown name gets the placeholder. The address keeps the spooler's exact name,
    // because open() hands it to OpenPrinterW.
    const QString shown = name.trimmed().isEmpty() ? kUnknownPrinter : name;
    out.append({PrinterKind::Usb, shown, name, 9100});
  }
  return out;
}

#else

// Writes to the printer's device file without blocking the event loop.
class LinuxUsbLink : public PrinterLink {
 public:
  LinuxUsbLink(const PrinterDevice& device, std::optional<QString> path, int writeTimeoutMs,
               QObject* parent)
      : PrinterLink(parent),
        identifier_(device.address),
        path_(std::move(path)),
        writeTimeoutMs_(writeTimeoutMs) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { fail(); });
  }
  ~LinuxUsbLink() override { close(); }

  void open(PrinterDone done) override {
    // No path means that devicePath() rejected the address; the refusal is reported here, since
    // link() itself returns no error.
    if (!path_) return done(openFailure(identifier_));
    // Never created: only a device that exists is written to.
    fd_ =
        ::open(QFile::encodeName(*path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return done(openFailure(identifier_));
    done(std::nullopt);
  }

  // One write at a time: a second one is refused while the first is pending, leaving the first
  // undisturbed. The bytes are kept in data_ because pump() may return to them later, and the
  // timer covers the whole write, not each portion.
  void write(const QByteArray& bytes, PrinterDone done) override {
    if (!alive() || done_) return done(writeFailure());
    data_ = bytes;
    offset_ = 0;
    done_ = std::move(done);
    timer_.start(writeTimeoutMs_);
    pump();
  }

  bool alive() const override { return fd_ >= 0 && !failed_; }

  // Drops a pending write without calling its callback. The notifier goes before the descriptor is
  // closed, because it watches that number and the system may hand the number out again.
  void close() override {
    done_ = {};
    timer_.stop();
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Writes as much as the device takes and remembers the position. If 4096 of 5000 bytes are
  // accepted and the device is then full, offset_ is 4096 and the next activation sends the
  // remaining 904.
  void pump() {
    while (offset_ < data_.size()) {
      const ssize_t n = ::write(fd_, data_.constData() + offset_, size_t(data_.size() - offset_));
      if (n > 0) {
        offset_ += n;
        continue;
      }
      // A signal interrupted the call before anything was written, so the same portion is tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!notifier_) {
          notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
          connect(notifier_, &QSocketNotifier::activated, this, [this] {
            // A write notifier keeps firing while the device has room; it stays off unless pump()
            // finds the device full again.
            notifier_->setEnabled(false);
            pump();
          });
        }
        notifier_->setEnabled(true);
        return;
      }
      return fail();
    }
    timer_.stop();
    if (auto done = std::exchange(done_, {})) done(std::nullopt);
  }

  // Reached from the timer or a write error. Turning the notifier off keeps a later activation
  // from resuming a write already reported as failed.
  void fail() {
    failed_ = true;
    timer_.stop();
    if (notifier_) notifier_->setEnabled(false);
    if (auto done = std::exchange(done_, {})) done(writeFailure());
  }

  QString identifier_;
  std::optional<QString> path_;
  int writeTimeoutMs_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer timer_;
  QByteArray data_;
  qsizetype offset_ = 0;
  PrinterDone done_;
  bool failed_ = false;
};

// "EPSON TM-T20II" from the printer's IEEE 1284 device id, when it has one.
QString modelName(const QString& sysfsDir, const QString& device) {
  QFile id(sysfsDir + QLatin1Char('/') + device + QStringLiteral("/device/ieee1284_id"));
  if (!id.open(QIODevice::ReadOnly)) return {};
  QString maker;
  QString model;
  // The id is a list of KEY:value fields, so "MFG:EPSON;MDL:TM-T20II;" gives "EPSON TM-T20II".
  // Only the first colon separates, so a value may contain further ones.
  for (const QString& field : QString::fromLatin1(id.read(1024)).split(QLatin1Char(';'))) {
    const QString key = field.section(QLatin1Char(':'), 0, 0).trimmed().toUpper();
    const QString value = field.section(QLatin1Char(':'), 1).trimmed();
    if (key == QLatin1String("MFG") || key == QLatin1String("MANUFACTURER")) maker = value;
    if (key == QLatin1String("MDL") || key == QLatin1String("MODEL")) model = value;
  }
  // The trim removes the joining blank when maker or model is missing; with neither, the result is
  // empty and scan() shows the placeholder.
  return QStringList({maker, model}).join(QLatin1Char(' ')).trimmed();
}

#endif

}  // namespace

std::optional<QString> UsbTransport::devicePath(const QString& identifier) const {
  static const QRegularExpression lp(QStringLiteral("^lp\\d{1,3}$"));
  const QString id = identifier.trimmed();
  // Cleaning removes a trailing slash, so that the prefix test below, which adds its own, still
  // matches.
  const QString dir = QDir::cleanPath(options_.deviceDir);
  QString file = id;
  if (id.startsWith(dir + QLatin1Char('/'))) file = id.mid(dir.size() + 1);
  // The pattern is applied to what follows the directory, so "/dev/usb/lp0" leaves "lp0" and
  // passes, while "/dev/usb/../sda" leaves "../sda" and is refused.
  if (!lp.match(file).hasMatch()) return std::nullopt;
  return dir + QLatin1Char('/') + file;
}

PrinterLink* UsbTransport::link(const PrinterDevice& device, QObject* parent) {
#ifdef Q_OS_WIN
  return new WindowsUsbLink(device, parent);
#else
  return new LinuxUsbLink(device, devicePath(device.address), options_.writeTimeoutMs, parent);
#endif
}

void UsbTransport::scan(QObject* context, PrinterScanDone done) {
#ifdef Q_OS_WIN
  const QList<PrinterDevice> devices = installedPrinters();
#else
  QList<PrinterDevice> devices;
  const QDir dir(options_.deviceDir);
  static const QRegularExpression lp(QStringLiteral("^lp\\d{1,3}$"));
  // QDir::System is needed to list device nodes, which QDir::Files alone leaves out.
  QStringList names = dir.entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files);
  // Sorted by number, so lp2 comes before lp10; plain text order would reverse them.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.mid(2).toInt() < b.mid(2).toInt(); });
  for (const QString& name : names) {
    // The "lp*" filter also admits names such as "lpx"; only names that devicePath() accepts are
    // offered.
    if (!lp.match(name).hasMatch()) continue;
    const QString model = modelName(options_.sysfsDir, name);
    devices.append({PrinterKind::Usb, model.isEmpty() ? kUnknownPrinter : model,
                    QDir::cleanPath(options_.deviceDir) + QLatin1Char('/') + name, 9100});
  }
#endif
  // Deferred to the event loop, so the callback never runs inside scan(), and not at all if
  // `context` is destroyed first.
  QTimer::singleShot(0, context, [devices, done = std::move(done)] { done(devices); });
}
