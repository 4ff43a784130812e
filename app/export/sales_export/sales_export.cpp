/*
 * Turns one SalesExportData into report content: rows of styled cells for the workbook, or a list
 * of layout blocks for the PDF. The overall figures and breakdowns come from the server's summary,
 * while the sale rows and their totals come from the listed sales, so the two can differ when the
 * list is truncated. Both forms share the helpers for labels, net amounts, times and the average,
 * which keeps their figures in step. No state is held between calls.
 */
#include "export/sales_export/sales_export.h"

#include <cmath>

#include "export/pdf/pdf_document.h"
#include "export/table_export/export_common.h"
#include "export/xlsx/xlsx.h"
#include "util/format.h"
#include "util/money.h"

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");
const QString kEmDash = QStringLiteral(" \u2014 ");
// No sale count comes near this; it only keeps the divisor of the average
// in a sane range.
constexpr qint64 kMaxDivisor = 1'000'000'000'000;

// Keeps the order of the sale's own list, so cash followed by mpesa_manual reads "Cash + M-Pesa".
// A sale without methods gives an empty cell.
QString methodsText(const SaleSummary& s) {
  QStringList labels;
  labels.reserve(s.methods.size());
  for (const QString& m : s.methods) labels.append(exportMethodLabel(m));
  return labels.join(QStringLiteral(" + "));
}

QString customer(const SaleSummary& s) {
  return s.customerName.isEmpty() ? QStringLiteral("Walk-in") : s.customerName;
}

// A breakdown entry's code ("method" or "status") as text.
QString codeOf(const Json& entry, const char* key) {
  // Checked before at(), which throws on a missing key. A malformed entry thus yields an empty
  // code instead of ending the export.
  if (!entry.is_object() || !entry.contains(key)) return {};
  return json::textForm(entry.at(key));
}

// Reads a count or amount of a breakdown entry; a missing key or an entry that is no object counts
// as 0, so it adds nothing to a total.
qint64 numberOf(const Json& entry, const char* key) {
  if (!entry.is_object() || !entry.contains(key)) return 0;
  return exportNumber(entry.at(key));
}

// `verb` completes the sentence for the place it is shown in: "included" in the workbook, "listed"
// in the PDF.
QString truncationNote(const SalesExportData& d, const QString& verb) {
  return QStringLiteral(
             "Only the first %1 of %2 sales are %3. Narrow the filters to export the rest.")
      .arg(d.sales.size())
      .arg(d.count)
      .arg(verb);
}

QString reportTitle(const SalesExportData& d) {
  return d.businessName + kEmDash + d.title;
}

// Builds the sheet from the summary fields alone and never looks at d.sales, so a truncated export
// still reports on every matching sale.
XSheet summarySheet(const SalesExportData& d) {
  XSheet s;
  s.name = QStringLiteral("Summary");
  s.widths = {38, 16, 18};
  auto& r = s.rows;
  r.append({XCell(reportTitle(d), XStyle::title)});
  r.append({XCell("Branch", XStyle::bold), XCell(d.branch)});
  r.append({XCell("Period", XStyle::bold), XCell(d.period)});
  r.append({XCell("Filters", XStyle::bold), XCell(d.filterLine())});
  r.append({XCell("Generated", XStyle::bold),
            XCell(exportStamp(d.generatedAt) + QStringLiteral(" by ") + d.exportedBy)});
  r.append(QList<XCell>{});
  r.append({XCell("Key figures", XStyle::header), XCell(QString(), XStyle::header)});
  r.append({XCell("Sales"), XCell(d.count, XStyle::money)});
  r.append({XCell("Gross sales, excluding voided (KES)"), XCell(d.value, XStyle::money)});
  r.append({XCell("Refunds (KES)"), XCell(d.refunded, XStyle::money)});
  // `value` already leaves voided sales out, so only the refunds have to be taken off.
  r.append(
      {XCell("Net sales (KES)", XStyle::bold), XCell(d.value - d.refunded, XStyle::boldMoney)});
  r.append({XCell("Average sale (KES)"), XCell(d.average(), XStyle::money)});
  r.append(QList<XCell>{});
  r.append({XCell("By payment method", XStyle::header), XCell("Payments", XStyle::header),
            XCell("Amount (KES)", XStyle::header)});
  // Summed from the lines written below rather than taken from d.value, so the "Total taken" row
  // agrees with the breakdown above it.
  qint64 payments = 0;
  qint64 taken = 0;
  for (const Json& m : d.byMethod) {
    const qint64 count = numberOf(m, "count");
    const qint64 value = numberOf(m, "value");
    payments += count;
    taken += value;
    r.append({XCell(exportMethodLabel(codeOf(m, "method"))), XCell(count, XStyle::money),
              XCell(value, XStyle::money)});
  }
  r.append({XCell("Total taken", XStyle::bold), XCell(payments, XStyle::boldMoney),
            XCell(taken, XStyle::boldMoney)});
  r.append({XCell("Cash is net of change given; voided sales excluded.", XStyle::muted)});
  r.append(QList<XCell>{});
  r.append({XCell("By status", XStyle::header), XCell("Sales", XStyle::header),
            XCell("Amount (KES)", XStyle::header)});
  for (const Json& st : d.byStatus)
    r.append({XCell(exportStatusLabel(codeOf(st, "status"))),
              XCell(numberOf(st, "count"), XStyle::money),
              XCell(numberOf(st, "value"), XStyle::money)});
  return s;
}

