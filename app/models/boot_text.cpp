// The boot bundle's stored text, read and written without a JSON tree, and
// the catalogue reply read the same way.
//
// Reading: the records are built straight from the text with the same reading
// rules as the readers in boot.cpp and catalog.cpp: the same defaults, the
// same fields read in the same order (so that the first fault found is the
// same one), the same messages. A key given twice counts with its last value,
// as in the tree reader. Text outside strict JSON goes to the tree reader,
// which then decides and words the error.
//
// Writing: the text is written as the JSON library writes toJson(): keys in
// the writers' order, no blanks, strings escaped the same way.
#include <QVarLengthArray>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "models/boot.h"
#include "models/catalog_reply.h"
#include "models/json_scanner.h"

namespace {

using namespace json::scan;

// ---- reading ----------------------------------------------------------------

FormatError expected(std::string_view key, std::string_view what, Kind got) {
  return FormatError("\"" + std::string(key) + "\": expected " + std::string(what) + ", got " +
                     typeName(got));
}

FormatError notAnObject(std::string_view what, Kind got) {
  return FormatError(std::string(what) + ": expected an object, got " + typeName(got));
}

FormatError tooBig(std::string_view key) {
  return FormatError("\"" + std::string(key) + "\": number does not fit a 64-bit integer");
}

// Keys are compared often: inline, length first.
bool is(QStringView key, std::u16string_view name) {
  return std::u16string_view(key.utf16(), std::size_t(key.size())) == name;
}

// Texts that many records share (types, colours, categories, brands) are
// made once and shared: fewer allocations while reading, less memory after.
class Interner {
 public:
  Interner() : slots_(kSlots) {}

  QString text(QStringView s) {
    if (s.isEmpty() || s.size() > kLongest) return s.toString();
    std::size_t i = qHash(s) & (kSlots - 1);
    for (int probe = 0; probe < kProbes; ++probe, i = (i + 1) & (kSlots - 1)) {
      QString& slot = slots_[i];
      if (slot.isNull()) {
        if (used_ == kSlots / 2) break;  // full enough: stop remembering
        ++used_;
        slot = s.toString();
        return slot;
      }
      if (QStringView(slot) == s) return slot;
    }
    return s.toString();
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  static constexpr int kProbes = 8;
  static constexpr qsizetype kLongest = 64;
  std::vector<QString> slots_;
  std::size_t used_ = 0;
};

// One field as read, or the fault that reading it found. A field given twice
// is read twice and the second reading counts, as in the tree reader; faults
// wait until the whole object is read, so that the first one in the reader's
// order is reported, and only for text that is JSON all through.
template <typename T>
struct Got {
  T value{};
  std::optional<FormatError> fault;
};

// The first fault in the reader's order.
template <typename... G>
std::optional<FormatError> firstFault(const G&... got) {
  std::optional<FormatError> fault;
  ((fault = fault ? fault : got.fault), ...);
  return fault;
}

class Reader {
 public:
  explicit Reader(QStringView text) : in_(text) {}
  BootData boot();

  // The catalogue reply, a slice at a time: reads on, at most `count` more
  // products; true once the whole text is read.
  bool reply(qsizetype count);
  // Once read: the reply, or none when the text is not a JSON object.
  std::optional<CatalogReply> takeReply();

 private:
  // Text form of the value that follows, but for null (see json::textForm);
  // `shared` texts go through the interner.
  QString textForm(Kind kind, bool shared) {
    switch (kind) {
      case Kind::String: {
        const QStringView s = in_.string(scratch_);
        return shared ? shared_.text(s) : s.toString();
      }
      case Kind::Number: {
        const Number n = in_.number();
        if (n.type == Number::Signed) return QString::number(n.i);
        if (n.type == Number::Unsigned) return QString::number(n.u);
        return json::textForm(Json(n.d));
      }
      case Kind::Boolean:
        return in_.boolean() ? QStringLiteral("true") : QStringLiteral("false");
      case Kind::Null:
        in_.null();
        return {};
      default:
        return json::textForm(in_.value());
    }
  }

