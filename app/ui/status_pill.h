#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A small coloured status label with fully rounded ends: a dot (or an icon)
// and the label, on the colour at 10 % with a 22 % border.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  StatusPill(const QString& label, const QColor& color, const QString& icon = {},
             QWidget* parent = nullptr);

  QString label() const { return label_; }
  QColor color() const { return color_; }
  QString icon() const { return icon_; }
  void set(const QString& label, const QColor& color, const QString& icon = {});

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The pill's look painted into `rect` (for lists that paint their rows),
  // and the size it needs.
  static void paint(QPainter& p, const QRectF& rect, const QString& label, const QColor& color,
                    const QString& icon = {});
  static QSize sizeFor(const QString& label, const QString& icon = {});

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  QColor color_;
  QString icon_;
};
