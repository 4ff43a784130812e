#include "receipt/receipt_data.h"

#include <algorithm>

#include "util/clock.h"
#include "util/iso_time.h"
#include "util/money.h"

bool ReceiptTender::pending() const {
  return status == QLatin1String("pending_verification");
}

QString ReceiptTender::label() const {
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-PESA");
  if (method == QLatin1String("bank")) return QStringLiteral("BANK");
  return QStringLiteral("CASH");
}

QString ReceiptTender::line() const {
  QString out = label() + QLatin1Char(' ') + ::amount(amount);
  const QString ref = reference.value_or(QString()).trimmed();
  if (!ref.isEmpty()) out += QStringLiteral("  Ref:") + ref;
  return out;
}

bool ReceiptData::hasPendingPayment() const {
  return std::any_of(tenders.begin(), tenders.end(),
                     [](const ReceiptTender& t) { return t.pending(); });
}

ReceiptData ReceiptData::testReceipt(const QString& branch, const QString& brand,
                                     const QString& footer, const QStringList& headerLines) {
  ReceiptData r;
  r.brand = brand;
  r.branch = branch;
  r.saleNo = QStringLiteral("TEST-PRINT");
  r.createdAt = receipt::tillTime();
  r.cashier = QStringLiteral("Test");
  r.items = {{QStringLiteral("Test product"), 1, 100, 100}};
  r.subtotal = 100;
  r.discount = 0;
  r.total = 100;
  r.change = 0;
  r.tenders = {{QStringLiteral("cash"), 100, std::nullopt, QStringLiteral("confirmed")}};
  r.footer = footer;
  r.offline = false;
  r.headerLines = headerLines;
  return r;
}

namespace receipt {

QString tillTime() {
  QString t = isoLocal(Clock::now()).left(19);
  t.replace(QLatin1Char('T'), QLatin1Char(' '));
  return t;
}

qint64 clampChange(qint64 change) {
  return std::clamp<qint64>(change, 0, 1'000'000'000);
}

}  // namespace receipt
