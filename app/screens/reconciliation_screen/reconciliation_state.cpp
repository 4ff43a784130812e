/*
 * Turns the filters into a payments request, keeps the newest answer, and sends the confirm and
 * decline decisions. A filter change calls load() directly, while typing goes through a
 * restartable pause first. load() numbers each request and drops replies that a newer one has
 * overtaken, then loadEnded() clears the busy flags and emits changed(). Both decisions run
 * through resolve(), which reloads the list after a success or an unclear failure and holds the
 * deciding flag until that reload ends. After close(), calls and late replies return without
 * effect.
 */
#include "screens/reconciliation_screen/reconciliation_state.h"

#include <QTimer>

#include "api/api_client.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/money.h"

namespace {
const QString kNoConnection =
    QStringLiteral("Reconciliation needs a connection. Reconnect and try again.");
const QString kUnreadable =
    QStringLiteral("The server's answer could not be read. Refresh to try again.");

// Wording of the status filter in the export. A status not listed here is passed through as it
// stands.
QString statusFilterLine(const QString& status) {
  if (status == QLatin1String("pending_verification")) return QStringLiteral("Pending");
  if (status == QLatin1String("confirmed")) return QStringLiteral("Confirmed");
  if (status == QLatin1String("declined")) return QStringLiteral("Declined");
  if (status == QLatin1String("all")) return QStringLiteral("All statuses");
  return status;
}
}  // namespace

ReconciliationState::ReconciliationState(ApiClient* api, QObject* parent)
    : QObject(parent), api_(api), _debounce(new QTimer(this)) {
  _debounce->setSingleShot(true);
  _debounce->setInterval(kSearchPauseMs);
  _debounce->setTimerType(Qt::PreciseTimer);  // a coarse timer may end the pause early
  connect(_debounce, &QTimer::timeout, this, &ReconciliationState::load);
}

void ReconciliationState::setStatus(const QString& status) {
  if (closed_) return;
  _status = status;
  load();
}

void ReconciliationState::setMethod(const QString& method) {
  if (closed_) return;
  _method = method;
  load();
}

void ReconciliationState::setRange(const QString& range) {
  // "custom" is refused because this call brings no dates to go with it.
  if (closed_ || range == QLatin1String("custom")) return;
  _range = range;
  load();
}

void ReconciliationState::setCustom(const DateRange& range) {
  if (closed_) return;
  _custom = range;
  _range = QStringLiteral("custom");
  load();
}

void ReconciliationState::searchChanged(const QString& text) {
  if (closed_) return;
  _search = text;
  // Typing "abc" quickly gives one load, 400 ms after the last letter, instead of three.
  _debounce->start();  // restarts a pause under way
}

