#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include "receipt/receipt_data.h"

// A picture of a sale receipt: a strip of paper (320 px wide for 80 mm paper,
// 252 px otherwise) with the printed ticket's content in the same order and a
// decorative barcode. Texts wrap at the strip's edge instead of being cut to a
// character count; each pending payment gets its own amber band. The widget
// centres the strip in the width it is given. It keeps no state: a new
// receipt is a new picture.
class ReceiptPaper : public QWidget {
  Q_OBJECT
 public:
  ReceiptPaper(const ReceiptData& receipt, const QString& paper, QWidget* parent = nullptr);

  static int stripWidth(const QString& paper);
  // Dashes of a rule: 46 on 80 mm paper (the strip's line holds no 48), 32
  // otherwise.
  static int ruleDashes(const QString& paper);
  // The widths (1 to 3 px) of the barcode's 56 bars and gaps, drawn from a
  // sequence seeded by the sale number: the same number, the same pattern.
  // It encodes nothing.
  static QList<int> barWidths(const QString& saleNo);

  const ReceiptData& receipt() const { return receipt_; }
  QString paper() const { return paper_; }
  // The strip in widget coordinates.
  QRect stripRect() const;
  // What is drawn, top to bottom: texts as drawn, rows as label and value
  // joined by " | ", rules as their dashes, bands as "[!] " and their text,
  // the barcode as "[barcode] " and its caption. For tests and screen readers.
  QStringList lines() const;
  // The texts of the amber bands, top to bottom.
  QStringList warnings() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The picture's base text: a monospace font at `size` px in near-black.
  static QFont font(qreal size, int weight = 400, qreal letterSpacing = 0);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Block {
    enum class Kind { Text, Row, Rule, Warning, Barcode, Gap };
    Kind kind = Kind::Text;
    QString text;   // Text, Warning; Row: label; Barcode: the sale number
    QString value;  // Row
    qreal size = 11;
    int weight = 400;
    int valueWeight = 600;
    qreal letterSpacing = 0;
    QColor color;
    Qt::Alignment align = Qt::AlignLeft;
    qreal indent = 0;
    qreal px = 0;  // Gap
  };

  void build();
  void addText(const QString& text, qreal size, int weight, Qt::Alignment align,
               const QColor& color, qreal letterSpacing = 0, qreal indent = 0);
  void addRow(const QString& label, const QString& value, bool bold = false);
  void addWarning(const QString& text);
  void addGap(qreal px);
  void addRule();
  // Lays the blocks out (painting when `p` is given) and returns the height.
  qreal layout(QPainter* p, const QRectF& content) const;

  ReceiptData receipt_;
  QString paper_;
  QList<Block> blocks_;
  int contentHeight_ = 0;
};
