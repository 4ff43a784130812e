/*
 * Finds Bluetooth printers and sends them bytes, over a classic serial connection or over low
 * energy. A scan runs one Discovery, which turns the devices seen into a printer list, reports
 * once and deletes itself. The classic link supplies the socket and its signals to StreamLink,
 * which is told of each event. The low-energy link does its own sequencing: open connects, looks
 * through the services and adopts a writable characteristic, and only then can write send its data
 * piece by piece. Its open and write share one timer, and each stored callback is emptied before
 * it is called so that it runs at most once.
 */
#include "printing/bluetooth_transport.h"

#include "printing/stream_link.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

PrinterFailure connectionFailure(const QString& message) {
  return {PrinterFailure::Kind::Connection, message};
}

PrinterFailure writeFailure(const char* message) {
  return {PrinterFailure::Kind::Write, QString::fromLatin1(message)};
}

// The id a BLE printer is saved under: its address, or on platforms that hide
// addresses its device UUID.
QString bleId(const QBluetoothDeviceInfo& info) {
  // Prefers the UUID where the platform supplies one; bleInfo later tells the two forms apart by
  // parsing the saved text.
  if (!info.deviceUuid().isNull()) return info.deviceUuid().toString(QUuid::WithoutBraces);
  return info.address().toString();
}

// The reverse of bleId: text that does not parse as a Bluetooth address is taken as a device UUID.
QBluetoothDeviceInfo bleInfo(const PrinterDevice& device) {
  const QBluetoothAddress address(device.address);
  QBluetoothDeviceInfo info =
      !address.isNull()
          ? QBluetoothDeviceInfo(address, device.name, 0)
          : QBluetoothDeviceInfo(QBluetoothUuid(QUuid(device.address)), device.name, 0);
  // An info built by hand does not say which kind of radio the device has, so low energy is set
  // explicitly.
  info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
  return info;
}

// ---- classic ------------------------------------------------------------------

class BluetoothLink : public StreamLink {
 public:
  // The three messages go to StreamLink by position: connection failed, connection timed out,
  // write failed.
  BluetoothLink(const PrinterDevice& device, const BluetoothTransport::Options& options,
                QObject* parent)
      : StreamLink({QStringLiteral("Bluetooth connection to ") + device.address +
                        QStringLiteral(" failed"),
                    QStringLiteral("Bluetooth connection to ") + device.address +
                        QStringLiteral(" timed out"),
                    QStringLiteral("Bluetooth write failed")},
                   options.connectTimeoutMs, options.writeTimeoutMs, parent),
        address_(device.address) {}

 protected:
  // A returned text means that the attempt failed at once; nullopt means that it is under way and
  // the socket's signals report the outcome.
  std::optional<QString> startConnecting() override {
    const QBluetoothAddress address(address_.trimmed());
    // Text that is no valid address parses to a null one, so it is refused here before any socket
    // is made.
    if (address.isNull() || !BluetoothTransport::hasAdapter())
      return QStringLiteral("Bluetooth connection to ") + address_ + QStringLiteral(" failed");
    socket_ = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    // Connected before the attempt starts, so that no early signal is missed.
    connect(socket_, &QBluetoothSocket::connected, this, &BluetoothLink::onConnected);
    connect(socket_, &QBluetoothSocket::errorOccurred, this, &BluetoothLink::onError);
    connect(socket_, &QBluetoothSocket::disconnected, this, &BluetoothLink::onDropped);
    connect(socket_, &QBluetoothSocket::bytesWritten, this, &BluetoothLink::onBytesWritten);
    // The channel is looked up on the printer through its Serial Port service, so none has to be
    // saved with the device.
    socket_->connectToService(address,
                              QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    return std::nullopt;
  }
  QIODevice* socket() const override { return socket_; }
  bool connected() const override {
    // The states on the way, such as service lookup or connecting, do not count.
    return socket_->state() == QBluetoothSocket::SocketState::ConnectedState;
  }
  void abortSocket() override { socket_->abort(); }
  void closeSocket() override { socket_->disconnectFromService(); }

 private:
  QString address_;
  QBluetoothSocket* socket_ = nullptr;
};

// One discovery, classic or low energy, ended by the agent or by its timer.
class Discovery : public QObject {
 public:
  using Finish = std::function<QList<PrinterDevice>(const QList<QBluetoothDeviceInfo>&)>;

