#pragma once

#include <QString>
#include <QStringList>

#include "receipt/escpos_ticket.h"
#include "receipt/receipt_data.h"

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
};
