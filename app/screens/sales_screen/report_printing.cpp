#include "screens/sales_screen/report_printing.h"

#include "models/sales.h"
#include "printing/receipt_printer.h"
#include "receipt/receipt_layout.h"
#include "store/pos_store.h"

QString tillReportPreview(const SalesReport& report, const QString& cashier, const QString& paper,
                          const QString& till) {
  return ReceiptLayout::reportPreview(report, cashier, paper, till);
}

void printTillReport(PosStore& store, const SalesReport& report, const QString& cashier,
                     const QString& till, QObject* context,
                     std::function<void(std::optional<QString>)> done) {
  // A printer of its own for this one report, released when the print ends.
  ReceiptPrinter::printReportOnce(store, report, cashier, till, context, std::move(done));
}
