#pragma once

// The reply of a catalogue request (GET /pos/catalog): whether the saved
// catalogue is still current, and otherwise the new version and the whole
// new product list.
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "models/catalog.h"
#include "models/json.h"

struct CatalogReply {
  // "unchanged" is true: the saved catalogue stays as it is.
  bool unchanged = false;
  // "catalog_version" in its text form; empty when missing or null.
  QString version;
  // "products" when it is a list whose every product reads; none when the
  // reply has no list (missing, null or of another type) or `fault` is set.
  std::optional<QList<Product>> products;
  // The first product of the list, in list order, that could not be read.
  std::optional<FormatError> fault;

  // Reads a reply that is a JSON object.
  static CatalogReply fromJson(const Json& reply);
};

// The same reply read straight from its text without a JSON tree, a slice
// of products at a time: a branch catalogue runs to tens of megabytes, and
// the till reads it over several turns of its event loop. Gives exactly what
// CatalogReply::fromJson(json::parse(text)) gives.
class CatalogReplyReader {
 public:
  explicit CatalogReplyReader(QString text);
  ~CatalogReplyReader();
  CatalogReplyReader(const CatalogReplyReader&) = delete;
  CatalogReplyReader& operator=(const CatalogReplyReader&) = delete;

  // Reads on, at most `products` more products; true once the whole text
  // has been read.
  bool read(qsizetype products);
  bool done() const;
  // Once done: the reply, or none when the text is not a JSON object.
  const std::optional<CatalogReply>& reply() const;

 private:
  struct State;
  std::unique_ptr<State> d;
};
