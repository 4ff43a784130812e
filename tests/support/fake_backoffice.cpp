/*
 * Plays an HTTP server on the loopback address, inside the test's own event loop, and answers with
 * canned responses. Accepted sockets are each wrapped in a connection object that buffers bytes
 * until a full request is there, hands it to the owner to be recorded, asks the owner for the
 * answer and sends it by timers. One flag per connection keeps requests in order: while an answer
 * is under way, further bytes only pile up in the buffer. Delays, small pieces and bodies cut
 * short are all played out on the connection, so the owner only has to choose a response.
 */
#include "support/fake_backoffice.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The request line is split at spaces, so neither part of a received request holds one and the
// joined key is unambiguous. The method is matched by case.
QByteArray scriptKey(const QByteArray& method, const QByteArray& path) {
  return method + ' ' + path;
}
}  // namespace

// One client connection: reads a request, answers it as scripted, then reads
// the next one.
class FakeConnection : public QObject {
 public:
  // The owner becomes the parent, which is how dropConnections() finds the connections among its
  // children.
  FakeConnection(FakeBackOffice* owner, QTcpSocket* socket)
      : QObject(owner), owner_(owner), socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
      buffer_ += socket_->readAll();
      process();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  }

  QTcpSocket* socket() const { return socket_; }

 private:
  // Consumes nothing until a request is complete, so a head whose body is still arriving is simply
  // parsed again on the next read. answer() and refuse() both set answering_, which ends the loop;
  // sendBody() calls back in here once the answer is out.
  void process() {
    while (!answering_) {
      const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
      if (headEnd < 0) {
        if (buffer_.size() > kMaxHead) refuse(431);
        return;
      }
      FakeBackOffice::Request request;
      qsizetype contentLength = 0;
      const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
      const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
      if (requestLine.size() != 3) return refuse(400);
      request.method = requestLine[0];
      request.target = requestLine[1];
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return refuse(400);
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
          bool ok = false;
          contentLength = value.toLongLong(&ok);
          if (!ok || contentLength < 0 || contentLength > kMaxBody) return refuse(413);
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
          return refuse(501);
        }
      }
      // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and a length of 20, 124 bytes are
      // needed; anything beyond them stays in the buffer as the start of the next request.
      if (buffer_.size() < headEnd + 4 + contentLength) return;
      request.body = buffer_.mid(headEnd + 4, contentLength);
      buffer_.remove(0, headEnd + 4 + contentLength);
      closeAfter_ = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
      owner_->record(request);
      answer(owner_->answer(request));
    }
  }

  // Leaves answering_ set for good, so nothing that still arrives is parsed. A refused request
  // never reaches the owner and is not recorded.
  void refuse(int status) {
    answering_ = true;
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket_->disconnectFromHost();
  }

  // Keeps a copy of the response, because the timers need it after the caller's has gone. For a
  // body of 50 bytes, stopAfterBytes of 10 gives a limit_ of 10, while 80 or a negative value
  // gives 50.
  void answer(const FakeBackOffice::Response& response) {
    answering_ = true;
    response_ = response;
    sent_ = 0;
    limit_ = response_.stopAfterBytes >= 0
                 ? qMin<qsizetype>(response_.stopAfterBytes, response_.body.size())
                 : response_.body.size();
    // Even a delay of 0 goes through the event loop, so process() is not re-entered from its own
    // loop. With this as context, the timer does not fire once the connection is deleted.
    QTimer::singleShot(qMax(0, response_.headDelayMs), this, [this] {
      QByteArray head = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' +
                        reason(response_.status) + "\r\n";
      for (const auto& [name, value] : response_.headers) head += name + ": " + value + "\r\n";
      // Gives the full body size even if less will be sent, which lets the client notice a body
      // that stops short.
      head += "Content-Length: " + QByteArray::number(response_.body.size()) + "\r\n\r\n";
      socket_->write(head);
      sendBody();
    });
  }

  // Sends one piece and schedules the next: 10 bytes with chunkBytes 4 go out as 4, 4 and 2.
  // Without a positive chunkBytes everything up to limit_ goes at once.
  void sendBody() {
    const qsizetype piece = response_.chunkBytes > 0 ? response_.chunkBytes : limit_;
    const qsizetype n = qMin(piece, limit_ - sent_);
    if (n > 0) socket_->write(response_.body.mid(sent_, n));
    sent_ += n;
    if (sent_ < limit_) {
      QTimer::singleShot(qMax(0, response_.chunkIntervalMs), this, [this] { sendBody(); });
      return;
    }
    // answering_ stays true on this path, so a connection left hanging answers no later request
    // either.
    if (limit_ < response_.body.size()) {
      // A body that stops short: break the connection off or leave it hanging.
      if (response_.closeAfterStop) socket_->disconnectFromHost();
      return;
    }
    answering_ = false;
    if (closeAfter_) {
      socket_->disconnectFromHost();
      return;
    }
    // Takes up a request that arrived during the answer; its readyRead has already passed and may
    // not come again.
    process();
  }

  FakeBackOffice* owner_;
  QTcpSocket* socket_;
  QByteArray buffer_;
  bool answering_ = false;
  bool closeAfter_ = false;
  FakeBackOffice::Response response_;
  qsizetype sent_ = 0;
  qsizetype limit_ = 0;
};

