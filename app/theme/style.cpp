/*
 * Adjusts Fusion by answering selected style queries itself and passing the rest to QProxyStyle.
 * Check boxes are painted here in full, while text is only cleaned with shownText() before the
 * base style draws it. That cleaning has two entry points, drawItemText() for ordinary widget text
 * and drawControl() for item view cells, and both are needed to cover the two drawing paths.
 */
#include "theme/style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "theme/colors.h"
#include "util/shown_text.h"

// The proxy takes ownership of the Fusion style created here.
ZtkStyle::ZtkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ZtkStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTip_WakeUpDelay:
      return 400;
    case SH_UnderlineShortcut:
      return 0;
    case SH_ComboBox_Popup:
      return 0;  // a list below the field, not over it
    case SH_DialogButtonBox_ButtonsHaveIcons:
      return 0;
    // The selection highlight also covers an item's decoration, not just its text.
    case SH_ItemView_ShowDecorationSelected:
      return 1;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

int ZtkStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      return 18;
    // Same gap as the check box spacing in the application style sheet; change the two together.
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
      return 10;
    // Matches the 6px scroll bar width and height in the application style sheet.
    case PM_ScrollBarExtent:
      return 6;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void ZtkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_FrameFocusRect:
      return;
    case PE_IndicatorCheckBox: {
      const bool enabled = option->state & State_Enabled;
      // A partly checked box gets the same filled background as a checked one; the mark drawn on
      // it tells them apart.
      const bool on = option->state & (State_On | State_NoChange);
      // With the 18-pixel indicator this leaves a box of 16 by 16, and the margin gives the
      // smoothed edges room.
      const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? ZtkColors::brand : ZtkColors::faint);
        painter->drawRoundedRect(box, 4, 4);
        if (option->state & State_NoChange) {
          painter->setPen(QPen(ZtkColors::white, 2, Qt::SolidLine, Qt::RoundCap));
          painter->drawLine(QPointF(box.left() + 4, box.center().y()),
                            QPointF(box.right() - 4, box.center().y()));
        } else {
          // Drawn here rather than from the icon so the mark stays bold when small.
          const qreal w = box.width();
          // The tick's points are fractions of the box width, so it scales with the indicator: at
          // width 16 the stroke turns about 6.7 across and 11.2 down.
          QPainterPath mark;
          mark.moveTo(box.left() + w * 0.24, box.top() + w * 0.52);
          mark.lineTo(box.left() + w * 0.42, box.top() + w * 0.70);
          mark.lineTo(box.left() + w * 0.77, box.top() + w * 0.32);
          painter->setPen(QPen(ZtkColors::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          painter->setBrush(Qt::NoBrush);
          painter->drawPath(mark);
        }
      } else {
        // The 2-pixel pen reaches 1 pixel outside its path. Insetting the path by 1 with radius 3
        // puts the outer edge on the box with radius 4, so the box keeps its size and shape when
        // it is checked.
        painter->setPen(QPen(enabled ? ZtkColors::muted : ZtkColors::line, 2));
        painter->setBrush(ZtkColors::white);
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
      }
      // Painted last, over either state; the colour is translucent, so the mark below stays
      // visible.
      if (enabled && (option->state & State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ZtkColors::hover);
        painter->drawRoundedRect(box, 4, 4);
      }
      painter->restore();
      return;
    }
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void ZtkStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                            bool enabled, const QString& text, QPalette::ColorRole textRole) const {
  QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, shownText(text), textRole);
}

void ZtkStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  // List and table cells lay their text out themselves, not through
  // drawItemText().
  if (element == CE_ItemViewItem) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
      // The option is const and belongs to the caller, so the cleaned text goes into a copy. If
      // the cast fails, the call falls through to the unchanged drawing below.
      QStyleOptionViewItem shown = *item;
      shown.text = shownText(item->text);
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}