// The widths, the header labels, the sale rows and the total row all describe the same 13 columns
// in the same order. A column added or moved in one of them has to be changed in the other three.
XSheet salesSheet(const SalesExportData& d) {
  XSheet s;
  s.name = QStringLiteral("Sales");
  s.widths = {12, 7, 22, 22, 15, 18, 7, 20, 16, 9, 14, 15, 14};
  auto& r = s.rows;
  // Six rows besides the sales: three title lines, the header, the total and the truncation note.
  r.reserve(d.sales.size() + 6);
  r.append({XCell(reportTitle(d), XStyle::title)});
  r.append({XCell(d.branch + kDot + d.period, XStyle::muted)});
  r.append({XCell(QStringLiteral("Filters: ") + d.filterLine(), XStyle::muted)});
  QList<XCell> header;
  for (const char* label :
       {"Date", "Time", "Receipt", "Customer", "Phone", "Cashier", "Items", "Payment", "Status",
        "Returns", "Total (KES)", "Refunded (KES)", "Net (KES)"})
    header.append(XCell(label, XStyle::header));
  r.append(header);

  qint64 items = 0, returns = 0, totals = 0, refunded = 0, net = 0;
  for (const SaleSummary& sale : d.sales) {
    const SaleMoment when = saleMoment(sale.createdAt);
    const qint64 saleNetValue = saleNet(sale);
    r.append({XCell(when.date), XCell(when.time), XCell(sale.saleNo), XCell(customer(sale)),
              XCell(sale.customerPhone), XCell(sale.cashier), XCell(sale.itemsCount),
              XCell(methodsText(sale)), XCell(exportStatusLabel(sale.status)),
              XCell(sale.returnsCount), XCell(sale.total, XStyle::money),
              XCell(sale.refunded, XStyle::money), XCell(saleNetValue, XStyle::money)});
    items += sale.itemsCount;
    returns += sale.returnsCount;
    // A voided sale still shows its total in its own row but stays out of the sum: a completed
    // sale of 500 and a voided one of 300 add up to 500. Its net amount is already 0 through
    // saleNet.
    if (sale.status != QLatin1String("voided")) totals += sale.total;
    refunded += sale.refunded;
    net += saleNetValue;
  }
  // Fills the columns that have no sum, so that each total stands under its own column.
  const XCell blank = XCell(QString(), XStyle::bold);
  r.append({XCell("Total", XStyle::bold), blank, blank, blank, blank, blank,
            XCell(items, XStyle::boldMoney), blank,
            XCell(QStringLiteral("%1 sales").arg(d.sales.size()), XStyle::bold),
            XCell(returns, XStyle::boldMoney), XCell(totals, XStyle::boldMoney),
            XCell(refunded, XStyle::boldMoney), XCell(net, XStyle::boldMoney)});
  if (d.truncated) r.append({XCell(truncationNote(d, QStringLiteral("included")), XStyle::muted)});
  // Row numbers start at 1, and the header follows three title lines. With 3 sales the last row is
  // 7, which leaves the total row and the note outside the range; with no sales both numbers are
  // 4.
  s.headerRow = 4;
  s.lastRow = 4 + int(d.sales.size());
  return s;
}

