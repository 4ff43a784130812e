/*
 * Converts boot data between JSON and typed values. BootData::fromJson() passes the staff,
 * guardrails, product and receipt parts to their own readers and keeps the locations as raw JSON;
 * toJson() writes the same keys back, so its result can be read again. A key renamed on one side
 * must be renamed on the other, or the value is lost on the way round.
 */
#include "models/boot.h"

using namespace json;

// BootData::toJson() writes these six keys itself, so a field added here has to be added there.
Staff Staff::fromJson(const Json& j) {
  requireObject(j, "staff");
  Staff s;
  s.id = readInt(j, "id");
  s.name = readText(j, "name");
  s.email = readText(j, "email");
  s.role = readText(j, "role");
  s.roleLabel = readText(j, "role_label");
  s.location = readObject(j, "location");
  return s;
}

// toJson() writes all eight values, so a fallback applied here is saved like a received value. A
// later change of the default does not reach data already written.
Guardrails Guardrails::fromJson(const Json& j) {
  requireObject(j, "guardrails");
  Guardrails g;
  g.offlineMaxSale = readInt(j, "offline_max_sale", 50000);
  g.offlineDailyLimit = readInt(j, "offline_daily_limit", 200000);
  g.offlineMaxHours = readInt(j, "offline_max_hours", 24);
  g.offlineRequireManager = readFlag(j, "offline_require_manager");
  g.refundRequireManager = readFlag(j, "refund_require_manager");
  g.maxDiscountPct = readInt(j, "max_discount_pct", 20);
  g.cashVarianceLimit = readInt(j, "cash_variance_limit", 500);
  g.lowStockThreshold = readInt(j, "low_stock_threshold", 5);
  return g;
}

Json Guardrails::toJson() const {
  Json j = Json::object();
  j["offline_max_sale"] = offlineMaxSale;
  j["offline_daily_limit"] = offlineDailyLimit;
  j["offline_max_hours"] = offlineMaxHours;
  j["offline_require_manager"] = offlineRequireManager;
  j["refund_require_manager"] = refundRequireManager;
  j["max_discount_pct"] = maxDiscountPct;
  j["cash_variance_limit"] = cashVarianceLimit;
  j["low_stock_threshold"] = lowStockThreshold;
  return j;
}

ReceiptProfile ReceiptProfile::fromJson(const Json& j) {
  requireObject(j, "receipt");
  ReceiptProfile r;
  r.businessName = readTrimmed(j, "business_name");
  // Tested after trimming, so a name made of spaces is replaced as well.
  if (r.businessName.isEmpty()) r.businessName = QStringLiteral("Zentika");
  r.branch = readTrimmed(j, "branch");
  r.address = readTrimmed(j, "address");
  r.phone = readTrimmed(j, "phone");
  r.email = readTrimmed(j, "email");
  r.website = readTrimmed(j, "website");
  r.taxPin = readTrimmed(j, "tax_pin");
  r.footer = readTrimmed(j, "footer");
  return r;
}

Json ReceiptProfile::toJson() const {
  Json j = Json::object();
  j["business_name"] = utf8(businessName);
  j["branch"] = utf8(branch);
  j["address"] = utf8(address);
  j["phone"] = utf8(phone);
  j["email"] = utf8(email);
  j["website"] = utf8(website);
  j["tax_pin"] = utf8(taxPin);
  j["footer"] = utf8(footer);
  return j;
}

BootData BootData::fromJson(const Json& j) {
  requireObject(j, "boot data");
  BootData b;
  b.staff = Staff::fromJson(readObject(j, "staff"));
  // Each element is kept in order, duplicates included; can() only asks whether a name is present.
  for (const Json& p : readArray(j, "permissions")) b.permissions.append(textForm(p));
  b.location = readObject(j, "location");
  b.guardrails = Guardrails::fromJson(readObject(j, "guardrails"));
  b.catalogVersion = readText(j, "catalog_version");
  b.products = readList<Product>(j, "products", &Product::fromJson);
  // Looked up directly to tell an empty object from no object: {} goes through
  // ReceiptProfile::fromJson() and gets the default business name, while null, text or a missing
  // key takes the fallback.
  auto receipt = j.find("receipt");
  if (receipt != j.end() && receipt->is_object()) {
    b.receipt = ReceiptProfile::fromJson(*receipt);
  } else {
    // Any other value: a fallback profile named after the branch (untrimmed).
    b.receipt = ReceiptProfile{};
    // Needs b.location, so the location must be read before the receipt. toJson() writes this
    // profile as an object, so the next read takes the other branch and trims the name.
    b.receipt.branch = b.locationName();
  }
  return b;
}

Json BootData::toJson() const {
  Json s = Json::object();
  s["id"] = staff.id;
  s["name"] = utf8(staff.name);
  s["email"] = utf8(staff.email);
  s["role"] = utf8(staff.role);
  s["role_label"] = utf8(staff.roleLabel);
  s["location"] = staff.location;

  Json perms = Json::array();
  for (const QString& p : permissions) perms.push_back(utf8(p));

  Json j = Json::object();
  // Moved to spare a deep copy; `s` and `perms` must not be used after this.
  j["staff"] = std::move(s);
  j["permissions"] = std::move(perms);
  j["location"] = location;
  j["guardrails"] = guardrails.toJson();
  j["catalog_version"] = utf8(catalogVersion);
  j["products"] = writeList(products);
  j["receipt"] = receipt.toJson();
  return j;
}

// Only a lone "*" grants everything. Other entries must match exactly, including case, so
// "sales.*" would not cover "sales.refund". An empty list grants nothing.
bool BootData::can(const QString& permission) const {
  return permissions.contains(QStringLiteral("*")) || permissions.contains(permission);
}

// Read from the raw location at each call, so it follows a change of `location`.
QString BootData::locationName() const { return readText(location, "name"); }
