#pragma once

// Finding a held sale, without any widget: what a held sale is found by and
// which held sales a query keeps.
#include <QList>
#include <QString>

#include "models/order.h"

// The label, customer name, phone, note and every line's label, joined with
// blanks, in lower case.
QString heldSaleText(const ParkedSale& sale);
// The positions of the held sales whose text holds the query (trimmed, any
// case), in stored order; all of them for a blank query.
QList<int> matchHeldSales(const QList<ParkedSale>& sales, const QString& query);