// A breakdown table for the PDF: title, then label, count and amount rows.
QList<Pdf::ColumnBlock> smallTable(const QString& title, const QList<Json>& entries,
                                   const char* codeKey, QString (*label)(const QString&)) {
  using namespace Pdf;
  // The three columns share the width as 1.6 : 0.8 : 1.2, so the label takes 1.6 of 3.6, about 44
  // percent. Each row below has to supply its texts in this order.
  Table t;
  t.columns = {{QString(), 1.6, Align::Left},
               {QStringLiteral("Count"), 0.8, Align::Right},
               {QStringLiteral("Amount (KES)"), 1.2, Align::Right}};
  t.headerStyle = {.size = 8, .bold = true};
  t.cellStyle = {.size = 8.5};
  t.padX = 6;
  t.padY = 4;
  t.ruleWidth = 0.5;
  t.ruleUnderLast = true;
  for (const Json& e : entries)
    t.rows.append({label(codeOf(e, codeKey)), QString::number(numberOf(e, "count")),
                   amount(numberOf(e, "value"))});
  // An empty breakdown gets one row with a dash, so the table does not end at its header.
  if (t.rows.isEmpty()) t.rows.append({QStringLiteral("\u2014"), QString(), QString()});
  // Title, gap and table together form one column of a SideBySide block.
  return {Paragraph{.text = title, .style = {.size = 9.5, .bold = true}}, Spacer{4}, std::move(t)};
}

}  // namespace

// Adds up the matching entries instead of stopping at the first, so a status that occurs twice is
// counted in full.
qint64 SalesExportData::voidedCount() const {
  qint64 n = 0;
  for (const Json& st : byStatus)
    if (codeOf(st, "status") == QLatin1String("voided")) n += numberOf(st, "count");
  return n;
}

qint64 SalesExportData::average() const {
  if (count == 0) return 0;
  // `count` includes voided sales but `value` does not, so they are taken out of the divisor. With
  // value 1001, count 4 and 2 voided, 1001 / 2 = 500.5 gives 501. If every sale is voided the
  // difference is 0 and the lower bound of 1 prevents a division by zero.
  const qint64 divisor = std::clamp(count - voidedCount(), qint64(1), kMaxDivisor);
  return qint64(std::llround(double(value) / double(divisor)));
}

QString SalesExportData::filterLine() const {
  return filters.isEmpty() ? QStringLiteral("No filters") : filters.join(kDot);
}

qint64 exportNumber(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_unsigned()) return qint64(qMin<quint64>(value.get<quint64>(), LLONG_MAX));
  if (value.is_number_float()) {
    const double x = value.get<double>();
    // NaN and the infinities have no whole-number form and would pass through trunc unchanged.
    if (!std::isfinite(x)) return 0;
    // Converting a double outside the range of qint64 is undefined behaviour, so the value is
    // first held within bounds just inside that range. The cut is towards zero: -12.9 becomes -12.
    return qint64(std::clamp(std::trunc(x), -9.2e18, 9.2e18));
  }
  return 0;
}

// Used for the rows of both forms and for the sheet's net total, so a change of the rule reaches
// all of them.
qint64 saleNet(const SaleSummary& sale) {
  return sale.status == QLatin1String("voided") ? 0 : sale.total - sale.refunded;
}

// Also passed to smallTable as a plain function pointer, so its signature has to match that
// parameter.
QString exportMethodLabel(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("Cash");
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QLatin1String("bank")) return QStringLiteral("Bank transfer");
  return method;
}

// For display only. Decisions such as the voided test compare the raw code, so wording can change
// here without changing any figure.
QString exportStatusLabel(const QString& status) {
  if (status == QLatin1String("completed")) return QStringLiteral("Paid");
  if (status == QLatin1String("pending_verification")) return QStringLiteral("Payment pending");
  if (status == QLatin1String("voided")) return QStringLiteral("Voided");
  if (status == QLatin1String("refunded")) return QStringLiteral("Refunded");
  return status;
}

SaleMoment saleMoment(const QString& createdAt) {
  const std::optional<QDateTime> t = parseStamp(createdAt);
  // Unreadable text is shown as it came, so the row keeps whatever the server sent.
  if (!t || !t->isValid()) return {createdAt, QString()};
  return {exportDate(*t), exportTime(*t)};
}

QByteArray salesXlsx(const SalesExportData& data) {
  return buildXlsx({summarySheet(data), salesSheet(data)});
}

