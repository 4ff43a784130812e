#pragma once

// A scripted back-office server for tests: plain HTTP/1.1 on 127.0.0.1.
//
//   FakeBackOffice server;                       // listens on a random port
//   server.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, {{"ok", true}}));
//   ApiClient client(server.origin());
//   ... start a call ...
//   QVERIFY(server.waitForRequests(1));
//   QCOMPARE(server.requests()[0].target, "/api/v1/health");
//
// Every request is recorded as it arrived (method, raw target, headers in
// order, body). A request is answered by the script for its method and path,
// else by the handler, else with 404 and {"error":"Not found"}. Requests on
// one connection are answered one after the other (keep-alive, no pipelining
// of answers). Request bodies must carry a Content-Length; chunked uploads are
// refused with 501.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/json.h"

class QTcpServer;

class FakeBackOffice : public QObject {
 public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  struct Request {
    QByteArray method;
    QByteArray target;  // as sent: path and query, still percent-encoded
    Headers headers;    // in the order sent, names as sent
    QByteArray body;

    QByteArray path() const;   // target without the query
    QByteArray query() const;  // after "?", empty without one
    // The first header of that name (any case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body read as JSON; a body that is not JSON gives a discarded value.
    Json json() const;
  };

  struct Response {
    int status = 200;
    Headers headers;  // sent as given; Content-Length is added
    QByteArray body;
    int headDelayMs = 0;          // wait this long before the status line
    int chunkBytes = 0;           // > 0: send the body in pieces of this size...
    int chunkIntervalMs = 0;      // ...one piece every this many milliseconds
    int stopAfterBytes = -1;      // >= 0: send only this much of the body, then...
    bool closeAfterStop = false;  // ...close the connection (else hang on to it)

    // A JSON body with "Content-Type: application/json" (no charset).
    static Response json(int status, const Json& body);
    // Any body with the given Content-Type (none when empty).
    static Response raw(int status, const QByteArray& contentType, const QByteArray& body);
    // No reply at all: the connection is closed once the request is in, so
    // the client cannot tell whether it was carried out (status 0).
    static Response lost();
    // Adds a header after the ones already set.
    Response& withHeader(const QByteArray& name, const QByteArray& value);
  };

  using Handler = std::function<Response(const Request&)>;

  // The outbox's sync request (POST /api/v1/pos/sync): the client ids it
  // carries, in order.
  static QStringList sentClientIds(const Request& request);
  // Every sale of a sync request taken ("applied"), after `headDelayMs`.
  static Response takeEverySale(const Request& request, int headDelayMs = 0);

  explicit FakeBackOffice(QObject* parent = nullptr);
  ~FakeBackOffice() override;

  // Listens on 127.0.0.1; port 0 picks a free one. The constructor already
  // listens on a random port; call again only to move to a chosen port.
  bool listen(quint16 port = 0);
  quint16 port() const;
  // "http://127.0.0.1:<port>", for ApiClient.
  QString origin() const;

  // Scripts the answer to `method` and `path`. A path with "?" must match the
  // whole target; one without matches any query. A later script replaces an
  // earlier one for the same method and path.
  void on(const QByteArray& method, const QByteArray& path, const Response& response);
  // Answers every request that no script matches.
  void setHandler(Handler handler);

  const QList<Request>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }
  // Spins the event loop until `n` requests have arrived in all.
  bool waitForRequests(int n, int timeoutMs = 5000);

  // Closes every open connection at once.
  void dropConnections();
  // Stops listening and drops every connection, as a server that went away:
  // calls fail with status 0 until listen() is called again.
  void close();

 private:
  friend class FakeConnection;
  Response answer(const Request& request) const;
  void record(const Request& request) { requests_.append(request); }

  QTcpServer* server_;
  QHash<QByteArray, Response> scripts_;  // "METHOD path" -> response
  Handler handler_;
  QList<Request> requests_;
};
