/*
 * Turns a described table into a one-sheet workbook or a PDF report and runs the save around it.
 * Both builders read cells through cellAt and take the closing row from totalsRow, so they agree
 * on missing cells and sums. exportTable fixes the time and metadata first, asks for a path, and
 * builds the file only in the answer. The workbook is then written on the spot, whereas the PDF is
 * handed to writePdfLater together with the callbacks.
 */
#include "export/table_export/table_export.h"

#include <QLocale>
#include <cmath>

#include "export/pdf/pdf_document.h"
#include "export/table_export/save_dialog.h"
#include "store/pos_store.h"
#include "util/clock.h"
#include "util/money.h"

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");
const QString kEmDash = QStringLiteral(" \u2014 ");

// Lets callers loop over the columns instead of the row: a row with 3 cells in a 5-column table
// gives empty values for columns 3 and 4.
ExportValue cellAt(const QList<ExportValue>& row, int column) {
  return column < row.size() ? row[column] : ExportValue{};
}

bool isNumber(const ExportValue& v) {
  return std::holds_alternative<qint64>(v) || std::holds_alternative<double>(v);
}

// The whole-number part of a number cell; 0 for anything else.
qint64 wholePart(const ExportValue& v) {
  if (const auto* n = std::get_if<qint64>(&v)) return *n;
  // NaN and the infinities count as 0, since converting them to an integer is undefined.
  // Truncation goes towards zero: 349.75 gives 349 and -2.7 gives -2.
  if (const auto* x = std::get_if<double>(&v); x && std::isfinite(*x))
    return qint64(std::trunc(*x));
  return 0;
}

// A cell as the PDF prints it: whole numbers with thousands separators,
// real numbers in plain decimals, texts as they are.
QString pdfText(const ExportValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* n = std::get_if<qint64>(&v)) return amount(*n);
  if (const auto* x = std::get_if<double>(&v))
    return QString::number(*x, 'f', QLocale::FloatingPointShortest);
  return {};
}

QString filterText(const ExportTable& t) {
  return t.filters.isEmpty() ? QStringLiteral("none") : t.filters.join(kDot);
}

// A table without rows gets no totals row even when totals are asked for, so neither output shows
// "Total (0)".
bool hasTotals(const ExportTable& t) {
  return t.totals && !t.rows.isEmpty();
}

}  // namespace

QList<ExportValue> totalsRow(const ExportTable& table) {
  QList<ExportValue> out;
  for (int c = 0; c < table.columns.size(); ++c) {
    // The first column is tested before the money flag, so it holds the count even when it is a
    // money column. With three rows whose second column is money and holds 1200, 349.75 and "n/a",
    // the result starts "Total (3)", 1549.
    if (c == 0) {
      out.append(QStringLiteral("Total (%1)").arg(table.rows.size()));
    } else if (table.columns[c].money) {
      qint64 sum = 0;
      for (const QList<ExportValue>& row : table.rows) sum += wholePart(cellAt(row, c));
      out.append(sum);
    } else {
      out.append(ExportValue{});
    }
  }
  return out;
}

QByteArray tableXlsx(const ExportTable& table, const ExportMeta& meta) {
  XSheet s;
  s.name = table.title;
  s.rows.reserve(table.rows.size() + 5);
  s.rows.append({XCell(meta.business + kEmDash + table.title, XStyle::title)});
  s.rows.append({XCell(meta.branch + QStringLiteral(" \u00B7 exported ") + exportStamp(meta.time) +
                           QStringLiteral(" by ") + meta.user,
                       XStyle::muted)});
  s.rows.append({XCell(QStringLiteral("Filters: ") + filterText(table), XStyle::muted)});
  QList<XCell> header;
  for (const ExportColumn& c : table.columns) header.append(XCell(c.label, XStyle::header));
  s.rows.append(header);
  for (const QList<ExportValue>& row : table.rows) {
    QList<XCell> cells;
    cells.reserve(table.columns.size());
    for (int c = 0; c < table.columns.size(); ++c) {
      const ExportValue v = cellAt(row, c);
      cells.append(
          XCell(v, table.columns[c].money && isNumber(v) ? XStyle::money : XStyle::normal));
    }
    s.rows.append(cells);
  }
  if (hasTotals(table)) {
    // Every cell styled, so the top rule runs across the whole row.
    QList<XCell> cells;
    for (const ExportValue& v : totalsRow(table))
      cells.append(XCell(v, isNumber(v) ? XStyle::boldMoney : XStyle::bold));
    s.rows.append(cells);
  }
  for (const ExportColumn& c : table.columns) s.widths.append(c.width);
  // These are 1-based row numbers and depend on exactly three lines being appended before the
  // header. With 10 data rows the filter spans rows 4 to 14, and the totals in row 15 stay outside
  // it, so sorting or filtering leaves them in place.
  s.headerRow = 4;
  s.lastRow = 4 + int(table.rows.size());
  return buildXlsx({s});
}

