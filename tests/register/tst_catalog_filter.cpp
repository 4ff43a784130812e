// The catalogue filter (stock, category, search) and the tile's looks:
// initials, shade colours and the stock line.
#include <QRandomGenerator>
#include <QtTest>

#include "screens/pos_screen/catalog_filter.h"
#include "screens/pos_screen/product_look.h"
#include "screens/pos_screen/scan_resolver.h"
#include "theme/colors.h"
#include "util/sliced_work.h"

namespace {
// Leaves out shades, codes, brand and category, so each test adds just the fields it is about.
Product product(qint64 id, const QString& name, bool tracked, qint64 stock) {
  Product p;
  p.id = id;
  p.name = name;
  p.trackStock = tracked;
  p.stock = stock;
  return p;
}

// Gives every code the same type, as the tests tell codes apart by their text alone.
Shade shade(qint64 id, const QString& name, qint64 stock, const QStringList& codes = {}) {
  Shade s;
  s.id = id;
  s.name = name;
  s.stock = stock;
  for (const QString& c : codes) s.barcodes.append(Barcode{c, "ean13"});
  return s;
}

// filter() returns positions in products(), not ids. Turning them into ids keeps the expected
// lists readable and still checks the order.
QList<qint64> ids(const CatalogFilter& f, const CatalogQuery& q) {
  QList<qint64> out;
  for (int i : f.filter(q)) out.append(f.products()[i].id);
  return out;
}

// A catalogue for the stock filters, with the default threshold of 5.
QList<Product> stockCatalogue() {
  // The shades add up to 2 + 2 = 4, so this product counts as low although its own stock says 99.
  Product withShades = product(8, "Shaded", true, 99);  // its own stock is ignored
  withShades.shades = {shade(81, "A", 2), shade(82, "B", 2)};
  // Both shades are at 0, so the product counts as out in spite of its own stock of 50.
  Product shadesOut = product(9, "Shaded out", true, 50);
  shadesOut.shades = {shade(91, "A", 0), shade(92, "B", 0)};
  return {product(1, "Untracked none", false, 0),
          product(2, "Tracked none", true, 0),
          product(3, "Tracked one", true, 1),
          product(4, "Tracked five", true, 5),
          product(5, "Tracked six", true, 6),
          product(6, "Tracked negative", true, -2),
          product(7, "Untracked many", false, 40),
          withShades,
          shadesOut};
}
}  // namespace

