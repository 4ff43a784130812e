/*
 * Turns the lists the store could not read into a sentence for the user. Both public functions
 * call find(), which folds those lists into one phrase and a flag for queued sales, then set the
 * phrase into their own text. Nothing is cached here, so the text follows what the store reports
 * at each call.
 */
#include "sync_service/unreadable_data.h"

#include <QStringList>

#include "store/pos_store.h"
#include "util/format.h"
#include "util/iso_time.h"

namespace {

struct Found {
  QString what;  // "queued sales (since 5 Mar 2026 · 14:07) and held sales"
  bool outbox = false;
};

std::optional<Found> find(const PosStore& store) {
  QStringList parts;
  Found found;
  for (const PosStore::UnreadableList& list : store.unreadableLists()) {
    const bool outbox = list.which == PosStore::StoredList::Outbox;
    found.outbox |= outbox;
    QString part = outbox ? QStringLiteral("queued sales") : QStringLiteral("held sales");
    // A list without a valid time is still named, just without the bracket.
    if (list.since.isValid())
      part += QStringLiteral(" (since ") + formatStamp(isoUtc(list.since)) + QLatin1Char(')');
    parts.append(part);
  }
  if (parts.isEmpty()) return std::nullopt;
  found.what = parts.join(QStringLiteral(" and "));
  return found;
}

}  // namespace

std::optional<QString> unreadableDataWarning(const PosStore& store) {
  const auto found = find(store);
  if (!found) return std::nullopt;
  // Both values go in through one arg() call, so a percent sign inside the first is not taken for
  // a placeholder. The second is empty when only held sales are affected.
  return QStringLiteral(
             "Some stored data could not be read: %1. It is kept on this till%2. Do "
             "not clear or reinstall this till before the back office has looked at "
             "it.")
      .arg(found->what, found->outbox ? QStringLiteral(", and sales in it may not have reached "
                                                       "the server")
                                      : QString());
}

std::optional<QString> unreadableDataNotice(const PosStore& store) {
  const auto found = find(store);
  if (!found) return std::nullopt;
  return QStringLiteral(
             "Unreadable %1 kept on this till — don’t clear or reinstall it before "
             "the back office has checked them.")
      .arg(found->what);
}
