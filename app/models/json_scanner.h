#pragma once

// Strict JSON read straight from UTF-16 text, for the readers inside the
// models module (the stored boot bundle, json::parse). Not for other modules.
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <QVarLengthArray>
#include <bit>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "models/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json::scan {

// The text is outside what the scanner takes: the JSON library decides.
struct Refused {};

enum class Kind { Object, Array, String, Number, Boolean, Null };

inline const char* typeName(Kind k) {
  // The JSON library's names, which the error messages carry.
  switch (k) {
    case Kind::Object:
      return "object";
    case Kind::Array:
      return "array";
    case Kind::String:
      return "string";
    case Kind::Number:
      return "number";
    case Kind::Boolean:
      return "boolean";
    case Kind::Null:
      break;
  }
  return "null";
}

inline bool isSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
inline bool isHigh(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLow(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
inline bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The first character from `p` on that a string cannot hold as it is: a
// quote, a backslash, a control character or a surrogate.
inline const char16_t* plainRun(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  // Eight characters at a time: strings are most of a catalogue's text.
  const __m128i quote = _mm_set1_epi16(u'"');
  const __m128i backslash = _mm_set1_epi16(u'\\');
  const __m128i flip = _mm_set1_epi16(short(0x8000));  // unsigned order as signed
  const __m128i control = _mm_set1_epi16(short(0x8000 + 0x20));
  const __m128i highBits = _mm_set1_epi16(short(0xF800));
  const __m128i surrogate = _mm_set1_epi16(short(0xD800));
  for (; end - p >= 8; p += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
                     _mm_or_si128(_mm_cmplt_epi16(_mm_xor_si128(v, flip), control),
                                  _mm_cmpeq_epi16(_mm_and_si128(v, highBits), surrogate)));
    if (const int mask = _mm_movemask_epi8(stop)) return p + std::countr_zero(unsigned(mask)) / 2;
  }
#endif
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c == u'"' || c == u'\\' || c < 0x20 || isSurrogate(c)) break;
  }
  return p;
}

struct Number {
  enum { Signed, Unsigned, Real } type = Signed;
  bool negative = false;  // written with a minus sign
  qint64 i = 0;
  quint64 u = 0;
  double d = 0;
};

// UTF-8 of a text without unpaired surrogates (the scanner refuses them).
inline std::string utf8(QStringView s) {
  const char16_t* p = s.utf16();
  const char16_t* const end = p + s.size();
  std::string out(std::size_t(s.size()), '\0');
  char* o = out.data();
  for (; p < end && *p < 0x80; ++p) *o++ = char(*p);
  if (p == end) return out;  // plain ASCII, the usual case
  const std::size_t done = std::size_t(o - out.data());
  QStringEncoder encoder(QStringEncoder::Utf8);
  out.resize(done + std::size_t(encoder.requiredSpace(end - p)));
  o = encoder.appendToBuffer(out.data() + done, QStringView(p, end - p));
  out.resize(std::size_t(o - out.data()));
  return out;
}

// Strict JSON (RFC 8259) straight from the UTF-16 text. Anything unusual
// (a byte order mark, a NUL, an unpaired surrogate, integers beyond 64 bits,
// numbers beyond the range of a double, very deep nesting) is refused rather
// than guessed at: the caller then hands the text to the JSON library.
class Scanner {
 public:
  explicit Scanner(QStringView text) : p_(text.utf16()), end_(text.utf16() + text.size()) {}

  // The kind of the value that follows.
  Kind kind() {
    const char16_t c = next();
    switch (c) {
      case u'{':
        return Kind::Object;
      case u'[':
        return Kind::Array;
      case u'"':
        return Kind::String;
      case u't':
      case u'f':
        return Kind::Boolean;
      case u'n':
        return Kind::Null;
      default:
        if (c == u'-' || isDigit(c)) return Kind::Number;
    }
    throw Refused{};
  }

  bool atEnd() {
    next();
    return p_ == end_;
  }

  // The string that follows: a view of the text when it holds no escapes,
  // else the decoded string in `scratch`.
  QStringView string(QString& scratch) {
    if (next() != u'"') throw Refused{};
    const char16_t* start = ++p_;
    p_ = plainRun(p_, end_);
    if (p_ < end_ && *p_ == u'"') return QStringView(start, p_++ - start);
    scratch = QString(reinterpret_cast<const QChar*>(start), p_ - start);
    decodeRest(scratch);
    return scratch;
  }

