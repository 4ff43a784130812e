#pragma once

#include <QProxyStyle>

// The till's QStyle: Fusion underneath, with the theme's check boxes,
// tooltip delay and no dotted focus rectangles (our widgets draw their own
// focus). Everything else is in the application style sheet. Every text the
// style draws for a widget (labels, buttons, tabs, list rows) is drawn as
// shownText() gives it, whatever set it.
class ZtkStyle : public QProxyStyle {
  Q_OBJECT
 public:
  ZtkStyle();

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                    bool enabled, const QString& text,
                    QPalette::ColorRole textRole = QPalette::NoRole) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};