QByteArray FakeBackOffice::Request::path() const {
  const qsizetype q = target.indexOf('?');
  return q < 0 ? target : target.left(q);
}

QByteArray FakeBackOffice::Request::query() const {
  const qsizetype q = target.indexOf('?');
  return q < 0 ? QByteArray() : target.mid(q + 1);
}

// The first match wins. An absent header and an empty one both give an empty value; hasHeader()
// tells them apart.
QByteArray FakeBackOffice::Request::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

bool FakeBackOffice::Request::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A malformed or empty body gives a discarded value instead of an exception, so callers check the
// type before reading from it.
Json FakeBackOffice::Request::json() const {
  return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

FakeBackOffice::Response FakeBackOffice::Response::json(int status, const Json& body) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = QByteArray::fromStdString(body.dump());
  return r;
}

FakeBackOffice::Response FakeBackOffice::Response::raw(int status, const QByteArray& contentType,
                                                       const QByteArray& body) {
  Response r;
  r.status = status;
  if (!contentType.isEmpty()) r.headers = {{"Content-Type", contentType}};
  r.body = body;
  return r;
}

QStringList FakeBackOffice::sentClientIds(const Request& request) {
  QStringList ids;
  const Json body = request.json();
  if (body.is_object() && body.contains("operations"))
    for (const Json& op : body.at("operations")) ids << json::readText(op, "client_id");
  return ids;
}

FakeBackOffice::Response FakeBackOffice::takeEverySale(const Request& request, int headDelayMs) {
  Json results = Json::array();
  for (const QString& id : sentClientIds(request))
    results.push_back(Json{{"client_id", json::utf8(id)}, {"status", "applied"}});
  Response response = Response::json(200, Json{{"results", results}});
  response.headDelayMs = headDelayMs;
  return response;
}

// The body must not be empty: "{}" makes limit_ 0 fall short of size 2, so the head goes out and
// the connection is broken off. With an empty body the answer would count as complete.
FakeBackOffice::Response FakeBackOffice::Response::lost() {
  Response r = json(200, Json::object());
  r.stopAfterBytes = 0;
  r.closeAfterStop = true;
  return r;
}

FakeBackOffice::Response& FakeBackOffice::Response::withHeader(const QByteArray& name,
                                                               const QByteArray& value) {
  headers.append({name, value});
  return *this;
}

FakeBackOffice::FakeBackOffice(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) new FakeConnection(this, socket);
  });
  if (!listen()) qFatal("fake back office: cannot listen on 127.0.0.1");
}

FakeBackOffice::~FakeBackOffice() = default;

// Port 0 lets the system pick a free one. Closing the listener first does not end connections
// already accepted.
bool FakeBackOffice::listen(quint16 port) {
  if (server_->isListening()) server_->close();
  return server_->listen(QHostAddress::LocalHost, port);
}

// Gives 0 while not listening, so read it before close() if the same port is wanted again.
quint16 FakeBackOffice::port() const {
  return server_->serverPort();
}

QString FakeBackOffice::origin() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeBackOffice::on(const QByteArray& method, const QByteArray& path,
                        const Response& response) {
  scripts_.insert(scriptKey(method, path), response);
}

void FakeBackOffice::setHandler(Handler handler) {
  handler_ = std::move(handler);
}

// Here n is the total in requests_, not the number arriving after the call.
bool FakeBackOffice::waitForRequests(int n, int timeoutMs) {
  return QTest::qWaitFor([&] { return requests_.size() >= n; }, timeoutMs);
}

// abort() emits disconnected at once, but deleteLater() defers the deletion, so the child list
// does not change during the loop.
void FakeBackOffice::dropConnections() {
  for (QObject* child : children())
    if (auto* connection = dynamic_cast<FakeConnection*>(child)) connection->socket()->abort();
}

void FakeBackOffice::close() {
  server_->close();
  dropConnections();
}

// The full target is tried before the bare path, so a script for "/a?p=2" beats one for "/a". The
// handler is asked only when neither matches.
FakeBackOffice::Response FakeBackOffice::answer(const Request& request) const {
  auto it = scripts_.constFind(scriptKey(request.method, request.target));
  if (it == scripts_.constEnd()) it = scripts_.constFind(scriptKey(request.method, request.path()));
  if (it != scripts_.constEnd()) return *it;
  if (handler_) return handler_(request);
  return Response::json(404, Json{{"error", "Not found"}});
}