  Discovery(QObject* parent, QBluetoothDeviceDiscoveryAgent::DiscoveryMethods method, int ms,
            Finish finish, PrinterScanDone done)
      : QObject(parent), finish_(std::move(finish)), done_(std::move(done)) {
    agent_ = new QBluetoothDeviceDiscoveryAgent(this);
    // This setter covers low energy only. A classic search is ended by timer_ unless the agent
    // finishes first: with ms at 4000 the timer runs 4000 for classic and 4500 for low energy.
    if (method == QBluetoothDeviceDiscoveryAgent::LowEnergyMethod)
      agent_->setLowEnergyDiscoveryTimeout(ms);
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, this, [this] { end(); });
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, this, [this] { end(); });
    // An error ends the search like a normal finish, so devices seen until then are still reported
    // and an early failure gives an empty list.
    connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this] { end(); });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { end(); });
    // A little longer than the agent's own time-out, which normally ends it.
    timer_.start(ms + (method == QBluetoothDeviceDiscoveryAgent::LowEnergyMethod ? 500 : 0));
    agent_->start(method);
  }

 private:
  void end() {
    // The agent's signals and the timer can both arrive; done_ is empty after the first, which
    // makes the later ones harmless.
    if (!done_) return;
    timer_.stop();
    const QList<QBluetoothDeviceInfo> seen = agent_->discoveredDevices();
    // Must come before stop(), whose canceled signal would otherwise run end() again while done_
    // is still set.
    agent_->disconnect(this);
    if (agent_->isActive()) agent_->stop();
    auto done = std::exchange(done_, {});
    const QList<PrinterDevice> devices = finish_(seen);
    deleteLater();
    // The last step, made through a local copy, so no member is used after the callback has run.
    done(devices);
  }

  Finish finish_;
  PrinterScanDone done_;
  QBluetoothDeviceDiscoveryAgent* agent_;
  QTimer timer_;
};

void nothingFound(QObject* context, PrinterScanDone done) {
  // Waits for the event loop, so the callback runs after scan() has returned, and not at all if
  // the context is destroyed first.
  QTimer::singleShot(0, context, [done = std::move(done)] { done({}); });
}

// ---- low energy -----------------------------------------------------------------

class BleLink : public PrinterLink {
 public:
  // timer_ gets its handler in open and write, since a time-out means something different in each;
  // the gap timer has one meaning throughout.
  BleLink(const PrinterDevice& device, const BleTransport::Options& options, QObject* parent)
      : PrinterLink(parent), device_(device), options_(options) {
    timer_.setSingleShot(true);
    gap_.setSingleShot(true);
    connect(&gap_, &QTimer::timeout, this, [this] { sendNext(); });
  }

