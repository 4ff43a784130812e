#pragma once

#include <QList>
#include <QWidget>

class ExportMenuButton;
class InlineAlert;
class ManagerConsole;
class QLabel;
class QTableView;
class StockTableModel;
class ZtkChip;
class ZtkDropdownField;
class ZtkTextField;

// The Branch stock tab: search, category and sort, the status chips with
// the summary line, and the table of the shown lines (rows are built only as
// they scroll into view). It starts no load of its own.
class StockTab : public QWidget {
  Q_OBJECT
 public:
  explicit StockTab(ManagerConsole& console, QWidget* parent = nullptr);

  // Brings everything up to date with the console (after a load).
  void render();
  // The chip, category, sort or search changed: filter and sort again.
  void refilter();

  const QList<int>& shownRows() const { return rows_; }
  StockTableModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  ZtkTextField* searchField() const { return search_; }
  ExportMenuButton* exportButton() const { return export_; }

  static constexpr int kRowHeight = 48;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void renderChips();
  void renderBody();
  void applyColumnWidths();
  void placeOverlays();

  ManagerConsole& console_;
  QList<int> rows_;
  ZtkTextField* search_;
  ZtkDropdownField* category_;
  ZtkDropdownField* sort_;
  ExportMenuButton* export_;
  QList<ZtkChip*> chips_;
  QLabel* summary_;
  InlineAlert* error_;
  StockTableModel* model_;
  QTableView* table_;
  QWidget* spinner_;
  QWidget* empty_;
};
