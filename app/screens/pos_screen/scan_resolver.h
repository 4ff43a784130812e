#pragma once

// What Enter in the register's scan / search box leads to, without any
// widget. A scanner types like a cashier, so every submission goes the same
// way:
//   1. a code of the saved catalogue (the product's own or a shade's): that
//      product, with the shade carrying the code, or a shade to choose when
//      only the product carries it;
//   2. a code-like text the catalogue lacks, while the till is online: the
//      server looks it up;
//   3. otherwise a text search over the catalogue with the register's filters.
// The register applies the outcome (adds the line, opens the shade chooser,
// shows the notice).
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "models/catalog.h"
#include "screens/pos_screen/catalog_filter.h"

class ApiClient;

struct ScanOutcome {
  enum class Kind {
    ignored,         // blank text: nothing happens
    addLine,         // add `product` (with `shade`) to the order
    pickShade,       // let the cashier choose a shade of `product`
    manyMatch,       // several products match: `notice`, the text stays
    nothingMatches,  // `notice`; the text is selected for the next scan
    dropped,         // the server's answer could not be read: nothing happens
  };
  Kind kind = Kind::ignored;
  QString text;  // what was submitted, trimmed
  Product product;
  std::optional<Shade> shade;
  QString barcode;           // the code for a code match; empty for a text search
  bool fromServer = false;   // found by the server look-up
  bool unreachable = false;  // the look-up found the server unreachable
  QString notice;
};

class ScanResolver : public QObject {
  Q_OBJECT
 public:
  // `api` may be null or closed (no look-ups then). `query` gives the
  // register's filters at the moment of the text search (its search text is
  // replaced by what was submitted); `offlineNow` whether the till is offline.
  ScanResolver(ApiClient* api, const CatalogFilter& catalog, std::function<CatalogQuery()> query,
               std::function<bool()> offlineNow, QObject* parent = nullptr);

  // Resolves one submission. `done` runs exactly once: within this call for
  // a catalogue code or a text search, later for a server look-up (unless
  // the resolver is gone by then). Returns true when the server was asked
  // (the answer comes later). Look-ups run side by side; each submission
  // ends on its own.
  bool submit(const QString& text, std::function<void(const ScanOutcome&)> done);

  // Look-ups still waiting for the server.
  int pending() const { return pending_; }

  // 4 to 64 letters, digits, ".", "_" or "-", with at least one digit.
  static bool looksLikeCode(const QString& text);
  // The first product (catalogue order) carrying exactly that code, or -1.
  static int findCode(const QList<Product>& products, const QString& code);
  // Code match on `product`: the shade that carries the code, or a shade to
  // choose when only the product does and it has shades.
  static ScanOutcome codeMatch(const Product& product, const QString& code);

 private:
  ScanOutcome textSearch(const QString& text) const;

  QPointer<ApiClient> api_;
  const CatalogFilter& catalog_;
  std::function<CatalogQuery()> query_;
  std::function<bool()> offlineNow_;
  int pending_ = 0;
};
