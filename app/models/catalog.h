#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "models/json.h"

struct Barcode {
  QString code;
  QString type = QStringLiteral("internal");

  static Barcode fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const Barcode&) const = default;
};

// A colour variant of a product with its own price, stock and codes.
struct Shade {
  qint64 id = 0;
  QString name;
  QString hex = QStringLiteral("#cccccc");
  qint64 price = 0;  // below 1: the product's price applies
  qint64 stock = 0;
  QList<Barcode> barcodes;

  static Shade fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const Shade&) const = default;
};

struct Product {
  qint64 id = 0;
  QString name;
  QString slug;
  qint64 price = 0;
  qint64 comparePrice = 0;
  QString type = QStringLiteral("local");
  bool trackStock = false;
  std::optional<QString> image;
  qint64 stock = 0;
  QList<Shade> shades;
  QList<Barcode> barcodes;  // the product's own codes
  QString category;
  QString brand;

  static Product fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const Product&) const = default;

  // Sum of the shades' stock when there are shades, else the product's own.
  qint64 totalStock() const;
  // Exact, case-sensitive match against the product's and its shades' codes.
  bool matchesCode(const QString& code) const;
  // The first shade carrying the code, or none.
  std::optional<Shade> shadeForCode(const QString& code) const;
};
