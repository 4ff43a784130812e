#pragma once

// The table export: a list screen describes what it shows as an ExportTable
// and gets a PDF report or an XLSX workbook of it, saved where the user
// chooses. ExportMenuButton (export_button.h) is the screens' way in.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "export/table_export/export_common.h"
#include "export/xlsx/xlsx.h"

class PosStore;
class SaveDialog;
namespace Pdf {
class Document;
}

struct ExportColumn {
  QString label;
  // A number column: summed in the totals row, right-aligned in the PDF,
  // money format in the workbook when the cell holds a number.
  bool money = false;
  // Workbook column width in characters; the PDF column's share of the width.
  double width = 12;
};

// A cell: a text, a whole number, a real number or nothing.
using ExportValue = XCell::Value;

struct ExportTable {
  QString title;  // sheet name, PDF heading (upper-cased), document title
  QString slug;   // file-name prefix, e.g. "branch-stock"
  QStringList filters;
  QList<ExportColumn> columns;
  QList<QList<ExportValue>> rows;  // a short row reads as nothing in the missing columns
  bool totals = false;
};

// One cell per column: "Total (" + rows + ")" in the first, in every other
// money column the sum of the whole-number parts of its numbers (texts and
// empty cells add 0), nothing elsewhere.
QList<ExportValue> totalsRow(const ExportTable& table);

// The workbook: title, meta and filter lines, the header in row 4 (frozen,
// with the filter over the data rows), the rows and the totals row.
QByteArray tableXlsx(const ExportTable& table, const ExportMeta& meta);
// The PDF report: A4, portrait below 6 columns and landscape from 6.
std::shared_ptr<Pdf::Document> tablePdfDocument(const ExportTable& table, const ExportMeta& meta);
// The PDF bytes at once. Throws Pdf::PdfError.
QByteArray tablePdf(const ExportTable& table, const ExportMeta& meta);

// One export of `table`: suggests a name, asks `dialog` for the path,
// writes the PDF ("pdf") or XLSX (any other kind) file there and calls
// `done` with the path, or with nothing when the dialog was cancelled
// (nothing written). A failure calls `failed` instead. Neither runs once
// `context` is gone; a path chosen while it lived is written all the same.
void exportTable(QObject* context, const PosStore& store, SaveDialog& dialog, ExportTable table,
                 const QString& kind, std::function<void(const std::optional<QString>& path)> done,
                 std::function<void(const ExportFailure& failure)> failed);
