/*
 * Finds held sales by joining each one's texts into a lower-case string and testing whether the
 * trimmed, lower-cased query occurs in it as one unbroken piece.
 */
#include "screens/pos_screen/held_sales.h"

#include <QStringList>

QString heldSaleText(const ParkedSale& sale) {
  QStringList parts{sale.label(), sale.customerName, sale.customerPhone, sale.note};
  for (const CartLine& line : sale.lines) parts << line.label();
  return parts.join(QLatin1Char(' ')).toLower();
}

QList<int> matchHeldSales(const QList<ParkedSale>& sales, const QString& query) {
  const QString q = query.trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < sales.size(); ++i)
    if (q.isEmpty() || heldSaleText(sales[i]).contains(q)) out.append(i);
  return out;
}
