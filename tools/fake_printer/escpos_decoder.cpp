/*
 * Walks the bytes once from front to back, gathering printable characters into a pending line
 * while alignment, bold and double size are kept as running state that commands change. A line
 * feed turns the pending line into one output row. The ESC and GS handlers take their parameters
 * from the same read position, so a handler that read too few or too many bytes would shift
 * everything after it. Rows for barcodes, cuts and unknown commands end any pending text first,
 * which keeps the output in stream order.
 */
#include "escpos_decoder.h"

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char LF = 0x0a;

class Decoder {
 public:
  explicit Decoder(const QByteArray& bytes) : in_(bytes) {}

  QStringList run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_++];
      if (c == LF) {
        endLine();
      } else if (c == ESC) {
        esc();
      } else if (c == GS) {
        gs();
      } else if (uchar(c) >= 0x20) {
        text_ += QChar(uchar(c));  // Latin-1
        // One bold or double character marks the whole line, even when the style is switched off
        // again before the line feed. The alignment is the one in force at the last character.
        lineBold_ = lineBold_ || bold_;
        lineDouble_ = lineDouble_ || double_;
        lineAlign_ = align_;
      }
      // Other control characters (CR and the like) print nothing.
    }
    if (!text_.isEmpty()) endLine();
    return out_;
  }

 private:
  // Bytes come back as 0 to 255, so -1 can only mean the end of the input.
  int next() { return pos_ < in_.size() ? uchar(in_[pos_++]) : -1; }

  QString marks(char align, bool bold, bool dbl) const {
    QString m;
    m += align == 'C'   ? QStringLiteral("C ")
         : align == 'R' ? QStringLiteral("R ")
                        : QStringLiteral("  ");
    m += bold ? QStringLiteral("B ") : QStringLiteral("  ");
    m += dbl ? QStringLiteral("2x") : QStringLiteral("  ");
    return m + QStringLiteral(" | ");
  }

  void endLine() {
    // An empty line has no character to take an alignment from, so it shows the current one.
    out_.append(marks(text_.isEmpty() ? align_ : lineAlign_, lineBold_, lineDouble_) + text_);
    text_.clear();
    lineBold_ = false;
    lineDouble_ = false;
  }

  void note(const QString& what) {
    if (!text_.isEmpty()) endLine();
    out_.append(marks(align_, false, false) + QLatin1Char('[') + what + QLatin1Char(']'));
  }

  void esc() {
    const int cmd = next();
    switch (cmd) {
      case '@':  // initialise
        align_ = 'L';
        bold_ = false;
        double_ = false;
        return;
      case 't':  // code page
        next();
        return;
      case 'a': {
        const int n = next();
        align_ = n == 1 || n == '1' ? 'C' : n == 2 || n == '2' ? 'R' : 'L';
        return;
      }
      case 'E': {
        bold_ = (next() & 1) != 0;
        return;
      }
      case '!': {
        const int n = next();
        bold_ = (n & 0x08) != 0;
        double_ = (n & 0x30) != 0;
        return;
      }
      case 'd': {  // feed n lines
        const int n = next();
        // Pending text gets its own row before the feed is counted: "ab" followed by n = 2 gives
        // three rows, "ab" and two empty ones.
        if (!text_.isEmpty()) endLine();
        for (int i = 0; i < n; ++i) endLine();
        return;
      }
      case -1:
        note(QStringLiteral("ESC at the end"));
        return;
      default:
        note(QStringLiteral("ESC 0x%1").arg(cmd, 2, 16, QLatin1Char('0')));
    }
  }

  void gs() {
    const int cmd = next();
    switch (cmd) {
      case '!':
        double_ = next() != 0;
        return;
      case 'H':  // readable text position
      case 'h':  // barcode height
      case 'w':  // module width
      case 'f':  // readable text font
        next();
        return;
      case 'k':
        barcode();
        return;
      case 'V': {
        const int m = next();
        // These two forms carry one more byte; left unread, it would be decoded as text or as a
        // command.
        if (m == 65 || m == 66) next();
        note(QStringLiteral("cut"));
        return;
      }
      case -1:
        note(QStringLiteral("GS at the end"));
        return;
      default:
        note(QStringLiteral("GS 0x%1").arg(cmd, 2, 16, QLatin1Char('0')));
    }
  }

  void barcode() {
    const int m = next();
    QByteArray data;
    if (m >= 0 && m <= 6) {  // NUL-terminated forms
      while (pos_ < in_.size() && in_[pos_] != '\0') data += in_[pos_++];
      // Steps over the NUL. If the data ran out first, the position ends one past the size, which
      // the "<" tests in run() and next() still take as the end.
      ++pos_;
      if (!text_.isEmpty()) endLine();
      out_.append(marks(align_, false, false) + QStringLiteral("[barcode type %1] ").arg(m) +
                  QString::fromLatin1(data));
      return;
    }
    const int n = next();
    if (n < 0) return note(QStringLiteral("barcode cut short"));
    data = in_.mid(pos_, n);
    pos_ += n;
    if (m != 73) {
      note(QStringLiteral("barcode type %1").arg(m));
      return;
    }
    // CODE128: "{B" picks code set B; "{{" is a literal "{".
    QString shown;
    // For example, "{BS-{{42}" becomes "S-{42}": "{B" is dropped, "{{" gives one brace and the
    // lone "}" is copied.
    for (int i = 0; i < data.size(); ++i) {
      if (data[i] == '{' && i + 1 < data.size()) {
        const char code = data[++i];
        if (code == '{') shown += QLatin1Char('{');
        continue;
      }
      shown += QChar(uchar(data[i]));
    }
    if (!text_.isEmpty()) endLine();
    out_.append(marks(align_, false, false) + QStringLiteral("[barcode CODE128] ") + shown);
  }

  const QByteArray& in_;
  qsizetype pos_ = 0;
  QStringList out_;
  QString text_;
  char align_ = 'L';
  char lineAlign_ = 'L';
  bool bold_ = false;
  bool double_ = false;
  bool lineBold_ = false;
  bool lineDouble_ = false;
};

}  // namespace

QStringList decodeEscPos(const QByteArray& bytes) {
  return Decoder(bytes).run();
}
