#pragma once

// A network receipt printer for tests and the demo: a TCP server on a
// loopback address that keeps the bytes of every connection (one job each).
//
//   FakePrinter printer;                          // 127.0.0.1, a free port
//   ... point the till at printer.host():printer.port() and print ...
//   QVERIFY(printer.waitForJobs(1));
//   QCOMPARE(printer.jobs()[0].bytes, expected);
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

class FakePrinter : public QObject {
 public:
  struct Job {
    QByteArray bytes;
    bool ended = false;  // the connection has closed (either side)
    QString peer;        // "127.0.0.1:54321"
  };

  // Listens on `address` (a loopback address) and `port` (0: a free one).
  explicit FakePrinter(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0,
                       QObject* parent = nullptr);
  ~FakePrinter() override;

  bool isListening() const;
  QString host() const { return host_; }
  quint16 port() const;
  QString errorString() const;

  // One per connection, in the order they were made.
  const QList<Job>& jobs() const { return jobs_; }
  int connections() const { return int(jobs_.size()); }
  // Spins the event loop until `n` jobs have ended (their connections closed).
  bool waitForJobs(int n, int timeoutMs = 5000);
  // Spins the event loop until `n` connections have been made.
  bool waitForConnections(int n, int timeoutMs = 5000);
  // Closes every open connection from the printer's side.
  void dropConnections();
  // Runs when a job ends, with its index.
  void onJobEnded(std::function<void(int index)> f) { onJobEnded_ = std::move(f); }

 private:
  QTcpServer* server_;
  QString host_;
  QList<Job> jobs_;
  QList<QTcpSocket*> open_;
  std::function<void(int)> onJobEnded_;
};
