#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A sale receipt in display form: whatever the printed ticket and the
// on-screen receipt show is decided when the record is built. Plain values,
// made once by a builder and never changed.

struct ReceiptItem {
  QString name;  // for a shade: product name, " — ", shade name
  qint64 qty = 0;
  qint64 unitPrice = 0;
  qint64 lineTotal = 0;

  bool operator==(const ReceiptItem&) const = default;
};

struct ReceiptTender {
  QString method;  // "cash", "mpesa_manual" or "bank"
  qint64 amount = 0;
  std::optional<QString> reference;
  QString status;  // "confirmed" or "pending_verification"

  bool operator==(const ReceiptTender&) const = default;

  bool pending() const;
  // "M-PESA", "BANK", or "CASH" for any other method.
  QString label() const;
  // Label and amount, then "  Ref:" and the trimmed reference when it has one.
  QString line() const;
};

struct ReceiptData {
  QString brand;
  QString branch;
  QString saleNo;
  QString createdAt;
  QString cashier;
  std::optional<QString> customerName;
  QList<ReceiptItem> items;
  qint64 subtotal = 0;
  qint64 discount = 0;
  qint64 total = 0;
  qint64 change = 0;
  QList<ReceiptTender> tenders;
  QString footer;  // lines separated by one or more newlines
  std::optional<QString> creditNoteNo;
  std::optional<QString> voidNo;
  bool offline = false;  // queued on the till, not yet accepted by the server
  QStringList headerLines;

  bool operator==(const ReceiptData&) const = default;

  bool hasPendingPayment() const;

  // The printer test receipt: one product of 100 paid in cash.
  static ReceiptData testReceipt(const QString& branch, const QString& brand, const QString& footer,
                                 const QStringList& headerLines);
};

namespace receipt {
// Local time as receipts made on the till show it: "yyyy-MM-dd HH:mm:ss".
QString tillTime();
// Change kept within 0 and 1,000,000,000 shillings.
qint64 clampChange(qint64 change);
}  // namespace receipt
