/*
 * Paints small product pictures in code and returns them as PNG bytes, so no image files are
 * needed. A table pairs each picture name with a backdrop colour and a drawing function;
 * drawDemoPicture looks the name up, paints the backdrop and a shadow, then lets the function
 * paint the object on top. A second table maps words in a product's name to one of those picture
 * names, so the result of demoPictureFor can be passed to drawDemoPicture. The drawing functions
 * share a few helpers that set the brush but not the pen, so they rely on the painter having no
 * pen, and code that needs lines sets one and takes it away again.
 */
#include "demo_pictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace {

// Width and height in pixels. The drawings use fixed coordinates for this size, with 160 as the
// middle and most objects standing at y = 260, so changing it alone would not scale them.
constexpr int kSide = 320;

const QColor kInk(0x2B, 0x24, 0x22);
const QColor kGold(0xC8, 0xA2, 0x5A);
const QColor kGlass(255, 255, 255, 90);
// Translucent white: laid over a body it lightens the colour below, so it must be painted after
// that body.
const QColor kShine(255, 255, 255, 80);

// Leaves its brush set on the painter and uses whatever pen is active, so with a pen on, the box
// would get an outline. A radius of 0 gives square corners.
void box(QPainter& p, const QRectF& r, const QColor& c, double radius = 0) {
  p.setBrush(c);
  if (radius > 0)
    p.drawRoundedRect(r, radius, radius);
  else
    p.drawRect(r);
}

// The rectangle bounds the ellipse: one at (80, 248) sized 160 by 24 is centred on (160, 260).
void oval(QPainter& p, const QRectF& r, const QColor& c) {
  p.setBrush(c);
  p.drawEllipse(r);
}

// The points must follow the outline in order; the last is joined to the first.
void shape(QPainter& p, const QPolygonF& points, const QColor& c) {
  p.setBrush(c);
  p.drawPolygon(points);
}

// A pencil lying at a slant: wooden cone, coloured lead, `end` drawn at its
// other end (a cap, a spoolie).
void pencil(QPainter& p, const QColor& body, const QColor& lead, const std::function<void()>& end) {
  p.save();
  // The pencil is drawn lying flat around the origin, then moved and turned as a whole. A negative
  // angle turns it anticlockwise, so the tip, 100 to the right of the origin, lands near (242,
  // 108), at the upper right.
  p.translate(160, 165);
  p.rotate(-35);
  box(p, QRectF(-95, -13, 150, 26), body, 4);
  box(p, QRectF(-95, -13, 150, 7), body.lighter(125), 3);
  shape(p, QPolygonF({QPointF(55, -13), QPointF(95, -3), QPointF(95, 3), QPointF(55, 13)}),
        QColor(0xE8, 0xC9, 0x9B));
  // Painted after the wood so that it covers the cone's narrow end and sticks out 5 beyond it.
  shape(p, QPolygonF({QPointF(80, -6.5), QPointF(100, 0), QPointF(80, 6.5)}), lead);
  // Puts the origin at the blunt end, still slanted. For `end`, negative x lies beyond the body
  // and positive x on it, so a cap from -10 to 12 overlaps the body by 12.
  p.translate(-95, 0);
  end();
  // Undoes the move and the turn, along with any pen or brush that `end` left set.
  p.restore();
}

// A squeeze tube standing on its cap.
void tube(QPainter& p, const QColor& body, const QColor& cap, const QColor& label) {
  // The cap goes first, and the body overlaps it by 4 so that no gap shows. The body narrows from
  // 96 wide at the top to 40 at the cap.
  box(p, QRectF(136, 222, 48, 38), cap, 8);
  shape(p, QPolygonF({QPointF(140, 226), QPointF(112, 78), QPointF(208, 78), QPointF(180, 226)}),
        body);
  box(p, QRectF(108, 64, 104, 18), body.darker(115), 3);
  box(p, QRectF(134, 120, 52, 60), label, 6);
}

// The name is the key for lookups and must be unique. The function is called with antialiasing on,
// no pen, and the backdrop and shadow already painted.
struct Picture {
  const char* name;
  QColor backdrop;
  std::function<void(QPainter&)> draw;
};