  void open(PrinterDone done) override {
    if (device_.address.trimmed().isEmpty() || !BluetoothTransport::hasAdapter()) {
      // Keeps alive() false, so later writes are refused. Here the callback runs before open
      // returns.
      failed_ = true;
      return done(connectionFailure(failedText()));
    }
    openDone_ = std::move(done);
    controller_ = QLowEnergyController::createCentral(bleInfo(device_), this);
    // The chain of a successful open: connected starts the service discovery, its end calls
    // inspect, and inspect finishes the open.
    connect(controller_, &QLowEnergyController::connected, this,
            [this] { controller_->discoverServices(); });
    connect(controller_, &QLowEnergyController::discoveryFinished, this, [this] { inspect(); });
    connect(controller_, &QLowEnergyController::errorOccurred, this, [this] { broken(); });
    // Also catches a printer that drops the link while idle: nothing is waiting then, but failed_
    // makes the next write fail at once.
    connect(controller_, &QLowEnergyController::disconnected, this, [this] { broken(); });
    // Removes the handler of an earlier operation; without this, one time-out would run both.
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, [this] {
      failed_ = true;
      if (openDone_)
        finishOpen(connectionFailure(failedText()));
      else
        failWrite();
    });
    // One limit for the whole way to a usable characteristic, not just for the radio connection.
    timer_.start(options_.connectTimeoutMs);
    controller_->connectToDevice();
  }

  void initialise(PrinterDone done) override {
    write(QByteArray("\x1b@", 2), [this, done = std::move(done)](const auto& failure) {
      if (!failure) return done(std::nullopt);
      // A printer that does not accept its first command counts as not connected, so the write
      // failure is replaced by a connection failure that names the device.
      done(connectionFailure(QStringLiteral("BLE init (ESC @) to ") + device_.name +
                             QStringLiteral(" failed")));
    });
  }

  void write(const QByteArray& bytes, PrinterDone done) override {
    // A callback still stored means that a write is under way. The second one is refused and the
    // first goes on undisturbed.
    if (!alive() || writeDone_) return done(writeFailure("BLE write failed"));
    if (bytes.isEmpty()) return done(std::nullopt);
    writeDone_ = std::move(done);
    // Kept in a member because the pieces go out over several turns of the event loop, after this
    // call has returned.
    data_ = bytes;
    offset_ = 0;
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, [this] {
      failed_ = true;
      failWrite();
    });
    // Started once per write and not per piece, so long data needs a limit to match.
    timer_.start(options_.writeTimeoutMs);
    sendNext();
  }

  bool alive() const override {
    // service_ is set by adopt, so the link does not count as alive while it is still opening.
    return controller_ && service_ && !failed_ && !closed_ &&
           controller_->state() != QLowEnergyController::UnconnectedState;
  }

  void close() override {
    closed_ = true;
    // Pending callbacks are dropped without being called: whoever closes the link gets no answer
    // to an open or write in progress.
    openDone_ = {};
    writeDone_ = {};
    timer_.stop();
    gap_.stop();
    if (!controller_) return;
    // Cut off before disconnecting, or the disconnected signal would reach broken() and treat a
    // wanted close as a failure.
    controller_->disconnect(this);
    if (service_) service_->disconnect(this);
    controller_->disconnectFromDevice();
  }

 private:
  QString failedText() const {
    return QStringLiteral("BLE connection to ") + device_.name + QStringLiteral(" failed");
  }

  // Asks every service for its characteristics; the first writable one wins.
  void inspect() {
    const QList<QBluetoothUuid> uuids = controller_->services();
    if (uuids.isEmpty()) return finishOpen(connectionFailure(failedText()));
    for (const QBluetoothUuid& uuid : uuids) {
      QLowEnergyService* service = controller_->createServiceObject(uuid, this);
      if (!service) continue;
      // Counts the services whose details are still awaited, so that the last answer can be told
      // from the others.
      ++inspecting_;
      connect(service, &QLowEnergyService::stateChanged, this,
              [this, service](QLowEnergyService::ServiceState state) {
                // Intermediate states are passed over; only complete details list the
                // characteristics.
                if (state != QLowEnergyService::RemoteServiceDiscovered) return;
                --inspecting_;
                // Services may answer in any order, so the winner is the first to report a
                // writable characteristic, not the first in the list.
                if (!service_) {
                  for (const QLowEnergyCharacteristic& c : service->characteristics()) {
                    if (c.properties() & (QLowEnergyCharacteristic::Write |
                                          QLowEnergyCharacteristic::WriteNoResponse)) {
                      adopt(service, c);
                      break;
                    }
                  }
                }
                if (service_) {
                  timer_.stop();
                  finishOpen(std::nullopt);
                } else if (inspecting_ == 0) {
                  // The last service has answered and none could be written to, so this device
                  // cannot be used as a printer.
                  finishOpen(connectionFailure(failedText()));
                }
              });
      service->discoverDetails();
    }
    // Covers the case where no service object could be created: no state change would follow to
    // finish the open.
    if (inspecting_ == 0) finishOpen(connectionFailure(failedText()));
  }

  void adopt(QLowEnergyService* service, const QLowEnergyCharacteristic& c) {
    service_ = service;
    characteristic_ = c;
    // A characteristic that offers both ways is written with responses, so the printer's
    // confirmations set the pace.
    withResponse_ = c.properties() & QLowEnergyCharacteristic::Write;
    // Each confirmation sends the next piece. Without responses the gap timer does this instead.
    connect(service, &QLowEnergyService::characteristicWritten, this, [this] {
      if (withResponse_ && writeDone_) sendNext();
    });
    connect(service, &QLowEnergyService::errorOccurred, this, [this] {
      // An error of the adopted service ends the link for good, even when no write is waiting.
      failed_ = true;
      failWrite();
    });
  }

  // The next piece the characteristic accepts (the link's MTU less the
  // 3 bytes of the attribute header).
  void sendNext() {
    // The gap timer or a late signal may still call this after the write has ended.
    if (!writeDone_) return;
    // Checked on the call after the last piece, so success is reported once that piece is
    // confirmed or its gap has passed, not when it is handed over.
    if (offset_ >= data_.size()) {
      timer_.stop();
      // Emptied before the call, so the callback can start the next write straight away without
      // being refused as busy.
      return std::exchange(writeDone_, {})(std::nullopt);
    }
    // An MTU of 23 gives 20, 185 gives 182 and 517 is held to 512. An unknown MTU of -1 falls to
    // the minimum of 20.
    const int chunk = std::clamp(controller_->mtu() - 3, 20, 512);
    const QByteArray piece = data_.mid(offset_, chunk);
    // Advanced before the piece is written, so the next call starts behind it. With chunks of 182,
    // 300 bytes go out as 182 and 118.
    offset_ += piece.size();
    service_->writeCharacteristic(characteristic_, piece,
                                  withResponse_ ? QLowEnergyService::WriteWithResponse
                                                : QLowEnergyService::WriteWithoutResponse);
    // Without responses nothing says a piece arrived: leave the printer a
    // moment between pieces.
    if (!withResponse_) gap_.start(15);
  }

  void broken() {
    failed_ = true;
    // An open still waiting gets a connection failure; otherwise a running write, if there is one,
    // gets a write failure.
    if (openDone_) {
      timer_.stop();
      return finishOpen(connectionFailure(failedText()));
    }
    failWrite();
  }

  void finishOpen(const std::optional<PrinterFailure>& failure) {
    if (failure) failed_ = true;
    // Does nothing when the open was already answered, so several events may safely end up here.
    if (auto done = std::exchange(openDone_, {})) done(failure);
  }
  void failWrite() {
    timer_.stop();
    gap_.stop();
    if (auto done = std::exchange(writeDone_, {})) done(writeFailure("BLE write failed"));
  }

  PrinterDevice device_;
  BleTransport::Options options_;
  QLowEnergyController* controller_ = nullptr;
  // Becomes null by itself if the service object is destroyed, which alive() then notices.
  QPointer<QLowEnergyService> service_;
  QLowEnergyCharacteristic characteristic_;
  bool withResponse_ = true;
  int inspecting_ = 0;
  QTimer timer_;
  QTimer gap_;
  QByteArray data_;
  qsizetype offset_ = 0;
  PrinterDone openDone_;
  PrinterDone writeDone_;
  // Never reset: after a failure the link stays dead and a new one has to be made.
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

