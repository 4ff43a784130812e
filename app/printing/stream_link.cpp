/*
 * Drives one open or write at a time over a socket the subclass provides, with one single-shot
 * timer limiting whichever is pending. The pending callback sits in openDone_ or writeDone_; the
 * socket handlers and the timer take it out before calling it, so the first to come reports and
 * the rest find nothing. open() must precede write(), and failed_ and closed_ are never reset, so
 * a dead link stays dead.
 */
#include "printing/stream_link.h"

StreamLink::StreamLink(Texts texts, int connectTimeoutMs, int writeTimeoutMs, QObject* parent)
    : PrinterLink(parent),
      texts_(std::move(texts)),
      connectTimeoutMs_(connectTimeoutMs),
      writeTimeoutMs_(writeTimeoutMs) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    failed_ = true;
    if (openDone_) {
      abortSocket();
      finishOpen(PrinterFailure{PrinterFailure::Kind::Connection, texts_.timedOut});
    } else {
      failWrite();
    }
  });
}

void StreamLink::open(PrinterDone done) {
  openDone_ = std::move(done);
  timer_.start(connectTimeoutMs_);
  if (const std::optional<QString> refused = startConnecting()) {
    failed_ = true;
    timer_.stop();
    finishOpen(PrinterFailure{PrinterFailure::Kind::Connection, *refused});
    return;
  }
  started_ = true;
}

void StreamLink::write(const QByteArray& bytes, PrinterDone done) {
  if (!alive() || writeDone_)
    return done(PrinterFailure{PrinterFailure::Kind::Write, texts_.writeFailed});
  if (bytes.isEmpty()) return done(std::nullopt);
  writeDone_ = std::move(done);
  pending_ = bytes.size();
  timer_.start(writeTimeoutMs_);
  // writeDone_ and pending_ are set before this call because the socket may signal from inside it;
  // if onError() has already reported, failWrite() finds no callback left.
  if (socket()->write(bytes) != bytes.size()) {
    failed_ = true;
    failWrite();
  }
}

bool StreamLink::alive() const {
  return started_ && !failed_ && !closed_ && connected();
}

void StreamLink::close() {
  closed_ = true;
  openDone_ = {};
  writeDone_ = {};
  timer_.stop();
  if (!started_) return;
  // Cut off first, so that signals raised while closing reach no handler.
  socket()->disconnect(this);
  closeSocket();
}

void StreamLink::onConnected() {
  timer_.stop();
  finishOpen(std::nullopt);
}

void StreamLink::onError() {
  failed_ = true;
  if (openDone_) {
    timer_.stop();
    return finishOpen(PrinterFailure{PrinterFailure::Kind::Connection, texts_.connectFailed});
  }
  failWrite();
}

void StreamLink::onDropped() {
  // The printer closed its end.
  failed_ = true;
  failWrite();
}

void StreamLink::onBytesWritten(qint64 n) {
  if (!writeDone_) return;
  pending_ -= n;
  if (pending_ > 0) return;
  timer_.stop();
  // Emptied before the call, so the callback may start the next write at once.
  std::exchange(writeDone_, {})(std::nullopt);
}

void StreamLink::finishOpen(const std::optional<PrinterFailure>& failure) {
  if (auto done = std::exchange(openDone_, {})) done(failure);
}

void StreamLink::failWrite() {
  timer_.stop();
  if (auto done = std::exchange(writeDone_, {}))
    done(PrinterFailure{PrinterFailure::Kind::Write, texts_.writeFailed});
}
