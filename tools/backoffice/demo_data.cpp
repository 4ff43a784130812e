/*
 * Builds the made-up branch that the demo server runs on: location, receipt text, guardrails, a
 * version string, two accounts and a generated catalogue. makeDemoBranch fills a DemoBranch and
 * takes its products from makeProducts, which crosses brands with families and leaves the shades
 * to shadesFrom. One random generator, one id counter and one barcode counter run through the
 * product build, so the result depends on the order of the tables and of the draws. countCatalogue
 * reads a branch back and sorts its products by stock against the branch's own threshold.
 */
#include "demo_data.h"

#include <array>
#include <random>

namespace {

std::string s(const QString& text) {
  return json::utf8(text);
}

// EAN-13 under the Kenyan prefix 616 with its check digit.
QString ean13(int item) {
  // Seven fixed digits and the item padded to five make the twelve that the check digit covers.
  // Padding does not cut, so an item above 99999 would give a code longer than 13 digits.
  QString digits =
      QStringLiteral("6161234") + QStringLiteral("%1").arg(item, 5, 10, QLatin1Char('0'));
  int sum = 0;
  // Weights run 1, 3, 1, 3 from the left. Item 1 gives 616123400001 with a weighted sum of 36, so
  // the check digit is 4 and the code 6161234000014.
  for (int i = 0; i < 12; ++i) sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
  // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten; otherwise two digits
  // would be appended.
  return digits + QString::number((10 - sum % 10) % 10);
}

// A run of other characters becomes one hyphen, and a trailing one is cut: "Gift Card KES 1,000"
// gives "gift-card-kes-1-000". Accented letters count as letters and stay, so the slug is not
// limited to ASCII.
QString slugOf(const QString& name) {
  QString out;
  for (QChar c : name.toLower()) {
    if (c.isLetterOrNumber())
      out += c;
    else if (!out.endsWith(QLatin1Char('-')))
      out += QLatin1Char('-');
  }
  while (out.endsWith(QLatin1Char('-'))) out.chop(1);
  return out;
}

struct ShadeSpec {
  const char* name;
  const char* hex;
};

// Order matters in the shade tables: a product takes a run of neighbours, so inserting a shade
// changes what existing products show. A table must also be at least as long as the largest count
// asked of it, or a product would repeat a shade.
const std::array<ShadeSpec, 10> kLipShades = {{{"Nairobi Rose", "#C2566B"},
                                               {"Mahogany", "#6E2B25"},
                                               {"Coral Reef", "#E5735C"},
                                               {"Baobab Brown", "#8A5A44"},
                                               {"Ruby", "#9B1B30"},
                                               {"Hibiscus", "#C8235B"},
                                               {"Nude Sand", "#C99A86"},
                                               {"Plum Dusk", "#5E2A4A"},
                                               {"Mango", "#F08A4B"},
                                               {"Cocoa", "#5A3A2E"}}};
const std::array<ShadeSpec, 8> kSkinShades = {{{"110 Porcelain", "#F3D9C6"},
                                               {"210 Sand", "#E3BE9C"},
                                               {"260 Honey", "#D2A077"},
                                               {"310 Caramel", "#B98156"},
                                               {"360 Amber", "#A26A42"},
                                               {"420 Chestnut", "#835234"},
                                               {"480 Espresso", "#5F3A25"},
                                               {"540 Ebony", "#3F271A"}}};
const std::array<ShadeSpec, 8> kEyeShades = {{{"Onyx", "#1E1B1A"},
                                              {"Bronze", "#9C6B3A"},
                                              {"Olive", "#5E6B3A"},
                                              {"Taupe", "#8B7B6E"},
                                              {"Midnight Blue", "#1F2A4F"},
                                              {"Champagne", "#E8D3B0"},
                                              {"Copper", "#B4643A"},
                                              {"Plum", "#5B2B4D"}}};
const std::array<ShadeSpec, 8> kNailShades = {{{"Flamingo", "#F27C9B"},
                                               {"Lake Nakuru", "#E8A0B4"},
                                               {"Savanna Gold", "#D4A341"},
                                               {"Midnight", "#1B1F3A"},
                                               {"Coconut Milk", "#F5EFE6"},
                                               {"Jacaranda", "#7B5BA6"},
                                               {"Cherry", "#A3122A"},
                                               {"Sage", "#9CAF88"}}};
// Six entries are just enough here, as makeProducts asks for up to six cheek shades.
const std::array<ShadeSpec, 6> kCheekShades = {{{"Peach Glow", "#F2A48A"},
                                                {"Berry Flush", "#B44B63"},
                                                {"Sunset", "#E07A4F"},
                                                {"Golden Hour", "#D9A55B"},
                                                {"Rosewood", "#9E5A5A"},
                                                {"Cinnamon", "#A0522D"}}};

// Picks the table a family draws from. With None the product itself carries the stock and the EAN;
// otherwise its shades do.
enum class ShadeSet { None, Lip, Skin, Eye, Nail, Cheek };

struct Family {
  const char* name;
  const char* category;
  int minPrice;
  int maxPrice;
  ShadeSet shades;
};

// 25 kinds of product; with 8 brands that makes 200 products.
const std::array<Family, 25> kFamilies = {{
    {"Matte Lipstick", "Lips", 650, 1450, ShadeSet::Lip},
    {"Satin Lipstick", "Lips", 700, 1500, ShadeSet::Lip},
    {"Lip Gloss", "Lips", 450, 950, ShadeSet::Lip},
    {"Lip Liner", "Lips", 350, 750, ShadeSet::Lip},
    {"Liquid Foundation 30 ml", "Face", 1600, 3800, ShadeSet::Skin},
    {"Concealer", "Face", 850, 1900, ShadeSet::Skin},
    {"Pressed Powder", "Face", 900, 2200, ShadeSet::Skin},
    {"Loose Setting Powder", "Face", 1100, 2400, ShadeSet::None},
    {"Blush", "Face", 750, 1650, ShadeSet::Cheek},
    {"Highlighter", "Face", 850, 1800, ShadeSet::Cheek},
    {"Eyeshadow Palette", "Eyes", 1800, 4200, ShadeSet::None},
    {"Single Eyeshadow", "Eyes", 400, 900, ShadeSet::Eye},
    {"Volume Mascara", "Eyes", 700, 1600, ShadeSet::None},
    {"Eyeliner Pencil", "Eyes", 350, 800, ShadeSet::Eye},
    {"Brow Pencil", "Eyes", 400, 850, ShadeSet::Eye},
    {"Nail Polish 12 ml", "Nails", 300, 650, ShadeSet::Nail},
    {"Gentle Cleanser 150 ml", "Skincare", 850, 1800, ShadeSet::None},
    {"Hydrating Moisturiser 50 ml", "Skincare", 1200, 2900, ShadeSet::None},
    {"Vitamin C Serum 30 ml", "Skincare", 1900, 4500, ShadeSet::None},
    {"Sunscreen SPF 50", "Skincare", 1100, 2600, ShadeSet::None},
    {"Shea Body Butter 200 ml", "Skincare", 650, 1500, ShadeSet::None},
    {"Eau de Parfum 50 ml", "Fragrance", 2800, 6500, ShadeSet::None},
    {"Argan Hair Oil 100 ml", "Hair", 700, 1600, ShadeSet::None},
    {"Curl Defining Cream", "Hair", 650, 1400, ShadeSet::None},
    {"Makeup Brush Set", "Tools", 1200, 3500, ShadeSet::None},
}};

// The last place has a meaning: makeProducts marks that brand's products "imported". The accented
// name is why brands are read as UTF-8 while family names are read as Latin-1.
const std::array<const char*, 8> kBrands = {"Zentika", "Savanna Glow", "Kilima", "Maridadi",
                                            "Nuru",    "Amani",        "Pwani",  "Lumière Paris"};

// Takes `count` neighbouring shades from `specs`, starting at the product id modulo the table size
// and wrapping at the end. Product 9 starts at index 3 of the six cheek shades and takes four:
// Golden Hour, Rosewood, Cinnamon, then Peach Glow. `nextCode` is the caller's counter and moves
// on by one per shade, which keeps the EANs distinct across products.
template <std::size_t N>
Json shadesFrom(const std::array<ShadeSpec, N>& specs, int productId, int count, int price,
                std::mt19937& rng, int stockMode, int& nextCode) {
  Json out = Json::array();
  std::uniform_int_distribution<int> stock(6, 40);
  std::uniform_int_distribution<int> low(1, 2);
  const int offset = productId % int(N);
  for (int k = 0; k < count; ++k) {
    const ShadeSpec& spec = specs[(offset + k) % N];
    // Drawn even when a mode below replaces it, so removing this draw would shift the random
    // values of what follows.
    int units = stock(rng);
    if (stockMode == 1) units = low(rng);     // the product runs low
    if (stockMode == 2) units = 0;            // sold out
    if (stockMode == 0 && k == 1) units = 0;  // one shade sold out
    // Leaves room for 99 shades per product before ids run into the next product's: product 12 has
    // 1201, 1202 and 1203.
    Json shade = {{"id", productId * 100 + k + 1},
                  {"name", spec.name},
                  {"hex", spec.hex},
                  // Most shades take the product's price; the last one costs more.
                  {"price", k == count - 1 && count > 3 ? price + 100 : 0},
                  {"stock", units},
                  {"barcodes", Json::array({{{"code", s(ean13(nextCode++))}, {"type", "ean13"}}})}};
    out.push_back(shade);
  }
  return out;
}

// Gives a product the fields that later code reads without checking for them. Stock, shades and
// barcodes start empty for makeProducts to fill; with shades, "stock" stays 0 and the units are
// found in the shades.
Json product(int id, const QString& name, const QString& category, const QString& brand, int price,
             const QString& type) {
  return Json{{"id", id},
              {"name", s(name)},
              {"slug", s(slugOf(name))},
              {"price", price},
              {"compare_price", 0},
              {"type", s(type)},
              {"track_stock", true},
              {"stock", 0},
              {"shades", Json::array()},
              {"barcodes", Json::array()},
              {"category", s(category)},
              {"brand", s(brand)}};
}

Json makeProducts() {
  // The fixed seed repeats the same catalogue on each start. The distributions' mapping is left to
  // the standard library, so another library may give other prices and stock.
  std::mt19937 rng(20260305);
  Json products = Json::array();
  int nextCode = 1;
  int id = 1;
  for (std::size_t b = 0; b < kBrands.size(); ++b) {
    for (const Family& family : kFamilies) {
      const QString brand = QString::fromUtf8(kBrands[b]);
      const QString name = brand + QLatin1Char(' ') + QString::fromLatin1(family.name);
      // Drawn in steps of 50 with both ends included: 650 to 1450 becomes 13 to 29 steps.
      std::uniform_int_distribution<int> priceSteps(family.minPrice / 50, family.maxPrice / 50);
      const int price = priceSteps(rng) * 50;
      Json p =
          product(id, name, QString::fromLatin1(family.category), brand, price,
                  b == kBrands.size() - 1 ? QStringLiteral("imported") : QStringLiteral("local"));
      // Some run low, some are sold out, most are well stocked.
      const int stockMode = id % 13 == 0 ? 2 : id % 7 == 0 ? 1 : 0;
      // A fifth above the price, rounded up to a multiple of 50: 650 gives 780, then 800, while
      // 1000 gives exactly 1200.
      if (id % 6 == 0) p["compare_price"] = (price * 6 / 5 + 49) / 50 * 50;
      if (id % 10 == 3)
        p["barcodes"].push_back(
            {{"code", s(QStringLiteral("ZTK-%1").arg(id, 5, 10, QLatin1Char('0')))},
             {"type", "internal"}});
      // Three to six, by id; the skin and nail cases add two, reaching the eight entries of their
      // tables.
      const int shadeCount = 3 + id % 4;
      switch (family.shades) {
        case ShadeSet::Lip:
          p["shades"] = shadesFrom(kLipShades, id, shadeCount, price, rng, stockMode, nextCode);
          break;
        case ShadeSet::Skin:
          p["shades"] =
              shadesFrom(kSkinShades, id, shadeCount + 2, price, rng, stockMode, nextCode);
          break;
        case ShadeSet::Eye:
          p["shades"] = shadesFrom(kEyeShades, id, shadeCount, price, rng, stockMode, nextCode);
          break;
        case ShadeSet::Nail:
          p["shades"] =
              shadesFrom(kNailShades, id, shadeCount + 2, price, rng, stockMode, nextCode);
          break;
        case ShadeSet::Cheek:
          p["shades"] = shadesFrom(kCheekShades, id, shadeCount, price, rng, stockMode, nextCode);
          break;
        case ShadeSet::None: {
          std::uniform_int_distribution<int> stock(8, 60);
          std::uniform_int_distribution<int> low(1, 4);
          // The low range ends at 4, under the branch's threshold of 5, so these products count as
          // low.
          p["stock"] = stockMode == 2 ? 0 : stockMode == 1 ? low(rng) : stock(rng);
          p["barcodes"].push_back({{"code", s(ean13(nextCode++))}, {"type", "ean13"}});
          break;
        }
      }
      products.push_back(std::move(p));
      ++id;
    }
  }
  // Services and vouchers: sold without stock.
  const struct {
    const char* name;
    const char* category;
    int price;
  } untracked[] = {
      {"Gift Wrapping", "Services", 150},          {"Express Makeover Session", "Services", 2500},
      {"Brow Shaping", "Services", 800},           {"Gift Card KES 1,000", "Gift cards", 1000},
      {"Gift Card KES 2,500", "Gift cards", 2500}, {"Tote Bag", "Accessories", 300}};
  // Ids carry on after the branded products, from 201 to 206, and the internal codes are built
  // from them.
  for (const auto& u : untracked) {
    Json p = product(id, QString::fromUtf8(u.name), QString::fromLatin1(u.category),
                     QStringLiteral("Zentika"), u.price, QStringLiteral("service"));
    // Their stock stays 0, so this flag is what keeps countCatalogue from counting them as sold
    // out.
    p["track_stock"] = false;
    p["barcodes"].push_back({{"code", s(QStringLiteral("ZTK-%1").arg(id, 5, 10, QLatin1Char('0')))},
                             {"type", "internal"}});
    products.push_back(std::move(p));
    ++id;
  }
  return products;
}

}  // namespace

