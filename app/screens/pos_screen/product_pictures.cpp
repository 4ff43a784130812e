/*
 * Takes a picture URL from the first ask to a decoded image. picture() answers from the cache or
 * queues the URL, pump() starts downloads while slots are free, finished() hands the bytes on, and
 * decodeNext() caches the image and emits loaded(). A URL waits in one of queued_, running_ and
 * toDecode_ at a time, which keeps repeated asks from fetching it twice. Failures end in failed_,
 * which picture() checks before queuing.
 */
#include "screens/pos_screen/product_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
constexpr int kMaxFailures = 20000;

bool httpUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}
}  // namespace

ProductPictures::ProductPictures(QObject* parent, QNetworkAccessManager* network)
    : QObject(parent), network_(network) {
  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    // Pictures need no cookies; none of the till's are sent or kept.
    network_->setCookieJar(nullptr);
  }
  cache_.setMaxCost(limits_.cacheBytes);
  decodeTimer_.setSingleShot(true);
  decodeTimer_.setInterval(0);
  connect(&decodeTimer_, &QTimer::timeout, this, &ProductPictures::decodeNext);
}

ProductPictures::~ProductPictures() {
  const QList<QNetworkReply*> replies = running_.keys();
  running_.clear();
  for (QNetworkReply* reply : replies) {
    // abort() emits finished, so the connection to this object is cut first; otherwise finished()
    // would run during destruction. The replies are deleted here because a manager passed in may
    // live on.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void ProductPictures::setLimits(const Limits& limits) {
  limits_ = limits;
  cache_.setMaxCost(limits_.cacheBytes);
}

bool ProductPictures::loadable(const QString& url) {
  return httpUrl(QUrl(url));
}

QImage ProductPictures::picture(const QString& url) {
  // Returned by value: the cache owns the object behind the pointer and may evict it on a later
  // insert.
  if (const QImage* image = cache_.object(url)) return *image;
  if (url.isEmpty() || failed_.contains(url)) return {};
  if (!loadable(url)) {
    fail(url);
    return {};
  }
  for (const QString& running : std::as_const(running_))
    if (running == url) return {};
  for (const auto& pending : std::as_const(toDecode_))
    if (pending.first == url) return {};
  // The latest ask goes first: it is what is on screen now.
  queued_.removeOne(url);
  queued_.append(url);
  while (queued_.size() > limits_.maxQueued) queued_.removeFirst();
  pump();
  return {};
}

void ProductPictures::fail(const QString& url) {
  // Bounds the set by forgetting every failure at once; those URLs may then be tried again.
  if (failed_.size() >= kMaxFailures) failed_.clear();
  failed_.insert(url);
}

void ProductPictures::pump() {
  while (running_.size() < limits_.maxInFlight && !queued_.isEmpty()) {
    // With 4 slots and asks A to F, A to D start at once and E and F wait; the next free slot
    // takes F.
    const QString url = queued_.takeLast();
    QNetworkRequest request{QUrl(url)};
    // Under this policy a redirect waits until redirectAllowed is emitted, which the handler below
    // does only for acceptable targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(limits_.timeoutMs);
    QNetworkReply* reply = network_->get(request);
    running_.insert(reply, url);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
      // Only to another http or https address; never to a file or the like.
      if (httpUrl(to))
        Q_EMIT reply->redirectAllowed();
      else
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64) {
      // Aborting still emits finished with an error, so finished() records the failure and frees
      // the slot.
      if (received > limits_.maxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
  }
}

void ProductPictures::finished(QNetworkReply* reply) {
  reply->deleteLater();
  auto it = running_.find(reply);
  if (it == running_.end()) return;
  const QString url = it.value();
  // Removed before pump() runs below, as pump() counts running_ to find free slots. A reply
  // without an HTTP status reads as 0 and fails.
  running_.erase(it);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
      reply->bytesAvailable() > limits_.maxBytes) {
    fail(url);
  } else {
    toDecode_.append({url, reply->readAll()});
    decodeTimer_.start();
  }
  pump();
}

void ProductPictures::decodeNext() {
  if (toDecode_.isEmpty()) return;
  // One picture per turn of the event loop, so typing and scanning never
  // wait behind a row of decodes.
  const auto [url, bytes] = toDecode_.takeFirst();
  // Restarted before decoding, so the early returns below can't leave the remaining pictures
  // waiting.
  if (!toDecode_.isEmpty()) decodeTimer_.start();

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  const QSize box = limits_.decodeBox;
  // Only shrinks when both sides exceed the box: for 400x400, 1600x800 is decoded at 800x400,
  // while 1600x300 keeps its size.
  if (size.isValid() && size.width() > box.width() && size.height() > box.height())
    reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatioByExpanding));
  QImage image = reader.read();
  if (image.isNull()) {
    fail(url);
    return;
  }
  const qint64 cost = qMax<qint64>(1, image.sizeInBytes());
  // QCache drops an object costlier than its maximum at once. Without this check the picture would
  // be announced, missed by the next picture() call and downloaded again.
  if (cost > limits_.cacheBytes) {
    fail(url);
    return;
  }
  // The cache takes ownership of the image. It is inserted before the signal, so a slot that calls
  // picture() finds it.
  cache_.insert(url, new QImage(std::move(image)), cost);
  Q_EMIT loaded(url);
}