// Month and day are padded to two digits, so 4 March 2025 does not come out as 2025-3-4.
QString ReconciliationState::d(const QDate& date) {
  return QStringLiteral("%1-%2-%3")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Both ends count as part of the range, so the presets go back one day less than their name. With
// today at 2025-03-07, "7d" gives 2025-03-01 to 2025-03-07. The clock is read once, so both ends
// rest on the same day even around midnight.
std::pair<QString, QString> ReconciliationState::dates() const {
  const QDate today = Clock::now().date();
  if (_range == QLatin1String("today")) return {d(today), d(today)};
  if (_range == QLatin1String("7d")) return {d(today.addDays(-6)), d(today)};
  if (_range == QLatin1String("30d")) return {d(today.addDays(-29)), d(today)};
  if (_range == QLatin1String("custom") && _custom) return {d(_custom->start), d(_custom->end)};
  return {};
}

// Tests the same cases as dates(), so the label names the range that is sent. A new preset has to
// be added in both.
QString ReconciliationState::rangeLabel() const {
  if (_range == QLatin1String("today")) return QStringLiteral("Today");
  if (_range == QLatin1String("7d")) return QStringLiteral("Last 7 days");
  if (_range == QLatin1String("30d")) return QStringLiteral("Last 30 days");
  if (_range == QLatin1String("custom") && _custom)
    return d(_custom->start) + QStringLiteral(" – ") + d(_custom->end);
  return QStringLiteral("Any date");
}

void ReconciliationState::load() {
  if (closed_ || !api_) return;
  // The callbacks keep their own copy of this number. If load 5 starts while load 4 runs, the
  // reply to 4 finds _seq at 5 and is dropped, whichever arrives first.
  const int seq = ++_seq;
  _loading = true;
  _error.reset();
  emit changed();
  const auto [from, to] = dates();
  PaymentsQuery query;
  query.from = from;
  query.to = to;
  query.method = _method;
  query.search = _search;
  query.status = _status;
  api_->payments(query)->then(
      this,
      [this, seq](const Json& reply) {
        if (closed_ || seq != _seq) return;  // a newer load is under way
        try {
          json::requireObject(reply, "payments reply");
          // Items and summary are read into locals and stored only once both are readable, so a
          // bad summary cannot leave new items beside old counters.
          QList<PosPayment> items =
              json::readList<PosPayment>(reply, "items", PosPayment::fromJson);
          const PaymentSummary summary =
              PaymentSummary::fromJson(json::readObject(reply, "summary"));
          _items = std::move(items);
          _summary = summary;
        } catch (const FormatError&) {
          // The list and counters of the last good load stay.
          _error = kUnreadable;
        }
        // Stands after the try block, so an unreadable reply ends the load as well.
        loadEnded();
      },
      [this, seq](const ApiException& e) {
        if (closed_ || seq != _seq) return;
        // Status code 0 is taken as no connection; other failures show the exception's own
        // message.
        _error = e.statusCode == 0 ? kNoConnection : e.message;
        loadEnded();
      });
}

void ReconciliationState::loadEnded() {
  _loading = false;
  // Only the newest load gets here, and it started after the decision's
  // call ended: the list now shows what the decision did.
  if (decisionReloading_) {
    decisionReloading_ = false;
    _deciding = false;
  }
  emit changed();
}

QString ReconciliationState::subtitle() const {
  // Adds up the loaded items only, not the server's counters.
  qint64 sum = 0;
  for (const PosPayment& p : _items) sum += p.amount;
  const qsizetype n = _items.size();
  QString text = QString::number(n) + QLatin1Char(' ') +
                 (n == 1 ? QStringLiteral("record") : QStringLiteral("records")) +
                 QStringLiteral(" · ") + money(sum);
  // The number in this text is written out, so it must change together with kLimit.
  if (n >= kLimit) text += QStringLiteral(" · showing the latest 500, narrow the filters for more");
  return text;
}

void ReconciliationState::confirm(const PosPayment& payment, const QString& reference) {
  // A running decision blocks a second one here; a running load does not.
  if (closed_ || !api_ || _deciding) return;
  resolve(api_->confirmPayment(payment.id, reference.trimmed()));
}

void ReconciliationState::decline(const PosPayment& payment, const QString& reason) {
  if (closed_ || !api_ || _deciding || reason.trimmed().isEmpty()) return;
  resolve(api_->declinePayment(payment.id, reason.trimmed()));
}

void ReconciliationState::resolve(ApiCall* call) {
  // Loads that end meanwhile leave the decision running.
  _deciding = true;
  emit changed();
  call->then(
      this,
      [this](const Json& reply) {
        if (closed_) return;
        // A reply that is not an object is read as an empty one, and the reload still follows. It
        // is static so that the reference below stays valid.
        static const Json kNone = Json::object();
        const Json& r = reply.is_object() ? reply : kNone;
        emit message(QStringLiteral("Payment marked %1. Sale %2 is now %3.")
                         .arg(humanize(json::readText(r, "status")), json::readText(r, "sale_no"),
                              humanize(json::readText(r, "sale_status"))));
        // Set before load(), whose new number also shuts out any load begun before the decision
        // ended. Such a load could still list the payment as pending.
        decisionReloading_ = true;
        load();  // its end ends the decision
      },
      [this](const ApiException& e) {
        if (closed_) return;
        emit message(e.message);
        if (e.outcomeUnknown()) {
          // The decision may have gone through: the list shows whether it did.
          decisionReloading_ = true;
          load();
          return;
        }
        // A load that runs stays busy.
        _deciding = false;
        emit changed();
      });
}

ExportTable ReconciliationState::exportTable() const {
  ExportTable t;
  t.title = QStringLiteral("Payment reconciliation");
  t.slug = QStringLiteral("payments");
  t.totals = true;
  t.filters.append(statusFilterLine(_status));
  // No line is added when both methods are shown.
  if (!_method.isEmpty())
    t.filters.append(_method == QLatin1String("bank") ? QStringLiteral("Bank only")
                                                      : QStringLiteral("M-Pesa only"));
  t.filters.append(rangeLabel());
  if (const QString q = _search.trimmed(); !q.isEmpty())
    t.filters.append(QStringLiteral("Search: \"") + q + QLatin1Char('"'));
  t.columns = {{QStringLiteral("Date"), false, 17},
               {QStringLiteral("Sale"), false, 20},
               {QStringLiteral("Method"), false, 10},
               {QStringLiteral("Reference"), false, 16},
               {QStringLiteral("Amount (KES)"), true, 13},
               {QStringLiteral("Status"), false, 12},
               {QStringLiteral("Sale total (KES)"), true, 14},
               {QStringLiteral("Customer"), false, 18},
               {QStringLiteral("Phone"), false, 14},
               {QStringLiteral("Cashier"), false, 16}};
  // The cells follow the order of the columns above, so change both together. Absent optional
  // values become empty text, which keeps later cells under their headings.
  for (const PosPayment& p : _items)
    t.rows.append({formatStamp(p.createdAt), p.saleNo, p.methodLabel(),
                   p.reference.value_or(QString()), p.amount, humanize(p.status), p.saleTotal,
                   p.customerName.value_or(QString()), p.customerPhone.value_or(QString()),
                   p.cashier.value_or(QString())});
  return t;
}

void ReconciliationState::close() {
  // Nothing sets this back, so a closed state stays closed. A decision already sent is not called
  // back; only its reply is ignored.
  closed_ = true;
  _debounce->stop();
}
