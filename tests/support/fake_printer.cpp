/*
 * Accepts TCP connections on one address and turns each into a job that collects what the peer
 * sends. A job's index in jobs_ is fixed when its connection is accepted, and the socket's
 * callbacks use it to append bytes and to mark the end. There is no thread behind this: the wait
 * methods spin the event loop, which is what lets those callbacks run.
 */
#include "support/fake_printer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

FakePrinter::FakePrinter(const QString& address, quint16 port, QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)), host_(address) {
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      const int index = int(jobs_.size());
      jobs_.append({{},
                    false,
                    socket->peerAddress().toString() + QLatin1Char(':') +
                        QString::number(socket->peerPort())});
      open_.append(socket);
      // Looks the job up by index each time, because a later append may move the list's elements
      // and leave a reference dangling.
      auto read = [this, socket, index] { jobs_[index].bytes += socket->readAll(); };
      connect(socket, &QTcpSocket::readyRead, this, read);
      connect(socket, &QTcpSocket::disconnected, this, [this, socket, index, read] {
        // Takes bytes still buffered at the close, so the job is complete before it counts as
        // ended.
        read();
        open_.removeAll(socket);
        socket->deleteLater();
        if (jobs_[index].ended) return;
        jobs_[index].ended = true;
        if (onJobEnded_) onJobEnded_(index);
      });
    }
  });
  server_->listen(QHostAddress(address), port);
}

FakePrinter::~FakePrinter() = default;

bool FakePrinter::isListening() const {
  return server_->isListening();
}

quint16 FakePrinter::port() const {
  return server_->serverPort();
}

QString FakePrinter::errorString() const {
  return server_->errorString();
}

namespace {
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    // Runs events for about 5 ms, then checks again.
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}
}  // namespace

bool FakePrinter::waitForJobs(int n, int timeoutMs) {
  return spinUntil(
      [this, n] {
        int ended = 0;
        for (const Job& j : jobs_) ended += j.ended ? 1 : 0;
        return ended >= n;
      },
      timeoutMs);
}

bool FakePrinter::waitForConnections(int n, int timeoutMs) {
  return spinUntil([this, n] { return jobs_.size() >= n; }, timeoutMs);
}

void FakePrinter::dropConnections() {
  for (QTcpSocket* socket : QList<QTcpSocket*>(open_)) {
    // Disconnecting may emit disconnected at once, which shrinks open_ (hence the loop over a
    // copy) and schedules the socket's deletion.
    QPointer<QTcpSocket> guard(socket);
    socket->readAll();
    socket->disconnectFromHost();
    if (guard && guard->state() != QAbstractSocket::UnconnectedState) guard->abort();
  }
}
