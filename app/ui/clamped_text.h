#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// Plain text wrapped to the width and cut with an ellipsis after `maxLines`
// lines; the whole text is its tooltip. Outside text is welcome: it is drawn
// as shownText() gives it, and the tooltip shows it as plain text too.
class ClampedText : public QWidget {
  Q_OBJECT
 public:
  ClampedText(const QString& text, const QFont& font, const QColor& color, int maxLines,
              QWidget* parent = nullptr);
  QString text() const { return text_; }
  // The end of the text that must stay whole (e.g. " — " and a shade after
  // a product name): when the text does not fit, the part before it is cut
  // with an ellipsis instead. Only when the end alone does not fit is the
  // text cut at its end as usual.
  void setKeptEnd(const QString& end);
  // The lines as drawn at the current width.
  QStringList lines() const { return linesFor(width()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList linesFor(int width) const;
  // The text laid out at `width`: the whole text, or its head cut short
  // before the kept end.
  QString shownText(int width) const;
  QString text_;
  QString keptEnd_;
  QFont font_;
  QColor color_;
  int maxLines_;
};