// Built once, on the first call, and never changed afterwards, so pointers to its entries stay
// valid.
const QList<Picture>& pictures() {
  static const QList<Picture> all = {
      {"lipstick", QColor(0xF6, 0xE1, 0xE5),
       [](QPainter& p) {
         box(p, QRectF(125, 165, 70, 95), kInk, 8);
         box(p, QRectF(130, 140, 60, 28), kGold);
         // The slanted tip comes from uneven sides: the left one ends at y = 95, the right one at
         // y = 70.
         QPainterPath bullet;
         bullet.moveTo(136, 142);
         bullet.lineTo(136, 95);
         bullet.lineTo(184, 70);
         bullet.lineTo(184, 142);
         bullet.closeSubpath();
         p.setBrush(QColor(0xB4, 0x3A, 0x55));
         p.drawPath(bullet);
       }},
      {"lip-gloss", QColor(0xFB, 0xE6, 0xEC),
       [](QPainter& p) {
         box(p, QRectF(142, 64, 36, 72), kInk, 8);
         box(p, QRectF(136, 132, 48, 128), QColor(0xE8, 0x86, 0x9C, 200), 14);
         box(p, QRectF(146, 144, 10, 96), kShine, 5);
       }},
      {"lip-liner", QColor(0xF6, 0xE1, 0xE5),
       [](QPainter& p) {
         // The end piece holds the painter by reference; that is sound because pencil() calls it
         // before returning and does not keep it.
         pencil(p, QColor(0x9B, 0x1B, 0x30), QColor(0xC2, 0x56, 0x6B),
                [&p] { box(p, QRectF(-10, -13, 22, 26), kGold, 3); });
       }},
      {"foundation", QColor(0xF4, 0xE7, 0xDC),
       [](QPainter& p) {
         box(p, QRectF(146, 66, 28, 20), kInk, 3);
         box(p, QRectF(174, 71, 30, 9), kInk, 3);
         box(p, QRectF(150, 84, 20, 34), kGold);
         // The bottle is see-through and the liquid starts 38 below its top edge, which leaves an
         // empty part at the shoulder.
         box(p, QRectF(102, 116, 116, 144), QColor(255, 255, 255, 150), 18);
         box(p, QRectF(110, 154, 100, 98), QColor(0xD2, 0xA0, 0x77), 12);
         box(p, QRectF(116, 126, 14, 114), kShine, 7);
       }},
      {"concealer", QColor(0xF4, 0xE7, 0xDC),
       [](QPainter& p) {
         box(p, QRectF(144, 66, 32, 66), kGold, 6);
         box(p, QRectF(140, 128, 40, 132), QColor(0xE3, 0xBE, 0x9C), 12);
         box(p, QRectF(148, 150, 24, 60), QColor(255, 255, 255, 170), 4);
       }},
      {"pressed-powder", QColor(0xF4, 0xE7, 0xDC),
       [](QPainter& p) {
         oval(p, QRectF(70, 110, 180, 150), QColor(0x8C, 0x6A, 0x5C));
         oval(p, QRectF(90, 122, 140, 118), QColor(0xC9, 0x9A, 0x86));
         oval(p, QRectF(115, 140, 50, 30), QColor(0xE5, 0xC4, 0xB4));
       }},
      {"loose-powder", QColor(0xF2, 0xEC, 0xE4),
       [](QPainter& p) {
         box(p, QRectF(100, 92, 120, 60), kInk, 12);  // the lid, open behind
         box(p, QRectF(86, 150, 148, 110), QColor(255, 255, 255, 160), 20);
         box(p, QRectF(94, 170, 132, 82), QColor(0xE8, 0xD3, 0xB0), 14);
         oval(p, QRectF(86, 128, 148, 44), QColor(0xEF, 0xE6, 0xDA));
         // Seven holes in two staggered rows: four at x = 118, 142, 166 and 190, then three
         // shifted right by 12, at 130, 154 and 178, and 12 lower.
         for (int i = 0; i < 7; ++i)
           oval(p, QRectF(118 + (i % 4) * 24 - (i / 4) * -12, 140 + (i / 4) * 12, 6, 6),
                QColor(0xA8, 0x96, 0x80));
       }},
      {"blush", QColor(0xFB, 0xE6, 0xE6),
       [](QPainter& p) {
         oval(p, QRectF(52, 112, 160, 148), kInk);
         oval(p, QRectF(68, 126, 128, 120), QColor(0xF2, 0xA4, 0x8A));
         oval(p, QRectF(90, 146, 40, 24), QColor(255, 255, 255, 70));
         p.save();
         // The brush beside the compact is drawn upright around its own origin, with the tip at
         // negative y, and leans 20 degrees clockwise as a whole.
         p.translate(232, 180);
         p.rotate(20);
         box(p, QRectF(-8, -10, 16, 90), kInk, 6);
         box(p, QRectF(-10, -30, 20, 24), kGold, 2);
         oval(p, QRectF(-18, -80, 36, 56), QColor(0xF5, 0xE6, 0xD8));
         p.restore();
       }},
      {"highlighter", QColor(0xFA, 0xF0, 0xD9),
       [](QPainter& p) {
         box(p, QRectF(70, 100, 180, 160), kInk, 18);
         box(p, QRectF(88, 118, 144, 124), QColor(0xE8, 0xC8, 0x8A), 12);
         // Runs from corner to corner of the pan and is clear at both ends, so only a diagonal
         // band in the middle shines.
         QLinearGradient shimmer(88, 118, 232, 242);
         shimmer.setColorAt(0, QColor(255, 255, 255, 0));
         shimmer.setColorAt(0.5, QColor(255, 255, 255, 150));
         shimmer.setColorAt(1, QColor(255, 255, 255, 0));
         p.setBrush(shimmer);
         // Same rectangle and corner radius as the pan, so the shine does not spill over its edge.
         p.drawRoundedRect(QRectF(88, 118, 144, 124), 12, 12);
         for (const QPointF c : {QPointF(120, 150), QPointF(190, 200), QPointF(205, 140)}) {
           const double r = 10;
           // Points alternate between 10 and 3 along each axis from the centre, which makes a star
           // with four rays.
           shape(p,
                 QPolygonF({c + QPointF(0, -r), c + QPointF(3, -3), c + QPointF(r, 0),
                            c + QPointF(3, 3), c + QPointF(0, r), c + QPointF(-3, 3),
                            c + QPointF(-r, 0), c + QPointF(-3, -3)}),
                 Qt::white);
         }
       }},
      {"eyeshadow-palette", QColor(0xE7, 0xE3, 0xEE),
       [](QPainter& p) {
         box(p, QRectF(55, 100, 210, 150), kInk, 14);
         const QColor pans[] = {QColor(0x5E, 0x2A, 0x4A), QColor(0x9C, 0x7A, 0x8E),
                                QColor(0x3A, 0x1A, 0x2E), QColor(0xC9, 0x9A, 0x86),
                                QColor(0x9C, 0x6B, 0x3A), QColor(0xE8, 0xD3, 0xB0)};
         // Three columns 60 apart and two rows 62 apart: i = 4 lands in the second column of the
         // second row, at (135, 180). The loop count must match the number of colours.
         for (int i = 0; i < 6; ++i)
           oval(p, QRectF(75 + (i % 3) * 60, 118 + (i / 3) * 62, 50, 50), pans[i]);
       }},
      {"eyeshadow", QColor(0xE6, 0xEE, 0xE8),
       [](QPainter& p) {
         box(p, QRectF(90, 120, 120, 120), kInk, 16);
         oval(p, QRectF(104, 134, 92, 92), QColor(0x5E, 0x6B, 0x3A));
         oval(p, QRectF(120, 146, 30, 18), QColor(255, 255, 255, 60));
         p.save();
         p.translate(236, 150);
         p.rotate(15);
         box(p, QRectF(-5, -10, 10, 110), kGold, 4);
         box(p, QRectF(-11, -46, 22, 40), QColor(0x3B, 0x33, 0x31), 11);
         p.restore();
       }},
      {"mascara", QColor(0xE7, 0xE3, 0xEE),
       [](QPainter& p) {
         box(p, QRectF(92, 90, 40, 170), kInk, 14);
         // Covers the top 60 of the tube with the cap's colour, using the same width and corners.
         box(p, QRectF(92, 90, 40, 60), QColor(0x5B, 0x2B, 0x4D), 14);
         box(p, QRectF(100, 156, 8, 90), kShine, 4);
         p.save();
         p.translate(200, 250);
         p.rotate(12);
         box(p, QRectF(-14, -50, 28, 60), QColor(0x5B, 0x2B, 0x4D), 10);
         box(p, QRectF(-3, -130, 6, 84), QColor(0x8B, 0x7B, 0x6E));
         box(p, QRectF(-11, -190, 22, 64), kInk, 10);
         // The bristles are lines and need a pen. It is set only after the boxes, which would
         // otherwise get outlines.
         p.setPen(QPen(QColor(0x1E, 0x1B, 0x1A), 3));
         // Seven strokes, from y = -186 to -138, each reaching 5 past the brush head on both
         // sides.
         for (int y = -186; y < -130; y += 8) p.drawLine(QPointF(-16, y), QPointF(16, y));
         p.setPen(Qt::NoPen);
         p.restore();
       }},
      {"eyeliner", QColor(0xE7, 0xE6, 0xEA),
       [](QPainter& p) {
         pencil(p, QColor(0x1E, 0x1B, 0x1A), QColor(0x1E, 0x1B, 0x1A),
                [&p] { box(p, QRectF(-10, -13, 22, 26), QColor(0x8B, 0x7B, 0x6E), 3); });
       }},
      {"brow-pencil", QColor(0xF2, 0xEA, 0xDE),
       [](QPainter& p) {
         pencil(p, QColor(0x8A, 0x5A, 0x44), QColor(0x5A, 0x3A, 0x2E), [&p] {
           // This runs with the origin at the pencil's blunt end: the ferrule straddles it, and
           // the rod and bristles extend beyond it at negative x, sharing the pencil's slant.
           box(p, QRectF(-6, -4, 12, 8), kGold);
           box(p, QRectF(-44, -3, 40, 6), QColor(0x8B, 0x7B, 0x6E));
           p.setPen(QPen(kInk, 2.5));
           for (int x = -44; x < -6; x += 5) p.drawLine(QPointF(x, -11), QPointF(x, 11));
           p.setPen(Qt::NoPen);
         });
       }},
      {"nail-polish", QColor(0xFB, 0xE4, 0xEA),
       [](QPainter& p) {
         box(p, QRectF(138, 60, 44, 70), kInk, 6);
         box(p, QRectF(105, 125, 110, 135), QColor(0xE8, 0x5C, 0x82), 24);
         box(p, QRectF(120, 145, 18, 90), kShine, 9);
       }},
      {"cleanser", QColor(0xE3, 0xF1, 0xEA),
       [](QPainter& p) {
         tube(p, QColor(0xF5, 0xF8, 0xF6), QColor(0x3E, 0x8E, 0x6C), QColor(0xBF, 0xE0, 0xCF));
       }},
      {"moisturiser", QColor(0xE3, 0xF1, 0xEA),
       [](QPainter& p) {
         box(p, QRectF(85, 120, 150, 38), QColor(0x2B, 0x5E, 0x48), 10);
         box(p, QRectF(92, 155, 136, 105), QColor(0x3E, 0x8E, 0x6C), 18);
         box(p, QRectF(112, 185, 96, 40), QColor(255, 255, 255, 200), 6);
       }},
      {"serum", QColor(0xFA, 0xEE, 0xDC),
       [](QPainter& p) {
         box(p, QRectF(112, 150, 96, 110), QColor(0xC8, 0x7A, 0x2E, 220), 14);
         box(p, QRectF(140, 124, 40, 30), kGold, 4);
         // Painted after the collar, whose upper edge it overlaps by 6, so the bulb seems to sit
         // in front.
         oval(p, QRectF(142, 70, 36, 60), kInk);
         box(p, QRectF(124, 176, 14, 70), kShine, 7);
         box(p, QRectF(146, 190, 50, 36), QColor(255, 255, 255, 200), 4);
       }},
      {"sunscreen", QColor(0xFD, 0xF3, 0xD8),
       [](QPainter& p) {
         tube(p, QColor(0xF6, 0xC2, 0x3E), QColor(0xE0, 0x7A, 0x2F), QColor(0xFF, 0xF4, 0xDC));
         oval(p, QRectF(144, 132, 32, 32), QColor(0xE0, 0x7A, 0x2F));
       }},
      {"body-butter", QColor(0xF4, 0xEC, 0xE0),
       [](QPainter& p) {
         box(p, QRectF(68, 186, 184, 74), QColor(0x9C, 0x6B, 0x3A), 16);
         box(p, QRectF(62, 150, 196, 40), QColor(0x7A, 0x50, 0x2A), 12);
         oval(p, QRectF(120, 196, 80, 48), QColor(0xF5, 0xE6, 0xC8));
       }},
      {"perfume", QColor(0xFA, 0xF0, 0xD9),
       [](QPainter& p) {
         // The neck comes first; the cap and the bottle then cover its two ends.
         box(p, QRectF(145, 72, 30, 40), QColor(0x9E, 0x78, 0x2E));
         box(p, QRectF(135, 58, 50, 22), kInk, 6);
         box(p, QRectF(88, 110, 144, 150), QColor(0xD4, 0xA3, 0x41), 30);
         oval(p, QRectF(110, 135, 40, 60), kShine);
       }},
      {"hair-oil", QColor(0xF2, 0xEA, 0xDE),
       [](QPainter& p) {
         box(p, QRectF(148, 64, 24, 18), kInk, 3);
         box(p, QRectF(170, 68, 26, 8), kInk, 3);
         box(p, QRectF(152, 80, 16, 24), kInk);
         box(p, QRectF(122, 100, 76, 160), QColor(0x9C, 0x6B, 0x3A, 230), 16);
         box(p, QRectF(130, 150, 60, 70), QColor(0xF5, 0xE6, 0xC8), 4);
         box(p, QRectF(130, 110, 10, 30), kShine, 5);
       }},
      {"curl-cream", QColor(0xF2, 0xEA, 0xDE),
       [](QPainter& p) {
         box(p, QRectF(90, 118, 140, 34), QColor(0x5A, 0x3A, 0x2E), 10);
         box(p, QRectF(96, 150, 128, 110), QColor(0xE8, 0xD3, 0xB0), 18);
         // Arcs are stroked, not filled, so the curl is made with the pen alone.
         p.setPen(QPen(QColor(0x9C, 0x6B, 0x3A), 7, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
         // one starts at the top and runs 300 degrees. The smaller arc below has the same centre,
         // (160, 202).
         p.drawArc(QRectF(130, 172, 60, 60), 90 * 16, 300 * 16);
         p.drawArc(QRectF(146, 188, 28, 28), 270 * 16, 270 * 16);
         p.setPen(Qt::NoPen);
       }},
      {"brush-set", QColor(0xEA, 0xE6, 0xE4),
       [](QPainter& p) {
         const double angles[] = {-18, 0, 16};
         const QColor tips[] = {QColor(0xF5, 0xE6, 0xD8), QColor(0x3B, 0x33, 0x31),
                                QColor(0xD9, 0xA5, 0x8B)};
         for (int i = 0; i < 3; ++i) {
           p.save();
           // All three brushes turn about the same point inside the pot, so they fan out from it.
           p.translate(160, 212);
           p.rotate(angles[i]);
           box(p, QRectF(-7, -80, 14, 90), kInk, 5);
           box(p, QRectF(-9, -104, 18, 28), kGold, 2);
           oval(p, QRectF(-16, -150 + i * 6, 32, 52), tips[i]);
           p.restore();
         }
         // Painted last to hide the lower ends of the handles, so the brushes seem to stand in the
         // pot.
         box(p, QRectF(112, 180, 96, 80), QColor(0xA3, 0x47, 0x5C), 10);
       }},
      {"gift-wrap", QColor(0xF9, 0xEC, 0xEF),
       [](QPainter& p) {
         box(p, QRectF(80, 130, 160, 125), QColor(0xA3, 0x47, 0x5C), 8);
         box(p, QRectF(70, 110, 180, 32), QColor(0x74, 0x32, 0x41), 6);
         // The ribbon must follow the box and the lid, as it runs across both; the two loops of
         // the bow mirror each other about x = 160.
         box(p, QRectF(150, 110, 20, 145), kGold);
         oval(p, QRectF(118, 82, 40, 32), kGold);
         oval(p, QRectF(162, 82, 40, 32), kGold);
       }},
      {"makeover", QColor(0xF6, 0xE1, 0xE5),
       [](QPainter& p) {
         box(p, QRectF(150, 196, 20, 66), kGold, 8);
         oval(p, QRectF(95, 64, 130, 138), kGold);
         QLinearGradient glass(105, 74, 215, 192);
         glass.setColorAt(0, QColor(0xF4, 0xF7, 0xFA));
         glass.setColorAt(1, QColor(0xB9, 0xC6, 0xD2));
         p.setBrush(glass);
         // Leaves a gold rim 11 wide all round, as the frame below is 22 larger in both
         // directions.
         p.drawEllipse(QRectF(106, 75, 108, 116));
         oval(p, QRectF(122, 90, 28, 46), QColor(255, 255, 255, 160));
       }},
      {"tweezers", QColor(0xF2, 0xEA, 0xDE),
       [](QPainter& p) {
         const QColor steel(0x8B, 0x8F, 0x96);
         // Both arms start from the same top edge and spread to separate tips. The second is
         // lighter to set them apart, and the band painted last hides the joint.
         shape(
             p,
             QPolygonF({QPointF(150, 74), QPointF(170, 74), QPointF(150, 252), QPointF(138, 252)}),
             steel);
         shape(
             p,
             QPolygonF({QPointF(150, 74), QPointF(170, 74), QPointF(196, 252), QPointF(184, 252)}),
             steel.lighter(115));
         box(p, QRectF(146, 66, 28, 22), QColor(0xA3, 0x47, 0x5C), 4);
       }},
      {"gift-card", QColor(0xF9, 0xEC, 0xEF),
       [](QPainter& p) {
         p.save();
         // The card is laid out around its own centre, so it tilts in place and its stripes and
         // bow tilt with it.
         p.translate(160, 170);
         p.rotate(-8);
         box(p, QRectF(-110, -70, 220, 140), QColor(0x5A, 0x21, 0x32), 14);
         box(p, QRectF(-110, -30, 220, 18), kGold);
         box(p, QRectF(40, -70, 18, 140), kGold);
         oval(p, QRectF(22, -54, 28, 26), kGold);
         oval(p, QRectF(50, -54, 28, 26), kGold);
         box(p, QRectF(-92, 30, 80, 12), QColor(255, 255, 255, 150), 4);
         p.restore();
       }},
      {"tote-bag", QColor(0xF4, 0xEC, 0xE0),
       [](QPainter& p) {
         p.setPen(QPen(QColor(0xB9, 0x9A, 0x72), 10, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         // The upper half of an ellipse, whose ends lie at y = 115. The bag's top edge is at 112
         // and is painted afterwards, so it hides them.
         p.drawArc(QRectF(112, 60, 96, 110), 0, 180 * 16);
         p.setPen(Qt::NoPen);
         shape(
             p,
             QPolygonF({QPointF(92, 112), QPointF(228, 112), QPointF(244, 260), QPointF(76, 260)}),
             QColor(0xE9, 0xDC, 0xC4));
         // A radius of half the side turns this square into a disc.
         box(p, QRectF(128, 160, 64, 64), QColor(0xA3, 0x47, 0x5C), 32);
       }},
      {"micellar-water", QColor(0xE8, 0xF0, 0xF6),
       [](QPainter& p) {
         box(p, QRectF(136, 66, 48, 28), QColor(0xE8, 0x86, 0x9C), 6);
         box(p, QRectF(112, 90, 96, 170), QColor(255, 255, 255, 170), 20);
         box(p, QRectF(118, 130, 84, 124), QColor(0xD6, 0xE8, 0xF5), 14);
         box(p, QRectF(126, 150, 68, 50), QColor(0xE8, 0x86, 0x9C), 4);
       }},
      {"tint-trio", QColor(0xFB, 0xE6, 0xEC),
       [](QPainter& p) {
         const QColor tints[] = {QColor(0xC9, 0x9A, 0x86), QColor(0x8E, 0x2F, 0x4F),
                                 QColor(0xB4, 0x64, 0x3A)};
         // The middle bottle starts 16 lower and is 16 shorter, so all three stand on one line:
         // 126 + 134 and 142 + 118 both make 260.
         for (int i = 0; i < 3; ++i) {
           box(p, QRectF(92 + i * 52, 70 + (i % 2) * 16, 36, 60), kInk, 8);
           box(p, QRectF(88 + i * 52, 126 + (i % 2) * 16, 44, 134 - (i % 2) * 16), tints[i], 12);
         }
       }},
  };
  return all;
}

// What a product is, by the words of its name; first match wins.
struct Kind {
  // Looked for anywhere in the product's name, ignoring case. The picture must be a name from
  // pictures(), or nothing can be drawn for it.
  const char* words;
  const char* picture;
};
// Order matters where one entry's words contain another's: "Eyeshadow Palette" must stand before
// "Eyeshadow", or palettes would get the single pan. Likewise a "Micellar Cleanser" gets the
// micellar bottle because that entry comes before "Cleanser".
const Kind kKinds[] = {
    {"Lipstick", "lipstick"},
    {"Lip Gloss", "lip-gloss"},
    {"Lip Liner", "lip-liner"},
    {"Lip & Cheek Tint", "tint-trio"},
    {"Foundation", "foundation"},
    {"Concealer", "concealer"},
    {"Pressed Powder", "pressed-powder"},
    {"Setting Powder", "loose-powder"},
    {"Blush", "blush"},
    {"Highlighter", "highlighter"},
    {"Eyeshadow Palette", "eyeshadow-palette"},
    {"Eyeshadow", "eyeshadow"},
    {"Mascara", "mascara"},
    {"Eyeliner", "eyeliner"},
    {"Brow Pencil", "brow-pencil"},
    {"Nail Polish", "nail-polish"},
    {"Micellar", "micellar-water"},
    {"Cleanser", "cleanser"},
    {"Moisturiser", "moisturiser"},
    {"Serum", "serum"},
    {"Sunscreen", "sunscreen"},
    {"Body Butter", "body-butter"},
    {"Parfum", "perfume"},
    {"Hair Oil", "hair-oil"},
    {"Curl", "curl-cream"},
    {"Brush Set", "brush-set"},
    {"Gift Wrapping", "gift-wrap"},
    {"Makeover", "makeover"},
    {"Brow Shaping", "tweezers"},
    {"Gift Card", "gift-card"},
    {"Tote Bag", "tote-bag"},
};

}  // namespace

// In table order; each name is accepted by drawDemoPicture.
QStringList demoPictureNames() {
  QStringList out;
  for (const Picture& pic : pictures()) out << QString::fromLatin1(pic.name);
  return out;
}

QByteArray drawDemoPicture(const QString& name) {
  const Picture* pic = nullptr;
  for (const Picture& candidate : pictures())
    if (name == QLatin1String(candidate.name)) pic = &candidate;
  // An unknown or empty name gives an empty array, which callers can tell from a picture.
  if (!pic) return {};
  // The pixels start out undefined, so the backdrop must fill the whole image before anything
  // else. The format has no transparency: see-through colours blend with what is already painted.
  QImage image(kSide, kSide, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Runs from top to bottom, slightly lighter above and slightly darker below the picture's own
  // colour.
  QLinearGradient backdrop(0, 0, 0, kSide);
  backdrop.setColorAt(0, pic->backdrop.lighter(106));
  backdrop.setColorAt(1, pic->backdrop.darker(106));
  p.fillRect(image.rect(), backdrop);
  // A soft shadow under every object.
  p.setPen(Qt::NoPen);
  // Centred on y = 260, where most objects stand, and painted before them so that they cover its
  // upper part.
  oval(p, QRectF(80, 248, 160, 24), QColor(0, 0, 0, 28));
  pic->draw(p);
  // Painting must be finished before the image is read for saving.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix to tell it by.
  image.save(&buffer, "PNG");
  return bytes;
}

// Expects a JSON object. A missing name reads as empty text, matches no entry and gives an empty
// result, as does a name without any of the listed words.
QString demoPictureFor(const Json& product) {
  const QString name = json::qstr(product.value("name", std::string()));
  for (const Kind& kind : kKinds)
    if (name.contains(QLatin1String(kind.words), Qt::CaseInsensitive))
      return QString::fromLatin1(kind.picture);
  return {};
}
