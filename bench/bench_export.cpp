// Export figures: the sales report of 25,000 sales (the most one file holds)
// as XLSX and PDF, and a table export of 10,000 rows in both formats, with
// the time each takes and the memory it adds. Set ZTK_BENCH_OUT to a folder
// to keep the files for a look.
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "export/sales_export/sales_export.h"
#include "export/table_export/table_export.h"

namespace {

// The peak resident size of the process so far. It never falls, so the difference of two readings
// shows only growth beyond the earlier peak.
long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // kilobytes on Linux
}

// Builds the same report on every run: each field follows from the index, with different periods
// (5 statuses, 4 names, 7 item counts), so that the rows mix without any randomness and timings
// stay comparable.
SalesExportData bigReport(int n) {
  SalesExportData d;
  d.businessName = QStringLiteral("Zentika Beauty");
  d.branch = QStringLiteral("Main Street");
  d.period = QStringLiteral("All time");
  d.filters = {QStringLiteral("Paid by: Cash"), QStringLiteral("Sorted: Oldest first")};
  d.exportedBy = QStringLiteral("Amina Wanjiku");
  d.generatedAt = QDateTime(QDate(2025, 3, 7), QTime(14, 5));
  d.sales.reserve(n);
  const QStringList names = {QString(), QStringLiteral("Grace Njeri"),
                             QStringLiteral("Peter Otieno Mwangi"), QStringLiteral("Akinyi")};
  const char* statuses[] = {"completed", "completed", "pending_verification", "voided", "refunded"};
  for (int i = 0; i < n; ++i) {
    SaleSummary s;
    s.id = i + 1;
    s.saleNo = QStringLiteral("MS-2025-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
    // Totals run from 150 to 25,149: sale 0 gives 150, sale 1 gives 187, and the remainder wraps
    // the product before the base is added.
    s.total = 150 + (i * 37) % 25000;
    s.status = QString::fromLatin1(statuses[i % 5]);
    // 400 sales a day, 97 seconds apart from 08:00. The last of a day is 399 * 97 = 38,703 seconds
    // later, at 18:45:03, so no sale crosses midnight; index 400 starts the next day at 08:00.
    s.createdAt = QDateTime(QDate(2025, 1, 1).addDays(i / 400), QTime(8, 0).addSecs(i % 400 * 97))
                      .toUTC()
                      .toString(Qt::ISODate);
    s.customerName = names[i % names.size()];
    s.customerPhone =
        i % 3 ? QStringLiteral("0712 345 %1").arg(i % 1000, 3, 10, QLatin1Char('0')) : QString();
    s.cashier = i % 2 ? QStringLiteral("Amina Wanjiku") : QStringLiteral("Brian Kiprop");
    s.itemsCount = 1 + i % 7;
    s.methods = i % 4 ? QStringList{QStringLiteral("cash")}
                      : QStringList{QStringLiteral("cash"), QStringLiteral("mpesa_manual")};
    s.returnsCount = i % 23 == 0 ? 1 : 0;
    // Every fifth sale is refunded, and half its total goes back in whole units: index 4 has a
    // total of 298 and a refund of 149.
    s.refunded = s.status == QLatin1String("refunded") ? s.total / 2 : 0;
    d.sales.append(s);
  }
  // The count is 1,234 above the rows held, in keeping with the truncated flag below. The summary
  // figures are fixed numbers, not sums over the rows, though the two method values do add up to
  // `value`.
  d.count = n + 1234;
  d.value = 123456789;
  d.refunded = 456789;
  d.byMethod = {Json{{"method", "cash"}, {"count", 20000}, {"value", 100000000}},
                Json{{"method", "mpesa_manual"}, {"count", 6000}, {"value", 23456789}}};
  d.byStatus = {Json{{"status", "completed"}, {"count", 15000}, {"value", 90000000}},
                Json{{"status", "voided"}, {"count", 5000}, {"value", 1000000}}};
  d.truncated = true;
  return d;
}

ExportTable bigTable(int n, int columns) {
  ExportTable t;
  t.title = QStringLiteral("Branch stock");
  t.slug = QStringLiteral("branch-stock");
  t.filters = {QStringLiteral("In stock")};
  const char* labels[] = {"Product", "Shade", "SKU", "Category", "Stock", "Price", "Value"};
  // The flag `c >= 4` must agree with the test in the row loop below, which puts integers in those
  // same columns. Seven columns give three of integers, five give one.
  for (int c = 0; c < columns; ++c)
    t.columns.append({QString::fromLatin1(labels[c % 7]), c >= 4, c == 0 ? 30.0 : 12.0});
  t.rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    QList<ExportValue> row;
    for (int c = 0; c < columns; ++c) {
      if (c >= 4)
        row.append(qint64(i * (c + 3) % 100000));
      else
        row.append(QStringLiteral("%1 %2").arg(QString::fromLatin1(labels[c])).arg(i));
    }
    t.rows.append(row);
  }
  t.totals = true;
  return t;
}

