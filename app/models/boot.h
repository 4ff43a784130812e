#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "models/catalog.h"
#include "models/json.h"

// The signed-in staff member. Written only inside BootData::toJson.
struct Staff {
  qint64 id = 0;
  QString name;
  QString email;
  QString role;
  QString roleLabel;
  Json location = Json::object();  // the branch as the server describes it

  static Staff fromJson(const Json& j);
  bool operator==(const Staff&) const = default;
};

// The branch policy.
struct Guardrails {
  qint64 offlineMaxSale = 50000;
  qint64 offlineDailyLimit = 200000;
  qint64 offlineMaxHours = 24;
  bool offlineRequireManager = false;
  bool refundRequireManager = false;
  qint64 maxDiscountPct = 20;
  qint64 cashVarianceLimit = 500;
  qint64 lowStockThreshold = 5;

  static Guardrails fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const Guardrails&) const = default;
};

// The branch's receipt header and footer as the server keeps them.
struct ReceiptProfile {
  QString businessName = QStringLiteral("Zentika");
  QString branch;
  QString address;
  QString phone;
  QString email;
  QString website;
  QString taxPin;
  QString footer;

  static ReceiptProfile fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const ReceiptProfile&) const = default;
};

// The boot bundle: reply of GET /pos/bootstrap and the stored `boot` key.
struct BootData {
  Staff staff;
  QStringList permissions;
  Json location = Json::object();
  Guardrails guardrails;
  QString catalogVersion;
  QList<Product> products;
  ReceiptProfile receipt;

  static BootData fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const BootData&) const = default;

  // The stored form, read and written without a JSON tree: a branch
  // catalogue runs to tens of megabytes. fromJsonText gives exactly what
  // fromJson(json::parse(text)) gives, or fails with the same FormatError.
  static BootData fromJsonText(QStringView text);
  // The text of json::dump(toJson()). `lossless` tells whether every text
  // went out unchanged (false when an unpaired surrogate had to be replaced).
  QString toJsonText(bool* lossless = nullptr) const;
  // The same, written into the memory of `recycled` (a previous text that
  // nothing else holds any more): memory in use costs less than fresh memory.
  QString toJsonText(QString recycled, bool* lossless) const;

  // True for "*" or the exact permission name.
  bool can(const QString& permission) const;
  // Text form of the location's "name" (empty when it has none).
  QString locationName() const;
};

// A bundle with its stored text, as BootTextWriter wrote it.
struct BootText {
  BootData boot;
  QString text;     // the text of boot.toJsonText()
  bool lossless{};  // as for toJsonText
};

// The stored text of a bundle written a slice of products at a time, so that
// a big catalogue is written over several turns of the event loop.
class BootTextWriter {
 public:
  explicit BootTextWriter(BootData boot);
  ~BootTextWriter();
  BootTextWriter(const BootTextWriter&) = delete;
  BootTextWriter& operator=(const BootTextWriter&) = delete;

  // Writes on, at most `products` more products; true once the whole text
  // has been written.
  bool write(qsizetype products);
  bool done() const;
  // Once done: the bundle with its text (the writer is spent).
  BootText take();

 private:
  struct State;
  std::unique_ptr<State> d;
};
