#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "theme/colors.h"

class QPainter;

// One icon of the set: the named drawing in a square box of `size`, tinted
// to a one-colour silhouette. An unknown name leaves the box empty.
class IconView : public QWidget {
  Q_OBJECT
 public:
  IconView(const QString& name, int size, const QColor& color = ZtkColors::inkSoft,
           QWidget* parent = nullptr);

  QString name() const { return name_; }
  QColor color() const { return color_; }
  int iconSize() const { return size_; }
  void setName(const QString& name);
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  int size_;
  QColor color_;
};

// A rounded square tile (corner radius 14) holding a centred icon.
class IconTile : public QWidget {
  Q_OBJECT
 public:
  IconTile(const QString& name, int side, int iconSize, const QColor& background,
           const QColor& color, QWidget* parent = nullptr);

  void setName(const QString& name);
  void setColors(const QColor& background, const QColor& color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  int iconSize_;
  QColor background_;
  QColor color_;
};

// The icon set of the till. Drawings are SVG assets (24-unit view box)
// compiled into the application; they are tinted in source-in blending and
// cached per name, size, colour and pixel ratio.
namespace ZtkIcons {
struct IconOptions {
  QColor color = ZtkColors::inkSoft;
};
struct TileOptions {
  QColor background = ZtkColors::surfaceHigh;
  QColor color = ZtkColors::brand;
};

// The 38 names of the set.
const QStringList& names();
// True when `name` has a drawing.
bool exists(const QString& name);

// The tinted drawing at `size` logical pixels; transparent for an unknown name.
QPixmap pixmap(const QString& name, int size, const QColor& color = ZtkColors::inkSoft,
               qreal devicePixelRatio = 1.0);
// Paints the tinted drawing centred in `rect` at `size`.
void paint(QPainter& p, const QRectF& rect, const QString& name, int size,
           const QColor& color = ZtkColors::inkSoft);
// A QIcon for Qt widgets that take one (menus, tool buttons, combo items).
QIcon qicon(const QString& name, int size, const QColor& color = ZtkColors::inkSoft);

// View elements.
IconView* icon(const QString& name, int size, const IconOptions& options = {},
               QWidget* parent = nullptr);
IconTile* tile(const QString& name, int side, int iconSize, const TileOptions& options = {},
               QWidget* parent = nullptr);

// Shortcuts for icons drawn in several places with the same settings.
IconView* search(const IconOptions& options = {});
IconView* print(int size, const IconOptions& options = {});
IconView* refresh(int size, const IconOptions& options = {});
IconView* more(int size, const IconOptions& options = {});
IconView* download(const QColor& color);
IconView* filePdf();
IconView* fileExcel();
IconView* device(int size, const QColor& color);
IconView* users(int size, const QColor& color);
IconView* scan(int size, const QColor& color);
IconView* alert(int size, const QColor& color);
IconView* cart(const QColor& color);
IconView* grid(const QColor& color);
IconView* forward(const QColor& color);
IconView* clock();
IconView* returnIcon();
IconView* info();
IconView* cash();
IconView* cloud();
IconView* cloudOff();
}  // namespace ZtkIcons
