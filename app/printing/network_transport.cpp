#include "printing/network_transport.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

const char* const kWriteFailed = "Failed to write bytes to printer";

class NetworkLink : public PrinterLink {
 public:
  NetworkLink(const PrinterDevice& device, const NetworkTransport::Options& options,
              QObject* parent)
      : PrinterLink(parent),
        host_(device.address),
        port_(device.port),
        connectTimeoutMs_(options.connectTimeoutMs),
        writeTimeoutMs_(options.writeTimeoutMs) {
    timer_.setSingleShot(true);
    timer_.setParent(this);
  }

  void open(PrinterDone done) override {
    socket_ = new QTcpSocket(this);
    const QString where = host_ + QLatin1Char(':') + QString::number(port_);
    openDone_ = std::move(done);
    connect(socket_, &QTcpSocket::connected, this, [this] {
      timer_.stop();
      finishOpen(std::nullopt);
    });
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this, where] {
      failed_ = true;
      if (openDone_) {
        timer_.stop();
        finishOpen(PrinterFailure{PrinterFailure::Kind::Connection,
                                  QStringLiteral("Cannot connect to ") + where});
      } else {
        failWrite();
      }
    });
    connect(socket_, &QAbstractSocket::disconnected, this, [this] {
      // The printer dropped the connection.
      failed_ = true;
      failWrite();
    });
    connect(socket_, &QAbstractSocket::bytesWritten, this, [this](qint64 n) {
      if (!writeDone_) return;
      pending_ -= n;
      if (pending_ > 0) return;
      timer_.stop();
      std::exchange(writeDone_, {})(std::nullopt);
    });
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, [this, where] {
      failed_ = true;
      socket_->abort();
      finishOpen(
          PrinterFailure{PrinterFailure::Kind::Connection,
                         QStringLiteral("Connection to ") + where + QStringLiteral(" timed out")});
    });
    timer_.start(connectTimeoutMs_);
    socket_->connectToHost(host_, port_);
  }

  void write(const QByteArray& bytes, PrinterDone done) override {
    if (!alive() || writeDone_) {
      done(PrinterFailure{PrinterFailure::Kind::Write, QString::fromLatin1(kWriteFailed)});
      return;
    }
    if (bytes.isEmpty()) {
      done(std::nullopt);
      return;
    }
    writeDone_ = std::move(done);
    pending_ = bytes.size();
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, [this] {
      failed_ = true;
      failWrite();
    });
    timer_.start(writeTimeoutMs_);
    if (socket_->write(bytes) != bytes.size()) {
      failed_ = true;
      failWrite();
    }
  }

  bool alive() const override {
    return socket_ && !failed_ && !closed_ && socket_->state() == QAbstractSocket::ConnectedState;
  }

  void close() override {
    closed_ = true;
    openDone_ = {};
    writeDone_ = {};
    timer_.stop();
    if (!socket_) return;
    socket_->disconnect(this);
    // Bytes already handed over still reach the printer.
    socket_->disconnectFromHost();
  }

 private:
  void finishOpen(const std::optional<PrinterFailure>& failure) {
    if (auto done = std::exchange(openDone_, {})) done(failure);
  }
  void failWrite() {
    timer_.stop();
    if (auto done = std::exchange(writeDone_, {}))
      done(PrinterFailure{PrinterFailure::Kind::Write, QString::fromLatin1(kWriteFailed)});
  }

  QString host_;
  quint16 port_;
  int connectTimeoutMs_;
  int writeTimeoutMs_;
  QTcpSocket* socket_ = nullptr;
  QTimer timer_;
  PrinterDone openDone_;
  PrinterDone writeDone_;
  qint64 pending_ = 0;
  bool failed_ = false;
  bool closed_ = false;
};

// One network search: every address tried at once, collected in address
// order.
class NetworkScan : public QObject {
 public:
  NetworkScan(const NetworkTransport::Options& options, QObject* parent, PrinterScanDone done)
      : QObject(parent), done_(std::move(done)) {
    const std::optional<QString> base = options.scanBase ? options.scanBase() : std::nullopt;
    static const QRegularExpression threeParts(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!base || !threeParts.match(*base).hasMatch()) {
      finishLater();
      return;
    }
    const quint16 port = options.scanPort;
    for (int i = std::max(options.scanFirst, 0); i <= std::min(options.scanLast, 255); ++i) {
      const QString host = *base + QLatin1Char('.') + QString::number(i);
      auto* socket = new QTcpSocket(this);
      auto* timer = new QTimer(socket);
      timer->setSingleShot(true);
      ++open_;
      connect(socket, &QTcpSocket::connected, this, [this, socket, host, i, port] {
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
    overall_.start(options.scanTimeoutMs);
    if (open_ == 0) finishLater();
  }

 private:
  void end(QTcpSocket* socket) {
    if (socket->property("ended").toBool()) return;
    socket->setProperty("ended", true);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (--open_ == 0) finish();
  }
  void finishLater() {
    QTimer::singleShot(0, this, [this] { finish(); });
  }
  void finish() {
    if (!done_) return;
    overall_.stop();
    std::sort(found_.begin(), found_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PrinterDevice> devices;
    for (const auto& f : found_) devices.append(f.second);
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
      const QString base = parts.mid(0, 3).join(QLatin1Char('.'));
      if (wifi) return base;
      if (!wired) wired = base;
    }
  }
  return wired;
}
