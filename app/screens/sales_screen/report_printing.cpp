#include "screens/sales_screen/report_printing.h"

#include "models/sales.h"
#include "receipt/receipt_layout.h"
#include "store/pos_store.h"

QString tillReportPreview(const SalesReport& report, const QString& cashier, const QString& paper,
                          const QString& till) {
  return ReceiptLayout::reportPreview(report, cashier, paper, till);
}

// TODO(printer-service): the till report goes to ReceiptPrinter::printReport
// (a printer of its own with the store, released when the print ends) once
// the printer service is on this branch.
void printTillReport(PosStore& store, const SalesReport& report, const QString& cashier,
                     const QString& till, QObject* context,
                     std::function<void(std::optional<QString>)> done) {
  Q_UNUSED(store);
  Q_UNUSED(report);
  Q_UNUSED(cashier);
  Q_UNUSED(till);
  QMetaObject::invokeMethod(
      context,
      [done = std::move(done)] {
        done(QStringLiteral("Print failed: printing is not available on this till yet."));
      },
      Qt::QueuedConnection);
}
