/*
 * Keeps for each sale whether a submission is on its way, lost, or carried out but not yet loaded,
 * and decides from that what may go out next. sending() opens or renews a hold, answered(), lost()
 * or carriedOut() settles it, and loaded() can end one left unknown or stale. Loads and holds take
 * their numbers from the one counter tick_, so it is known which came first.
 */
#include "screens/sales_screen/action_holds.h"

#include "api/api_client.h"

ActionHolds::ActionHolds(QObject* parent) : QObject(parent) {}

ActionHolds* ActionHolds::of(ApiClient* api) {
  if (auto* holds = api->findChild<ActionHolds*>(QString(), Qt::FindDirectChildrenOnly))
    return holds;
  return new ActionHolds(api);
}

bool ActionHolds::unknown(qint64 saleId) const {
  auto it = holds_.constFind(saleId);
  return it != holds_.constEnd() && it->unknown;
}

bool ActionHolds::stale(qint64 saleId) const {
  auto it = holds_.constFind(saleId);
  return it != holds_.constEnd() && it->stale;
}

bool ActionHolds::maySend(qint64 saleId, const QString& clientId) const {
  auto it = holds_.constFind(saleId);
  if (it == holds_.constEnd()) return true;
  return it->unknown && !it->onItsWay && it->clientId == clientId;
}

void ActionHolds::sending(qint64 saleId, const QString& clientId) {
  Hold& h = holds_[saleId];
  h.clientId = clientId;
  h.onItsWay = true;
  emit changed(saleId);
}

void ActionHolds::answered(qint64 saleId, bool carriedOut) {
  auto it = holds_.find(saleId);
  if (it == holds_.end()) return;
  if (carriedOut || (!it->unknown && !it->stale))
    holds_.erase(it);
  else
    it->onItsWay = false;
  emit changed(saleId);
}

void ActionHolds::lost(qint64 saleId) {
  Hold& h = holds_[saleId];
  h.onItsWay = false;
  h.unknown = true;
  h.since = ++tick_;
  emit changed(saleId);
}

void ActionHolds::carriedOut(qint64 saleId) {
  Hold& h = holds_[saleId];
  h.clientId.clear();
  h.onItsWay = false;
  h.unknown = false;
  h.stale = true;
  h.since = ++tick_;
  emit changed(saleId);
}

bool ActionHolds::loaded(qint64 saleId, quint64 started) {
  auto it = holds_.find(saleId);
  // A load numbered 4 may show the sale as it was before a loss at tick 5, so it ends nothing.
  // Load 6 does, unless a repeat is on its way.
  if (it == holds_.end() || !(it->unknown || it->stale) || it->onItsWay || started <= it->since)
    return false;
  holds_.erase(it);
  emit changed(saleId);
  return true;
}
