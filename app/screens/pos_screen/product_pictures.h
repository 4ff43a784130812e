#pragma once

// Product pictures for the catalogue grid: fetched from the product's
// "image" URL over http or https only (any other scheme, and a redirect to
// one, is never opened), decoded outside of painting, and kept in memory up
// to a bound so that scrolling back never fetches again. A picture that
// fails, is too large or too slow is given up on: the tile keeps its
// initials. Requests carry no session token or cookies of the till.
//
// Painting only asks (`picture`); the first ask queues the download. Only
// tiles that are drawn ask, so only pictures in view are fetched, the most
// recently asked first.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

class ProductPictures : public QObject {
  Q_OBJECT
 public:
  struct Limits {
    int maxInFlight = 4;
    int maxQueued = 64;                    // older asks beyond this are forgotten
    qint64 maxBytes = 8 * 1024 * 1024;     // a larger download is broken off
    int timeoutMs = 15000;                 // a slower one too
    qint64 cacheBytes = 64 * 1024 * 1024;  // decoded pictures kept
    QSize decodeBox = {400, 400};          // larger pictures are decoded down to cover this
  };

  // `network` (tests) is used instead of a manager of its own; not owned.
  explicit ProductPictures(QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
  ~ProductPictures() override;

  void setLimits(const Limits& limits);
  const Limits& limits() const { return limits_; }

  // An absolute http or https URL with a host.
  static bool loadable(const QString& url);

  // The decoded picture, or a null image while it loads, after it failed
  // and for a URL that is not loadable. The first ask queues the download.
  QImage picture(const QString& url);
  bool hasFailed(const QString& url) const { return failed_.contains(url); }
  // Downloads running now.
  int inFlight() const { return int(running_.size()); }

 Q_SIGNALS:
  // A picture is ready to be drawn.
  void loaded(const QString& url);

 private:
  void pump();
  void finished(QNetworkReply* reply);
  void decodeNext();
  void fail(const QString& url);

  Limits limits_;
  QNetworkAccessManager* network_;
  QCache<QString, QImage> cache_;
  QSet<QString> failed_;
  QList<QString> queued_;                   // most recent ask last
  QHash<QNetworkReply*, QString> running_;  // reply -> url
  QList<QPair<QString, QByteArray>> toDecode_;
  QTimer decodeTimer_;
};
