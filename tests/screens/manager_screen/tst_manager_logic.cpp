// The manager console's logic without widgets: look-up maps, stock lines
// (status, price, filters, search, sorts, summary, export), the overview's
// figures, and the approval lists (filter, payload lines, export, history
// loads).
#include <QtTest>

#include "manager_fixtures.h"
#include "screens/manager_screen/approval_lists.h"
#include "screens/manager_screen/catalog_lookup.h"
#include "screens/manager_screen/overview_figures.h"
#include "screens/manager_screen/stock_lines.h"
#include "screens/manager_screen/stock_table_model.h"
#include "theme/colors.h"
#include "util/format.h"
#include "util/money.h"

using namespace managerfix;

namespace {
// The products' names of the shown lines, with the shade after a slash.
QStringList shown(const StockLines& lines, const QList<int>& rows) {
  // The rows are indexes into lines in the order to be shown, so an expected list checks which
  // lines pass and their order at once.
  QStringList out;
  for (int i : rows) {
    const StockLine& l = lines.at(i);
    // A line without a shade gives its bare name, so an expected "Vitamin Serum" also asserts that
    // no shade was attached to it.
    out << (l.shade ? l.name + "/" + *l.shade : l.name);
  }
  return out;
}

// A mixed stock: out, low, in stock, negative, unknown product.
QList<StockItem> mixedStock() {
  // The slots load this with a threshold of 5. Ruby has 12 and the brush set 40, both in stock;
  // Nude sits exactly at 5 and product 77 has 2, both low; Gold Edition has 0 and the serum -3,
  // both out. That gives the counts of two low and two out. Changing a quantity here moves the
  // expected lists of both the filters and the sorts.
  return {stock(1, 11, 12), stock(1, 12, 5), stock(1, 13, 0),
          stock(2, 0, -3),  stock(3, 0, 40), stock(77, 0, 2)};
}

ApprovalRequest req(const Json& j) {
  return ApprovalRequest::fromJson(j);
}
}  // namespace

