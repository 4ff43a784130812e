/*
 * Reads fields from JSON objects under shared rules, and parses and writes JSON text. The field
 * readers treat null like a missing key; on a value of another type the text readers convert it,
 * readFlag gives false, and the number, object and array readers throw FormatError. Parsing a
 * QString tries the scanner first and falls back to the byte overload, which checks the nesting
 * depth before the JSON library builds anything and turns the library's exceptions into
 * FormatError.
 */
#include "models/json.h"

#include "models/json_scanner.h"

#include <cmath>
#include <limits>

// Only builds the error; the caller throws it. A price of "12" in quotes gives: "price": expected
// a number, got string.
FormatError FormatError::expected(std::string_view key, std::string_view what, const Json& got) {
  return FormatError("\"" + std::string(key) + "\": expected " + std::string(what) + ", got " +
                     got.type_name());
}

namespace json {

std::string utf8(const QString& s) { return s.toStdString(); }

QString qstr(const std::string& s) { return QString::fromStdString(s); }

QString textForm(const Json& v) {
  if (v.is_string()) return qstr(v.get_ref<const std::string&>());
  if (v.is_null()) return {};
  // Numbers, literals, objects and arrays as compact JSON text; invalid UTF-8
  // inside strings is replaced rather than thrown.
  return qstr(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {
// The pointer leads into `obj`, so it holds only while `obj` lives unchanged.
const Json* find(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}
}  // namespace

QString readText(const Json& obj, std::string_view key, const QString& def) {
  const Json* v = find(obj, key);
  // The default stands in for a missing or null value only; an empty string is returned as it is.
  return v ? textForm(*v) : def;
}

QString readTrimmed(const Json& obj, std::string_view key, const QString& def) {
  const Json* v = find(obj, key);
  return v ? textForm(*v).trimmed() : def;
}

std::optional<QString> readOptText(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) return std::nullopt;
  return textForm(*v);
}

qint64 readInt(const Json& obj, std::string_view key, qint64 def) {
  const Json* v = find(obj, key);
  if (!v) return def;
  // Must come before the is_number_integer test, which is also true for unsigned values: a number
  // above the qint64 maximum would then skip the range check.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
      throw FormatError("\"" + std::string(key) + "\": number does not fit a 64-bit integer");
    return qint64(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
    const double d = std::trunc(v->get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Tested before the cast, since converting a double that does not fit is undefined behaviour.
    // Exactly -2^63 does fit, hence the strict comparison on the low side.
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit)
      throw FormatError("\"" + std::string(key) + "\": number does not fit a 64-bit integer");
    return qint64(d);
  }
  throw FormatError::expected(key, "a number", *v);
}

bool readFlag(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  // Only a JSON true counts; 1 and "true" give false without an error.
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

const Json& readObject(const Json& obj, std::string_view key) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const Json kEmpty = Json::object();
  const Json* v = find(obj, key);
  if (!v) return kEmpty;
  if (!v->is_object()) throw FormatError::expected(key, "an object", *v);
  return *v;
}

const Json& readArray(const Json& obj, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* v = find(obj, key);
  if (!v) return kEmpty;
  if (!v->is_array()) throw FormatError::expected(key, "a list", *v);
  return *v;
}

void requireObject(const Json& v, std::string_view what) {
  if (!v.is_object())
    throw FormatError(std::string(what) + ": expected an object, got " + v.type_name());
}

namespace {
// Fails when arrays and objects nest deeper than kMaxDepth. Counts brackets
// outside strings only, without building anything, so that no recursive
// step (copying, comparing, writing) ever meets a hostile depth.
void checkDepth(const QByteArray& bytes) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  // Single bytes are enough for UTF-8: the bytes of a multi-byte character are all 0x80 or above
  // and cannot look like a quote or bracket.
  for (const char c : bytes) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxDepth)
          throw FormatError("malformed JSON: nested deeper than " + std::to_string(kMaxDepth) +
                            " levels");
        break;
      case ']':
      case '}':
        // Bracket kinds are not matched here; a text such as [} is left for the parser to reject.
        --depth;
        break;
      default:
        break;
    }
  }
}
}  // namespace

Json parse(const QByteArray& bytes) {
  checkDepth(bytes);
  try {
    return Json::parse(bytes.constBegin(), bytes.constEnd());
  } catch (const Json::exception& e) {
    throw FormatError(std::string("malformed JSON: ") + e.what());
  }
}

Json parse(const QString& text) {
  // Straight from the UTF-16 text; anything the strict scanner refuses goes
  // to the JSON library, which decides and words the error.
  try {
    scan::Scanner in(text);
    Json j = in.value();
    // Text left after the value, as in {} x, falls through to the byte overload. So does nesting
    // of 257 to 512 levels, which the scanner refuses but the byte overload takes.
    if (in.atEnd()) return j;
  } catch (const scan::Refused&) {
  }
  return parse(text.toUtf8());
}

// Unlike textForm, a string keeps its quotes and null is written as null.
QString dump(const Json& v) { return qstr(v.dump(-1, ' ', false, Json::error_handler_t::replace)); }

}  // namespace json
