#pragma once

// The pieces buildXlsx is made of, open to tests so each can be checked on
// its own. Not meant for callers outside the writer.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include "export/xlsx/xlsx.h"

namespace xlsx {

// One ZIP entry: its name inside the archive and its bytes.
struct Part {
  QString name;
  QByteArray data;
};

// XML parts, each a complete document on one line.
QString contentTypes(int count);
QString rootRels();
QString workbook(const QList<XSheet>& sheets);
QString workbookRels(int count);
QString styles();
QString sheet(const XSheet& sheet);
// The same worksheet as the UTF-8 bytes the workbook holds.
QByteArray sheetXml(const XSheet& sheet);

// 0-based column index to letters: 0 -> A, 25 -> Z, 26 -> AA, 702 -> AAA.
QString col(int index);
// Length of the longest row; 0 without rows.
int maxCols(const XSheet& sheet);
// True when the sheet gets an autofilter and its hidden filter name.
bool hasFilter(const XSheet& sheet);
// The tab name as written (before XML escaping); `index` is 0-based.
QString safeSheetName(const QString& name, int index);
// Drops what XML 1.0 cannot carry and escapes & < > and the double quote.
QString esc(const QString& text);
// Number text of a cell value or width: 1500, -3, 12.5, 38.0, 1e+16.
QString numberText(qint64 n);
QString numberText(double x);

// ZIP archive of stored entries, in the order given, all carrying the local
// time of the call (from Clock) as their DOS time stamp.
QByteArray zip(const QList<Part>& parts);
quint32 crc32(const char* data, qsizetype size);
inline quint32 crc32(const QByteArray& data) {
  return crc32(data.constData(), data.size());
}
quint16 dosTime(const QTime& t);
quint16 dosDate(const QDate& d);

}  // namespace xlsx
