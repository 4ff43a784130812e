#include "util/money.h"

QString amount(qint64 n) {
  // Work on the digits only so the minus sign never gets a separator after it
  // (and the most negative value does not overflow on negation).
  QString digits = QString::number(n);
  QString sign;
  if (digits.startsWith(QLatin1Char('-'))) {
    sign = QStringLiteral("-");
    digits.remove(0, 1);
  }
  QString out;
  out.reserve(digits.size() + digits.size() / 3);
  const qsizetype len = digits.size();
  for (qsizetype i = 0; i < len; ++i) {
    out.append(digits.at(i));
    const qsizetype left = len - i - 1;
    if (left > 0 && left % 3 == 0) out.append(QLatin1Char(','));
  }
  return sign + out;
}

QString money(qint64 n) { return QStringLiteral("KES ") + amount(n); }