  Number number() {
    const char16_t* start = p_;
    const bool negative = *p_ == u'-';
    if (negative) ++p_;
    if (p_ < end_ && *p_ == u'0') {
      ++p_;
    } else if (p_ < end_ && isDigit(*p_)) {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      throw Refused{};
    }
    bool integral = true;
    if (p_ < end_ && *p_ == u'.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) throw Refused{};
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == u'e' || *p_ == u'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == u'+' || *p_ == u'-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) throw Refused{};
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    Number n;
    n.negative = negative;
    if (integral) {
      quint64 u = 0;
      for (const char16_t* d = start + negative; d < p_; ++d) {
        const unsigned digit = *d - u'0';
        // Beyond 64 bits the JSON library makes a double of it.
        if (u > (std::numeric_limits<quint64>::max() - digit) / 10) throw Refused{};
        u = u * 10 + digit;
      }
      if (negative) {
        if (u > quint64(std::numeric_limits<qint64>::max()) + 1) throw Refused{};
        n.type = Number::Signed;
        n.i = qint64(0 - u);
      } else if (u > quint64(std::numeric_limits<qint64>::max())) {
        n.type = Number::Unsigned;
        n.u = u;
      } else {
        n.i = qint64(u);
      }
      return n;
    }
    char buf[64];
    if (p_ - start >= qsizetype(sizeof buf)) throw Refused{};
    for (const char16_t* c = start; c < p_; ++c) buf[c - start] = char(*c);
    const auto [end, ec] = std::from_chars(buf, buf + (p_ - start), n.d);
    // Out of range (either way) and anything left over go to the JSON library.
    if (ec != std::errc() || end != buf + (p_ - start)) throw Refused{};
    n.type = Number::Real;
    return n;
  }

  bool boolean() {
    if (literal(u"true")) return true;
    if (literal(u"false")) return false;
    throw Refused{};
  }

  void null() {
    if (!literal(u"null")) throw Refused{};
  }

  // Calls `field(key)` for every field of the object that follows; `field`
  // reads the value.
  template <typename F>
  void eachField(F field) {
    if (!openObject()) return;
    QString scratch;
    do {
      field(key(scratch));
    } while (moreFields());
  }

  // Calls `item()` for every element of the array that follows.
  template <typename F>
  void eachItem(F item) {
    if (!openArray()) return;
    do {
      item();
    } while (moreItems());
  }

  // The same a step at a time, for a reader that stops inside an object or
  // array and goes on later (a long list read over several turns of the
  // event loop). openObject: enters the object that follows; false when it
  // is empty (and already left). key: the next field's key and its colon.
  // moreFields, after a field's value: true when another field follows,
  // false when the object has ended (and is left). The same for arrays.
  bool openObject() {
    enter(u'{');
    if (next() != u'}') return true;
    leave();
    return false;
  }
  QStringView key(QString& scratch) {
    const QStringView name = string(scratch);
    if (next() != u':') throw Refused{};
    ++p_;
    return name;
  }
  bool moreFields() { return more(u'}'); }
  bool openArray() {
    enter(u'[');
    if (next() != u']') return true;
    leave();
    return false;
  }
  bool moreItems() { return more(u']'); }

  // Reads the value that follows only to make sure that it is JSON.
  void skip() {
    switch (kind()) {
      case Kind::Object:
        eachField([this](QStringView) { skip(); });
        break;
      case Kind::Array:
        eachItem([this] { skip(); });
        break;
      case Kind::String: {
        QString scratch;
        string(scratch);
        break;
      }
      case Kind::Number:
        number();
        break;
      case Kind::Boolean:
        boolean();
        break;
      case Kind::Null:
        null();
        break;
    }
  }

