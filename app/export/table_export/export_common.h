#pragma once

// What the table export and the sales report export share: date texts,
// suggested file names, who and where an export comes from, writing the
// file and opening it afterwards. No widgets.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class PosStore;
class QObject;
namespace Pdf {
class Document;
}

// `n` in decimal, filled on the left with "0" to two characters.
QString two(int n);
// "2025-03-07".
QString exportDate(const QDateTime& time);
// "14:05".
QString exportTime(const QDateTime& time);
// "2025-03-07 14:05".
QString exportStamp(const QDateTime& time);

// The branch in a file name: lower case, every run of characters other than
// a-z and 0-9 one "-", none at either end; "branch" when nothing is left of
// an empty text. "  North / Gate  " -> "north-gate".
QString branchSlug(const QString& branch);
// "pdf" for the kind "pdf", else "xlsx".
QString exportExtension(const QString& kind);
// `prefix`-`branchSlug`-yyyy-MM-dd-HHmm.`ext`, e.g.
// branch-stock-main-street-2025-03-05-0907.xlsx.
QString suggestedExportName(const QString& prefix, const QString& branch, const QDateTime& time,
                            const QString& ext);
// `path` ending in "." + `ext` in any case stays; else "." + `ext` is added.
QString withExtension(const QString& path, const QString& ext);
// The file name of `path`: what follows its last "/" or "\".
QString exportFileName(const QString& path);
// The save dialog's type label: "PDF document" or "Excel workbook".
QString exportTypeLabel(const QString& ext);

// Who and where an export comes from.
struct ExportMeta {
  QString business;  // the receipt profile's business name; "Zentika" without boot data
  QString branch;    // PosStore::receiptBranch, or "branch"
  QString user;      // the staff member; without boot data the till name
  QDateTime time;    // the moment of the export, local time
};
ExportMeta exportMeta(const PosStore& store, const QDateTime& time);

// A failure of an export, with the text the user sees.
class ExportFailure : public std::runtime_error {
 public:
  enum class Kind { File, Other };
  ExportFailure(Kind kind, const QString& detail);

  Kind kind() const { return kind_; }
  QString detail() const { return detail_; }
  // "Could not save the file: <detail>. Is it open in another program?" or
  // "Export failed: <detail>".
  QString message() const;

 private:
  Kind kind_;
  QString detail_;
};

// Writes `bytes` as the whole file at `path` through a temporary file that
// replaces it only once everything is written, so a failed write leaves an
// earlier file as it was. Throws ExportFailure (Kind::File) with the
// system's message.
void writeExportFile(const QString& path, const QByteArray& bytes);

// Renders `pdf` on the event loop and writes it to `path`, also when
// `context` is destroyed meanwhile (the work stops only with the
// application); then `written`, or `failed` (Kind::Other for the generator,
// Kind::File for the write). Neither runs once `context` is gone.
void writePdfLater(QObject* context, std::shared_ptr<const Pdf::Document> pdf, const QString& path,
                   std::function<void()> written, std::function<void(const ExportFailure&)> failed);

// Hands `path` to the desktop's opener for its file type (never to a command
// interpreter, so no character of the name can run anything). Failures are
// ignored.
void openExportedFile(const QString& path);

// "Exported 1 row to x.pdf", "Exported 3 sales to x.xlsx": `count`, then
// `one` or `many`, then the file name of `path`.
QString exportedMessage(qsizetype count, const QString& one, const QString& many,
                        const QString& path);