DemoBranch makeDemoBranch() {
  DemoBranch b;
  b.location = {{"id", 1}, {"name", "Westlands"}, {"code", "WL"}, {"city", "Nairobi"}};
  b.receipt = {{"business_name", "Zentika Beauty"},
               {"branch", "Westlands"},
               {"address", "Sarit Centre, Ground Floor, Nairobi"},
               {"phone", "+254 700 000 111"},
               {"email", "westlands@demo.test"},
               {"website", "zentika.demo.test"},
               {"tax_pin", "P000000000X"},
               {"footer",
                "Thank you for shopping at Zentika. Returns within 7 days with this "
                "receipt."}};
  b.guardrails = {{"offline_max_sale", 50000},      {"offline_daily_limit", 200000},
                  {"offline_max_hours", 24},        {"offline_require_manager", true},
                  {"refund_require_manager", true}, {"max_discount_pct", 15},
                  {"cash_variance_limit", 500},     {"low_stock_threshold", 5}};
  // The catalogue route compares this for equality with the version a till sends; on a match it
  // answers "unchanged" and sends no products.
  b.catalogVersion = QStringLiteral("demo-1");
  b.products = makeProducts();

  DemoAccount manager;
  manager.id = 1;
  manager.name = QStringLiteral("Wanjiru Kamau");
  manager.email = QStringLiteral("manager@demo.test");
  manager.password = QStringLiteral("manager-demo");
  manager.pin = QStringLiteral("2468");
  manager.role = QStringLiteral("manager");
  manager.roleLabel = QStringLiteral("Branch manager");
  manager.permissions = {QStringLiteral("*")};
  manager.secondFactorCode = QStringLiteral("135790");

  DemoAccount cashier;
  cashier.id = 2;
  cashier.name = QStringLiteral("Brian Otieno");
  cashier.email = QStringLiteral("cashier@demo.test");
  cashier.password = QStringLiteral("cashier-demo");
  cashier.role = QStringLiteral("cashier");
  cashier.roleLabel = QStringLiteral("Cashier");
  cashier.permissions = {QStringLiteral("sell"), QStringLiteral("reports")};

  // The checkout route looks up the cashier by position in this list, so the order is part of the
  // data.
  b.accounts = {manager, cashier};
  return b;
}

// Untracked products count in `products` and `untracked` but in neither stock group. The fields
// are read from a const Json by key, so each product must have them, as product() ensures.
CatalogueCounts countCatalogue(const DemoBranch& branch) {
  CatalogueCounts c;
  const qint64 threshold = branch.guardrails.value("low_stock_threshold", 5);
  for (const Json& p : branch.products) {
    ++c.products;
    if (!p["shades"].empty()) ++c.withShades;
    if (!p["track_stock"].get<bool>()) {
      ++c.untracked;
      continue;
    }
    qint64 total = p["stock"].get<qint64>();
    // Shades replace the product's own figure. Six shades with one or two units each total 6 to
    // 12, which is above a threshold of 5 and so not low.
    if (!p["shades"].empty()) {
      total = 0;
      for (const Json& shade : p["shades"]) total += shade["stock"].get<qint64>();
    }
    // Zero is tested first because it would also pass the threshold test. A total equal to the
    // threshold is low.
    if (total == 0)
      ++c.out;
    else if (total <= threshold)
      ++c.low;
  }
  return c;
}
