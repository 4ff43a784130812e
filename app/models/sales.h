#pragma once

// Read-only records of the server's replies for sales history, sale detail,
// the daily report, the manager console and payment reconciliation. The till
// never stores or sends them, so they have readers only.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/json.h"

// One row of the sales history.
struct SaleSummary {
  qint64 id = 0;
  QString saleNo;
  qint64 total = 0;
  QString status;
  QString createdAt;  // as the server sends it
  QString customerName;
  QString customerPhone;
  QString cashier;
  qint64 itemsCount = 0;
  QStringList methods;
  qint64 returnsCount = 0;
  qint64 refunded = 0;

  static SaleSummary fromJson(const Json& j);
  bool operator==(const SaleSummary&) const = default;
};

// A line of a recorded sale.
struct SaleLine {
  qint64 id = 0;
  QString name;
  qint64 qty = 0;
  qint64 unitPrice = 0;
  qint64 lineTotal = 0;
  qint64 returnedQty = 0;  // already returned

  static SaleLine fromJson(const Json& j);
  bool operator==(const SaleLine&) const = default;
};

// A payment of a recorded sale; "confirmed" counts as money taken.
struct TenderRecord {
  QString method;
  qint64 amount = 0;
  std::optional<QString> reference;
  QString status;

  static TenderRecord fromJson(const Json& j);
  bool operator==(const TenderRecord&) const = default;
};

struct ReturnRecord {
  QString returnNo;
  QString creditNoteNo;
  QString reason;
  qint64 subtotal = 0;
  bool restock = false;
  QString createdAt;

  static ReturnRecord fromJson(const Json& j);
  bool operator==(const ReturnRecord&) const = default;
};

struct RefundRecord {
  QString refundNo;
  qint64 amount = 0;
  QString method;
  std::optional<QString> reference;
  QString reason;
  QString createdAt;

  static RefundRecord fromJson(const Json& j);
  bool operator==(const RefundRecord&) const = default;
};

struct VoidRecord {
  QString voidNo;
  QString reason;
  bool restock = false;

  static VoidRecord fromJson(const Json& j);
  bool operator==(const VoidRecord&) const = default;
};

// One sale with its lines, payments and after-sale actions.
struct SaleDetail {
  Json sale = Json::object();  // the sale's own fields, read by name where used
  QList<SaleLine> items;
  QList<TenderRecord> tenders;
  QList<ReturnRecord> returns;
  QList<RefundRecord> refunds;
  std::optional<VoidRecord> voidRecord;  // only when "void" is an object

  static SaleDetail fromJson(const Json& j);
  bool operator==(const SaleDetail&) const = default;

  QString status() const;
  qint64 total() const;
  // Money taken: the confirmed tenders.
  qint64 captured() const;
  qint64 refunded() const;
  // The change handed back: the sale's "change_amount" when it is a number,
  // else what all tenders (whatever their status) exceed the total by; never
  // below 0.
  qint64 change() const;
  // What may still be given back. With a total: what the shop kept of the
  // confirmed tenders (the change came out of them, since a cash tender is
  // recorded as handed over and the change is always paid in cash), never
  // more than the total, less the refunds, never below 0. Without one: the
  // confirmed tenders less the refunds.
  qint64 refundable() const;
  bool isVoided() const;
  bool canVoid() const;
  bool canRefund() const;
  bool canReturn() const;
};

// The branch's figures of today. The inner objects are read by the screens
// that show them ("value", "count", "method").
struct SalesReport {
  QString branch;
  Json salesToday = Json::object();
  Json pendingPayments = Json::object();
  Json returns = Json::object();
  Json refunds = Json::object();
  Json voids = Json::object();
  qint64 oversoldLines = 0;
  qint64 lowStockLines = 0;
  QList<Json> byMethod;  // objects with "method", "count" and "value"

  static SalesReport fromJson(const Json& j);
  bool operator==(const SalesReport&) const = default;
};

// A stock level of the branch.
struct StockItem {
  qint64 productId = 0;
  qint64 shadeId = 0;  // 0 for a product without shades
  qint64 qty = 0;
  QString updatedAt;

  static StockItem fromJson(const Json& j);
  bool operator==(const StockItem&) const = default;
};

// A remote manager-approval request for a void, return or refund.
struct ApprovalRequest {
  qint64 id = 0;
  QString action;
  QString actionLabel = QStringLiteral("Approval");
  qint64 saleId = 0;
  QString saleNo;
  qint64 saleTotal = 0;
  QString location;
  QString requester;
  QString detail;
  QString status = QStringLiteral("pending");
  std::optional<QString> approver;
  std::optional<QString> approverNote;
  QString createdAt;
  QString expiresAt;
  std::optional<QString> decidedAt;
  std::optional<QString> error;
  Json payload = Json::object();  // what the requesting till will carry out

  static ApprovalRequest fromJson(const Json& j);
  bool operator==(const ApprovalRequest&) const = default;
};

// An M-Pesa or bank payment under reconciliation.
struct PosPayment {
  qint64 id = 0;
  QString saleNo;
  QString method;
  qint64 amount = 0;
  std::optional<QString> reference;
  QString status;
  qint64 saleTotal = 0;
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  std::optional<QString> cashier;
  std::optional<QString> location;
  QString createdAt;

  static PosPayment fromJson(const Json& j);
  bool operator==(const PosPayment&) const = default;

  bool pending() const { return status == QStringLiteral("pending_verification"); }
  // "M-Pesa", "Bank", or the method code itself.
  QString methodLabel() const;
};

// The counters of the payment reconciliation.
struct PaymentSummary {
  qint64 pendingCount = 0;
  qint64 pendingValue = 0;
  qint64 confirmedTodayCount = 0;
  qint64 declinedTodayCount = 0;

  static PaymentSummary fromJson(const Json& j);
  bool operator==(const PaymentSummary&) const = default;
};