bool BluetoothTransport::hasAdapter() {
  // Tells whether the machine has an adapter at all, not whether it is switched on.
  return !QBluetoothLocalDevice::allDevices().isEmpty();
}

PrinterLink* BluetoothTransport::link(const PrinterDevice& device, QObject* parent) {
  return new BluetoothLink(device, options_, parent);
}

void BluetoothTransport::scan(QObject* context, PrinterScanDone done) {
  if (!hasAdapter()) return nothingFound(context, std::move(done));
  new Discovery(
      context, QBluetoothDeviceDiscoveryAgent::ClassicMethod, options_.discoveryMs,
      [](const QList<QBluetoothDeviceInfo>& seen) {
        QBluetoothLocalDevice local;
        QList<PrinterDevice> all;
        QList<PrinterDevice> paired;
        for (const QBluetoothDeviceInfo& info : seen) {
          // Core configurations are flags, so a printer with both radios passes this test and the
          // one in the low-energy scan.
          if (!(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration))
            continue;
          const QString address = info.address().toString();
          // A printer without a name is listed under its address, so no entry is blank.
          const PrinterDevice device{PrinterKind::Bluetooth,
                                     info.name().trimmed().isEmpty() ? address : info.name(),
                                     address, 9100};
          all.append(device);
          if (local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired)
            paired.append(device);
        }
        // With five devices seen and two paired, the two are returned; with none paired, all five
        // are, so that a new printer can still be chosen.
        return paired.isEmpty() ? all : paired;
      },
      std::move(done));
}

PrinterLink* BleTransport::link(const PrinterDevice& device, QObject* parent) {
  return new BleLink(device, options_, parent);
}

void BleTransport::scan(QObject* context, PrinterScanDone done) {
  if (!BluetoothTransport::hasAdapter()) return nothingFound(context, std::move(done));
  new Discovery(
      context, QBluetoothDeviceDiscoveryAgent::LowEnergyMethod, options_.scanMs,
      [](const QList<QBluetoothDeviceInfo>& seen) {
        QList<PrinterDevice> devices;
        for (const QBluetoothDeviceInfo& info : seen) {
          if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            continue;
          const QString id = bleId(info);
          // Unlike the classic scan, this lists each low-energy device seen, paired or not.
          // Whether it can be written to shows only when a link is opened.
          devices.append(
              {PrinterKind::Ble, info.name().trimmed().isEmpty() ? id : info.name(), id, 9100});
        }
        return devices;
      },
      std::move(done));
}
