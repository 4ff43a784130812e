/*
 * Builds test data in two forms: model objects for what the console is handed at start, and JSON
 * for what the scripted back office replies. Small builders feed larger ones, from barcodes
 * through shades and products to the catalogue inside the boot data, and from single requests to a
 * reply list. Product and shade ids link stock entries to the catalogue, so change them together.
 */
#pragma once

// A small catalogue and the records of the manager console's tests.
#include <QList>
#include <QString>

#include "models/boot.h"
#include "models/catalog.h"
#include "models/sales.h"

namespace managerfix {

inline Barcode code(const QString& c) {
  Barcode b;
  b.code = c;
  return b;
}

inline Shade shade(qint64 id, const QString& name, qint64 price, const QString& barcode = {}) {
  Shade s;
  s.id = id;
  s.name = name;
  s.price = price;
  // Without a barcode the list stays empty instead of holding an entry with an empty code.
  if (!barcode.isEmpty()) s.barcodes = {code(barcode)};
  return s;
}

inline Product product(qint64 id, const QString& name, qint64 price, const QString& brand,
                       const QString& category, const QList<Shade>& shades = {},
                       const QString& barcode = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.brand = brand;
  p.category = category;
  p.trackStock = true;
  p.shades = shades;
  if (!barcode.isEmpty()) p.barcodes = {code(barcode)};
  return p;
}

// Lipstick (shades priced 0, 0 and 1800), serum, brush (no category).
inline QList<Product> catalogue() {
  return {product(1, "Velvet Lipstick", 1500, "Rosé", "Lips",
                  {shade(11, "Ruby", 0, "LIP-RUBY"), shade(12, "Nude", 0, "LIP-NUDE"),
                   shade(13, "Gold Edition", 1800)},
                  "LIP-1"),
          product(2, "Vitamin Serum", 3200, "Aqua", "Skincare", {}, "SER-2"),
          product(3, "brush set", 900, "", "")};
}

inline StockItem stock(qint64 product, qint64 shade, qint64 qty,
                       const QString& at = QStringLiteral("2026-03-05T07:00:00Z")) {
  StockItem s;
  s.productId = product;
  s.shadeId = shade;
  s.qty = qty;
  s.updatedAt = at;
  return s;
}

// With the default threshold of 5, quantities of 0, 3 and 40 count as one product out, one low and
// one in neither group.
inline BootData boot(const QStringList& permissions = {"*"}, qint64 threshold = 5) {
  BootData b;
  b.staff.name = QStringLiteral("Grace Otieno");
  b.staff.roleLabel = QStringLiteral("Branch manager");
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  b.guardrails.lowStockThreshold = threshold;
  b.products = catalogue();
  return b;
}

inline Json requestJson(qint64 id, const char* action, const char* status = "pending",
                        const char* requester = "Brian Kamau", const char* detail = "Damaged") {
  // The label is the action with a capital first letter, "refund" giving "R" + "efund", so the
  // action must not be empty. Sale numbers follow the id: request 2 has sale_id 102, sale_no "S-2"
  // and a total of 2000.
  Json r{{"id", id},
         {"action", action},
         {"action_label",
          QString::fromLatin1(action).left(1).toUpper().toStdString() + std::string(action + 1)},
         {"sale_id", 100 + id},
         {"sale_no", "S-" + std::to_string(id)},
         {"sale_total", 1000 * id},
         {"location", "Westlands"},
         {"requester", requester},
         {"detail", detail},
         {"status", status},
         {"created_at", "2026-03-05T07:00:00Z"},
         {"expires_at", "2026-03-05T07:30:00Z"},
         {"payload", {{"sale_id", 100 + id}, {"reason", detail}}}};
  // A pending request has no approver key at all.
  if (std::string(status) != "pending") r["approver"] = "Grace Otieno";
  return r;
}

// Ids count up from firstId and actions repeat every three: n = 4 from 10 gives 10 void, 11
// return, 12 refund, 13 void. For n = 0 the list is an empty array, not null.
inline Json requestsJson(int n, const char* status = "pending", qint64 firstId = 1) {
  Json items = Json::array();
  const char* actions[] = {"void", "return", "refund"};
  for (int i = 0; i < n; ++i) items.push_back(requestJson(firstId + i, actions[i % 3], status));
  return {{"items", items}};
}

}  // namespace managerfix
