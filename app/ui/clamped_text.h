#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// Plain text wrapped to the width and cut with an ellipsis after `maxLines`
// lines; the whole text is its tooltip.
class ClampedText : public QWidget {
  Q_OBJECT
 public:
  ClampedText(const QString& text, const QFont& font, const QColor& color, int maxLines,
              QWidget* parent = nullptr);
  QString text() const { return text_; }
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
  QString text_;
  QFont font_;
  QColor color_;
  int maxLines_;
};
