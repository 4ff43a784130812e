#include "api/api_call.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <utility>

#include "util/background_worker.h"

namespace {
const char* const kUnreachable = "Cannot reach Zentika. Check your connection and try again.";

// Failures of the transport itself. The network layer also turns HTTP
// statuses into error codes (400 and 418 into "invalid operation", 407 into
// "proxy authentication", 4xx and 5xx into content and server errors); those
// replies arrived whole and their body explains them.
bool transportFailure(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolInvalidOperationError:
      return false;
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
      return true;
    default:
      return int(error) < 200;  // connection, TLS, time-out and proxy failures
  }
}

// The body as text in the charset its Content-Type names: JSON without a
// charset is UTF-8, anything else without one ISO-8859-1. None when the
// charset is unknown or the bytes are not valid in it.
std::optional<QString> bodyText(const QByteArray& contentType, const QByteArray& body) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mime = parts.value(0).trimmed().toLower();
  QByteArray charset;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray param = parts[i].trimmed();
    const qsizetype eq = param.indexOf('=');
    if (eq <= 0 || param.left(eq).trimmed().toLower() != "charset") continue;
    charset = param.mid(eq + 1).trimmed();
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
      charset = charset.mid(1, charset.size() - 2);
  }
  if (charset.isEmpty()) {
    if (mime != "application/json") return QString::fromLatin1(body);
    charset = "UTF-8";
  }
  QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(body);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool success(int status) {
  return status >= 200 && status <= 299;
}
}  // namespace

ApiException ApiException::unreachable() {
  return {0, QString::fromUtf8(kUnreachable)};
}

bool ApiException::outcomeUnknown() const {
  return statusCode == 0 || statusCode == 502 || statusCode == 503 || statusCode == 504;
}

ApiCall::ApiCall(bool quiet, bool asText) : quiet_(quiet), asText_(asText) {}

ApiCall::~ApiCall() {
  stopTransfer();
}

void ApiCall::then(QObject* context, OnReply onReply, OnError onError) {
  Q_ASSERT(context);
  context_ = context;
  onReply_ = std::move(onReply);
  onError_ = std::move(onError);
  attached_ = true;
  if (done_) deliverWhenAttached();
}

void ApiCall::thenText(QObject* context, OnText onText, OnError onError) {
  Q_ASSERT(asText_);
  onText_ = std::move(onText);
  then(context, {}, std::move(onError));
}

void ApiCall::start(QNetworkReply* reply, std::chrono::milliseconds timeout) {
  reply_ = reply;
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(timeout);
  // Until the head arrives the timer bounds connecting, sending and waiting;
  // afterwards it bounds each pause of the body, so a body that stops
  // arriving cannot keep a screen busy for ever while a slow one completes.
  connect(timer_, &QTimer::timeout, this, &ApiCall::breakOff);
  connect(reply, &QNetworkReply::metaDataChanged, this, &ApiCall::headArrived);
  connect(reply, &QNetworkReply::readyRead, this, &ApiCall::bodyArrived);
  connect(reply, &QNetworkReply::finished, this, &ApiCall::transferEnded);
  timer_->start();
}

void ApiCall::breakOff() {
  stopTransfer();
  fail(ApiException::unreachable());
}

void ApiCall::headArrived() {
  if (headSeen_ || !reply_) return;
  if (!reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
  headSeen_ = true;
  timer_->start();
}

void ApiCall::bodyArrived() {
  if (!reply_) return;
  headSeen_ = true;
  body_ += reply_->readAll();
  timer_->start();
}

void ApiCall::transferEnded() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  body_ += reply->readAll();
  const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const bool broken = transportFailure(reply->error()) || !statusValue.isValid();
  const QByteArray contentType = reply->rawHeader("Content-Type");
  stopTransfer();
  if (broken) return fail(ApiException::unreachable());

  const int status = statusValue.toInt();
  if (asText_ && success(status)) {
    // A whole branch catalogue runs to tens of megabytes: decoding it here
    // would hold the event loop still, so it is decoded away from it.
    auto* decoding = new BackgroundWorker(this);
    decoding->run<std::optional<QString>>(
        [contentType, body = std::exchange(body_, {})] { return bodyText(contentType, body); },
        [this, status](std::optional<QString> text) {
          if (!text) return fail({status, QStringLiteral("Unexpected response from server.")});
          text_ = std::move(*text);
          deliverWhenAttached();
        });
    return;
  }
  std::optional<Json> object;
  if (const std::optional<QString> text = bodyText(contentType, body_)) {
    try {
      Json parsed = json::parse(*text);
      if (parsed.is_object()) object = std::move(parsed);
    } catch (const FormatError&) {
    }
  }
  body_.clear();
  if (!object) {
    return fail({status, success(status)
                             ? QStringLiteral("Unexpected response from server.")
                             : QStringLiteral("Server returned an error (%1).").arg(status)});
  }
  if (success(status)) return finish(std::move(*object));
  const auto error = object->find("error");
  if (error == object->end() || error->is_null())
    return fail({status, QStringLiteral("Request failed.")});
  fail({status, json::textForm(*error)});
}

void ApiCall::stopTransfer() {
  if (timer_) timer_->stop();
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  disconnect(reply, nullptr, this, nullptr);
  if (reply->isRunning()) reply->abort();
  reply->deleteLater();
}

void ApiCall::finish(Json reply) {
  // Moved, not copied: a catalogue reply runs to tens of megabytes.
  result_ = std::move(reply);
  deliverWhenAttached();
}

void ApiCall::fail(const ApiException& error) {
  if (quiet_) return finish(Json::object());
  error_ = error;
  deliverWhenAttached();
}

void ApiCall::deliverWhenAttached() {
  done_ = true;
  if (!attached_) {
    deleteLater();
    return;
  }
  if (deliveryQueued_) return;
  deliveryQueued_ = true;
  // Always through the event loop, so a callback never runs inside the
  // caller's own stack (for instance its destructor closing the client).
  QMetaObject::invokeMethod(this, &ApiCall::deliver, Qt::QueuedConnection);
}

void ApiCall::deliver() {
  deleteLater();
  if (!context_) return;
  if (text_) {
    if (onText_) onText_(*text_);
  } else if (result_) {
    if (onReply_) onReply_(*result_);
  } else if (error_ && onError_) {
    onError_(*error_);
  }
}
