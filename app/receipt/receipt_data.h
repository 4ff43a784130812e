#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/json.h"
#include "models/order.h"

class PosStore;
struct SaleDetail;

// A payment line as the payment screen took it.
struct CheckoutTender {
  QString method;  // "cash", "mpesa_manual" or "bank"
  qint64 amount = 0;
  QString reference;  // as typed
};

// A sale the payment screen has just recorded, with its amounts as the
// screen worked them out.
struct CheckoutSale {
  QList<CartLine> lines;
  QString customerName;  // "" for a walk-in customer
  qint64 subtotal = 0;
  qint64 discount = 0;
  qint64 total = 0;
  QList<CheckoutTender> paid;  // the payment lines with an amount above 0
};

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

  // The receipt of a sale just completed at the till. `result` is the
  // server's result for an accepted sale ("sale_no", "change"); without it the
  // sale is numbered provisionally from its client id. Reads the store's
  // receipt wording and the signed-in staff member.
  static ReceiptData forCompletedSale(const PosStore& store, const CheckoutSale& sale, bool offline,
                                      const std::optional<Json>& result, const QString& clientId);
  // The receipt of a stored sale read back from the server. A sale figure of
  // another type than a number counts as missing.
  static ReceiptData fromDetail(const SaleDetail& detail, const QString& branch,
                                const QString& brand, const QString& footer,
                                const QStringList& headerLines);
  // The printer test receipt: one product of 100 paid in cash.
  static ReceiptData testReceipt(const QString& branch, const QString& brand, const QString& footer,
                                 const QStringList& headerLines);
  // The sample the receipt settings show: the store's current wording on a
  // made-up cash sale, so every edit of the wording shows at once.
  static ReceiptData sample(const PosStore& store);
};

namespace receipt {
// Local time as receipts made on the till show it: "yyyy-MM-dd HH:mm:ss".
QString tillTime();
// Change kept within 0 and 1,000,000,000 shillings.
qint64 clampChange(qint64 change);
// The number of a sale the server has not numbered yet: until it does, the
// start of its client id identifies it (the first eight characters, in
// upper case).
QString provisionalSaleNo(const QString& clientId);
}  // namespace receipt
