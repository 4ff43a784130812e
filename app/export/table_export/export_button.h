#pragma once

// The export buttons: a face with the download icon and "Export" that opens
// the format menu under itself. ExportFormatButton is the bare button (the
// sales history wires it to its own export); ExportMenuButton runs a table
// export with it.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "export/table_export/table_export.h"

class QMenu;
class PosStore;
class SaveDialog;
class NativeSaveDialog;

// One item of the export format menu.
struct ExportFormatItem {
  QString label;
  QString value;
  QString icon;
};
// "Excel workbook (.xlsx)" ("xlsx", icon file_excel) and "PDF report" ("pdf",
// icon file_pdf), in that order; every export menu offers these two.
const QList<ExportFormatItem>& exportFormatItems();

class ExportFormatButton : public QAbstractButton {
  Q_OBJECT
 public:
  // Field: 50 px high with a chevron, for a filter bar. Compact: 40 px high
  // without one, for a page's action row.
  enum class Face { Field, Compact };

  explicit ExportFormatButton(Face face = Face::Field, QWidget* parent = nullptr);

  // Busy: a spinner and "Exporting…", and the menu cannot be opened.
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  // Another height than the face's own: beside a field the button takes
  // the height of the field's box.
  void setFaceHeight(int height);
  // Whether the owner offers the export at all (e.g. its list is not empty).
  void setAvailable(bool available);
  bool available() const { return available_; }

  // The format menu (opened by a click, Enter or Space).
  QMenu* menu() const { return menu_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  // "xlsx" or "pdf", when an item was picked.
  void formatChosen(const QString& format);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void openMenu();
  void syncEnabled();

  Face face_;
  int faceHeight_ = 0;  // 0: the face's own
  QMenu* menu_;
  bool busy_ = false;
  bool available_ = true;
  int phase_ = 0;
  QTimer spin_;
};

// The shared "Export" button of list screens. Picking a format calls
// `buildTable` and exports its result (exportTable); a saved file is
// announced for 8 s with "Open", a failure in red for 4 s.
class ExportMenuButton : public ExportFormatButton {
  Q_OBJECT
 public:
  ExportMenuButton(const PosStore& store, std::function<ExportTable()> buildTable,
                   QWidget* parent = nullptr);
  ~ExportMenuButton() override;

  // The dialog to ask (nullptr: the platform's save dialog).
  void setSaveDialog(SaveDialog* dialog) { dialog_ = dialog; }

 private:
  void go(const QString& kind);

  const PosStore& store_;
  std::function<ExportTable()> buildTable_;
  SaveDialog* dialog_ = nullptr;
  std::unique_ptr<NativeSaveDialog> native_;
};

// The message of a saved export for 8 s, with "Open" (openExportedFile).
void showExportedSnack(QWidget* context, const QString& message, const QString& path);
// A failed export's message in red for 4 s.
void showExportError(QWidget* context, const QString& message);
