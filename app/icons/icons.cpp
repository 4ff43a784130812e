/*
 * Draws one-colour icons from SVG resources and hands them out as pixmaps, QIcons and widgets.
 * Drawing goes through pixmap(), which looks in QPixmapCache first and otherwise renders a parsed
 * drawing, shared per name, and tints it. The widgets hold just names, sizes and colours and ask
 * for the pixmap again at each paint, so a setter only has to store the value and call update().
 * The renderer table has no lock, so calls belong on the GUI thread.
 */
#include "icons/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <memory>

namespace {

QString assetPath(const QString& name) {
  return QStringLiteral(":/ztk/icons/") + name + QStringLiteral(".svg");
}

// One renderer per name, made on first use; nullptr for an unknown name or
// a drawing that does not load.
QSvgRenderer* renderer(const QString& name) {
  // Entries are never removed or replaced, so the raw pointers handed out stay valid until the
  // program ends.
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  // A failed name is stored as a null pointer too, so an unknown icon costs one file lookup and
  // not one per paint.
  auto it = renderers.constFind(name);
  if (it != renderers.constEnd()) return it->get();
  std::shared_ptr<QSvgRenderer> r;
  if (!name.isEmpty() && QFile::exists(assetPath(name))) {
    r = std::make_shared<QSvgRenderer>(assetPath(name));
    if (!r->isValid()) r.reset();
  }
  renderers.insert(name, r);
  return r.get();
}

}  // namespace

namespace ZtkIcons {

// Drawing does not consult this list: exists() and pixmap() go by the resource file. A new drawing
// has to be added here by hand to be listed.
const QStringList& names() {
  static const QStringList all = {
      "alert",    "back",         "box",           "card",    "cart",     "cash",      "chart",
      "check",    "chevron-left", "chevron-right", "clock",   "cloud",    "cloud_off", "device",
      "download", "file_excel",   "file_pdf",      "forward", "grid",     "info",      "lock",
      "logout",   "minus",        "more",          "phone",   "plus",     "print",     "receipt",
      "refresh",  "return",       "scan",          "search",  "settings", "shield",    "tag",
      "users",    "wifi",         "wifi_off"};
  return all;
}

// Not a mere lookup: the first call for a name loads and parses its drawing, which later painting
// then reuses.
bool exists(const QString& name) {
  return renderer(name) != nullptr;
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
  // A ratio of zero or below counts as 1.
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  // Device pixels: size 18 at ratio 1.5 gives 27. At least 1, because an image without pixels is
  // null and cannot be painted on.
  const int px = qMax(1, qRound(size * dpr));
  // rgba() includes the alpha, so tints that differ only in opacity get separate entries.
  const QString key =
      QStringLiteral("ztk-icon|%1|%2|%3").arg(name).arg(px).arg(color.rgba(), 8, 16);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels. The transparent ground is also what keeps the tint inside
  // the drawing's shape.
  image.fill(Qt::transparent);
  // For an unknown name the image stays transparent but keeps its full size, and is cached like
  // the others.
  if (QSvgRenderer* r = renderer(name)) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(0, 0, px, px));
    // Source-in: the tint takes every colour of the drawing, its shape and
    // transparency stay.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  QPixmap out = QPixmap::fromImage(image);
  // Changes no pixels, only how they are measured: 36 pixels at ratio 2 count as 18 logical units.
  out.setDevicePixelRatio(dpr);
  QPixmapCache::insert(key, out);
  return out;
}

// Renders at the ratio of the device painted on, so the icon stays sharp on dense screens. In a
// rectangle 40 wide from 0, size 18 starts at 20 - 9 = 11.
void paint(QPainter& p, const QRectF& rect, const QString& name, int size, const QColor& color) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QPixmap pm = pixmap(name, size, color, dpr);
  const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
  // The target is in logical units, the source in the pixmap's own pixels. Naming both fills the
  // box exactly even where the pixel size was rounded, such as 17 at 1.25 becoming 21.
  p.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pm, QRectF(pm.rect()));
}

