/*
 * Turns scanned or typed text into one outcome: add a line, pick a shade, or a notice. The local
 * table of codes is tried first, then the server for text shaped like a code, and a text search of
 * the catalogue serves the rest, failed look-ups included. The outcome goes to the caller's
 * callback, before submit returns for local answers and later for server ones.
 */
#include "screens/pos_screen/scan_resolver.h"

#include <QRegularExpression>
#include <exception>

#include "api/api_client.h"

ScanResolver::ScanResolver(ApiClient* api, const CatalogFilter& catalog,
                           std::function<CatalogQuery()> query, std::function<bool()> offlineNow,
                           QObject* parent)
    : QObject(parent),
      api_(api),
      catalog_(catalog),
      query_(std::move(query)),
      offlineNow_(std::move(offlineNow)) {}

// Needs a digit besides the allowed characters, so "AB-1204" may go to the server while a plain
// word such as "lipstick" is searched as text.
bool ScanResolver::looksLikeCode(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{4,64}$"));
  if (!pattern.match(text).hasMatch()) return false;
  for (QChar c : text)
    if (c.isDigit()) return true;
  return false;
}

int ScanResolver::findCode(const QList<Product>& products, const QString& code) {
  for (int i = 0; i < products.size(); ++i)
    if (products[i].matchesCode(code)) return i;
  return -1;
}

ScanOutcome ScanResolver::codeMatch(const Product& product, const QString& code) {
  ScanOutcome out;
  out.text = code;
  out.product = product;
  out.barcode = code;
  out.shade = product.shadeForCode(code);
  // A code that names the product but none of its shades leaves the choice to the person; a
  // product without shades is added directly.
  out.kind = !out.shade && !product.shades.isEmpty() ? ScanOutcome::Kind::pickShade
                                                     : ScanOutcome::Kind::addLine;
  return out;
}

ScanOutcome ScanResolver::textSearch(const QString& text) const {
  // The text that was submitted, not what the box holds by now: a look-up
  // answered after the next scan began must not search for that one.
  CatalogQuery query = query_ ? query_() : CatalogQuery{};
  query.search = text;
  const QList<int> hits = catalog_.filter(query);
  ScanOutcome out;
  out.text = text;
  // A single hit counts as chosen, but no barcode is set, since the text was not matched as a
  // code.
  if (hits.size() == 1) {
    out.product = catalog_.products()[hits.first()];
    out.kind =
        out.product.shades.isEmpty() ? ScanOutcome::Kind::addLine : ScanOutcome::Kind::pickShade;
  } else if (hits.size() > 1) {
    out.kind = ScanOutcome::Kind::manyMatch;
    out.notice = QStringLiteral("%1 products match — tap the one you want.").arg(hits.size());
  } else {
    out.kind = ScanOutcome::Kind::nothingMatches;
    out.notice = QStringLiteral("Nothing matches \"%1\".").arg(text);
  }
  return out;
}

// Returns true only when a server look-up has begun. `done` is called without a check, so it must
// not be empty.
bool ScanResolver::submit(const QString& rawText, std::function<void(const ScanOutcome&)> done) {
  const QString text = rawText.trimmed();
  if (text.isEmpty()) {
    done(ScanOutcome{});
    return false;
  }
  // The first product carrying the code, from the catalogue's table of codes
  // (the same as findCode, without reading every product at each scan).
  const QList<int> carriers = catalog_.productsWithCode(text);
  if (!carriers.isEmpty()) {
    done(codeMatch(catalog_.products()[carriers.first()], text));
    return false;
  }

  // Without an offlineNow_ function the till counts as online.
  const bool offline = offlineNow_ && offlineNow_();
  if (!looksLikeCode(text) || offline || !api_ || api_->isClosed()) {
    done(textSearch(text));
    return false;
  }

  ++pending_;
  api_->barcode(text)->then(
      this,
      [this, text, done](const Json& reply) {
        // Lowered before `done` runs, so the callback already sees this look-up as finished.
        --pending_;
        ScanOutcome out;
        try {
          auto it = reply.find("product");
          out = codeMatch(Product::fromJson(it == reply.end() ? Json() : *it), text);
        } catch (const std::exception&) {
          // Starts over from an empty outcome, so nothing half read goes out. `done` is called
          // outside the try block, so its own exceptions are not taken for an unreadable reply.
          out = ScanOutcome{};
          out.kind = ScanOutcome::Kind::dropped;
          out.text = text;
          done(out);
          return;
        }
        out.fromServer = true;
        done(out);
      },
      [this, text, done](const ApiException& e) {
        --pending_;
        ScanOutcome out = textSearch(text);
        // Status 0 means no answer came; with an error status the server did answer, and only the
        // search result counts.
        out.unreachable = e.statusCode == 0;
        done(out);
      });
  return true;
}