// Only assembles the document; pages are laid out and painted when it is rendered, which is where
// font and writer failures arise. Blocks appear on paper in the order they are added here.
std::shared_ptr<Pdf::Document> salesPdfDocument(const SalesExportData& d) {
  using namespace Pdf;
  auto doc = std::make_shared<Document>(
      Orientation::Landscape,
      DocumentInfo{.title = d.businessName + QLatin1Char(' ') + d.title,
                   .author = d.exportedBy,
                   .creator = QStringLiteral("Zentika POS"),
                   .created = d.generatedAt},
      PageFrame{.heading = d.businessName,
                .subheading = d.branch + kDot + d.period,
                .title = d.title,
                .footer = QStringLiteral("Generated ") + exportStamp(d.generatedAt) +
                          QStringLiteral(" by ") + d.exportedBy +
                          QStringLiteral(" \u00B7 Zentika POS")});
  const TextStyle muted85{.size = 8.5, .color = ZtkColors::muted};
  doc->add(Paragraph{.text = QStringLiteral("Filters: ") + d.filterLine(), .style = muted85});
  doc->add(Spacer{8});
  doc->add(KeyFigureRow{.figures = {{QStringLiteral("SALES"), QString::number(d.count)},
                                    {QStringLiteral("GROSS SALES (KES)"), amount(d.value)},
                                    {QStringLiteral("REFUNDS (KES)"), amount(d.refunded)},
                                    {QStringLiteral("NET SALES (KES)"),
                                     amount(d.value - d.refunded), ZtkColors::success},
                                    {QStringLiteral("AVERAGE SALE (KES)"), amount(d.average())}},
                        .gap = 8});
  doc->add(Spacer{12});
  doc->add(SideBySide{
      .columns = {smallTable(
                      QStringLiteral("By payment method (cash net of change, voids excluded)"),
                      d.byMethod, "method", &exportMethodLabel),
                  smallTable(QStringLiteral("By status"), d.byStatus, "status",
                             &exportStatusLabel)},
      .gap = 16});
  doc->add(Spacer{14});
  // The heading names the listed sales, and the full count too when the list is cut: "Sales (500)"
  // or "Sales (500 of 1200)".
  QString heading = QStringLiteral("Sales (%1").arg(d.sales.size());
  if (d.truncated) heading += QStringLiteral(" of %1").arg(d.count);
  heading += QLatin1Char(')');
  doc->add(Paragraph{.text = heading, .style = {.size = 10, .bold = true}, .keepWithNext = true});
  doc->add(Spacer{4});
  // A sentence takes the place of the table, which would otherwise show only its header.
  if (d.sales.isEmpty()) {
    doc->add(Paragraph{.text = QStringLiteral("No sales match these filters."),
                       .style = {.size = 9, .color = ZtkColors::muted}});
  } else {
    Table t;
    // The flex values add up to 14.45, so Receipt gets 2.1 / 14.45, about 14.5 percent of the
    // table's width. The order must match the cells appended for each sale below; the phone and
    // return count of the workbook are not among them.
    const struct {
      const char* label;
      double flex;
      Align align;
    } columns[] = {{"Date", 1.25, Align::Left},   {"Time", 0.7, Align::Left},
                   {"Receipt", 2.1, Align::Left}, {"Customer", 1.9, Align::Left},
                   {"Cashier", 1.5, Align::Left}, {"Items", 0.6, Align::Right},
                   {"Payment", 1.6, Align::Left}, {"Status", 1.5, Align::Left},
                   {"Total", 1.1, Align::Right},  {"Refunded", 1.1, Align::Right},
                   {"Net", 1.1, Align::Right}};
    for (const auto& c : columns) t.columns.append({QString::fromLatin1(c.label), c.flex, c.align});
    t.zebra = ZtkColors::surfaceLow;
    t.rows.reserve(d.sales.size());
    for (const SaleSummary& s : d.sales) {
      const SaleMoment when = saleMoment(s.createdAt);
      QString status = exportStatusLabel(s.status);
      // The return count has no column here, so a completed sale with a return reads "Paid ·
      // returned".
      if (s.returnsCount >= 1) status += QStringLiteral(" \u00B7 returned");
      // A refund below 1 is left blank to keep the column easy to scan, whereas the workbook
      // writes the number.
      t.rows.append({when.date, when.time, s.saleNo, customer(s), s.cashier,
                     QString::number(s.itemsCount), methodsText(s), status, amount(s.total),
                     s.refunded < 1 ? QString() : amount(s.refunded), amount(saleNet(s))});
    }
    doc->add(std::move(t));
  }
  if (d.truncated) {
    doc->add(Spacer{6});
    doc->add(Paragraph{.text = truncationNote(d, QStringLiteral("listed")),
                       .style = {.size = 8, .color = ZtkColors::muted}});
  }
  return doc;
}

// Holds the calling thread until the last page is done. The export flow hands the document to
// writePdfLater instead.
QByteArray salesPdf(const SalesExportData& data) {
  return salesPdfDocument(data)->render();
}