QIcon qicon(const QString& name, int size, const QColor& color) {
  QIcon icon;
  icon.addPixmap(pixmap(name, size, color, 1.0));
  icon.addPixmap(pixmap(name, size, color, 2.0));
  // The disabled form ignores `color` and exists at ratio 1 only.
  icon.addPixmap(pixmap(name, size, ZtkColors::faint, 1.0), QIcon::Disabled);
  return icon;
}

// Without a parent the caller owns the widget until a layout or parent takes it. The shortcuts
// below pass none.
IconView* icon(const QString& name, int size, const IconOptions& options, QWidget* parent) {
  return new IconView(name, size, options.color, parent);
}

IconTile* tile(const QString& name, int side, int iconSize, const TileOptions& options,
               QWidget* parent) {
  return new IconTile(name, side, iconSize, options.background, options.color, parent);
}

IconView* search(const IconOptions& o) {
  return icon("search", 18, o);
}
IconView* print(int size, const IconOptions& o) {
  return icon("print", size, o);
}
IconView* refresh(int size, const IconOptions& o) {
  return icon("refresh", size, o);
}
IconView* more(int size, const IconOptions& o) {
  return icon("more", size, o);
}
IconView* download(const QColor& color) {
  return icon("download", 18, {color});
}
IconView* filePdf() {
  return icon("file_pdf", 18);
}
IconView* fileExcel() {
  return icon("file_excel", 18);
}
IconView* device(int size, const QColor& color) {
  return icon("device", size, {color});
}
IconView* users(int size, const QColor& color) {
  return icon("users", size, {color});
}
IconView* scan(int size, const QColor& color) {
  return icon("scan", size, {color});
}
IconView* alert(int size, const QColor& color) {
  return icon("alert", size, {color});
}
IconView* cart(const QColor& color) {
  return icon("cart", 22, {color});
}
IconView* grid(const QColor& color) {
  return icon("grid", 22, {color});
}
IconView* forward(const QColor& color) {
  return icon("forward", 20, {color});
}
IconView* clock() {
  return icon("clock", 17, {ZtkColors::inkSoft});
}
// Not named after its drawing like its neighbours, since `return` is a C++ keyword.
IconView* returnIcon() {
  return icon("return", 16, {ZtkColors::inkSoft});
}
IconView* info() {
  return icon("info", 15, {ZtkColors::muted});
}
// White, like the two clouds below, so it needs a darker ground to be seen.
IconView* cash() {
  return icon("cash", 16, {ZtkColors::white});
}
IconView* cloud() {
  return icon("cloud", 26, {ZtkColors::white});
}
IconView* cloudOff() {
  return icon("cloud_off", 26, {ZtkColors::white});
}

}  // namespace ZtkIcons

// The fixed size keeps layouts from stretching the box. Assistive tools are given the drawing's
// name as it stands.
IconView::IconView(const QString& name, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(color) {
  setFixedSize(size, size);
  setAccessibleName(name);
  setAttribute(Qt::WA_TranslucentBackground);
}

// An unchanged name returns early and saves a repaint.
void IconView::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  setAccessibleName(name);
  update();
}

void IconView::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ZtkIcons::paint(p, rect(), name_, size_, color_);
}

IconTile::IconTile(const QString& name, int side, int iconSize, const QColor& background,
                   const QColor& color, QWidget* parent)
    : QWidget(parent), name_(name), iconSize_(iconSize), background_(background), color_(color) {
  setFixedSize(side, side);
  setAccessibleName(name);
}

// Unlike IconView, the tile repaints even when the value is the same.
void IconTile::setName(const QString& name) {
  name_ = name;
  setAccessibleName(name);
  update();
}

void IconTile::setColors(const QColor& background, const QColor& color) {
  background_ = background;
  color_ = color;
  update();
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Without this the default pen would draw an outline round the tile.
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  // Painted after the background, which would otherwise cover it.
  ZtkIcons::paint(p, rect(), name_, iconSize_, color_);
}
