/*
 * Reaches printers over TCP, both to print and to find them. For printing, a link plugs a TCP
 * socket into the shared stream link, which receives the socket's signals. For searching, a
 * self-deleting object opens one socket per host number, counts the tries still open and reports
 * once, when the count reaches zero or the overall limit expires. The addresses to try come from
 * the first three parts of the till's own address unless the options supply another base.
 */
#include "printing/network_transport.h"

#include "printing/stream_link.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

QString where(const PrinterDevice& device) {
  return device.address + QLatin1Char(':') + QString::number(device.port);
}

// Supplies only the socket-specific steps; the error texts and time limits go to StreamLink.
// socket_ is null until startConnecting() runs and is then owned by this link.
class NetworkLink : public StreamLink {
 public:
  NetworkLink(const PrinterDevice& device, const NetworkTransport::Options& options,
              QObject* parent)
      : StreamLink({QStringLiteral("Cannot connect to ") + where(device),
                    QStringLiteral("Connection to ") + where(device) + QStringLiteral(" timed out"),
                    QStringLiteral("Failed to write bytes to printer")},
                   options.connectTimeoutMs, options.writeTimeoutMs, parent),
        host_(device.address),
        port_(device.port) {}

 protected:
  std::optional<QString> startConnecting() override {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &NetworkLink::onConnected);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &NetworkLink::onError);
    connect(socket_, &QAbstractSocket::disconnected, this, &NetworkLink::onDropped);
    connect(socket_, &QAbstractSocket::bytesWritten, this, &NetworkLink::onBytesWritten);
    // Connecting starts only after the signals are wired, so an early error is not missed.
    socket_->connectToHost(host_, port_);
    return std::nullopt;
  }
  QIODevice* socket() const override { return socket_; }
  bool connected() const override { return socket_->state() == QAbstractSocket::ConnectedState; }
  void abortSocket() override { socket_->abort(); }
  // Unlike abort(), which discards unsent data, this lets bytes already written go out before the
  // socket closes.
  void closeSocket() override { socket_->disconnectFromHost(); }

 private:
  QString host_;
  quint16 port_;
  QTcpSocket* socket_ = nullptr;
};

// One network search: every address tried at once, collected in address
// order.
class NetworkScan : public QObject {
 public:
  NetworkScan(const NetworkTransport::Options& options, QObject* parent, PrinterScanDone done)
      : QObject(parent), done_(std::move(done)) {
    const std::optional<QString> base = options.scanBase ? options.scanBase() : std::nullopt;
    static const QRegularExpression threeParts(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    // Without a usable base the search still reports an empty list, from the event loop rather
    // than inside the constructor.
    if (!base || !threeParts.match(*base).hasMatch()) {
      finishLater();
      return;
    }
    const quint16 port = options.scanPort;
    // The range is clamped to one address byte: -3 to 300 becomes 0 to 255. A first number above
    // the last opens nothing and ends in finishLater().
    for (int i = std::max(options.scanFirst, 0); i <= std::min(options.scanLast, 255); ++i) {
      const QString host = *base + QLatin1Char('.') + QString::number(i);
      auto* socket = new QTcpSocket(this);
      auto* timer = new QTimer(socket);
      timer->setSingleShot(true);
      ++open_;
      connect(socket, &QTcpSocket::connected, this, [this, socket, host, i, port] {
        // Accepting the connection is the whole test; nothing is sent. The host serves as both
        // name and address, and i is kept for sorting.
        found_.append({i, PrinterDevice{PrinterKind::Network, host, host, port}});
        end(socket);
      });
      connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { end(socket); });
      connect(timer, &QTimer::timeout, this, [this, socket] { end(socket); });
      timer->start(options.probeTimeoutMs);
      socket->connectToHost(host, port);
    }
    overall_.setSingleShot(true);
    connect(&overall_, &QTimer::timeout, this, [this] { finish(); });
    // With the default limits each try gives up after 500 ms, so the 6000 ms limit matters only if
    // some try has not ended by then.
    overall_.start(options.scanTimeoutMs);
    if (open_ == 0) finishLater();
  }

 private:
  void end(QTcpSocket* socket) {
    // The timer's connection survives the disconnect below and may fire before the socket is
    // deleted. The mark keeps such a second call from lowering open_ twice.
    if (socket->property("ended").toBool()) return;
    socket->setProperty("ended", true);
    // Cut before abort(), so signals raised by aborting do not come back here.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (--open_ == 0) finish();
  }
  void finishLater() {
    QTimer::singleShot(0, this, [this] { finish(); });
  }
  void finish() {
    // An empty done_ means the result was already given, as when a try ends after the overall
    // limit.
    if (!done_) return;
    overall_.stop();
    // Hosts are found in order of reply. Sorting by number puts host 9 before host 10, which
    // sorting by text would not.
    std::sort(found_.begin(), found_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PrinterDevice> devices;
    for (const auto& f : found_) devices.append(f.second);
    // The callback is moved to a local and runs last, because it may destroy the context that owns
    // this object.
    auto done = std::exchange(done_, {});
    deleteLater();
    done(devices);
  }

  PrinterScanDone done_;
  QList<std::pair<int, PrinterDevice>> found_;
  QTimer overall_;
  int open_ = 0;
};

}  // namespace

PrinterLink* NetworkTransport::link(const PrinterDevice& device, QObject* parent) {
  return new NetworkLink(device, options_, parent);
}

void NetworkTransport::scan(QObject* context, PrinterScanDone done) {
  new NetworkScan(options_, context, std::move(done));
}

std::optional<QString> NetworkTransport::localScanBase() {
  // Remembers the first wired address while the loop goes on looking for Wi-Fi, which wins as soon
  // as it is found.
  std::optional<QString> wired;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    const bool wifi = iface.type() == QNetworkInterface::Wifi;
    const bool ethernet = iface.type() == QNetworkInterface::Ethernet;
    if (!wifi && !ethernet) continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback()) continue;
      const QStringList parts = ip.toString().split(QLatin1Char('.'));
      if (parts.size() != 4) continue;
      // The first three of four parts are kept, whatever the interface's netmask says.
      const QString base = parts.mid(0, 3).join(QLatin1Char('.'));
      if (wifi) return base;
      if (!wired) wired = base;
    }
  }
  return wired;
}
