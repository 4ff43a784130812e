/*
 * Runs connect, print and disconnect as a queue of operations, one at a time, over a single link,
 * while searches run beside the queue. Each operation gets a finish callback; calling it queues
 * the caller's done on the event loop and then starts the next operation. The link, the searches
 * and the queued callbacks all hang on context_, so destroying that object cancels whatever is
 * still pending. link_ and device_ describe the same connection and are set and cleared together.
 */
#include "printing/escpos_printer_manager.h"

#include <QMetaObject>
#include <array>

#include "receipt/escpos_ticket.h"

namespace {
// A function-local static is built on first use, so a factory can be set or read at any point of
// start-up.
std::function<std::unique_ptr<PrinterManager>()>& testFactory() {
  static std::function<std::unique_ptr<PrinterManager>()> factory;
  return factory;
}
}  // namespace

std::unique_ptr<PrinterManager> PrinterManager::create() {
  if (const auto& factory = testFactory()) return factory();
  return std::make_unique<EscPosPrinterManager>();
}

void PrinterManager::setFactoryForTests(std::function<std::unique_ptr<PrinterManager>()> factory) {
  testFactory() = std::move(factory);
}

EscPosPrinterManager::EscPosPrinterManager(PrinterTransports transports)
    : transports_(std::move(transports)), context_(std::make_unique<QObject>()) {}

// Closing comes first so that no callback of the link runs during teardown. Operations still
// waiting in the queue are dropped without their done being called.
EscPosPrinterManager::~EscPosPrinterManager() {
  if (link_) link_->close();
  // Takes the links, searches and pending callbacks with it.
  context_.reset();
}

void EscPosPrinterManager::later(std::function<void()> f) {
  QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
}

// Starts the operation at once when idle. While running_ is set it only waits, even when called
// from inside another operation's done.
void EscPosPrinterManager::enqueue(Step run, PrinterDone done) {
  queue_.push_back({std::move(run), std::move(done)});
  if (!running_) next();
}

void EscPosPrinterManager::next() {
  if (queue_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  Op op = std::move(queue_.front());
  queue_.pop_front();
  auto finished = std::make_shared<bool>(false);
  op.run([this, finished, done = std::move(op.done)](const std::optional<PrinterFailure>& f) {
    // Only the first call of finish counts; a second one would start two operations side by side.
    if (*finished) return;
    *finished = true;
    later([this, done, f] {
      // running_ is still true here, so a print requested inside a connect's done is just queued,
      // and next() below starts it.
      if (done) done(f);
      next();
    });
  });
}

void EscPosPrinterManager::connectPrinter(const PrinterDevice& device, PrinterDone done) {
  enqueue([this, device](PrinterDone finish) { doConnect(device, std::move(finish)); },
          std::move(done));
}

void EscPosPrinterManager::printTicket(const EscPosTicket& ticket, PrinterDone done) {
  // The bytes are taken now, so the caller may drop or change the ticket before its turn comes.
  enqueue([this, bytes = ticket.bytes()](PrinterDone finish) { doPrint(bytes, std::move(finish)); },
          std::move(done));
}

void EscPosPrinterManager::disconnectPrinter(PrinterDone done) {
  enqueue(
      [this](PrinterDone finish) {
        // With no link held this does nothing, so disconnecting twice still succeeds.
        retire();
        finish(std::nullopt);
      },
      std::move(done));
}

void EscPosPrinterManager::doConnect(const PrinterDevice& device, PrinterDone finish) {
  // A link that failed or was dropped by the printer is not "connected":
  // writing into it would lose the job.
  if (link_ && device_ && device_->sameConnection(device) && link_->alive())
    return finish(std::nullopt);
  retire();
  PrinterTransport* transport = transports_.of(device.kind);
  if (!transport)
    return finish(PrinterFailure{PrinterFailure::Kind::Connection,
                                 QStringLiteral("This kind of printer cannot be reached here")});
  // context_ owns the link; link_ only watches it and turns null if the link is deleted.
  PrinterLink* link = transport->link(device, context_.get());
  link_ = link;
  device_ = device;
  link->open([this, link, finish](const std::optional<PrinterFailure>& failure) {
    // A callback from a link that has since been retired must not touch the current connection.
    if (link != link_) return;
    if (failure) {
      retire();
      return finish(failure);
    }
    link->initialise([this, link, finish](const std::optional<PrinterFailure>& failure) {
      if (link != link_) return;
      // A link that opened but could not be initialised is dropped too, so a later connect cannot
      // reuse it half prepared.
      if (failure) retire();
      finish(failure);
    });
  });
}

void EscPosPrinterManager::doPrint(const QByteArray& bytes, PrinterDone finish) {
  if (!link_ || !link_->alive())
    return finish(PrinterFailure{PrinterFailure::Kind::State,
                                 QStringLiteral("The printer is not connected")});
  // A failed write leaves link_ in place; the alive() test in doConnect() decides whether the next
  // job needs a new link.
  link_->write(bytes, [finish](const std::optional<PrinterFailure>& failure) {
    if (!failure) return finish(std::nullopt);
    finish(PrinterFailure{PrinterFailure::Kind::Write, failure->message});
  });
}

void EscPosPrinterManager::retire() {
  if (PrinterLink* link = link_.data()) {
    link->close();
    link->deleteLater();
  }
  link_ = nullptr;
  device_.reset();
}

void EscPosPrinterManager::scanPrinters(const QSet<PrinterKind>& kinds, PrinterScanDone done) {
  // Results follow this order, whichever search ends first. With Network and Usb requested, Usb
  // fills slot 0 and Network slot 1, even if Usb answers last.
  static constexpr std::array order = {PrinterKind::Usb, PrinterKind::Bluetooth, PrinterKind::Ble,
                                       PrinterKind::Network};
  struct Search {
    QList<QList<PrinterDevice>> found;
    int open = 0;
    PrinterScanDone done;
  };
  auto search = std::make_shared<Search>();
  search->done = std::move(done);
  QList<PrinterTransport*> transports;
  for (PrinterKind kind : order)
    if (kinds.contains(kind) && transports_.of(kind)) transports.append(transports_.of(kind));
  search->found.resize(transports.size());
  // Set to the full count before any search starts, so one that answers immediately cannot bring
  // it to zero early.
  search->open = int(transports.size());
  if (transports.isEmpty()) {
    later([search] { search->done({}); });
    return;
  }
  for (int i = 0; i < transports.size(); ++i) {
    transports[i]->scan(context_.get(), [this, search, i](const QList<PrinterDevice>& devices) {
      search->found[i] = devices;
      // With two searches the count goes 2, 1, 0, and only the last answer joins the lists.
      if (--search->open > 0) return;
      QList<PrinterDevice> all;
      for (const auto& list : search->found) all += list;
      later([search, all] { search->done(all); });
    });
  }
}