std::shared_ptr<Pdf::Document> tablePdfDocument(const ExportTable& table, const ExportMeta& meta) {
  using namespace Pdf;
  const Orientation orientation =
      table.columns.size() < 6 ? Orientation::Portrait : Orientation::Landscape;
  auto doc = std::make_shared<Document>(
      orientation,
      DocumentInfo{.title = meta.business + QLatin1Char(' ') + table.title,
                   .author = meta.user,
                   .creator = QStringLiteral("Zentika POS"),
                   .created = meta.time},
      PageFrame{.heading = meta.business,
                .subheading = meta.branch,
                .title = table.title,
                .footer = QStringLiteral("Exported ") + exportStamp(meta.time) +
                          QStringLiteral(" by ") + meta.user +
                          QStringLiteral(" \u00B7 Zentika POS")});
  // "rows" also for one row: it reads as a count, not a sentence.
  doc->add(Paragraph{.text = QStringLiteral("Filters: ") + filterText(table) + kDot +
                             QString::number(table.rows.size()) + QStringLiteral(" rows"),
                     .style = {.size = 8.5, .color = ZtkColors::muted}});
  doc->add(Spacer{8});
  if (table.rows.isEmpty()) {
    doc->add(Paragraph{.text = QStringLiteral("Nothing matches these filters."),
                       .style = {.size = 9, .color = ZtkColors::muted}});
    return doc;
  }
  Table t;
  for (const ExportColumn& c : table.columns)
    t.columns.append({c.label, c.width, c.money ? Align::Right : Align::Left});
  t.rows.reserve(table.rows.size() + 1);
  auto addRow = [&](const QList<ExportValue>& row) {
    QStringList cells;
    cells.reserve(table.columns.size());
    for (int c = 0; c < table.columns.size(); ++c) cells.append(pdfText(cellAt(row, c)));
    t.rows.append(cells);
  };
  for (const QList<ExportValue>& row : table.rows) addRow(row);
  if (hasTotals(table)) addRow(totalsRow(table));
  t.zebra = ZtkColors::surfaceLow;
  doc->add(std::move(t));
  return doc;
}

QByteArray tablePdf(const ExportTable& table, const ExportMeta& meta) {
  return tablePdfDocument(table, meta)->render();
}

void exportTable(QObject* context, const PosStore& store, SaveDialog& dialog, ExportTable table,
                 const QString& kind, std::function<void(const std::optional<QString>& path)> done,
                 std::function<void(const ExportFailure& failure)> failed) {
  // One reading of the clock serves both the suggested name and the stamp inside the file, so the
  // two match however long the dialog stays open.
  const QDateTime time = Clock::now();
  const QString ext = exportExtension(kind);
  const ExportMeta meta = exportMeta(store, time);
  const SaveRequest request{suggestedExportName(table.slug, meta.branch, time, ext),
                            exportTypeLabel(ext), ext};
  // The answer runs after this function has returned, so the closure owns the table, metadata and
  // callbacks and holds no reference to `store` or `dialog`. The request is complete before the
  // table is moved away.
  SaveDialog::orTestDialog(dialog).ask(
      request, context,
      [context, meta, ext, table = std::move(table), done,
       failed](const std::optional<QString>& chosen) {
        if (!chosen || chosen->isEmpty()) {
          done(std::nullopt);
          return;
        }
        const QString path = withExtension(*chosen, ext);
        if (ext == QLatin1String("pdf")) {
          std::shared_ptr<const Pdf::Document> doc;
          try {
            doc = tablePdfDocument(table, meta);
          } catch (const std::exception& e) {
            failed(ExportFailure(ExportFailure::Kind::Other, QString::fromUtf8(e.what())));
            return;
          }
          writePdfLater(
              context, doc, path, [done, path] { done(path); }, failed);
          // The outcome is reported through the callbacks passed above, so `done` must not also be
          // called below.
          return;
        }
        try {
          writeExportFile(path, tableXlsx(table, meta));
        } catch (const ExportFailure& e) {
          // A failure that already has its kind is passed on as it is; other exceptions are
          // wrapped as Other.
          failed(e);
          return;
        } catch (const std::exception& e) {
          failed(ExportFailure(ExportFailure::Kind::Other, QString::fromUtf8(e.what())));
          return;
        }
        // Outside the try block, so an exception thrown by `done` itself is not reported as a
        // failed export.
        done(path);
      });
}
