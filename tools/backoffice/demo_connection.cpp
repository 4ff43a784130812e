// Catalogue changes since a version, and the back office going away and
// coming back.
#include <QUrlQuery>

#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;
}  // namespace

void DemoServer::addConnectionRoutes() {
  // The demo catalogue changes only with a restart: the till's version is
  // "unchanged", any other (or none) gets the whole list.
  route("GET", QStringLiteral("/api/v1/pos/catalog"), [this](const Call& call) {
    const QString since = QUrlQuery(QString::fromLatin1(call.request.query()))
                              .queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
    const std::string version = json::utf8(branch_.catalogVersion);
    const bool unchanged = since == branch_.catalogVersion;
    if (log)
      log(QStringLiteral("Catalogue changes since \"%1\" asked: %2")
              .arg(since, unchanged ? QStringLiteral("unchanged")
                                    : QStringLiteral("the whole catalogue sent")));
    if (unchanged) return Response::json(200, {{"unchanged", true}, {"catalog_version", version}});
    return Response::json(
        200, {{"unchanged", false}, {"catalog_version", version}, {"products", branch_.products}});
  });
}

void DemoServer::goAway() {
  if (away_) return;
  awayFrom_ = http_.port();
  http_.close();
  away_ = true;
  if (log)
    log(QStringLiteral("Gone away: the till cannot reach the back office now (port %1 closed).")
            .arg(awayFrom_));
}

bool DemoServer::comeBack() {
  if (!away_) return true;
  if (!http_.listen(awayFrom_)) {
    if (log) log(QStringLiteral("Cannot come back: port %1 is taken.").arg(awayFrom_));
    return false;
  }
  away_ = false;
  if (log) log(QStringLiteral("Back on %1: the till reaches the back office again.").arg(origin()));
  return true;
}
