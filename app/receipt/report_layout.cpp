/*
 * Lays out the daily till report as plain fixed-width lines, which serve both as the preview text
 * and as the source of the printed ticket. Because both come from reportLines(), their report
 * lines cannot drift apart. The lines carry no style, so reportTicket() finds headings, rules and
 * the total again by comparing text, and a change to how those lines are built must keep that
 * match working.
 */
#include <QRegularExpression>
#include <limits>

#include "models/sales.h"
#include "receipt/receipt_layout.h"
#include "util/clock.h"

namespace {

// "value" or "count" of a report figure; 0 when missing or not a number, so
// one odd figure never stops the report from printing.
qint64 number(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return 0;
  try {
    return json::readInt(obj, key);
  } catch (const FormatError&) {
    return 0;
  }
}

// Stops at the integer limits, so a total too large to hold never wraps round to a negative
// amount.
qint64 plus(qint64 a, qint64 b) {
  qint64 sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return sum;
}

// Known methods have fixed labels. Others are split at underscores and hyphens, with each word
// capitalised: "gift_card" becomes "Gift Card". An empty method reads "Other".
QString methodLabel(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("Cash");
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QLatin1String("bank")) return QStringLiteral("Bank");
  if (method.isEmpty()) return QStringLiteral("Other");
  static const QRegularExpression separators(QStringLiteral("[_-]+"));
  QString spaced = method;
  spaced.replace(separators, QStringLiteral(" "));
  QStringList pieces = spaced.split(QLatin1Char(' '));
  for (QString& piece : pieces) {
    if (!piece.isEmpty()) piece = piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return pieces.join(QLatin1Char(' '));
}

// The order matters: reportLines() picks the headings by index, while reportTicket() goes through
// all of them to decide what is bold.
const QStringList kHeadings = {QStringLiteral("DAILY TILL REPORT"),
                               QStringLiteral("TAKINGS BY METHOD"), QStringLiteral("EXCEPTIONS")};

}  // namespace

QStringList ReceiptLayout::reportLines(const SalesReport& report, const QString& cashier,
                                       const QString& paper, const QString& till) {
  const int w = width(paper);
  // Read once, so the date at the top and the time at the foot belong to the same moment even
  // around midnight.
  const QDateTime now = Clock::now();
  auto money = [](qint64 n) { return formatAmount(n); };
  QStringList out;
  out << center(kHeadings[0], w);
  out << leftRight(QStringLiteral("Date"), now.toString(QStringLiteral("yyyy-MM-dd")), w);
  out << leftRight(QStringLiteral("Branch"), report.branch, w);
  out << leftRight(QStringLiteral("Till"), till, w);
  out << leftRight(QStringLiteral("Cashier"), cashier, w);
  out << dashLine(w);
  out << leftRight(QStringLiteral("Sales today"), money(number(report.salesToday, "value")), w);
  out << leftRight(QStringLiteral("  transactions"),
                   QString::number(number(report.salesToday, "count")), w);
  out << leftRight(QStringLiteral("Returns"), money(number(report.returns, "value")), w);
  out << leftRight(QStringLiteral("Refunds"), money(number(report.refunds, "value")), w);
  out << leftRight(QStringLiteral("Voids"), money(number(report.voids, "value")), w);
  out << leftRight(QStringLiteral("Awaiting confirmation"),
                   money(number(report.pendingPayments, "value")), w);
  // Without any method the whole section goes, including its heading and total.
  if (!report.byMethod.isEmpty()) {
    out << dashLine(w) << center(kHeadings[1], w);
    // Added up from the entries listed below and independent of the "Sales today" figure above.
    qint64 taken = 0;
    for (const Json& entry : report.byMethod) {
      const qint64 value = number(entry, "value");
      taken = plus(taken, value);
      // An entry that is not an object still gets its line, as "Other (0)" with an amount of 0.
      const QString method = entry.is_object() ? json::readText(entry, "method") : QString();
      out << leftRight(methodLabel(method) + QStringLiteral(" (") +
                           QString::number(number(entry, "count")) + QLatin1Char(')'),
                       money(value), w);
    }
    out << dashLine(w) << leftRight(QStringLiteral("TOTAL TAKEN"), money(taken), w);
  }
  out << dashLine(w) << center(kHeadings[2], w);
  out << leftRight(QStringLiteral("Oversold lines"), QString::number(report.oversoldLines), w);
  out << leftRight(QStringLiteral("Low-stock lines"), QString::number(report.lowStockLines), w);
  out << dashLine(w);
  // Day and month go in as numbers without leading zeros, so day 5 of month 3 starts "5/3", unlike
  // the padded date at the top.
  const QDate day = now.date();
  out << center(QStringLiteral("Generated %1/%2/%3 %4")
                    .arg(day.day())
                    .arg(day.month())
                    .arg(day.year())
                    .arg(now.time().toString(QStringLiteral("HH:mm"))),
                w);
  return out;
}

QString ReceiptLayout::reportPreview(const SalesReport& report, const QString& cashier,
                                     const QString& paper, const QString& till) {
  return reportLines(report, cashier, paper, till).join(QLatin1Char('\n'));
}

EscPosTicket ReceiptLayout::reportTicket(const SalesReport& report, const QString& cashier,
                                         const QString& paper, const QString& till) {
  // Must come from the same paper as the lines, because the comparisons below depend on identical
  // padding.
  const int w = width(paper);
  const QStringList lines = reportLines(report, cashier, paper, till);
  EscPosTicket t(paperSize(paper));
  // The report's title is the product's, not the shop's.
  t.text(QStringLiteral("ZENTIKA"), TextAlign::Center, TicketStyle::BoldDouble);
  QStringList bold;
  // Centred by the same call as in reportLines(), so that plain equality finds the headings.
  for (const QString& heading : kHeadings) bold << center(heading, w);
  const QString dashes = dashLine(w);
  // A full rule of dashes becomes the ticket's own separator. TOTAL TAKEN is matched by its start
  // only, since the amount follows on the same line. Headings already contain their centring
  // blanks and are therefore sent left-aligned.
  for (const QString& line : lines) {
    if (line == dashes)
      t.separator();
    else if (bold.contains(line) || line.startsWith(QLatin1String("TOTAL TAKEN")))
      t.text(line, TextAlign::Left, TicketStyle::Bold);
    else
      t.text(line);
  }
  t.feed(1);
  t.cut();
  return t;
}
