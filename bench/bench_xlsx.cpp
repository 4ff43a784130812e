// Workbook writer figures on a large table export: 25,000 rows of 10 columns
// (texts and money), the time to build the file and the memory it takes.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "export/xlsx/xlsx.h"

namespace {

// Fills one made-up sheet in memory and has buildXlsx turn the same list into bytes five times.
// Memory figures are differences between readings of the process's peak resident set, which never
// falls, so each is read right after its step and before the repeats.
long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // kilobytes on Linux
}

XSheet bigSheet(int rows) {
  XSheet s;
  s.name = QStringLiteral("Branch stock");
  // Three heading lines, the column header and the data make rows + 4, so the list does not
  // reallocate while it fills.
  s.rows.reserve(rows + 5);
  s.rows.append({XCell("Zentika - Branch stock", XStyle::title)});
  s.rows.append({XCell("Main Street - exported 2025-03-05 09:07 by Bench", XStyle::muted)});
  s.rows.append({XCell("Filters: none", XStyle::muted)});
  QList<XCell> header;
  for (const char* label :
       {"Product", "Shade", "SKU", "Category", "Brand", "Stock", "Price", "Cost", "Value", "Note"})
    header.append(XCell(label, XStyle::header));
  s.rows.append(header);
  // Values cycle with the index: row 407 gets stock 7, price 507 and value 3549. The &, < and > in
  // the texts need escaping in XML.
  for (int i = 0; i < rows; ++i) {
    s.rows.append({
        XCell(QStringLiteral("Product number %1 with a longer name").arg(i)),
        XCell(QStringLiteral("Shade %1").arg(i % 12)),
        XCell(QStringLiteral("6001%1").arg(i, 8, 10, QChar('0'))),
        XCell(QStringLiteral("Category %1").arg(i % 30)),
        XCell(QStringLiteral("Brand & Co %1").arg(i % 50)),
        XCell(i % 400, XStyle::money),
        XCell(100 + i % 5000, XStyle::money),
        XCell(60 + i % 3000, XStyle::money),
        XCell(qint64(i % 400) * (100 + i % 5000), XStyle::money),
        XCell(i % 7 == 0 ? QStringLiteral("Reorder <soon>") : QString()),
    });
  }
  s.widths = {30, 12, 16, 16, 16, 9, 12, 12, 14, 18};
  // Counted from 1: the header follows three heading lines, and 25,000 data rows end at 25004.
  s.headerRow = 4;
  s.lastRow = 4 + rows;
  return s;
}

}  // namespace

int main() {
  const int rows = 25000;
  const long startKb = maxRssKb();
  const QList<XSheet> sheets = {bigSheet(rows)};
  const long inputKb = maxRssKb();

  QElapsedTimer t;
  t.start();
  QByteArray first = buildXlsx(sheets);
  const double firstMs = t.nsecsElapsed() / 1e6;
  const long afterKb = maxRssKb();
  const qsizetype size = first.size();
  first.clear();
  first.squeeze();

  double best = firstMs;
  for (int i = 0; i < 4; ++i) {
    t.restart();
    const QByteArray again = buildXlsx(sheets);
    // Read before the result is freed, so freeing is not timed.
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }

  std::printf("xlsx, %d rows x 10 columns:          %8.1f ms first, %.1f ms best of 5\n", rows,
              firstMs, best);
  std::printf("file size:                           %8.1f MB\n", size / 1e6);
  std::printf("peak memory of the input rows:       %8.1f MB\n", (inputKb - startKb) / 1024.0);
  // Near zero when the build fits under the peak already reached.
  std::printf("peak memory added by buildXlsx:      %8.1f MB\n", (afterKb - inputKb) / 1024.0);
  std::printf("peak resident set, whole run:        %8.1f MB\n", maxRssKb() / 1024.0);
  return 0;
}
