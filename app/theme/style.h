#pragma once

#include <QProxyStyle>

// The till's QStyle: Fusion underneath, with the theme's check boxes,
// tooltip delay and no dotted focus rectangles (our widgets draw their own
// focus). Everything else is in the application style sheet.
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
};
