#include "export/table_export/export_common.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include "export/pdf/pdf_document.h"
#include "store/pos_store.h"

QString two(int n) {
  // A report writes this twice per sale: without arg()'s parsing of a
  // pattern for the numbers of the clock and the calendar.
  if (n >= 0 && n < 100) {
    const QChar digits[2] = {QChar(u'0' + n / 10), QChar(u'0' + n % 10)};
    return QString(digits, 2);
  }
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString exportDate(const QDateTime& time) {
  const QDate d = time.date();
  return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') +
         two(d.day());
}

QString exportTime(const QDateTime& time) {
  const QTime t = time.time();
  return two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

QString exportStamp(const QDateTime& time) {
  return exportDate(time) + QLatin1Char(' ') + exportTime(time);
}

QString branchSlug(const QString& branch) {
  QString out;
  bool dash = false;
  for (const QChar c : branch.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
      if (dash && !out.isEmpty()) out.append(QLatin1Char('-'));
      dash = false;
      out.append(c);
    } else {
      dash = true;
    }
  }
  return out.isEmpty() && branch.isEmpty() ? QStringLiteral("branch") : out;
}

QString exportExtension(const QString& kind) {
  return kind == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("xlsx");
}

QString suggestedExportName(const QString& prefix, const QString& branch, const QDateTime& time,
                            const QString& ext) {
  const QTime t = time.time();
  return prefix + QLatin1Char('-') + branchSlug(branch) + QLatin1Char('-') + exportDate(time) +
         QLatin1Char('-') + two(t.hour()) + two(t.minute()) + QLatin1Char('.') + ext;
}

QString withExtension(const QString& path, const QString& ext) {
  const QString dotted = QLatin1Char('.') + ext;
  return path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

QString exportFileName(const QString& path) {
  const qsizetype cut =
      qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QString exportTypeLabel(const QString& ext) {
  return ext == QLatin1String("pdf") ? QStringLiteral("PDF document")
                                     : QStringLiteral("Excel workbook");
}

ExportMeta exportMeta(const PosStore& store, const QDateTime& time) {
  ExportMeta m;
  m.time = time;
  m.branch = store.receiptBranch();
  if (m.branch.isEmpty()) m.branch = QStringLiteral("branch");
  if (const auto boot = store.boot()) {
    m.business = boot->receipt.businessName;
    m.user = boot->staff.name;
  } else {
    m.business = QStringLiteral("Zentika");
    m.user = store.deviceName();  // "ZTK POS" when none is stored
  }
  return m;
}

ExportFailure::ExportFailure(Kind kind, const QString& detail)
    : std::runtime_error(detail.toStdString()), kind_(kind), detail_(detail) {}

QString ExportFailure::message() const {
  if (kind_ == Kind::File)
    return QStringLiteral("Could not save the file: ") + detail_ +
           QStringLiteral(". Is it open in another program?");
  return QStringLiteral("Export failed: ") + detail_;
}

void writeExportFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);  // never falls back to writing over the old file
  auto fail = [&file] {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw ExportFailure(
        ExportFailure::Kind::File,
        reason.isEmpty() ? QStringLiteral("the file could not be written") : reason);
  };
  // Unbuffered, so every write reaches the system at once. A write that
  // stops part-way reports no reason of its own; the write of the rest then
  // fails with the system's ("File too large", "No space left on device").
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail();
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) fail();
    done += n;
  }
  if (!file.commit()) fail();
}

void writePdfLater(QObject* context, std::shared_ptr<const Pdf::Document> pdf, const QString& path,
                   std::function<void()> written,
                   std::function<void(const ExportFailure&)> failed) {
  // The work belongs to the application, not to the screen that asked: the
  // person chose the path while it was open, so the file is written anyway.
  QPointer<QObject> asker(context);
  Pdf::Document::renderLater(
      std::move(pdf), QCoreApplication::instance(),
      [asker, path, written, failed](const QByteArray& bytes) {
        try {
          writeExportFile(path, bytes);
        } catch (const ExportFailure& e) {
          if (asker) failed(e);
          return;
        }
        if (asker) written();
      },
      [asker, failed](const QString& error) {
        if (asker) failed(ExportFailure(ExportFailure::Kind::Other, error));
      });
}

void openExportedFile(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString exportedMessage(qsizetype count, const QString& one, const QString& many,
                        const QString& path) {
  return QStringLiteral("Exported %1 %2 to %3")
      .arg(count)
      .arg(count == 1 ? one : many, exportFileName(path));
}
