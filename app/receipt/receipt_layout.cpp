/*
 * Fits receipt text into the columns of the paper and assembles the printed ticket of a sale. The
 * line helpers pass their text through ascii() first and then count one character as one column.
 * ticket() walks the record from top to bottom: shop heading, sale facts, items, totals, payments,
 * notices, footer and barcode. Optional parts print only when the record carries them.
 */
#include "receipt/receipt_layout.h"

#include <QRegularExpression>
#include <algorithm>

#include "util/money.h"

PaperSize ReceiptLayout::paperSize(const QString& paper) {
  return paper == QLatin1String("80") ? PaperSize::Mm80 : PaperSize::Mm58;
}

int ReceiptLayout::width(const QString& paper) {
  return paperSize(paper) == PaperSize::Mm80 ? 48 : 32;
}

QString ReceiptLayout::ascii(const QString& text) {
  QString s = text;
  s.replace(QChar(0x2013), QLatin1Char('-'));  // en dash
  s.replace(QChar(0x2014), QLatin1Char('-'));  // em dash
  s.replace(QChar(0x2212), QLatin1Char('-'));  // minus sign
  s.replace(QChar(0x2018), QLatin1Char('\''));
  s.replace(QChar(0x2019), QLatin1Char('\''));
  s.replace(QChar(0x201c), QLatin1Char('"'));
  s.replace(QChar(0x201d), QLatin1Char('"'));
  s.replace(QChar(0x2026), QLatin1String("..."));
  s.replace(QChar(0x00d7), QLatin1Char('x'));
  // Runs last and also turns tabs and newlines into single blanks, so the result is always one
  // line. Characters not replaced above pass through unchanged.
  return s.simplified();
}

QString ReceiptLayout::clean(const QString& text, int width) {
  const QString s = ascii(text);
  width = std::max(0, width);
  if (s.size() <= width) return s;
  // Below four columns the dots would leave no room for text. "Lipstick" becomes "Lip" at width 3
  // and "Lip..." at width 6.
  if (width < 4) return s.left(width);
  return s.left(width - 3) + QLatin1String("...");
}

QString ReceiptLayout::leftRight(const QString& label, const QString& value, int width) {
  width = std::max(0, width);
  QString l = clean(label, width);
  const QString v = clean(value, width);
  // The value keeps its room and the label is cut so that one blank stays between them: with 32
  // columns and a value of 10, the label gets at most 21. A value filling the line pushes the
  // label out entirely.
  if (l.size() + v.size() + 1 > width) l = l.left(std::max<qsizetype>(0, width - v.size() - 1));
  const qsizetype gap = std::max<qsizetype>(0, width - l.size() - v.size());
  return l + QString(gap, QLatin1Char(' ')) + v;
}

