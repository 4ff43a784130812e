#pragma once

// The sales report in its two forms, made from one SalesExportData: an XLSX
// workbook with a "Summary" and a "Sales" sheet, and an A4 landscape PDF
// with key figures, breakdowns and the sales table. Both are functions of the
// data alone; they touch neither the screen, the server nor files.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "models/json.h"
#include "models/sales.h"

namespace Pdf {
class Document;
}

struct SalesExportData {
  QString businessName = QStringLiteral("Zentika");
  QString branch = QStringLiteral("branch");
  QString title = QStringLiteral("Sales report");  // or "Daily sales report"
  QString period;                                  // e.g. "Today, 7 Mar 2025"
  QStringList filters;                             // one description per filter in force
  QString exportedBy;
  QDateTime generatedAt;     // local time
  QList<SaleSummary> sales;  // the sales listed, in the server's order
  // The server's summary of every matching sale (not only those listed).
  qint64 count = 0;
  qint64 value = 0;  // gross, voided sales excluded
  qint64 refunded = 0;
  QList<Json> byMethod;    // objects with "method", "count", "value"
  QList<Json> byStatus;    // objects with "status", "count", "value"
  bool truncated = false;  // fewer sales listed than `count`

  // The "count" of the "voided" entries of byStatus.
  qint64 voidedCount() const;
  // value / (count − voided, at least 1), to the nearest whole shilling with
  // halves away from zero; 0 when count is 0.
  qint64 average() const;
  // The filters joined with " · ", or "No filters".
  QString filterLine() const;
};

// A JSON number as a whole number (the fraction cut off); anything else 0.
qint64 exportNumber(const Json& value);
// 0 for a voided sale, else its total less its refunds.
qint64 saleNet(const SaleSummary& sale);
// "cash" -> "Cash", "mpesa_manual" -> "M-Pesa", "bank" -> "Bank transfer",
// any other code unchanged.
QString exportMethodLabel(const QString& method);
// "completed" -> "Paid", "pending_verification" -> "Payment pending",
// "voided" -> "Voided", "refunded" -> "Refunded", any other code unchanged.
QString exportStatusLabel(const QString& status);
// The date and time columns of a sale: its created_at in the till's local
// time as "2025-03-07" and "14:05"; created_at unchanged and an empty time
// when it is not a readable ISO-8601 time.
struct SaleMoment {
  QString date;
  QString time;
};
SaleMoment saleMoment(const QString& createdAt);

// The workbook's bytes.
QByteArray salesXlsx(const SalesExportData& data);
// The PDF report, ready to render.
std::shared_ptr<Pdf::Document> salesPdfDocument(const SalesExportData& data);
// The PDF's bytes at once. Throws Pdf::PdfError (fonts unreadable, writer failed).
QByteArray salesPdf(const SalesExportData& data);