// Does nothing unless the variable names a folder, which is created when missing. A file of the
// same name is overwritten, and one that cannot be opened is skipped without a message.
void keep(const char* name, const QByteArray& bytes) {
  const QString dir = qEnvironmentVariable("ZTK_BENCH_OUT");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Runs `make` `runs` times, printing its time (min / median / max over the
// runs, against `targetMs` when one is given), the file size and the memory
// the first run added on top of its input.
void measure(const char* what, const char* file, const std::function<QByteArray()>& make,
             int runs = 1, double targetMs = 0) {
  // Callers build their input before calling, so this reading already includes it and the
  // difference taken later leaves it out.
  const long before = maxRssKb();
  std::vector<double> ms;
  QByteArray bytes;
  long added = 0;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    bytes = make();
    ms.push_back(t.nsecsElapsed() / 1e6);
    // Only the first run counts: the peak stays up afterwards, so later runs would mostly reuse
    // memory that is already part of it.
    if (i == 0) added = maxRssKb() - before;
  }
  // Sorting puts the minimum first and the maximum last, with the median at size / 2: index 1 of
  // three runs. `runs` must be at least 1, or there is no element to read.
  std::sort(ms.begin(), ms.end());
  if (runs == 1)
    std::printf("%-32s %8.1f ms", what, ms[0]);
  else
    std::printf("%-32s %8.1f / %.1f / %.1f ms (min / median / max of %d)", what, ms.front(),
                ms[ms.size() / 2], ms.back(), runs);
  if (targetMs > 0)
    std::printf(", target %.0f ms: %s", targetMs,
                ms[ms.size() / 2] <= targetMs ? "met" : "NOT MET");
  std::printf(" %6.1f MB file, peak memory +%.1f MB (%.1f MB in all)\n", bytes.size() / 1e6,
              added / 1024.0, maxRssKb() / 1024.0);
  // The file is written after the timing and the memory readings, so disk work affects neither
  // figure.
  keep(file, bytes);
}

const ExportMeta kMeta{QStringLiteral("Zentika Beauty"), QStringLiteral("Main Street"),
                       QStringLiteral("Amina Wanjiku"), QDateTime(QDate(2025, 3, 7), QTime(14, 5))};

// Runs the one case called `name`; the names must match the list in main(), since an unknown one
// prints nothing. Each input is built outside the measured function, which keeps its cost out of
// the time.
void runCase(const QString& name) {
  if (name == QLatin1String("sales-xlsx")) {
    const SalesExportData report = bigReport(25000);
    measure(
        "sales report xlsx, 25,000 sales", "sales.xlsx", [&] { return salesXlsx(report); }, 3, 500);
  } else if (name == QLatin1String("sales-pdf")) {
    const SalesExportData report = bigReport(25000);
    measure(
        "sales report pdf, 25,000 sales", "sales.pdf", [&] { return salesPdf(report); }, 3, 5000);
  } else if (name == QLatin1String("table-xlsx")) {
    const ExportTable wide = bigTable(10000, 7);
    measure("table xlsx, 10,000 rows x 7", "table.xlsx", [&] { return tableXlsx(wide, kMeta); });
  } else if (name == QLatin1String("table-pdf-portrait")) {
    const ExportTable narrow = bigTable(10000, 5);
    measure("table pdf, 10,000 rows x 5", "table-portrait.pdf",
            [&] { return tablePdf(narrow, kMeta); });
  } else if (name == QLatin1String("table-pdf-landscape")) {
    const ExportTable wide = bigTable(10000, 7);
    measure("table pdf, 10,000 rows x 7", "table-landscape.pdf",
            [&] { return tablePdf(wide, kMeta); });
  }
}

}  // namespace

// Each case runs in a process of its own so that its peak memory is its own.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // With an argument the process is a child that runs a single case; without one it is the parent,
  // which starts this same program once for each case.
  if (argc > 1) {
    runCase(QString::fromLocal8Bit(argv[1]));
    return 0;
  }
  for (const char* name :
       {"sales-xlsx", "sales-pdf", "table-xlsx", "table-pdf-portrait", "table-pdf-landscape"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(name)});
    // Waits without a time limit, so the cases run one after another and do not compete for the
    // processor. The child's output is captured and printed once it has ended, while its errors
    // pass straight through.
    child.waitForFinished(-1);
    std::fputs(child.readAllStandardOutput().constData(), stdout);
  }
  return 0;
}