QStringList ReceiptLayout::wrap(const QString& text, int width) {
  // At least one column is needed, or the loop that cuts long words would never shorten the rest.
  width = std::max(1, width);
  const QStringList words = ascii(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList lines;
  QString current;
  for (const QString& word : words) {
    if (word.size() > width) {
      if (!current.isEmpty()) lines.append(current);
      QString rest = word;
      // Full-width pieces go out at once and the remainder, never empty, opens the next line for
      // the words that follow. At width 6, "abcdefgh ij" gives "abcdef" and "gh ij".
      while (rest.size() > width) {
        lines.append(rest.left(width));
        rest = rest.mid(width);
      }
      current = rest;
    } else if (current.isEmpty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= width) {
      current += QLatin1Char(' ') + word;
    } else {
      lines.append(current);
      current = word;
    }
  }
  // Holds the last unfinished line, or an empty one when the text had no words, which is where the
  // guaranteed single line comes from.
  lines.append(current);
  return lines;
}

QString ReceiptLayout::center(const QString& text, int width) {
  const QString c = clean(text, width);
  // Pads on the left only and rounds down: 17 characters in 32 columns get 7 blanks.
  return QString(std::max<qsizetype>(0, (width - c.size()) / 2), QLatin1Char(' ')) + c;
}

QString ReceiptLayout::dashLine(int width) {
  return QString(std::max(0, width), QLatin1Char('-'));
}

QString ReceiptLayout::formatAmount(qint64 n) {
  return amount(n);
}

EscPosTicket ReceiptLayout::ticket(const ReceiptData& r, const QString& paper) {
  const int w = width(paper);
  EscPosTicket t(paperSize(paper));
  const TextAlign left = TextAlign::Left;
  const TextAlign centre = TextAlign::Center;

  t.text(r.brand, centre, TicketStyle::BoldDouble);
  if (!r.branch.isEmpty()) t.text(clean(r.branch, w), centre, TicketStyle::Bold);
  for (const QString& header : r.headerLines) {
    for (const QString& line : wrap(header, w)) t.text(line, centre);
  }
  t.separator();

  QString date = r.createdAt;
  // Stored sales may carry an ISO time with a "T"; times made on the till already have a blank
  // there. The change is made on a copy, as the record is const.
  const qsizetype tPos = date.indexOf(QLatin1Char('T'));
  if (tPos >= 0) date[tPos] = QLatin1Char(' ');
  t.text(leftRight(QStringLiteral("Sale"), r.saleNo, w));
  t.text(leftRight(QStringLiteral("Date"), date, w));
  if (!r.cashier.isEmpty()) t.text(leftRight(QStringLiteral("Cashier"), r.cashier, w));
  if (r.customerName && !r.customerName->trimmed().isEmpty())
    t.text(leftRight(QStringLiteral("Customer"), *r.customerName, w));
  t.separator();

  t.text(leftRight(QStringLiteral("ITEM"), QStringLiteral("AMOUNT"), w), left, TicketStyle::Bold);
  for (const ReceiptItem& item : r.items) {
    for (const QString& line : wrap(item.name, w)) t.text(line);
    t.text(leftRight(QStringLiteral("  ") + QString::number(item.qty) + QStringLiteral(" x ") +
                         formatAmount(item.unitPrice),
                     formatAmount(item.lineTotal), w));
  }
  t.separator();

  const TextAlign right = TextAlign::Right;
  t.row({{QStringLiteral("Subtotal"), left}, {formatAmount(r.subtotal), right}});
  // Only a discount above 0 gets a row, since the minus sign is put in front by hand.
  if (r.discount > 0)
    t.row(
        {{QStringLiteral("Discount"), left}, {QLatin1Char('-') + formatAmount(r.discount), right}});
  t.row({{QStringLiteral("TOTAL"), left, TicketStyle::Bold},
         {formatAmount(r.total), right, TicketStyle::Bold}});
  t.separator();

  for (const ReceiptTender& tender : r.tenders) t.row({{tender.line(), left}});
  if (r.change > 0) t.row({{QStringLiteral("Change ") + formatAmount(r.change), left}});
  // One notice however many payments wait for verification.
  if (r.hasPendingPayment())
    t.text(QStringLiteral("PAYMENT PENDING VERIFICATION"), centre, TicketStyle::Bold);
  // The notices are independent of each other, so a sale can show several at once.
  if (r.voidNo) t.text(QStringLiteral("VOID ") + *r.voidNo, centre, TicketStyle::Bold);
  if (r.creditNoteNo) t.text(QStringLiteral("CREDIT NOTE ") + *r.creditNoteNo, centre);
  if (r.offline) t.text(QStringLiteral("OFFLINE - SYNC PENDING"), centre, TicketStyle::Bold);
  t.separator();

  static const QRegularExpression newlines(QStringLiteral("\n+"));
  for (const QString& part : r.footer.split(newlines)) {
    // Skipped here because wrap() would return an empty line for it and print a gap.
    if (part.trimmed().isEmpty()) continue;
    for (const QString& line : wrap(part, w)) t.text(line, centre);
  }
  t.feed(1);

  // The "{B" in front is no part of the number: in ESC/POS it selects code set B of CODE128, which
  // covers upper and lower case letters and digits. Numbers under two characters get neither
  // barcode nor text here.
  if (r.saleNo.size() >= 2) {
    // A number the barcode cannot carry, or one too long for the paper, is
    // still printed for the cashier.
    if (!t.barcode(QStringLiteral("{B") + r.saleNo)) t.text(r.saleNo, centre);
  }
  t.cut();
  return t;
}
