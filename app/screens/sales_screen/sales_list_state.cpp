/*
 * Numbers the loads so that only the latest one can change the rows, totals and flags. begin()
 * hands out a ticket, which has to come back with the answer to apply() or fail(); both end in
 * settle() if the ticket is still current. Until then the loading flags stay set and keep further
 * pages refused.
 */
#include "screens/sales_screen/sales_list_state.h"

#include "api/api_call.h"

const QString& SalesListState::unreadableMessage() {
  static const QString text = QStringLiteral("Unexpected response from server.");
  return text;
}

const QString& SalesListState::offlineMessage() {
  static const QString text =
      QStringLiteral("No connection \u2014 sales history needs the internet.");
  return text;
}

std::optional<SalesListState::Ticket> SalesListState::begin(bool more) {
  if (more && !canLoadMore()) return std::nullopt;
  Ticket t{++loadSeq_, more, more ? page_ + 1 : 1};
  if (more) {
    loadingMore_ = true;
  } else {
    loading_ = true;
    error_.reset();
    firstPageFailed_ = false;
  }
  return t;
}

// Clears both flags, because page 1 can start while a further page is in flight, and that page's
// reply is then dropped without clearing its own flag.
void SalesListState::settle() {
  loading_ = false;
  loadingMore_ = false;
}

SalesListState::Outcome SalesListState::apply(const Ticket& ticket, const Json& reply) {
  // A stale ticket leaves the flags alone too, since they belong to the newer load: ticket 4 is
  // dropped once begin() has given out 5.
  if (!isLatest(ticket)) return Outcome::Dropped;
  // Read everything first, so an unreadable reply changes nothing but the
  // flags and the error.
  QList<SaleSummary> rows;
  std::optional<qint64> count;
  qint64 value = 0;
  std::optional<QList<CashierChoice>> cashiers;
  try {
    json::requireObject(reply, "sales list");
    rows = json::readList<SaleSummary>(reply, "items", SaleSummary::fromJson);
    if (reply.contains("count") && !reply["count"].is_null()) count = json::readInt(reply, "count");
    value = json::readInt(reply, "value");
    if (auto it = reply.find("cashiers"); it != reply.end() && it->is_array()) {
      QList<CashierChoice> list;
      for (const Json& c : *it) {
        json::requireObject(c, "cashier");
        list.append({json::readInt(c, "id"), json::readText(c, "name")});
      }
      cashiers = std::move(list);
    }
  } catch (const FormatError&) {
    // Status 200 rather than 0 makes fail() show this message and not the offline one.
    return fail(ticket, ApiException{200, unreadableMessage()});
  }

  const bool hasMore = json::readFlag(reply, "has_more");
  page_ = ticket.page;
  lastApplied_ = int(rows.size());
  if (ticket.more)
    sales_.append(rows);
  else
    sales_ = std::move(rows);
  hasMore_ = hasMore;
  // Without a count in the reply, the rows held so far are counted: 50 plus 20 appended give 70.
  count_ = count.value_or(sales_.size());
  value_ = value;
  // A reply without a cashier array keeps the choices already held; an empty array clears them.
  if (cashiers) cashiers_ = std::move(*cashiers);
  if (!ticket.more) firstPageFailed_ = false;
  settle();
  return Outcome::Applied;
}

SalesListState::Outcome SalesListState::fail(const Ticket& ticket, const ApiException& error) {
  if (!isLatest(ticket)) return Outcome::Dropped;
  error_ = error.statusCode == 0 ? offlineMessage() : error.message;
  // A failed reload leaves the rows (and "has_more") of the filters before
  // it; a failed further page leaves the filters as they were, so asking
  // again asks the same page.
  if (!ticket.more) firstPageFailed_ = true;
  settle();
  return Outcome::Failed;
}
