#pragma once

// The till report for the receipt printer, kept apart from the report tab's
// widgets (the ticket layout has its own text styles).
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PosStore;
struct SalesReport;

// The report's lines as the printer will print them, joined by newlines.
QString tillReportPreview(const SalesReport& report, const QString& cashier, const QString& paper,
                          const QString& till);

// Prints the report on the saved printer; `done` runs on the event loop
// (not once `context` is gone) with nothing when it printed, else the text
// for the user.
void printTillReport(PosStore& store, const SalesReport& report, const QString& cashier,
                     const QString& till, QObject* context,
                     std::function<void(std::optional<QString>)> done);
