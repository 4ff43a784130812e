#pragma once

// What the demo back office has been told since it started, shared by the
// features that write it (sales taken by sync, voids, returns, refunds,
// approval requests, payment decisions) and those that read it (sales
// history, sale detail, today's report, stock, payments). Kept in memory
// only: a restart of the back office starts afresh.
#include <QList>
#include <QString>

#include "models/json.h"

struct DemoLedger {
  // One entry per sale, each in the sale-detail form the till reads from
  // "/pos/sales/{id}": {"sale": {...}, "items": [...], "tenders": [...],
  // "returns": [...], "refunds": [...], "void": null or {...}}. The sale's
  // "id" is its index here plus one. Besides what the till reads, the sales
  // list reads "cashier_id" (the cashier filter; 0 or missing: none),
  // "change_amount" (cash takings are net of it), "created_at" of returns,
  // refunds and of the void (today's report) and "oversold" on a line.
  // Starts with a seeded history of the last 60 days (demo_sales.cpp).
  QList<Json> sales;
  // Approval requests, each in the form the till reads from
  // "/pos/approvals/{id}"; the id is the index plus one.
  QList<Json> approvals;

  // The sale with that id, or nullptr.
  Json* sale(qint64 id) { return id >= 1 && id <= sales.size() ? &sales[int(id - 1)] : nullptr; }
};