// Each slot builds its own lookup and lines, so the slots share no state and can run alone or in
// any order. Qt Test pairs a slot with the one of the same name ending in _data and runs it once
// for each row added there; the column names and types must match the QFETCH calls.
class TestManagerLogic : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lookupMapsAreBuiltFromTheCatalogue() {
    QList<Product> products = catalogue();
    // Reuses id 2 of the catalogue with another name and price, so the name and the price checked
    // below can come only from the later entry.
    Product replaced = product(2, "Vitamin Serum 50 ml", 4100, "Aqua", "Skincare");
    products.append(replaced);  // a later product with the same id wins
    const CatalogLookup l = CatalogLookup::build(products);
    QCOMPARE(l.names.value(2), QStringLiteral("Vitamin Serum 50 ml"));
    // product() returns a pointer that is null for an unknown id, as the next check shows, so
    // callers have to test it before use.
    QCOMPARE(l.product(2)->price, 4100);
    QVERIFY(!l.product(99));
    // Shade names are keyed by product id and shade id joined with a colon. Code that looks up a
    // shade should get its key from shadeKey, or the two spellings may drift apart.
    QCOMPARE(l.shadeNames.value("1:12"), QStringLiteral("Nude"));
    QCOMPARE(CatalogLookup::shadeKey(1, 13), QStringLiteral("1:13"));
    QCOMPARE(l.categories(), (QStringList{"Lips", "Skincare"}));
    // Codes of the product and its shades; none of the replaced product's.
    QCOMPARE(l.codes.value("LIP-1"), QList<qint64>{1});
    QCOMPARE(l.codes.value("LIP-NUDE"), QList<qint64>{1});
    // SER-2 belonged only to the replaced entry of product 2. A build that collected codes while
    // walking the list, before knowing which entry wins, would leave it behind and let a scan find
    // a product that no longer carries the code.
    QVERIFY(!l.codes.contains("SER-2"));
    // Codes are stored with their case, which the barcode search relies on later: LIP-NUDE is
    // found and lip-nude is not.
    QVERIFY(!l.codes.contains("lip-nude"));
  }

  // The rows sit on both sides of each limit. Zero or less is out whatever the threshold, and low
  // means above zero and up to the threshold inclusive: with 5, a quantity of 5 is low and 6 is in
  // stock.
  void stockStatus_data() {
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<QString>("status");
    QTest::newRow("negative") << qint64(-2) << qint64(5) << "Out of stock";
    QTest::newRow("zero") << qint64(0) << qint64(5) << "Out of stock";
    QTest::newRow("one") << qint64(1) << qint64(5) << "Running low";
    QTest::newRow("at threshold") << qint64(5) << qint64(5) << "Running low";
    QTest::newRow("above") << qint64(6) << qint64(5) << "In stock";
    // With a threshold of 0 the low range, above 0 and at most 0, is empty, so one unit left
    // already counts as in stock.
    QTest::newRow("threshold 0, one left") << qint64(1) << qint64(0) << "In stock";
    QTest::newRow("threshold 0, none") << qint64(0) << qint64(0) << "Out of stock";
  }
  void stockStatus() {
    QFETCH(qint64, qty);
    QFETCH(qint64, threshold);
    QFETCH(QString, status);
    // The leading colons are needed: inside the class the plain name finds this slot, which hides
    // the free function under test.
    QCOMPARE(::stockStatus(qty, threshold), status);
  }

  void thresholdZeroCountsNothingLow() {
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    // Quantities 1, 0 and 3 with the threshold 0 passed last: only the 0 is out, and neither 1 nor
    // 3 is low. The counts and the "low" filter have to agree on this.
    lines.set({stock(1, 11, 1), stock(1, 12, 0), stock(2, 0, 3)}, l, 0);
    QCOMPARE(lines.lowCount(), 0);
    QCOMPARE(lines.outCount(), 1);
    QVERIFY(lines.filtered({.filter = "low"}).isEmpty());
  }

  void priceAndNamesOfALine() {
    const CatalogLookup l = CatalogLookup::build(catalogue());
    // Shade priced 0: the product's price; priced above 0: its own; a shade
    // the catalogue does not know: the product's; an unknown product: 0.
    QCOMPARE(stockPriceOf(stock(1, 11, 1), l), 1500);
    // Shade 13 carries its own price of 1800, which beats the product's 1500. Shade 11 above has
    // none, so the product's price steps in.
    QCOMPARE(stockPriceOf(stock(1, 13, 1), l), 1800);
    QCOMPARE(stockPriceOf(stock(1, 99, 1), l), 1500);
    QCOMPARE(stockPriceOf(stock(77, 0, 1), l), 0);

    StockLines lines;
    lines.set({stock(1, 11, 4), stock(77, 0, 2)}, l, 5);
    // Four units at the fallback price of 1500 make 6000, so a line's value uses the same price
    // rule as stockPriceOf.
    QCOMPARE(lines.at(0).value(), 6000);
    const StockLine& unknown = lines.at(1);
    // A line whose product is not in the catalogue is kept, not dropped. Its name is made from the
    // product id, its shade and category stay empty, and it is worth 0 because no price is known.
    QCOMPARE(unknown.name, QStringLiteral("Product #77"));
    QVERIFY(!unknown.shade);
    QVERIFY(unknown.category.isEmpty());
    QCOMPARE(unknown.value(), 0);

    // How the table shows them.
    StockTableModel model(lines);
    // The model is given indexes into the lines, the same kind of list that filtered() returns. A
    // model row is a position in this list, not a line number.
    model.setRows({0, 1});
    auto cell = [&](int row, int column) {
      return model.data(model.index(row, column)).toString();
    };
    QCOMPARE(cell(0, StockTableModel::Shade), QStringLiteral("Ruby"));
    QCOMPARE(cell(0, StockTableModel::Value), QStringLiteral("6,000"));
    QCOMPARE(cell(1, StockTableModel::Product), QStringLiteral("Product #77"));
    QCOMPARE(cell(1, StockTableModel::Shade), QStringLiteral("\u2014"));
    QCOMPARE(cell(1, StockTableModel::Category), QStringLiteral("\u2014"));
    // An unknown product with 2 units on hand shows 0, not a dash. In this column the dash is kept
    // for lines that are out of stock, as the next test checks.
    QCOMPARE(cell(1, StockTableModel::Value), QStringLiteral("0"));
    // The expected text is made with formatStamp, so this checks that the cell uses that function
    // and does not fix the wording of a stamp here.
    QCOMPARE(cell(0, StockTableModel::Updated),
             formatStamp(QStringLiteral("2026-03-05T07:00:00Z")));
  }

  void outOfStockLinesShowNoValueAndCountNothing() {
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    // Zero, negative and positive quantities side by side. With the threshold 5 the last line, 2
    // units, is running low but not out.
    lines.set({stock(1, 11, 0), stock(2, 0, -3), stock(3, 0, 2)}, l, 5);
    StockTableModel model(lines);
    model.setRows({0, 1, 2});
    for (int row : {0, 1}) {
      QCOMPARE(model.data(model.index(row, StockTableModel::Value)).toString(),
               QStringLiteral("\u2014"));
      QCOMPARE(
          model.data(model.index(row, StockTableModel::OnHand), Qt::ForegroundRole).value<QColor>(),
          ZtkColors::danger);
    }
    // Running low does not colour the quantity: the line with 2 units keeps the normal ink, and
    // the danger colour marks only the two lines at zero or below.
    QCOMPARE(
        model.data(model.index(2, StockTableModel::OnHand), Qt::ForegroundRole).value<QColor>(),
        ZtkColors::ink);
    // All three lines are counted, but only the brush set adds units and value: 2 units at 900
    // make 1800. The serum's -3 must not be subtracted, or the units would come to -1 and the
    // value would turn negative.
    const StockLines::Summary s = lines.summarize({0, 1, 2});
    QCOMPARE(s.lines, 3);
    QCOMPARE(s.units, 2);
    QCOMPARE(s.value, 1800);
    QCOMPARE(StockLines::summaryText(s),
             QStringLiteral("3 lines \u00B7 2 units \u00B7 KES 1,800 at selling price"));
  }

  // Each row sets the chip, the category and the search text. A line must pass all three to be
  // listed, and an empty category or search lets everything through.
  void filtersAndChipCounts_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");  // in the "name" sort
    // The name order ignores case, as "brush set" comes before "Velvet". The product missing from
    // the catalogue comes first although its shown name starts with P, so its place does not
    // follow from the shown text. The three shades have equal keys and stay as sent, Ruby, Nude,
    // Gold Edition, not in alphabetical order.
    QTest::newRow("all") << "all"
                         << ""
                         << ""
                         << QStringList{"Product #77",
                                        "brush set",
                                        "Velvet Lipstick/Ruby",
                                        "Velvet Lipstick/Nude",
                                        "Velvet Lipstick/Gold Edition",
                                        "Vitamin Serum"};
    // Low leaves out lines that are out: the 0 and the -3 are under the threshold too, but belong
    // to the other chip.
    QTest::newRow("low") << "low"
                         << ""
                         << "" << QStringList{"Product #77", "Velvet Lipstick/Nude"};
    QTest::newRow("out") << "out"
                         << ""
                         << "" << QStringList{"Velvet Lipstick/Gold Edition", "Vitamin Serum"};
    QTest::newRow("category") << "all"
                              << "Lips"
                              << ""
                              << QStringList{"Velvet Lipstick/Ruby", "Velvet Lipstick/Nude",
                                             "Velvet Lipstick/Gold Edition"};
    // The serum is the Skincare line under the threshold, but at -3 it is out, not low, so the
    // chip and the category together leave nothing.
    QTest::newRow("low in a category") << "low"
                                       << "Skincare"
                                       << "" << QStringList{};
    QTest::newRow("name, any case, trimmed") << "all"
                                             << ""
                                             << "  VITAMIN " << QStringList{"Vitamin Serum"};
    QTest::newRow("shade name") << "all"
                                << ""
                                << "gold" << QStringList{"Velvet Lipstick/Gold Edition"};
    // Ignoring case has to work beyond ASCII here, as the capital É must match the é in the brand
    // "Rosé".
    QTest::newRow("brand") << "all"
                           << ""
                           << "ROSÉ"
                           << QStringList{"Velvet Lipstick/Ruby", "Velvet Lipstick/Nude",
                                          "Velvet Lipstick/Gold Edition"};
    // A shade's barcode finds every line of its product.
    QTest::newRow("shade barcode") << "all"
                                   << ""
                                   << " LIP-NUDE "
                                   << QStringList{"Velvet Lipstick/Ruby", "Velvet Lipstick/Nude",
                                                  "Velvet Lipstick/Gold Edition"};
    // Barcodes are compared exactly while names, shades and brands ignore case. The lower-case
    // text is therefore no barcode, and no name contains it either.
    QTest::newRow("barcode keeps its case") << "all"
                                            << ""
                                            << "lip-nude" << QStringList{};
    QTest::newRow("product barcode") << "all"
                                     << ""
                                     << "SER-2" << QStringList{"Vitamin Serum"};
    QTest::newRow("nothing") << "all"
                             << ""
                             << "zzz" << QStringList{};
  }
  void filtersAndChipCounts() {
    QFETCH(QString, filter);
    QFETCH(QString, category);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    lines.set(mixedStock(), l, 5);
    // The sort is fixed to "name", so a failing row points at the filter, the category or the
    // search and not at the order.
    const StockQuery q{.filter = filter, .category = category, .sort = "name", .search = search};
    QCOMPARE(shown(lines, lines.filtered(q)), expected);
    // The chips count the whole loaded stock whatever narrows the table.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.lowCount(), 2);
    QCOMPARE(lines.outCount(), 2);
  }

  // Status sorts out first, then low, then in stock, and within one status by name. That is why
  // product 77 comes before Nude and the brush set before Ruby, although the stock lists them the
  // other way round.
  void sorts_data() {
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("expected");
    // Equal keys keep the order the server sent (stable sorts).
    QTest::newRow("status") << "status" << QStringList{"Velvet Lipstick/Gold Edition",
                                                       "Vitamin Serum",
                                                       "Product #77",
                                                       "Velvet Lipstick/Nude",
                                                       "brush set",
                                                       "Velvet Lipstick/Ruby"};
    QTest::newRow("name") << "name"
                          << QStringList{"Product #77",
                                         "brush set",
                                         "Velvet Lipstick/Ruby",
                                         "Velvet Lipstick/Nude",
                                         "Velvet Lipstick/Gold Edition",
                                         "Vitamin Serum"};
    // The quantities run -3, 0, 2, 5, 12, 40. Negative stock sorts by its real number and is not
    // treated as 0, so the serum comes before Gold Edition.
    QTest::newRow("least first") << "qty_asc"
                                 << QStringList{
                                        "Vitamin Serum",        "Velvet Lipstick/Gold Edition",
                                        "Product #77",          "Velvet Lipstick/Nude",
                                        "Velvet Lipstick/Ruby", "brush set"};
    QTest::newRow("most first") << "qty_desc" << QStringList{"brush set",
                                                             "Velvet Lipstick/Ruby",
                                                             "Velvet Lipstick/Nude",
                                                             "Product #77",
                                                             "Velvet Lipstick/Gold Edition",
                                                             "Vitamin Serum"};
    // Values 18000, 7500, 0, -9600, 36000, 0: the negative one after the 0s.
    QTest::newRow("highest value") << "value" << QStringList{"brush set",
                                                             "Velvet Lipstick/Ruby",
                                                             "Velvet Lipstick/Nude",
                                                             "Velvet Lipstick/Gold Edition",
                                                             "Product #77",
                                                             "Vitamin Serum"};
    // An unrecognised sort code must not leave the lines unsorted or empty the table, so this row
    // expects the very list of the "status" row.
    QTest::newRow("unknown code sorts by status")
        << "bogus"
        << QStringList{"Velvet Lipstick/Gold Edition", "Vitamin Serum", "Product #77",
                       "Velvet Lipstick/Nude",         "brush set",     "Velvet Lipstick/Ruby"};
  }
  void sorts() {
    QFETCH(QString, sort);
    QFETCH(QStringList, expected);
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    lines.set(mixedStock(), l, 5);
    // Only the sort is set, which also checks that a query's default filter, category and search
    // let all six lines through.
    QCOMPARE(shown(lines, lines.filtered({.sort = sort})), expected);
  }

  // Filters and sorts together, and again after the stock is loaded anew
  // with other quantities: the order follows the new stock.
  void sortsOfFilteredLinesAfterAReload() {
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    lines.set(mixedStock(), l, 5);
    // The same query object is used before and after the reload, so a different result can come
    // only from the new stock. Its filter is left at the default.
    const StockQuery lips{.category = "Lips", .sort = "qty_desc", .search = "velvet"};
    QCOMPARE(shown(lines, lines.filtered(lips)),
             (QStringList{"Velvet Lipstick/Ruby", "Velvet Lipstick/Nude",
                          "Velvet Lipstick/Gold Edition"}));
    // The filter is applied and the two remaining lines are ordered by their real quantities, -3
    // before 0.
    QCOMPARE(shown(lines, lines.filtered({.filter = "out", .sort = "qty_asc"})),
             (QStringList{"Vitamin Serum", "Velvet Lipstick/Gold Edition"}));

    // A second set() replaces the lines and does not add to them. The lines come in the same order
    // as before but with other quantities, so an order remembered from the first load would show.
    // Row indexes taken from an earlier filtered() call describe the old stock and have to be
    // fetched again.
    lines.set({stock(1, 11, 1), stock(1, 12, 30), stock(1, 13, 9), stock(2, 0, 7), stock(3, 0, -1),
               stock(77, 0, 2)},
              l, 5);
    // The Lips lines now hold Nude 30, Gold Edition 9 and Ruby 1, so Ruby moves from first to
    // last.
    QCOMPARE(shown(lines, lines.filtered(lips)),
             (QStringList{"Velvet Lipstick/Nude", "Velvet Lipstick/Gold Edition",
                          "Velvet Lipstick/Ruby"}));
    // The new quantities run -1, 1, 2, 7, 9, 30. The serum and Gold Edition, both out before, are
    // now above the threshold of 5.
    QCOMPARE(shown(lines, lines.filtered({.sort = "qty_asc"})),
             (QStringList{"brush set", "Velvet Lipstick/Ruby", "Product #77", "Vitamin Serum",
                          "Velvet Lipstick/Gold Edition", "Velvet Lipstick/Nude"}));
    QCOMPARE(shown(lines, lines.filtered({.filter = "out", .sort = "qty_asc"})),
             QStringList{"brush set"});
  }

  void stockExport() {
    const CatalogLookup l = CatalogLookup::build(catalogue());
    StockLines lines;
    // Four of these lines are low, but only Nude is also in Lips. Gold Edition is in Lips but has
    // 0 units and counts as out, so exactly one row is left for the first table.
    lines.set({stock(1, 12, 3, "2026-03-05T07:00:00Z"), stock(1, 13, 0), stock(2, 0, 4),
               stock(3, 0, 2), stock(77, 0, 1)},
              l, 5);
    const StockQuery q{.filter = "low", .category = "Lips", .sort = "value", .search = "  vel "};
    // The row indexes say what goes into the table but not why, so the query is passed as well and
    // gives the filter texts.
    const ExportTable t = lines.exportTable(lines.filtered(q), q);
    QCOMPARE(t.title, QStringLiteral("Branch stock"));
    QCOMPARE(t.slug, QStringLiteral("branch-stock"));
    QVERIFY(t.totals);
    // The texts are written for a reader: the low filter names the threshold given to set(), and
    // the search appears trimmed.
    QCOMPARE(t.filters, (QStringList{"Running low (5 or fewer)", "Category: Lips",
                                     "Search: \"vel\"", "Sorted: Highest value first"}));
    QStringList labels;
    QList<bool> money;
    // The comma makes both appends one statement, so each column adds one label and one flag and
    // the two lists stay in step.
    for (const ExportColumn& c : t.columns) labels << c.label, money << c.money;
    QCOMPARE(labels,
             (QStringList{"Product", "Shade", "Brand", "Category", "Barcode", "On hand", "Status",
                          "Unit price (KES)", "Value at price (KES)", "Updated"}));
    // "On hand" carries the money flag too although it is a count, so the flag is not limited to
    // the columns in KES.
    QCOMPARE(money,
             (QList<bool>{false, false, false, false, false, true, false, true, true, false}));
    QCOMPARE(t.rows.size(), 1);
    // Text cells hold a QString and figures a qint64, so the types are spelled out here. The value
    // is 3 units at 1500, which makes 4500.
    QCOMPARE(t.rows[0],
             (QList<ExportValue>{QString("Velvet Lipstick"), QString("Nude"), QString("Rosé"),
                                 QString("Lips"), QString("LIP-NUDE"), qint64(3),
                                 QString("Running low"), qint64(1500), qint64(4500),
                                 formatStamp(QStringLiteral("2026-03-05T07:00:00Z"))}));

    // Every line, in the order shown: the barcode rule, 0 value when out,
    // and the product missing from the catalogue.
    const StockQuery all{.sort = "name"};
    // By name the rows are product 77, the brush set, Nude, Gold Edition and the serum, numbered 0
    // to 4. The row numbers in the checks below depend on this order.
    const ExportTable every = lines.exportTable(lines.filtered(all), all);
    QCOMPARE(every.filters, QStringList{"Sorted: Name A\u2013Z"});
    auto row = [&](int i) { return every.rows[i]; };
    QCOMPARE(row(0)[0], ExportValue(QString("Product #77")));
    // Shade, brand, category and barcode are empty text in the export, where the table on the
    // screen shows a dash for a missing shade or category.
    for (int c : {1, 2, 3, 4}) QCOMPARE(row(0)[c], ExportValue(QString()));
    QCOMPARE(row(0)[7], ExportValue(qint64(0)));
    QCOMPARE(row(1)[4], ExportValue(QString()));  // brush set has no barcode
    QCOMPARE(row(3)[1], ExportValue(QString("Gold Edition")));
    // Product 1 has other codes, LIP-1 and LIP-NUDE, but neither is borrowed for Gold Edition,
    // since it would name a different item.
    QCOMPARE(row(3)[4], ExportValue(QString()));  // a shade without a barcode
    QCOMPARE(row(3)[7], ExportValue(qint64(1800)));
    QCOMPARE(row(3)[8], ExportValue(qint64(0)));  // out of stock: valued 0
    QCOMPARE(row(4)[4], ExportValue(QString("SER-2")));
    // "out" and the search of a line that matches nothing: no rows, filters kept.
    const StockQuery none{.filter = "out", .search = "zzz"};
    const ExportTable empty = lines.exportTable(lines.filtered(none), none);
    QVERIFY(empty.rows.isEmpty());
    // The query sets no sort, and the text still names one: the default is the status order,
    // described as "Out / low first".
    QCOMPARE(empty.filters,
             (QStringList{"Out of stock", "Search: \"zzz\"", "Sorted: Out / low first"}));
  }

  // Figures from the report are cut towards zero and not rounded: 12.9 gives 12 and -3.7 gives -3,
  // where rounding down would give -4. Anything that is not a number gives 0, even a quoted "12".
  void reportInt_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("value");
    QTest::newRow("integer") << "184350" << qint64(184350);
    QTest::newRow("fraction") << "12.9" << qint64(12);
    QTest::newRow("negative fraction") << "-3.7" << qint64(-3);
    QTest::newRow("text") << "\"12\"" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
    // This number is far beyond what a qint64 holds. Converting such a double is undefined in C++,
    // so the range has to be checked before the cast.
    QTest::newRow("huge") << "1e300" << qint64(0);
  }
  void reportInt() {
    QFETCH(QString, json);
    QFETCH(qint64, value);
    QCOMPARE(::reportInt(json::parse(json)), value);
  }

  void kpisWithoutAReport() {
    // Without a report all five tiles are still returned, with dashes in place of figures, so
    // callers can index them without checking whether a report has arrived.
    const QList<KpiTile> tiles = kpiTiles(std::nullopt, true);
    QStringList labels;
    for (const KpiTile& t : tiles) {
      labels << t.label;
      QCOMPARE(t.value, QStringLiteral("\u2014"));
      QCOMPARE(t.subLine, QStringLiteral(" "));
      // The second argument above allows reconciling, yet no tile may be tapped, as there is no
      // payment known to be waiting.
      QCOMPARE(t.tap, KpiTile::Tap::None);
    }
    QCOMPARE(labels, (QStringList{"NET SALES TODAY", "AWAITING CONFIRMATION", "RETURNS", "REFUNDS",
                                  "VOIDS"}));
    QVERIFY(tiles[0].primary);
    QCOMPARE(tiles[0].color, ZtkColors::success);
    QCOMPARE(tiles[4].color, ZtkColors::muted);

    // A missing report has its own sentence. A report that lists no methods reads "No takings yet
    // today." instead, as takingsByMethod checks.
    const Takings t = takings(std::nullopt);
    QVERIFY(t.rows.isEmpty());
    QCOMPARE(t.emptyText, QStringLiteral("Figures load when the till is online."));

    // Idle attention rows: the report's two at 0 and not tappable.
    const QList<AttentionRow> rows = attentionRows(std::nullopt, 2, 1, true);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].count, 0);
    QCOMPARE(rows[0].tap, AttentionRow::Tap::None);
    QCOMPARE(rows[0].words, QStringLiteral("payments awaiting confirmation"));
    QCOMPARE(rows[1].count, 0);
    QCOMPARE(rows[1].tap, AttentionRow::Tap::None);
    QCOMPARE(rows[2].count, 2);
    QCOMPARE(rows[2].tap, AttentionRow::Tap::StockOut);
    // The words follow the count: one product is singular here, while the zero payments above take
    // the plural.
    QCOMPARE(rows[3].words, QStringLiteral("product running low"));
    QCOMPARE(rows[3].tap, AttentionRow::Tap::StockLow);
  }

  // The payments tile leads to reconciling only if something is waiting and the user may
  // reconcile. The third row has a payment but no permission; the first has the permission but no
  // payment.
  void kpisAndAttentionOfAReport_data() {
    QTest::addColumn<int>("pendingCount");
    QTest::addColumn<bool>("canReconcile");
    QTest::addColumn<QString>("subLine");
    QTest::addColumn<bool>("tappable");
    QTest::newRow("none waiting") << 0 << true << "0 payments" << false;
    QTest::newRow("one waiting") << 1 << true << "1 payment" << true;
    QTest::newRow("one, cannot reconcile") << 1 << false << "1 payment" << false;
    QTest::newRow("several") << 7 << true << "7 payments" << true;
  }
  void kpisAndAttentionOfAReport() {
    QFETCH(int, pendingCount);
    QFETCH(bool, canReconcile);
    QFETCH(QString, subLine);
    QFETCH(bool, tappable);
    // Refunds and voids are left out and the returns have no value, so the checks below also cover
    // how missing parts are read: as 0 and not as an error.
    const SalesReport r =
        SalesReport::fromJson({{"sales_today", {{"value", 184350}, {"count", 1}}},
                               {"pending_payments", {{"value", 900.9}, {"count", pendingCount}}},
                               {"returns", {{"count", 2}}},
                               {"oversold_lines", 1}});
    const QList<KpiTile> tiles = kpiTiles(r, canReconcile);
    QCOMPARE(tiles[0].value, QStringLiteral("KES 184,350"));
    QCOMPARE(tiles[0].subLine, QStringLiteral("1 sale"));
    // 900.9 is cut to 900, the same rule as in reportInt.
    QCOMPARE(tiles[1].value, QStringLiteral("KES 900"));
    QCOMPARE(tiles[1].subLine, subLine);
    QCOMPARE(tiles[1].tap == KpiTile::Tap::Reconcile, tappable);
    // The action's text is there in every row of the data, tappable or not, so a caller has to go
    // by the tap value and not by the text.
    QCOMPARE(tiles[1].action, QStringLiteral("Reconcile"));
    QCOMPARE(tiles[2].value, QStringLiteral("KES 0"));
    QCOMPARE(tiles[2].subLine, QStringLiteral("2 returns"));
    QCOMPARE(tiles[4].subLine, QStringLiteral("0 voids"));

    // With both stock counts at 0 the two stock rows have nothing to open, while the rows fed by
    // the report keep their own taps.
    const QList<AttentionRow> rows = attentionRows(r, 0, 0, canReconcile);
    QCOMPARE(rows[0].count, pendingCount);
    QCOMPARE(rows[0].tap == AttentionRow::Tap::Reconcile, tappable);
    QCOMPARE(rows[1].words, QStringLiteral("line sold below stock today"));
    QCOMPARE(rows[1].tap, AttentionRow::Tap::Sales);
    QCOMPARE(rows[2].tap, AttentionRow::Tap::None);  // nothing out of stock
  }

  void takingsByMethod() {
    // The entries cover two known methods, one without a count, one with an unknown name and one
    // whose method is a number. None of them may be dropped, as the total has to match the rows.
    SalesReport r = SalesReport::fromJson(
        {{"by_method", Json::array({{{"method", "cash"}, {"count", 1}, {"value", 3000}},
                                    {{"method", "mpesa_manual"}, {"count", 4}, {"value", 1000}},
                                    {{"method", "bank"}, {"value", 0}},
                                    {{"method", "gift_card"}, {"count", 2}, {"value", 1000}},
                                    {{"method", 7}, {"count", 1}, {"value", 0}}})}});
    Takings t = takings(r);
    QCOMPARE(t.total, 5000);
    QVERIFY(t.emptyText.isEmpty());
    QStringList labels, icons, counts;
    for (const TakingsRow& row : t.rows)
      labels << row.label, icons << row.icon, counts << row.countText;
    // An unknown code becomes a readable label, gift_card to "Gift Card", and the number 7 is
    // shown as text. Both get the "phone" icon, which M-Pesa has as well.
    QCOMPARE(labels, (QStringList{"Cash", "M-Pesa", "Bank transfer", "Gift Card", "7"}));
    QCOMPARE(icons, (QStringList{"cash", "phone", "card", "phone", "phone"}));
    QCOMPARE(counts,
             (QStringList{"1 payment", "4 payments", "0 payments", "2 payments", "1 payment"}));
    // A share is the method's part of the value and not of the payments: cash is 3000 of 5000,
    // which is 0.6, although it has only one payment of eight.
    QCOMPARE(t.rows[0].share, 0.6);

    // Methods that add up to 0: every bar empty; none at all: "No takings".
    r = SalesReport::fromJson({{"by_method", Json::array({{{"method", "cash"}, {"value", 0}}})}});
    t = takings(r);
    QCOMPARE(t.rows.size(), 1);
    // The total is 0 here, so dividing by it would give no usable number. The row stays and its
    // share is exactly 0.
    QCOMPARE(t.rows[0].share, 0.0);
    t = takings(SalesReport::fromJson({{"by_method", Json::array()}}));
    QVERIFY(t.rows.isEmpty());
    QCOMPARE(t.emptyText, QStringLiteral("No takings yet today."));
  }

  void policyAndSubtitle() {
    BootData b = boot();
    b.guardrails.maxDiscountPct = 15;
    b.guardrails.offlineRequireManager = true;
    b.guardrails.cashVarianceLimit = 2500;
    b.guardrails.lowStockThreshold = 3;
    const auto rows = policyRows(b.guardrails);
    QCOMPARE(rows.size(), 6);
    // The sale limit is not set above, so it keeps the value from boot(), which reads as "None".
    QCOMPARE(rows[0], (QPair<QString, QString>{"Sale value limit", "None"}));
    QCOMPARE(rows[1].second, QStringLiteral("15%"));
    QCOMPARE(rows[2].second, QStringLiteral("Required"));
    QCOMPARE(rows[3].second, QStringLiteral("Not required"));
    QCOMPARE(rows[4].second, QStringLiteral("KES 2,500"));
    QCOMPARE(rows[5], (QPair<QString, QString>{"Low-stock warning at", "3 units"}));

    QCOMPARE(managerSubtitle(b),
             QStringLiteral("Westlands \u00B7 Grace Otieno \u00B7 Branch manager"));
    // A location without a name falls back to "Branch", so the subtitle does not start with a bare
    // separator.
    b.location = Json::object();
    QCOMPARE(managerSubtitle(b),
             QStringLiteral("Branch \u00B7 Grace Otieno \u00B7 Branch manager"));
  }

  void approvalsFilter() {
    QList<ApprovalRequest> list;
    list << req(requestJson(1, "void", "pending", "Brian Kamau", "Wrong shade"))
         << req(requestJson(2, "refund", "approved", "Amina", ""))
         << req(requestJson(3, "refund", "pending", "Mercy", "Double CHARGE"));
    // Comparing ids keeps failures readable and also checks that filtering leaves the requests in
    // their given order.
    auto ids = [](const QList<ApprovalRequest>& l) {
      QList<qint64> out;
      for (const ApprovalRequest& r : l) out << r.id;
      return out;
    };
    QCOMPARE(ids(filterApprovals(list, "", "")), (QList<qint64>{1, 2, 3}));
    QCOMPARE(ids(filterApprovals(list, "refund", "")), (QList<qint64>{2, 3}));
    // The search is trimmed and ignores case on both sides: "  charge " finds "Double CHARGE" in
    // the request's detail.
    QCOMPARE(ids(filterApprovals(list, "", "  charge ")), QList<qint64>{3});
    QCOMPARE(ids(filterApprovals(list, "", "s-2")), QList<qint64>{2});    // sale number
    QCOMPARE(ids(filterApprovals(list, "", "grace")), QList<qint64>{2});  // approver
    // Mercy's request is a refund, so the type and the search each match something but never the
    // same request.
    QCOMPARE(ids(filterApprovals(list, "void", "mercy")), QList<qint64>{});
  }

  void payloadLinesShowOnlySimpleValues() {
    const Json payload = Json::parse(
        R"({"sale_id": 9, "items": [{"sale_item_id": 1, "qty": 2}], "amount": 1200,
            "restock": true, "meta": {"a": 1}, "reference": null, "rate": 2.5,
            "reason": "Damaged box"})");
    // Lists and objects are left out, and so is sale_id although it is a plain number; null and
    // true are shown as words. The lines keep the payload's own order, whereas sorted keys would
    // put Rate before Restock.
    QCOMPARE(approvalPayloadLines(payload),
             (QStringList{"Amount: 1200", "Restock: true", "Reference: null", "Rate: 2.5",
                          "Reason: Damaged box"}));
    QCOMPARE(approvalPayloadLines(Json::parse(R"({"sale_id": 9, "items": [], "reason": "x"})")),
             QStringList{"Reason: x"});
  }

  void rowLinesAndCounts() {
    // The detail is empty, so the row line must be the cashier's name alone with no separator
    // hanging after it.
    ApprovalRequest r = req(requestJson(1, "void", "pending", "Brian", ""));
    QCOMPARE(approvalRowLine(r, false), QStringLiteral("Brian"));
    QCOMPARE(approvalRowLine(r, true),
             QStringLiteral("Brian \u00B7 expires ") + formatStamp(r.expiresAt));
    r.detail = "Wrong shade";
    QCOMPARE(approvalRowLine(r, false), QStringLiteral("Brian \u00B7 Wrong shade"));
    r.status = "declined";
    // The status code gets a capital letter, and the approver is added only once there is one.
    QCOMPARE(approvalStatusText(r), QStringLiteral("Declined"));
    r.approver = "Grace";
    QCOMPARE(approvalStatusText(r), QStringLiteral("Declined \u00B7 Grace"));
    QCOMPARE(approvalCountText(0), QStringLiteral("0 requests"));
    QCOMPARE(approvalCountText(1), QStringLiteral("1 request"));
    QCOMPARE(approvalCountText(2), QStringLiteral("2 requests"));
  }

  void approvalsExport() {
    Json decided = requestJson(2, "refund", "approved", "Amina", "Over-charge");
    decided["approver_note"] = "Checked the receipt";
    decided["decided_at"] = "2026-03-05T07:10:00Z";
    const QList<ApprovalRequest> shown{req(requestJson(1, "void")), req(decided)};
    ExportTable t = approvalsExportTable(shown, "all", "", "");
    QCOMPARE(t.title, QStringLiteral("Approval requests"));
    QCOMPARE(t.slug, QStringLiteral("approvals"));
    QVERIFY(t.totals);
    // The status is named even when it is "all", while an empty type and an empty search leave no
    // text at all.
    QCOMPARE(t.filters, QStringList{"Status: all"});
    QCOMPARE(t.columns.size(), 10);
    QCOMPARE(t.columns[3].label, QStringLiteral("Sale total (KES)"));
    QVERIFY(t.columns[3].money);
    // A request still waiting has empty text for its approver and decision time, so each row keeps
    // all ten cells and the columns line up.
    QCOMPARE(t.rows[0][7], ExportValue(QString()));  // no approver yet
    QCOMPARE(t.rows[0][9], ExportValue(QString()));
    QCOMPARE(t.rows[1],
             (QList<ExportValue>{formatStamp(QStringLiteral("2026-03-05T07:00:00Z")),
                                 QString("Refund"), QString("S-2"), qint64(2000), QString("Amina"),
                                 QString("Over-charge"), QString("Approved"),
                                 QString("Grace Otieno"), QString("Checked the receipt"),
                                 formatStamp(QStringLiteral("2026-03-05T07:10:00Z"))}));
    // The filter texts come from the arguments and not from the rows, so an empty table still says
    // what was asked for, with the search trimmed.
    t = approvalsExportTable({}, "pending", "refund", "  kamau ");
    QCOMPARE(t.filters, (QStringList{"Status: pending", "Type: refund", "Search: \"kamau\""}));
    QVERIFY(t.rows.isEmpty());
  }

  void historyLoadsKeepOnlyTheNewestReply() {
    HistoryLoads loads;
    const QList<ApprovalRequest> approved{req(requestJson(1, "void", "approved"))};
    const QList<ApprovalRequest> declined{req(requestJson(2, "void", "declined"))};
    // begin() hands out a number for each load, and the reply has to bring it back. Only the
    // number given out last is accepted, so the order in which replies arrive does not matter.
    const int first = loads.begin();
    const int second = loads.begin();
    QVERIFY(loads.loading());
    // The newer load answers first; the older reply that follows is dropped.
    QVERIFY(loads.apply(second, declined));
    QVERIFY(!loads.loading());
    // The result tells the caller whether the reply was taken. Had the late one been accepted, the
    // approved list would replace the declined list chosen after it.
    QVERIFY(!loads.apply(first, approved));
    QCOMPARE(loads.items(), declined);
    // An older failure neither ends a newer load nor touches the list.
    const int third = loads.begin();
    const int fourth = loads.begin();
    QVERIFY(!loads.fail(third));
    QVERIFY(loads.loading());
    // The newest load's failure ends the loading state but keeps the last good list, so a failed
    // refresh does not blank the history.
    QVERIFY(loads.fail(fourth));
    QVERIFY(!loads.loading());
    QCOMPARE(loads.items(), declined);
  }
};

QTEST_MAIN(TestManagerLogic)
#include "tst_manager_logic.moc"