// Each test builds its own catalogue, so their order does not matter. The one setting shared
// through the process is the slice switch of SlicedWork, which the release test turns on and off
// again.
class TestCatalogFilter : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void stockFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("all") << "all" << qint64(5) << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Product 1 is untracked and passes with a stock of 0; tracked products need a total above 0.
    QTest::newRow("in stock: every untracked one")
        << "instock" << qint64(5) << QList<qint64>{1, 3, 4, 5, 7, 8};
    // The threshold itself is included, so 5 passes and 6 does not. Zero and negative stock belong
    // to the "out" filter.
    QTest::newRow("low: tracked, 1 to 5") << "low" << qint64(5) << QList<qint64>{3, 4, 8};
    // Product 6 has a stock of -2 and is treated like one with 0.
    QTest::newRow("out: never an untracked one") << "out" << qint64(5) << QList<qint64>{2, 6, 9};
    QTest::newRow("low with threshold 6") << "low" << qint64(6) << QList<qint64>{3, 4, 5, 8};
    QTest::newRow("unknown filter shows all")
        << "bogus" << qint64(5) << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9};
  }
  void stockFilters() {
    QFETCH(QString, filter);
    QFETCH(qint64, threshold);
    QFETCH(QList<qint64>, expected);
    const CatalogFilter f(stockCatalogue());
    QCOMPARE(ids(f, {.stockFilter = filter, .lowStockThreshold = threshold}), expected);
  }

  // Names, brands and shade names are compared in lower case on both sides and may match in part.
  // Slugs and codes have rules of their own, shown by the rows below, and a category must match
  // exactly.
  void search_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("empty passes all") << ""
                                      << "" << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("blank passes all") << "   "
                                      << "" << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("name, any case, trimmed") << "  VELVET "
                                             << "" << QList<qint64>{1};
    QTest::newRow("brand") << "kilima"
                           << "" << QList<qint64>{2};
    QTest::newRow("shade name") << "nairobi"
                                << "" << QList<qint64>{1};
    QTest::newRow("slug in lower case") << "mist-100"
                                        << "" << QList<qint64>{2};
    // The search text is lower-cased but the slug is not, so "gift-card" misses "Gift-Card".
    QTest::newRow("slug with capitals never matches through the slug") << "gift-card"
                                                                       << "" << QList<qint64>{};
    // The code sits on a shade, and the shade's product is what is found.
    QTest::newRow("code, exact") << "6161234000017"
                                 << "" << QList<qint64>{1};
    QTest::newRow("part of a code does not match") << "616123400001"
                                                   << "" << QList<qint64>{};
    QTest::newRow("capital code typed exactly") << "ZTK-AB12"
                                                << "" << QList<qint64>{3};
    // A code is compared with the text as typed and with its lower-case form. Neither of these
    // equals ZTK-AB12 here, while INT-X9 in the next row finds int-x9 through its lower-case form.
    QTest::newRow("capital code typed in lower case") << "ztk-ab12"
                                                      << "" << QList<qint64>{};
    QTest::newRow("a lower-case code is found in any case") << "INT-X9"
                                                            << "" << QList<qint64>{4};
    QTest::newRow("lower-case code typed as it is") << "int-x9"
                                                    << "" << QList<qint64>{4};
    QTest::newRow("category, exact") << ""
                                     << "Lips" << QList<qint64>{1, 4};
    QTest::newRow("category is case-sensitive") << ""
                                                << "lips" << QList<qint64>{};
    QTest::newRow("category and search") << "velvet"
                                         << "Face" << QList<qint64>{};
  }
  void search() {
    QFETCH(QString, search);
    QFETCH(QString, category);
    QFETCH(QList<qint64>, expected);
    Product lipstick = product(1, "Velvet Matte Lipstick", true, 0);
    lipstick.brand = "Zentika";
    lipstick.category = "Lips";
    lipstick.shades = {shade(11, "Nairobi Rose", 3, {"6161234000017"})};
    Product mist = product(2, "Face Mist", true, 4);
    mist.brand = "Kilima";
    mist.slug = "face-mist-100";
    mist.category = "Face";
    Product card = product(3, "Voucher", false, 0);
    card.slug = "Gift-Card";
    card.barcodes = {Barcode{"ZTK-AB12", "internal"}};
    Product liner = product(4, "Liner", false, 0);
    liner.category = "Lips";
    liner.barcodes = {Barcode{"int-x9", "internal"}};
    const CatalogFilter f({lipstick, mist, card, liner});
    const CatalogQuery q{.category = category, .search = search};
    QCOMPARE(ids(f, q), expected);
    // The rules one product at a time agree.
    QList<qint64> plain;
    // passes() applies the rules to one product without any prepared index, which makes it the
    // yardstick for filter() here and in the random test below.
    for (const Product& p : f.products())
      if (CatalogFilter::passes(p, q)) plain.append(p.id);
    QCOMPARE(plain, expected);
  }

  void categoriesAreDistinctAndInCodeUnitOrder() {
    Product a = product(1, "a", false, 0);
    a.category = "lips";
    Product b = product(2, "b", false, 0);
    b.category = "Zeta";
    Product c = product(3, "c", false, 0);
    c.category = "Éclat";
    Product d = product(4, "d", false, 0);
    d.category = "Zeta";
    Product e = product(5, "e", false, 0);
    const CatalogFilter f({a, b, c, d, e});
    // Sorted by code unit, without regard to language: Z is 0x5A, l is 0x6C and É is 0xC9. Zeta
    // occurs twice and is listed once; the product without a category adds no entry.
    QCOMPARE(f.categories(), (QStringList{"Zeta", "lips", "Éclat"}));
  }

  // The texts lower-cased once must find exactly what lower-casing on every
  // keystroke finds: random catalogues, random queries, every stock filter;
  // prepared at once or a slice at a time.
  void preparedFilterGivesThePlainRulesResults_data() {
    QTest::addColumn<int>("slice");  // 0: at once
    QTest::newRow("at once") << 0;
    QTest::newRow("slices of 1") << 1;
    QTest::newRow("slices of 7") << 7;
  }
  void preparedFilterGivesThePlainRulesResults() {
    QFETCH(int, slice);
    // The fixed seed lets a failure be repeated with the same catalogue and queries.
    QRandomGenerator rng(20260305);
    // Several words hold letters whose case mapping is not one to one, such as ß, or İ, whose
    // lower-case form in Unicode takes two code units. An index that assumed equal lengths would
    // go wrong on these.
    const QStringList words = {"Velvet", "ROSE",    "gold", "Mist",  "İstanbul", "Ærø",    "straße",
                               "Lip",    "ΣΊΣΥΦΟΣ", "nude", "Coral", "mAtTe",    "Kilima", "ß"};
    auto pick = [&] { return words[int(rng.bounded(quint32(words.size())))]; };
    QList<Product> products;
    for (int i = 0; i < 400; ++i) {
      // Stock runs from -2 to 9, so with the threshold of 3 used below the products fall on both
      // sides of every stock limit.
      Product p =
          product(i + 1, pick() + " " + pick(), rng.bounded(2) == 1, qint64(rng.bounded(12)) - 2);
      p.brand = pick();
      // Half the products have no slug. The second part of the others may hold capitals, which
      // brings in the rule that those cannot be matched.
      p.slug = rng.bounded(2) ? pick().toLower() + "-" + pick() : QString();
      p.category = pick();
      for (quint32 s = 0, n = rng.bounded(4); s < n; ++s)
        p.shades.append(shade(i * 10 + s, pick(), qint64(rng.bounded(5)) - 1,
                              {QStringLiteral("C%1-%2").arg(i).arg(s)}));
      // A mix of lower-case and capital codes, since the two behave differently when typed in the
      // other case.
      p.barcodes.append(
          Barcode{rng.bounded(2) ? QStringLiteral("ab%1").arg(i) : QStringLiteral("AB%1").arg(i),
                  "internal"});
      products.append(p);
    }
    const CatalogFilter f = [&] {
      if (slice == 0) return CatalogFilter(products);
      // build() handles up to the given number of products and returns true once the last is done;
      // take() is called after that.
      CatalogFilterBuilder builder(products);
      int calls = 1;
      while (!builder.build(slice)) ++calls;
      // The call that finishes the last product must itself report the end: 400 products in slices
      // of 7 take (400 + 6) / 7 = 58 calls. QCOMPARE cannot be used here, because it returns
      // without a value and this lambda returns a filter.
      if (calls != (products.size() + slice - 1) / slice) qWarning("stopped %d times", calls);
      return builder.take();
    }();
    QCOMPARE(f.products(), products);
    QCOMPARE(f.categories(), CatalogFilter(products).categories());
    // "se g" reaches across the blank between two words of a name, and the pairs such as "c12-1"
    // and "C12-1" differ only in case.
    QStringList queries = {"",  "o",  "ro",    "ROSE",  "se g", "ss",  "straße", "İ",        "i̇",
                           "σ", "ΣΥ", "c12-1", "C12-1", "ab7",  "AB7", "-",      "  mist  ", "æ"};
    for (int i = 0; i < 60; ++i) {
      const QString w = pick();
      const int from = int(rng.bounded(quint32(w.size())));
      // The length is at least 1 and cannot run past the word: for "gold" starting at 1, it is 1
      // to 3.
      queries << w.mid(from, 1 + int(rng.bounded(quint32(w.size() - from))));
    }
    for (const QString& stock : {"all", "instock", "low", "out"}) {
      for (const QString& search : queries) {
        const CatalogQuery q{.stockFilter = stock, .search = search, .lowStockThreshold = 3};
        QList<int> plain;
        for (int i = 0; i < products.size(); ++i)
          if (CatalogFilter::passes(products[i], q)) plain.append(i);
        // One filter object answers all queries in turn, so a result that wrongly leaned on an
        // earlier query would show up as a difference.
        QCOMPARE(f.filter(q), plain);
      }
    }
    // Typing on, a letter at a time, going back and typing on again, the
    // stock filter changed between the keystrokes.
    const QStringList stocks = {"all", "instock", "low", "out"};
    // Counts on across all the texts, so the stock filter changes at every query and the same
    // prefix meets different filters on the way forward and back.
    int keystroke = 0;
    for (const QString& typed :
         {QStringLiteral("velvet rose"), QStringLiteral("Coral  mAtTe"), QStringLiteral("straße"),
          QStringLiteral("kili"), QStringLiteral("ab12"), QStringLiteral("C12-1")}) {
      QStringList steps;
      for (qsizetype n = 1; n <= typed.size(); ++n) steps << typed.left(n);
      // For "kili" the steps are k, ki, kil, kili, kil, ki, k, then ko, kon and kili. The last
      // three change the text without extending the previous one, or jump straight to the full
      // text.
      for (qsizetype n = typed.size() - 1; n >= 1; --n) steps << typed.left(n);
      steps << typed.left(1) + "o" << typed.left(1) + "on" << typed;
      for (const QString& search : steps) {
        const CatalogQuery q{.stockFilter = stocks[keystroke++ % stocks.size()],
                             .search = search,
                             .lowStockThreshold = 3};
        QList<int> plain;
        for (int i = 0; i < products.size(); ++i)
          if (CatalogFilter::passes(products[i], q)) plain.append(i);
        QCOMPARE(f.filter(q), plain);
      }
    }
    // The table of codes finds what reading every product finds.
    QStringList codes = {"nope", "", "c1-0"};
    for (const Product& p : products) {
      // The upper-case form is looked up as well, so for the lower-case codes there is a near miss
      // to tell apart.
      for (const Barcode& b : p.barcodes) codes << b.code << b.code.toUpper();
      for (const Shade& s : p.shades)
        for (const Barcode& b : s.barcodes) codes << b.code;
    }
    for (const QString& code : codes) {
      QList<int> carriers;
      for (int i = 0; i < products.size(); ++i)
        if (products[i].matchesCode(code)) carriers.append(i);
      QCOMPARE(f.productsWithCode(code), carriers);
      // The scanner's lookup must agree with the index on the first carrier; value(0, -1) gives -1
      // when no product has the code.
      QCOMPARE(carriers.value(0, -1), ScanResolver::findCode(products, code));
    }
  }

  // An old catalogue and its index are let go a slice at a time: nothing at
  // once, everything in the end; a list still held elsewhere stays whole.
  void releasedASliceAtATime_data() {
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("held only here") << false;
    QTest::newRow("held elsewhere too") << true;
  }
  void releasedASliceAtATime() {
    QFETCH(bool, heldElsewhere);
    // Texts every product shares: they are free again once the last
    // product (and the last code in the index) holding them is gone.
    const QString name = QStringLiteral("Velvet %1").arg(7);
    const QString code = QStringLiteral("ZTK-%1").arg(9);
    QList<Product> products;
    for (int i = 0; i < 300; ++i) {
      Product p = product(i + 1, name, false, 0);
      // Shade codes are separate texts, as the number is appended. The product's own code shares
      // its data with the variable above.
      p.shades = {shade(i * 10, name, 1, {code + QString::number(i)})};
      p.barcodes = {Barcode{code, "internal"}};
      products.append(p);
    }
    QList<Product> kept;
    // Copying a QList shares its data, so releasing the other copy must not empty this one.
    if (heldElsewhere) kept = products;
    CatalogFilter index(products);
    QObject context;
    // Makes each slice as small as possible, so that the state between slices can be observed
    // whatever the speed of the machine.
    SlicedWork::setOneStepPerSliceForTests(true);
    CatalogFilter::releaseInSlices(std::move(index), std::move(products), &context);
    // Checked before the event loop runs: the call itself may not release everything, as that is
    // the pause slicing is meant to avoid.
    QVERIFY(!name.isDetached());
    QVERIFY(!code.isDetached());
    QCoreApplication::processEvents();
    QVERIFY(!name.isDetached());  // one slice does not let go of everything
    // The work hangs on context as a child object and is gone when it has finished.
    QTRY_VERIFY(context.findChildren<SlicedWork*>().isEmpty());
    // Set back before the final comparisons, since a failing one leaves the function at once.
    SlicedWork::setOneStepPerSliceForTests(false);
    // With no other holder the local variable is the last owner; with the kept list the data is
    // still shared.
    QCOMPARE(name.isDetached(), !heldElsewhere);
    QCOMPARE(code.isDetached(), !heldElsewhere);
    if (heldElsewhere) {
      QCOMPARE(kept.size(), 300);
      QCOMPARE(kept.last().name, name);
      QCOMPARE(kept.last().barcodes.first().code, code);
    }
  }

  void initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // The first characters of the first two words are used, in upper case; further words are
    // ignored.
    QTest::newRow("two words") << "rose gold lipstick"
                               << "RG";
    QTest::newRow("one word") << "mascara"
                              << "M";
    QTest::newRow("spaces around and between") << "  velvet    matte  "
                                               << "VM";
    QTest::newRow("tabs and new lines") << "\tface\n mist"
                                        << "FM";
    // Without any word there is no letter to take, so a question mark stands in.
    QTest::newRow("only spaces") << "    "
                                 << "?";
    QTest::newRow("empty") << ""
                           << "?";
    QTest::newRow("accented") << "éclat doré"
                              << "ÉD";
    QTest::newRow("digits") << "24k gold"
                            << "2G";
  }
  void initials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(ProductLook::initials(name), initials);
  }

  void colour_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("default #cccccc") << "#cccccc" << QColor(0xCC, 0xCC, 0xCC);
    QTest::newRow("capitals") << "#A3475C" << QColor(0xA3, 0x47, 0x5C);
    QTest::newRow("no #") << "1f7a52" << QColor(0x1F, 0x7A, 0x52);
    // Read as the number 0xABC, so it gives 00 0A BC and not the doubled AA BB CC known from style
    // sheets.
    QTest::newRow("three digits, no short form") << "ABC" << QColor(0x00, 0x0A, 0xBC);
    // The leading 80 is dropped and not taken as opacity, which is why the test also asks for an
    // alpha of 255.
    QTest::newRow("eight digits keep the lowest six") << "#80FF0000" << QColor(0xFF, 0x00, 0x00);
    QTest::newRow("every # goes") << "##12#3456" << QColor(0x12, 0x34, 0x56);
    // Text that is not a plain hexadecimal number once every # is removed falls back to the faint
    // colour.
    QTest::newRow("empty") << "" << ZtkColors::faint;
    QTest::newRow("only #") << "#" << ZtkColors::faint;
    QTest::newRow("not hexadecimal") << "#GGGGGG" << ZtkColors::faint;
    QTest::newRow("a name") << "red" << ZtkColors::faint;
    QTest::newRow("blank inside") << "#12 456" << ZtkColors::faint;
  }
  void colour() {
    QFETCH(QString, hex);
    QFETCH(QColor, colour);
    const QColor c = ProductLook::colour(hex);
    QCOMPARE(c, colour);
    QCOMPARE(c.alpha(), 255);
  }

  void stockLine_data() {
    QTest::addColumn<bool>("tracked");
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<int>("shades");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("dot");
    QTest::newRow("untracked") << false << qint64(0) << 0 << "Available" << ZtkColors::faint;
    // Having shades replaces the word Available by their number, but without tracking no quantity
    // is shown and the dot stays faint.
    QTest::newRow("untracked with shades")
        << false << qint64(0) << 3 << "3 shades" << ZtkColors::faint;
    QTest::newRow("out") << true << qint64(0) << 0 << "Out of stock" << ZtkColors::danger;
    // 5 equals the threshold passed below and is still low; 6 is the first value to count as
    // plenty. The low stock filter draws the same line.
    QTest::newRow("low") << true << qint64(5) << 0 << "5 in stock" << ZtkColors::warning;
    QTest::newRow("plenty") << true << qint64(6) << 0 << "6 in stock" << ZtkColors::success;
    // Each shade gets the stock of the row, so the total shown is 2 + 2 = 4, and that total
    // decides the dot's colour.
    QTest::newRow("shades, low") << true << qint64(2) << 2 << "2 shades · 4" << ZtkColors::warning;
  }
  void stockLine() {
    QFETCH(bool, tracked);
    QFETCH(qint64, stock);
    QFETCH(int, shades);
    QFETCH(QString, text);
    QFETCH(QColor, dot);
    Product p = product(1, "P", tracked, stock);
    for (int i = 0; i < shades; ++i) p.shades.append(shade(i + 1, "S", stock));
    const ProductLook::StockLine line = ProductLook::stockLine(p, 5);
    QCOMPARE(line.text, text);
    QCOMPARE(line.dot, dot);
    QCOMPARE(line.out, text == "Out of stock");
  }

  // A sale needs a compare price strictly above the price: 1200 against 1000 is one, equal prices
  // are not, and neither is a compare price of 0.
  void saleBadge() {
    Product p = product(1, "P", false, 0);
    p.price = 1000;
    p.comparePrice = 1000;
    QVERIFY(!ProductLook::onSale(p));
    p.comparePrice = 1200;
    QVERIFY(ProductLook::onSale(p));
    p.comparePrice = 0;
    QVERIFY(!ProductLook::onSale(p));
  }
};

// QColor works without a GUI application, and the core application supplies the event loop that
// the sliced release depends on.
QTEST_GUILESS_MAIN(TestCatalogFilter)
#include "tst_catalog_filter.moc"