  // A text field; the default for null.
  QString text(const QString& def = {}, bool shared = false) {
    const Kind kind = in_.kind();
    if (kind == Kind::Null) {
      in_.null();
      return def;
    }
    return textForm(kind, shared);
  }
  std::optional<QString> optText() {
    const Kind kind = in_.kind();
    if (kind == Kind::Null) {
      in_.null();
      return std::nullopt;
    }
    return textForm(kind, false);
  }

  Got<qint64> integer(std::string_view key, qint64 def = 0) {
    const Kind kind = in_.kind();
    if (kind != Kind::Number) {
      in_.skip();
      if (kind == Kind::Null) return {def, std::nullopt};
      return {def, expected(key, "a number", kind)};
    }
    const Number n = in_.number();
    switch (n.type) {
      case Number::Signed:
        return {n.i, std::nullopt};
      case Number::Unsigned:
        // Only values above the signed range are read as unsigned.
        return {def, tooBig(key)};
      case Number::Real:
        break;
    }
    const double d = std::trunc(n.d);
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit) return {def, tooBig(key)};
    return {qint64(d), std::nullopt};
  }

  bool flag() {
    if (in_.kind() != Kind::Boolean) {
      in_.skip();
      return false;
    }
    return in_.boolean();
  }

  // An object kept as a tree: empty for null.
  Got<Json> object(std::string_view key) {
    const Kind kind = in_.kind();
    if (kind == Kind::Object) return {in_.value(), std::nullopt};
    in_.skip();
    if (kind == Kind::Null) return {Json::object(), std::nullopt};
    return {Json::object(), expected(key, "an object", kind)};
  }

  // A list of records, each read by `read`, which gives the element's fault,
  // if any. Elements after a fault are only checked.
  template <typename T>
  Got<QList<T>> list(std::string_view key, std::optional<FormatError> (Reader::*read)(T&)) {
    Got<QList<T>> got;
    const Kind kind = in_.kind();
    if (kind != Kind::Array) {
      in_.skip();
      if (kind != Kind::Null) got.fault = expected(key, "a list", kind);
      return got;
    }
    // Collected first so that the list is allocated once, at its size.
    QVarLengthArray<T, 4> items;
    in_.eachItem([&] {
      if (got.fault) {
        in_.skip();
        return;
      }
      items.emplace_back();
      got.fault = (this->*read)(items.back());
    });
    if (!got.fault) {
      got.value.reserve(items.size());
      for (T& item : items) got.value.append(std::move(item));
    }
    return got;
  }

  std::optional<FormatError> barcode(Barcode& b);
  std::optional<FormatError> shade(Shade& s);
  std::optional<FormatError> product(Product& p);
  Got<Staff> staff();
  Got<Guardrails> guardrails();
  ReceiptProfile receipt();

  Scanner in_;
  Interner shared_;
  QString scratch_;

