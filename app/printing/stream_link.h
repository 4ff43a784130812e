#pragma once

#include <QIODevice>
#include <QTimer>
#include <optional>

#include "printing/printer_transport.h"

// A link over a socket (TCP or Bluetooth RFCOMM): it opens within a time
// limit, a write completes once every byte has left for the printer, and an
// error or the printer closing its end makes the link dead for good.
// Subclasses make the socket, wire its signals to the handlers below and say
// what to tell the user.
class StreamLink : public PrinterLink {
  Q_OBJECT
 public:
  struct Texts {
    QString connectFailed;
    QString timedOut;
    QString writeFailed;
  };

  StreamLink(Texts texts, int connectTimeoutMs, int writeTimeoutMs, QObject* parent);

  void open(PrinterDone done) final;
  void write(const QByteArray& bytes, PrinterDone done) final;
  bool alive() const final;
  void close() final;

 protected:
  // Makes the socket (a child of this link), wires its signals and starts
  // connecting; a text when the connection cannot even be tried.
  virtual std::optional<QString> startConnecting() = 0;
  virtual QIODevice* socket() const = 0;
  virtual bool connected() const = 0;
  virtual void abortSocket() = 0;
  // Closes after the bytes already written have gone.
  virtual void closeSocket() = 0;

  void onConnected();
  void onError();
  void onDropped();
  void onBytesWritten(qint64 n);

 private:
  void finishOpen(const std::optional<PrinterFailure>& failure);
  void failWrite();

  Texts texts_;
  int connectTimeoutMs_;
  int writeTimeoutMs_;
  QTimer timer_;
  PrinterDone openDone_;
  PrinterDone writeDone_;
  qint64 pending_ = 0;
  bool started_ = false;
  bool failed_ = false;
  bool closed_ = false;
};
