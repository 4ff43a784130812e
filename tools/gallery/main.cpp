// Renders the registered gallery pages to PNG files.
//   gallery OUTDIR [NAME-FILTER...]   pictures of the pages whose names contain a filter
//   gallery --list                    the page names
// Runs anywhere with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "gallery.h"
#include "theme/theme.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  installZtkTheme();

  QStringList args = app.arguments().mid(1);
  if (args.value(0) == QLatin1String("--list")) {
    for (const GalleryPage& page : galleryPages()) std::printf("%s\n", qPrintable(page.name));
    return 0;
  }
  if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
    std::fprintf(stderr, "usage: gallery OUTDIR [NAME-FILTER...] | gallery --list\n");
    return 2;
  }
  const QString outDir = args.takeFirst();
  return renderGallery(outDir, args) ? 1 : 0;
}
