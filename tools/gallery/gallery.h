#pragma once

#include <QHBoxLayout>
#include <QList>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

// One picture of the gallery. `build` makes the window's content with
// fixture data; the runner sizes it, shows it with the real fonts and theme
// and waits for layouts. `shown`, when given, runs once the window is on
// screen (open a dialog, focus a field, show a snack): dialogs opened over
// the window are drawn into the same picture. The runner deletes the window
// (and so everything parented to it) after the shot.
struct GalleryPage {
  // "area/what": saved as "area-what.png".
  QString name;
  std::function<QWidget*()> build;
  std::function<void(QWidget* window)> shown = {};
  QSize size = {1280, 800};
};

// Registers a page; returns true so it can initialise a static.
bool registerGalleryPage(GalleryPage page);
// Every registered page, sorted by name.
QList<GalleryPage> galleryPages();

// In any .cpp of the gallery:
//   ZTK_GALLERY_PAGE({"register/empty-order", [] { return buildRegister(fixture()); }});
#define ZTK_GALLERY_CONCAT2(a, b) a##b
#define ZTK_GALLERY_CONCAT(a, b) ZTK_GALLERY_CONCAT2(a, b)
#define ZTK_GALLERY_PAGE(...)                                                        \
  static const bool ZTK_GALLERY_CONCAT(ztkGalleryPage_, __LINE__) [[maybe_unused]] = \
      registerGalleryPage(GalleryPage __VA_ARGS__)

// A plain sheet for showing pieces side by side: page background, a heading
// and captioned rows.
class GallerySheet : public QWidget {
 public:
  explicit GallerySheet(const QString& title, const QString& note = {});
  // A captioned row; add samples to the returned layout.
  QHBoxLayout* row(const QString& caption);
  // The sheet's column, for anything that is not a row.
  QVBoxLayout* column() const { return column_; }

 private:
  QVBoxLayout* column_;
};

// Renders the pages whose names contain one of `filters` (all when empty)
// into `outDir`; returns the number of failures.
int renderGallery(const QString& outDir, const QStringList& filters);
