#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/catalog.h"
#include "models/json.h"

// One line of the open order. The register creates lines directly and
// changes qty, unitPrice and discount in place.
struct CartLine {
  Product product;
  std::optional<Shade> shade;
  qint64 qty = 1;
  qint64 unitPrice = 0;  // price of one item, after any price override
  qint64 discount = 0;   // on the whole line
  QString barcode;       // the code scanned to add the line, or empty

  // qty x unitPrice - discount, never below 0.
  qint64 lineTotal() const;
  // Product name, or "name — shade" with a shade.
  QString label() const;
  // "productId:shadeId" (0 without a shade); equal keys merge.
  QString key() const;
  // None when the product does not track stock; else the shade's or the
  // product's stock.
  std::optional<qint64> available() const;
  bool exceedsStock() const;

  // The line as the sale payload carries it.
  Json toJson() const;
  // The line as a held sale keeps it, with the whole product, so that it can be
  // resumed after the catalogue has changed.
  Json toStorage() const;
  // None when the held line has no product (it is dropped from its sale).
  static std::optional<CartLine> fromStorage(const Json& j);

  bool operator==(const CartLine&) const = default;
};

// An order put aside on the register.
struct ParkedSale {
  QString id;         // random UUID made when the sale is held
  QString createdAt;  // local time of holding, ISO-8601 without zone
  QString customerName;
  QString customerPhone;
  QString note;
  qint64 orderDiscount = 0;
  QList<CartLine> lines;

  static ParkedSale fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const ParkedSale&) const = default;

  // Trimmed customer name, or "Walk-in customer".
  QString label() const;
  // Sum of line totals minus the order discount, never below 0.
  qint64 total() const;
  qint64 itemCount() const;
};

// A queued server operation; today only completed sales.
struct OutboxOp {
  QString clientId;  // for a sale, the sale reference
  QString kind = QStringLiteral("sale");
  SharedJson payload;                          // an object, carried unchanged
  QString createdAt;                           // UTC, ISO-8601 ending in "Z"
  QString status = QStringLiteral("pending");  // "pending" or "conflict"
  std::optional<QString> error;                // the server's reason for a conflict

  static OutboxOp fromJson(const Json& j);
  // The same, taking the payload over instead of copying it.
  static OutboxOp fromJson(Json&& j);
  Json toJson() const;
  bool operator==(const OutboxOp&) const = default;
};

// What one outbox flush achieved.
struct SyncOutcome {
  qint64 synced = 0;              // taken by the server and removed from the outbox
  qint64 conflicts = 0;           // refused and kept as conflicts
  std::optional<QString> error;   // message of a flush that failed as a whole
  std::optional<int> statusCode;  // server status of such a failure (0: unreachable)

  bool hadWork() const { return synced + conflicts > 0; }
  bool operator==(const SyncOutcome&) const = default;
};