  // Where reading the catalogue reply stands, and what it has found.
  enum class ReplyAt { start, field, product, end, done };
  ReplyAt at_ = ReplyAt::start;
  bool replyIsObject_ = false;
  bool unchanged_ = false;
  QString version_;
  std::optional<QList<Product>> list_;
  std::optional<FormatError> listFault_;
  QString keyScratch_;
};

std::optional<FormatError> Reader::barcode(Barcode& b) {
  const Kind kind = in_.kind();
  if (kind != Kind::Object) {
    in_.skip();
    return notAnObject("barcode", kind);
  }
  in_.eachField([&](QStringView key) {
    if (is(key, u"code"))
      b.code = text();
    else if (is(key, u"type"))
      b.type = text(QStringLiteral("internal"), true);
    else
      in_.skip();
  });
  return std::nullopt;
}

std::optional<FormatError> Reader::shade(Shade& s) {
  const Kind kind = in_.kind();
  if (kind != Kind::Object) {
    in_.skip();
    return notAnObject("shade", kind);
  }
  Got<qint64> id, price, stock;
  Got<QList<Barcode>> barcodes;
  in_.eachField([&](QStringView key) {
    if (is(key, u"id"))
      id = integer("id");
    else if (is(key, u"name"))
      s.name = text();
    else if (is(key, u"hex"))
      s.hex = text(QStringLiteral("#cccccc"), true);
    else if (is(key, u"price"))
      price = integer("price");
    else if (is(key, u"stock"))
      stock = integer("stock");
    else if (is(key, u"barcodes"))
      barcodes = list<Barcode>("barcodes", &Reader::barcode);
    else
      in_.skip();
  });
  if (auto fault = firstFault(id, price, stock, barcodes)) return fault;
  s.id = id.value;
  s.price = price.value;
  s.stock = stock.value;
  s.barcodes = std::move(barcodes.value);
  return std::nullopt;
}

std::optional<FormatError> Reader::product(Product& p) {
  const Kind kind = in_.kind();
  if (kind != Kind::Object) {
    in_.skip();
    return notAnObject("product", kind);
  }
  Got<qint64> id, price, comparePrice, stock;
  Got<QList<Shade>> shades;
  Got<QList<Barcode>> barcodes;
  in_.eachField([&](QStringView key) {
    if (is(key, u"id"))
      id = integer("id");
    else if (is(key, u"name"))
      p.name = text();
    else if (is(key, u"slug"))
      p.slug = text();
    else if (is(key, u"price"))
      price = integer("price");
    else if (is(key, u"compare_price"))
      comparePrice = integer("compare_price");
    else if (is(key, u"type"))
      p.type = text(QStringLiteral("local"), true);
    else if (is(key, u"track_stock"))
      p.trackStock = flag();
    else if (is(key, u"image"))
      p.image = optText();
    else if (is(key, u"stock"))
      stock = integer("stock");
    else if (is(key, u"shades"))
      shades = list<Shade>("shades", &Reader::shade);
    else if (is(key, u"barcodes"))
      barcodes = list<Barcode>("barcodes", &Reader::barcode);
    else if (is(key, u"category"))
      p.category = text({}, true);
    else if (is(key, u"brand"))
      p.brand = text({}, true);
    else
      in_.skip();
  });
  if (auto fault = firstFault(id, price, comparePrice, stock, shades, barcodes)) return fault;
  p.id = id.value;
  p.price = price.value;
  p.comparePrice = comparePrice.value;
  p.stock = stock.value;
  p.shades = std::move(shades.value);
  p.barcodes = std::move(barcodes.value);
  return std::nullopt;
}

Got<Staff> Reader::staff() {
  Got<Staff> got;
  const Kind kind = in_.kind();
  if (kind != Kind::Object) {
    in_.skip();
    if (kind != Kind::Null) got.fault = expected("staff", "an object", kind);
    return got;
  }
  Staff& s = got.value;
  Got<qint64> id;
  Got<Json> location{Json::object(), std::nullopt};
  in_.eachField([&](QStringView key) {
    if (is(key, u"id"))
      id = integer("id");
    else if (is(key, u"name"))
      s.name = text();
    else if (is(key, u"email"))
      s.email = text();
    else if (is(key, u"role"))
      s.role = text();
    else if (is(key, u"role_label"))
      s.roleLabel = text();
    else if (is(key, u"location"))
      location = object("location");
    else
      in_.skip();
  });
  got.fault = firstFault(id, location);
  s.id = id.value;
  s.location = std::move(location.value);
  return got;
}

Got<Guardrails> Reader::guardrails() {
  Got<Guardrails> got;
  const Kind kind = in_.kind();
  if (kind != Kind::Object) {
    in_.skip();
    if (kind != Kind::Null) got.fault = expected("guardrails", "an object", kind);
    return got;
  }
  Guardrails& g = got.value;
  Got<qint64> maxSale{g.offlineMaxSale, {}}, dailyLimit{g.offlineDailyLimit, {}},
      maxHours{g.offlineMaxHours, {}}, discount{g.maxDiscountPct, {}},
      variance{g.cashVarianceLimit, {}}, lowStock{g.lowStockThreshold, {}};
  in_.eachField([&](QStringView key) {
    if (is(key, u"offline_max_sale"))
      maxSale = integer("offline_max_sale", 50000);
    else if (is(key, u"offline_daily_limit"))
      dailyLimit = integer("offline_daily_limit", 200000);
    else if (is(key, u"offline_max_hours"))
      maxHours = integer("offline_max_hours", 24);
    else if (is(key, u"offline_require_manager"))
      g.offlineRequireManager = flag();
    else if (is(key, u"refund_require_manager"))
      g.refundRequireManager = flag();
    else if (is(key, u"max_discount_pct"))
      discount = integer("max_discount_pct", 20);
    else if (is(key, u"cash_variance_limit"))
      variance = integer("cash_variance_limit", 500);
    else if (is(key, u"low_stock_threshold"))
      lowStock = integer("low_stock_threshold", 5);
    else
      in_.skip();
  });
  got.fault = firstFault(maxSale, dailyLimit, maxHours, discount, variance, lowStock);
  g.offlineMaxSale = maxSale.value;
  g.offlineDailyLimit = dailyLimit.value;
  g.offlineMaxHours = maxHours.value;
  g.maxDiscountPct = discount.value;
  g.cashVarianceLimit = variance.value;
  g.lowStockThreshold = lowStock.value;
  return got;
}

ReceiptProfile Reader::receipt() {
  ReceiptProfile r;
  r.businessName.clear();
  in_.eachField([&](QStringView key) {
    QString* field = is(key, u"business_name") ? &r.businessName
                     : is(key, u"branch")      ? &r.branch
                     : is(key, u"address")     ? &r.address
                     : is(key, u"phone")       ? &r.phone
                     : is(key, u"email")       ? &r.email
                     : is(key, u"website")     ? &r.website
                     : is(key, u"tax_pin")     ? &r.taxPin
                     : is(key, u"footer")      ? &r.footer
                                               : nullptr;
    if (field)
      *field = text().trimmed();
    else
      in_.skip();
  });
  if (r.businessName.isEmpty()) r.businessName = QStringLiteral("Zentika");
  return r;
}

BootData Reader::boot() {
  const Kind rootKind = in_.kind();
  if (rootKind != Kind::Object) {
    // Text that is not JSON fails as such, before any reading rule.
    in_.skip();
    if (!in_.atEnd()) throw Refused{};
    throw notAnObject("boot data", rootKind);
  }

  BootData b;
  Got<Staff> staff;
  Got<QStringList> permissions;
  Got<Json> location{Json::object(), std::nullopt};
  Got<Guardrails> guardrails;
  Got<QList<Product>> products;
  std::optional<ReceiptProfile> receipt;
  in_.eachField([&](QStringView key) {
    if (is(key, u"staff")) {
      staff = this->staff();
    } else if (is(key, u"permissions")) {
      permissions = {};
      const Kind kind = in_.kind();
      if (kind == Kind::Array) {
        in_.eachItem([&] { permissions.value.append(text()); });
      } else {
        in_.skip();
        if (kind != Kind::Null) permissions.fault = expected("permissions", "a list", kind);
      }
    } else if (is(key, u"location")) {
      location = object("location");
    } else if (is(key, u"guardrails")) {
      guardrails = this->guardrails();
    } else if (is(key, u"catalog_version")) {
      b.catalogVersion = text();
    } else if (is(key, u"products")) {
      products = list<Product>("products", &Reader::product);
    } else if (is(key, u"receipt")) {
      if (in_.kind() == Kind::Object) {
        receipt = this->receipt();
      } else {
        in_.skip();
        receipt.reset();
      }
    } else {
      in_.skip();
    }
  });
  if (!in_.atEnd()) throw Refused{};
  if (auto fault = firstFault(staff, permissions, location, guardrails, products)) throw *fault;
  b.staff = std::move(staff.value);
  b.permissions = std::move(permissions.value);
  b.location = std::move(location.value);
  b.guardrails = guardrails.value;
  b.products = std::move(products.value);
  if (receipt) {
    b.receipt = std::move(*receipt);
  } else {
    // Any other value: a fallback profile named after the branch (untrimmed).
    b.receipt = ReceiptProfile{};
    b.receipt.branch = b.locationName();
  }
  return b;
}

bool Reader::reply(qsizetype count) {
  for (;;) {
    switch (at_) {
      case ReplyAt::start:
        if (in_.kind() != Kind::Object) {
          // Not an object: nothing of it is read.
          at_ = ReplyAt::done;
          return true;
        }
        replyIsObject_ = true;
        at_ = in_.openObject() ? ReplyAt::field : ReplyAt::end;
        break;
      case ReplyAt::field: {
        const QStringView key = in_.key(keyScratch_);
        if (is(key, u"products")) {
          // Given twice, the last one counts.
          list_.reset();
          listFault_.reset();
          if (in_.kind() == Kind::Array) {
            list_.emplace();
            if (in_.openArray()) {
              at_ = ReplyAt::product;
              break;
            }
          } else {
            in_.skip();  // no list: null, or of another type
          }
        } else if (is(key, u"unchanged")) {
          unchanged_ = flag();
        } else if (is(key, u"catalog_version")) {
          version_ = text();
        } else {
          in_.skip();
        }
        at_ = in_.moreFields() ? ReplyAt::field : ReplyAt::end;
        break;
      }
      case ReplyAt::product:
        if (count-- <= 0) return false;
        if (listFault_) {
          in_.skip();  // after a fault, only checked
        } else {
          list_->emplace_back();
          listFault_ = product(list_->back());
        }
        if (!in_.moreItems()) at_ = in_.moreFields() ? ReplyAt::field : ReplyAt::end;
        break;
      case ReplyAt::end:
        if (!in_.atEnd()) throw Refused{};
        at_ = ReplyAt::done;
        return true;
      case ReplyAt::done:
        return true;
    }
  }
}

std::optional<CatalogReply> Reader::takeReply() {
  if (!replyIsObject_) return std::nullopt;
  CatalogReply r;
  r.unchanged = unchanged_;
  r.version = std::move(version_);
  if (listFault_)
    r.fault = std::move(listFault_);
  else
    r.products = std::move(list_);
  return r;
}

// ---- writing ----------------------------------------------------------------

// Room a string can take in the text: every character as \u00XX at worst.
qsizetype room(const QString& s) {
  return s.size() * 6 + 2;
}

qsizetype room(const QList<Barcode>& codes) {
  qsizetype n = 2;
  for (const Barcode& b : codes) n += 32 + room(b.code) + room(b.type);
  return n;
}

// Room for a product: its texts, and for keys, marks and numbers (20
// characters at most each) a fixed allowance.
qsizetype room(const Product& p) {
  qsizetype n = 400 + room(p.name) + room(p.slug) + room(p.type) + room(p.category) +
                room(p.brand) + (p.image ? room(*p.image) : 4) + room(p.barcodes);
  for (const Shade& s : p.shades) n += 160 + room(s.name) + room(s.hex) + room(s.barcodes);
  return n;
}

// Writes JSON text into a QString as the JSON library's compact dump would.
// reserve() makes room; the writes after it do not check.
class TextWriter {
 public:
  explicit TextWriter(qsizetype expected, QString recycled = {}) : out_(std::move(recycled)) {
    // Memory that is already in use costs less than fresh memory.
    if (!out_.isDetached()) out_ = QString();
    grow(std::max(expected, out_.capacity()));
  }

