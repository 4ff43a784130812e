#pragma once

// Judging exported files with independent readers: openpyxl (through
// tests/export/xlsx/read_xlsx.py) for workbooks, poppler's pdfinfo,
// pdftotext and pdffonts for PDFs. And a save dialog answered by the test.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "export/table_export/save_dialog.h"
#include "models/boot.h"

namespace exportfiles {

// Runs `program` with `args`; its standard output, or a null text when it
// could not run or failed.
inline QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool save(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A temporary folder for the files a test writes.
class OutputDir {
 public:
  // Writes `bytes` as `name`; the path, or an empty text when that failed.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    return save(path, bytes) ? path : QString();
  }

 private:
  QTemporaryDir dir_;
};

// The signed-in till of the export tests: Amina Wanjiru of Zentika Beauty,
// Main Street.
inline BootData exportBoot() {
  BootData b;
  b.staff.name = QStringLiteral("Amina Wanjiru");
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  b.receipt.branch = QStringLiteral("Main Street");
  return b;
}

// The workbook as openpyxl reads it (see read_xlsx.py for the shape).
inline QJsonObject readWorkbook(const QString& path) {
  const QString script =
      qEnvironmentVariable("ZTK_SOURCE_DIR") + QStringLiteral("/tests/export/xlsx/read_xlsx.py");
  const QString out = run(QStringLiteral("/usr/bin/python3"), {script, path});
  return QJsonDocument::fromJson(out.toUtf8()).object();
}

// A cell of sheet `sheet` of a workbook read by readWorkbook; empty when the
// cell is not in the file.
inline QJsonObject cell(const QJsonObject& book, int sheet, const QString& ref) {
  return book[QLatin1String("sheets")]
      .toArray()
      .at(sheet)
      .toObject()[QLatin1String("cells")]
      .toObject()[ref]
      .toObject();
}
inline QJsonObject sheet(const QJsonObject& book, int index) {
  return book[QLatin1String("sheets")].toArray().at(index).toObject();
}

// pdfinfo's fields ("Title", "Author", "Pages", "Page size", ...), dates in
// ISO form.
inline QMap<QString, QString> pdfInfo(const QString& path) {
  QMap<QString, QString> fields;
  const QString out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), path});
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0) fields.insert(line.left(colon), line.mid(colon + 1).trimmed());
  }
  return fields;
}

// The text of pages `first`..`last` (0: to the end) in reading order.
inline QString pdfText(const QString& path, int first = 1, int last = 0) {
  QStringList args{QStringLiteral("-f"), QString::number(first)};
  if (last > 0) args << QStringLiteral("-l") << QString::number(last);
  args << QStringLiteral("-layout") << path << QStringLiteral("-");
  return run(QStringLiteral("pdftotext"), args);
}

// Blanks runs squeezed to one, for comparing lines of pdftotext -layout.
inline QString squeezed(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  QString out = text;
  out.replace(blanks, QStringLiteral(" "));
  return out;
}

// pdffonts' table rows.
inline QString pdfFonts(const QString& path) {
  return run(QStringLiteral("pdffonts"), {path});
}

}  // namespace exportfiles

// A save dialog answered by the test: every question is recorded and
// answered, on the next turn of the event loop, with `answer`.
class ScriptedSaveDialog : public SaveDialog {
 public:
  std::optional<QString> answer;
  QList<SaveRequest> asked;

  void ask(const SaveRequest& request, QObject* context, Answer reply) override {
    asked.append(request);
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, [guard, reply, path = answer] {
      if (guard) reply(path);
    });
  }
};
