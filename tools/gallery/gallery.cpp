/*
 * Collects pages as they register and turns the chosen ones into PNG files. For each page the
 * runner builds the window, fixes its size, shows it, lets events run, calls the page's own step
 * if it has one, takes the picture and deletes the window. Pages run one after another in the same
 * process, in name order, so application-wide state set by one page is still there for the next.
 */
#include "gallery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "theme/colors.h"
#include "theme/text.h"

namespace {
QList<GalleryPage>& registry() {
  // Being local, the list is built on first use, so pages can register from static initialisers in
  // other files whatever order those files are initialised in.
  static QList<GalleryPage> pages;
  return pages;
}

// Lets layouts, deferred work and zero-time timers run.
void settle(int ms = 120) {
  QElapsedTimer t;
  t.start();
  // Each round handles what is pending and then waits about 10 ms in an event loop of its own, so
  // timers have time to come due. The limit is checked between rounds, so the wait can run a
  // little over.
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// The window's own picture with the windows opened over it (dialogs) drawn
// in place.
QImage shoot(QWidget* window) {
  QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QPainter p(&image);
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible() || !top->parentWidget()) continue;
    // Leaves out windows whose parent belongs to another top-level window.
    if (top->parentWidget()->window() != window) continue;
    // Screen positions become offsets in the picture: a dialog at (340, 200) over a window at
    // (100, 50) is drawn at (240, 150).
    p.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
  }
  return image;
}
}  // namespace

bool registerGalleryPage(GalleryPage page) {
  registry().append(std::move(page));
  return true;
}

QList<GalleryPage> galleryPages() {
  QList<GalleryPage> pages = registry();
  std::sort(pages.begin(), pages.end(),
            [](const GalleryPage& a, const GalleryPage& b) { return a.name < b.name; });
  return pages;
}

GallerySheet::GallerySheet(const QString& title, const QString& note) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ZtkColors::page);
  setPalette(pal);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(32, 26, 32, 26);
  column_->setSpacing(10);
  column_->addWidget(ZtkText::label(title, ZtkText::style(ZtkText::Role::headlineSmall)));
  if (!note.isEmpty())
    column_->addWidget(ZtkText::label(note, ZtkText::style(ZtkText::Role::bodySmall)));
  column_->addSpacing(6);
}

QHBoxLayout* GallerySheet::row(const QString& caption) {
  auto* caption_ =
      ZtkText::label(caption.toUpper(),
                     {.size = 11, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
  column_->addSpacing(4);
  column_->addWidget(caption_);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  column_->addLayout(row);
  return row;
}

int renderGallery(const QString& outDir, const QStringList& filters) {
  QDir dir(outDir);
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "gallery: cannot create %s\n", qPrintable(outDir));
    return 1;
  }
  int failures = 0;
  int count = 0;
  for (const GalleryPage& page : galleryPages()) {
    // A slash would name a subfolder, so "checkout/held-sales" is saved as
    // "checkout-held-sales.png".
    const QString base = QString(page.name).replace(QLatin1Char('/'), QLatin1Char('-'));
    // A filter matches the page's name or its file name.
    if (!filters.isEmpty() && std::none_of(filters.begin(), filters.end(), [&](const QString& f) {
          return page.name.contains(f) || base.contains(f);
        }))
      continue;
    // The pointer turns null if the window is destroyed during the waits or the page's step. The
    // test before the shot then counts a failure, and the delete below does nothing.
    QPointer<QWidget> window = page.build ? page.build() : nullptr;
    if (!window) {
      std::fprintf(stderr, "gallery: %s built nothing\n", qPrintable(page.name));
      ++failures;
      continue;
    }
    window->setWindowTitle(page.name);
    // Exactly the page's size: a page that does not fit shows as clipped.
    window->setFixedSize(page.size);
    window->show();
    window->activateWindow();
    settle();
    if (page.shown) {
      page.shown(window);
      settle(250);
    }
    const QString file = dir.filePath(base + QStringLiteral(".png"));
    if (!window || !shoot(window).save(file)) {
      std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(file));
      ++count;
    }
    delete window.data();
    // Lets events left over from the deleted window run before the next page is built.
    settle(20);
  }
  std::printf("%d pictures, %d failures\n", count, failures);
  return failures;
}