  void reserve(qsizetype n) {
    if (end_ - p_ < n) grow(n);
  }

  template <std::size_t N>
  void lit(const char (&s)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) *p_++ = char16_t(s[i]);
  }
  void ch(char c) { *p_++ = char16_t(c); }

  void number(qint64 v) {
    char16_t buf[20];
    char16_t* const end = buf + 20;
    char16_t* d = end;
    // Negate as unsigned so that the lowest value works too.
    std::uint64_t u = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
    do {
      *--d = char16_t(u'0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) *p_++ = u'-';
    p_ = std::copy(d, end, p_);
  }

  void boolean(bool v) {
    if (v)
      lit("true");
    else
      lit("false");
  }

  void string(const QString& s) {
    char16_t* const open = p_;
    *p_++ = u'"';
    const char16_t* in = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = in + s.size();
    for (;;) {
      const char16_t* plain = plainRun(in, end);
      p_ = std::copy(in, plain, p_);
      in = plain;
      if (in == end) break;
      const char16_t c = *in++;
      if (isSurrogate(c)) {
        if (isHigh(c) && in < end && isLow(*in)) {
          *p_++ = c;
          *p_++ = *in++;
          continue;
        }
        // An unpaired surrogate: write what the tree writer's UTF-8 text
        // would have made of the whole string (of the same length).
        lossless_ = false;
        p_ = open;
        string(QString::fromUtf8(s.toUtf8()));
        return;
      }
      *p_++ = u'\\';
      switch (c) {
        case u'"':
          *p_++ = u'"';
          break;
        case u'\\':
          *p_++ = u'\\';
          break;
        case u'\b':
          *p_++ = u'b';
          break;
        case u'\f':
          *p_++ = u'f';
          break;
        case u'\n':
          *p_++ = u'n';
          break;
        case u'\r':
          *p_++ = u'r';
          break;
        case u'\t':
          *p_++ = u't';
          break;
        default: {
          static const char kHex[] = "0123456789abcdef";
          *p_++ = u'u';
          *p_++ = u'0';
          *p_++ = u'0';
          *p_++ = char16_t(kHex[c >> 4]);
          *p_++ = char16_t(kHex[c & 0xF]);
        }
      }
    }
    *p_++ = u'"';
  }

  // A value kept as a JSON tree (the branch as the server describes it).
  void tree(const Json& j) {
    const QString text = json::dump(j);
    reserve(text.size());
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    p_ = std::copy(in, in + text.size(), p_);
  }

  bool lossless() const { return lossless_; }

  QString finish() {
    out_.truncate(p_ - start_);
    out_.squeeze();
    return std::move(out_);
  }

 private:
  void grow(qsizetype n) {
    const qsizetype used = p_ - start_;
    out_.resize(std::max(used + n, used * 2 + 1024));
    start_ = reinterpret_cast<char16_t*>(out_.data());
    p_ = start_ + used;
    end_ = start_ + out_.size();
  }

  QString out_;
  char16_t* start_ = nullptr;
  char16_t* p_ = nullptr;
  char16_t* end_ = nullptr;
  bool lossless_ = true;
};

void writeBarcodes(TextWriter& w, const QList<Barcode>& codes) {
  w.ch('[');
  bool first = true;
  for (const Barcode& b : codes) {
    if (!first) w.ch(',');
    first = false;
    w.lit("{\"code\":");
    w.string(b.code);
    w.lit(",\"type\":");
    w.string(b.type);
    w.ch('}');
  }
  w.ch(']');
}

void writeShade(TextWriter& w, const Shade& s) {
  w.lit("{\"id\":");
  w.number(s.id);
  w.lit(",\"name\":");
  w.string(s.name);
  w.lit(",\"hex\":");
  w.string(s.hex);
  w.lit(",\"price\":");
  w.number(s.price);
  w.lit(",\"stock\":");
  w.number(s.stock);
  w.lit(",\"barcodes\":");
  writeBarcodes(w, s.barcodes);
  w.ch('}');
}

void writeProduct(TextWriter& w, const Product& p) {
  w.reserve(room(p));
  w.lit("{\"id\":");
  w.number(p.id);
  w.lit(",\"name\":");
  w.string(p.name);
  w.lit(",\"slug\":");
  w.string(p.slug);
  w.lit(",\"price\":");
  w.number(p.price);
  w.lit(",\"compare_price\":");
  w.number(p.comparePrice);
  w.lit(",\"type\":");
  w.string(p.type);
  w.lit(",\"track_stock\":");
  w.boolean(p.trackStock);
  w.lit(",\"image\":");
  if (p.image)
    w.string(*p.image);
  else
    w.lit("null");
  w.lit(",\"stock\":");
  w.number(p.stock);
  w.lit(",\"shades\":[");
  bool first = true;
  for (const Shade& s : p.shades) {
    if (!first) w.ch(',');
    first = false;
    writeShade(w, s);
  }
  w.lit("],\"barcodes\":");
  writeBarcodes(w, p.barcodes);
  w.lit(",\"category\":");
  w.string(p.category);
  w.lit(",\"brand\":");
  w.string(p.brand);
  w.ch('}');
}

// Everything before the first product: `{"staff":...,"products":[`.
void writeHead(TextWriter& w, const BootData& b) {
  const Staff& staff = b.staff;
  w.reserve(200 + room(staff.name) + room(staff.email) + room(staff.role) + room(staff.roleLabel));
  w.lit("{\"staff\":{\"id\":");
  w.number(staff.id);
  w.lit(",\"name\":");
  w.string(staff.name);
  w.lit(",\"email\":");
  w.string(staff.email);
  w.lit(",\"role\":");
  w.string(staff.role);
  w.lit(",\"role_label\":");
  w.string(staff.roleLabel);
  w.lit(",\"location\":");
  w.tree(staff.location);
  w.reserve(32);
  w.lit("},\"permissions\":[");
  bool first = true;
  for (const QString& p : b.permissions) {
    w.reserve(1 + room(p));
    if (!first) w.ch(',');
    first = false;
    w.string(p);
  }
  w.reserve(32);
  w.lit("],\"location\":");
  w.tree(b.location);
  w.reserve(32);
  w.lit(",\"guardrails\":");
  w.tree(b.guardrails.toJson());
  w.reserve(64 + room(b.catalogVersion));
  w.lit(",\"catalog_version\":");
  w.string(b.catalogVersion);
  w.lit(",\"products\":[");
}

// The product at `index`, with the comma before it.
void writeProductAt(TextWriter& w, const BootData& b, qsizetype index) {
  if (index > 0) {
    w.reserve(1);
    w.ch(',');
  }
  writeProduct(w, b.products[index]);
}

// Everything after the last product.
void writeTail(TextWriter& w, const BootData& b) {
  w.reserve(32);
  w.lit("],\"receipt\":");
  w.tree(b.receipt.toJson());
  w.reserve(1);
  w.ch('}');
}

// A first guess at the length; the text grows as it needs. (Measuring every
// product first would cost as much as writing it.)
qsizetype firstGuess(const BootData& b) {
  return 4096 + b.products.size() * 512;
}

}  // namespace

BootData BootData::fromJsonText(QStringView text) {
  try {
    return Reader(text).boot();
  } catch (const Refused&) {
    return fromJson(json::parse(text.toUtf8()));
  }
}

QString BootData::toJsonText(bool* lossless) const {
  return toJsonText(QString(), lossless);
}

QString BootData::toJsonText(QString recycled, bool* lossless) const {
  TextWriter w(firstGuess(*this), std::move(recycled));
  writeHead(w, *this);
  for (qsizetype i = 0; i < products.size(); ++i) writeProductAt(w, *this, i);
  writeTail(w, *this);
  if (lossless) *lossless = w.lossless();
  return w.finish();
}

// ---- a slice at a time --------------------------------------------------------

struct BootTextWriter::State {
  BootData boot;
  TextWriter writer;
  qsizetype next = 0;
  bool done = false;
  explicit State(BootData b) : boot(std::move(b)), writer(firstGuess(boot)) {}
};

BootTextWriter::BootTextWriter(BootData boot) : d(std::make_unique<State>(std::move(boot))) {
  writeHead(d->writer, d->boot);
}

BootTextWriter::~BootTextWriter() = default;

bool BootTextWriter::write(qsizetype products) {
  if (d->done) return true;
  const qsizetype end =
      std::min(d->boot.products.size(), d->next + std::max<qsizetype>(products, 1));
  for (; d->next < end; ++d->next) writeProductAt(d->writer, d->boot, d->next);
  if (d->next < d->boot.products.size()) return false;
  writeTail(d->writer, d->boot);
  d->done = true;
  return true;
}

bool BootTextWriter::done() const {
  return d->done;
}

BootText BootTextWriter::take() {
  Q_ASSERT(d->done);
  BootText out;
  out.lossless = d->writer.lossless();
  out.text = d->writer.finish();
  out.boot = std::move(d->boot);
  return out;
}

struct CatalogReplyReader::State {
  QString text;
  Reader reader;
  bool done = false;
  std::optional<CatalogReply> reply;
  explicit State(QString t) : text(std::move(t)), reader(text) {}
};

CatalogReplyReader::CatalogReplyReader(QString text)
    : d(std::make_unique<State>(std::move(text))) {}

CatalogReplyReader::~CatalogReplyReader() = default;

bool CatalogReplyReader::read(qsizetype products) {
  if (d->done) return true;
  try {
    if (!d->reader.reply(std::max<qsizetype>(products, 1))) return false;
    d->reply = d->reader.takeReply();
  } catch (const Refused&) {
    // Text outside what the scanner takes: the JSON library decides.
    d->reply.reset();
    try {
      const Json tree = json::parse(d->text);
      if (tree.is_object()) d->reply = CatalogReply::fromJson(tree);
    } catch (const FormatError&) {
    }
  }
  d->done = true;
  return true;
}

bool CatalogReplyReader::done() const {
  return d->done;
}

const std::optional<CatalogReply>& CatalogReplyReader::reply() const {
  return d->reply;
}
