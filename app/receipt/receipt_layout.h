#pragma once

#include <QString>
#include <QStringList>

#include "receipt/escpos_ticket.h"
#include "receipt/receipt_data.h"

struct SalesReport;

// Fixed-width layout of sale receipts and the daily till report for 58 mm
// (32 characters a line) and 80 mm (48) receipt paper. Stateless.
class ReceiptLayout {
 public:
  // "80" selects 80 mm paper; every other text 58 mm.
  static PaperSize paperSize(const QString& paper);
  static int width(const QString& paper);

  // Typographic dashes, quotes, ellipsis and times sign as plain ASCII, white
  // space runs as one blank, trimmed.
  static QString ascii(const QString& text);
  // ascii() cut to width, ending in "..." when width allows.
  static QString clean(const QString& text, int width);
  // Exactly width characters: label, blanks, value; the label gives way first.
  static QString leftRight(const QString& label, const QString& value, int width);
  // Greedy word wrap; words longer than the line are cut. Always one line at
  // least.
  static QStringList wrap(const QString& text, int width);
  static QString center(const QString& text, int width);
  static QString dashLine(int width);
  // Digits with a comma between groups of three.
  static QString formatAmount(qint64 n);

  // The ESC/POS ticket of a sale receipt.
  static EscPosTicket ticket(const ReceiptData& receipt, const QString& paper);

  // The daily till report, at most width(paper) characters a line, dated with
  // the local time of the call.
  static QStringList reportLines(const SalesReport& report, const QString& cashier,
                                 const QString& paper, const QString& till);
  // The report's lines joined by newlines, for a monospace preview.
  static QString reportPreview(const SalesReport& report, const QString& cashier,
                               const QString& paper, const QString& till);
  static EscPosTicket reportTicket(const SalesReport& report, const QString& cashier,
                                   const QString& paper, const QString& till);
};
