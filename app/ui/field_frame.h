#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The outlined look shared by text fields and drop-downs: white fill, a
// rounded outline whose colour and width follow the state, and a label that
// rests inside the box or floats on its top edge. Error wins over focus.
namespace FieldFrame {
// Room above the outline for the floating label.
inline constexpr int kLabelInset = 8;
// Height of the outlined box of a one-line field.
inline constexpr int kBoxHeight = 50;

struct State {
  bool focused = false;
  bool error = false;
  bool enabled = true;
  bool floating = false;
};

QColor outlineColor(const State& s);
int outlineWidth(const State& s);
QColor floatingLabelColor(const State& s);
QFont floatingLabelFont();
QFont restingLabelFont();

// Paints fill, outline (with a gap behind a floating label) and the label.
// `box` is the outline's rectangle; `labelX` where the label starts;
// `restingCenterY` the label's middle while it rests inside the box.
void paint(QPainter& p, const QRectF& box, const State& s, const QString& label, qreal labelX,
           qreal restingCenterY);
}  // namespace FieldFrame