  // The value that follows as the JSON library holds it: non-negative
  // integers unsigned, a key given twice in its first place with its last
  // value.
  Json value() {
    switch (kind()) {
      case Kind::Object: {
        // Gathered first so that the object is allocated once, at its size.
        QVarLengthArray<std::pair<std::string, Json>, 16> fields;
        eachField([&](QStringView key) {
          std::string name = utf8(key);
          Json v = value();
          for (auto& field : fields) {
            if (field.first == name) {
              field.second = std::move(v);
              return;
            }
          }
          fields.emplace_back(std::move(name), std::move(v));
        });
        Json j = Json::object();
        auto& object = j.get_ref<Json::object_t&>();
        object.reserve(std::size_t(fields.size()));
        for (auto& field : fields)
          object.emplace_back(std::move(field.first), std::move(field.second));
        return j;
      }
      case Kind::Array: {
        Json j = Json::array();
        eachItem([&] { j.push_back(value()); });
        return j;
      }
      case Kind::String: {
        QString scratch;
        return Json(utf8(string(scratch)));
      }
      case Kind::Number: {
        const Number n = number();
        if (n.type == Number::Real) return Json(n.d);
        if (n.type == Number::Unsigned) return Json(n.u);
        return n.negative ? Json(std::int64_t(n.i)) : Json(std::uint64_t(n.i));
      }
      case Kind::Boolean:
        return Json(boolean());
      case Kind::Null:
        null();
        break;
    }
    return Json(nullptr);
  }

 private:
  // The next character that is not a blank, not consumed; 0 at the end.
  char16_t next() {
    while (p_ < end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t')) ++p_;
    return p_ < end_ ? *p_ : 0;
  }

  void enter(char16_t open) {
    if (next() != open) throw Refused{};
    ++p_;
    if (++depth_ > kDeepest) throw Refused{};
  }
  void leave() {
    ++p_;
    --depth_;
  }
  // After a value inside an object or array: "," (true) or `close` (false).
  bool more(char16_t close) {
    const char16_t c = next();
    if (c != u',' && c != close) throw Refused{};
    ++p_;
    if (c == u',') return true;
    --depth_;
    return false;
  }

  bool literal(std::u16string_view word) {
    if (end_ - p_ < qsizetype(word.size()) || std::u16string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  int hex4() {
    if (end_ - p_ < 4) throw Refused{};
    int v = 0;
    for (int k = 0; k < 4; ++k) {
      const char16_t c = *p_++;
      v <<= 4;
      if (isDigit(c))
        v |= c - u'0';
      else if (c >= u'a' && c <= u'f')
        v |= c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        v |= c - u'A' + 10;
      else
        throw Refused{};
    }
    return v;
  }

  // Decodes the rest of a string with escapes or surrogates into `out`.
  void decodeRest(QString& out) {
    while (p_ < end_) {
      const char16_t c = *p_++;
      if (c == u'"') return;
      if (c < 0x20) throw Refused{};
      if (isSurrogate(c)) {
        // Only whole pairs: an unpaired one changes on the way to UTF-8.
        if (!isHigh(c) || p_ == end_ || !isLow(*p_)) throw Refused{};
        out.append(QChar(c));
        out.append(QChar(*p_++));
        continue;
      }
      if (c != u'\\') {
        out.append(QChar(c));
        continue;
      }
      if (p_ == end_) throw Refused{};
      switch (*p_++) {
        case u'"':
          out.append(u'"');
          break;
        case u'\\':
          out.append(u'\\');
          break;
        case u'/':
          out.append(u'/');
          break;
        case u'b':
          out.append(u'\b');
          break;
        case u'f':
          out.append(u'\f');
          break;
        case u'n':
          out.append(u'\n');
          break;
        case u'r':
          out.append(u'\r');
          break;
        case u't':
          out.append(u'\t');
          break;
        case u'u': {
          const int unit = hex4();
          if (isLow(char16_t(unit))) throw Refused{};
          if (isHigh(char16_t(unit))) {
            if (end_ - p_ < 2 || p_[0] != u'\\' || p_[1] != u'u') throw Refused{};
            p_ += 2;
            const int low = hex4();
            if (!isLow(char16_t(low))) throw Refused{};
            out.append(QChar(char16_t(unit)));
            out.append(QChar(char16_t(low)));
          } else {
            out.append(QChar(char16_t(unit)));
          }
          break;
        }
        default:
          throw Refused{};
      }
    }
    throw Refused{};  // no closing quote
  }

  static constexpr int kDeepest = 256;
  const char16_t* p_;
  const char16_t* end_;
  int depth_ = 0;
};

}  // namespace json::scan
