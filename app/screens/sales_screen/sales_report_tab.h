#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/sales.h"
#include "ui/button.h"

class ApiClient;
class PosStore;
class QStackedWidget;
class ZtkDialog;

// "Today's report": the branch's figures of today as the server sums them
// (five tiles, takings by payment method, exceptions), with the export of
// today's sales and the printing of the till report after a preview.
// Loads when first shown (see SalesScreen); holds the report for as long
// as it is open.
class SalesReportTab : public QWidget {
  Q_OBJECT
 public:
  // `exportButton` makes the export button of the header (may give nullptr).
  SalesReportTab(ApiClient* api, PosStore& store, std::function<QWidget*()> exportButton = {},
                 QWidget* parent = nullptr);

  const std::optional<SalesReport>& report() const { return _report; }
  bool reportLoading() const { return _reportLoading; }
  bool printing() const { return _printing; }
  const std::optional<QString>& reportError() const { return _reportError; }

  // Loads today's report; a failure keeps a report already held.
  void _loadReport();
  // Previews the till report and prints it on "Print".
  void _printReport();

  // The cashier and till names the report is printed with.
  QString cashierName() const;
  QString tillName() const;
  QString paper() const;

 Q_SIGNALS:
  void loadingChanged(bool loading);

 private:
  void render();
  QWidget* buildReport(const SalesReport& report);
  void print(const SalesReport& report, const QString& cashier, const QString& till);
  void setPrinting(bool on);

  ApiClient* api_;
  PosStore& store_;
  std::function<QWidget*()> exportButton_;

  std::optional<SalesReport> _report;
  bool _reportLoading = false;
  bool _printing = false;
  std::optional<QString> _reportError;

  QStackedWidget* stack_;
  QWidget* progress_;
  QPointer<QWidget> page_;
  QPointer<ZtkButton> printButton_;
};
