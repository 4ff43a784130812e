#pragma once

// JSON helpers shared by every record reader and writer. The JSON type stays
// inside readers, writers and the server client; records hold Qt types.
#include <QList>
#include <QString>
// moc cannot parse the JSON library's templates; it never needs them.
#ifndef Q_MOC_RUN
#include <nlohmann/json.hpp>
#endif
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// A value that the reading rules do not accept. The message names the key and
// what was expected.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message) : std::runtime_error(message) {}
  static FormatError expected(std::string_view key, std::string_view what, const Json& got);
  QString text() const { return QString::fromUtf8(what()); }
};

class SharedJson;

// Stored into a JSON value as the value it holds (not as a range of its
// elements, which is what its begin() and end() would otherwise make of it).
template <>
struct nlohmann::adl_serializer<SharedJson> {
  static void to_json(Json& j, const SharedJson& value);
};

// A JSON value that every copy shares, read-only: copying a record that
// holds one (a queued sale's payload) copies no JSON, so lists of thousands of
// such records are cheap to hand around. Assign a new value to change it.
class SharedJson {
 public:
  SharedJson() : SharedJson(Json::object()) {}
  SharedJson(Json value) : d_(std::make_shared<const Json>(std::move(value))) {}  // NOLINT

  const Json& get() const { return *d_; }
  operator const Json&() const { return *d_; }  // NOLINT
  const Json& operator*() const { return *d_; }
  const Json* operator->() const { return d_.get(); }

  // The reads callers make on a payload.
  template <typename Key>
  Json::const_iterator find(Key&& key) const {
    return d_->find(std::forward<Key>(key));
  }
  template <typename Key>
  bool contains(Key&& key) const {
    return d_->contains(std::forward<Key>(key));
  }
  template <typename Key>
  const Json& operator[](Key&& key) const {
    return d_->at(std::forward<Key>(key));
  }
  Json::const_iterator begin() const { return d_->cbegin(); }
  Json::const_iterator end() const { return d_->cend(); }
  bool is_object() const { return d_->is_object(); }
  size_t size() const { return d_->size(); }
  bool empty() const { return d_->empty(); }

  friend bool operator==(const SharedJson& a, const SharedJson& b) {
    return a.d_ == b.d_ || *a.d_ == *b.d_;
  }
  friend bool operator==(const SharedJson& a, const Json& b) { return *a.d_ == b; }

 private:
  std::shared_ptr<const Json> d_;
};

inline void nlohmann::adl_serializer<SharedJson>::to_json(Json& j, const SharedJson& value) {
  j = value.get();
}

namespace json {

std::string utf8(const QString& s);
QString qstr(const std::string& s);

// Text form of any JSON value: a string as it is, a number or literal as
// written (12 -> "12", 12.5 -> "12.5", true -> "true"), null as empty text,
// objects and arrays as compact JSON text.
QString textForm(const Json& v);

// Field readers following the reading rules. `obj` must be a JSON object.
QString readText(const Json& obj, std::string_view key, const QString& def = {});
QString readTrimmed(const Json& obj, std::string_view key, const QString& def = {});
std::optional<QString> readOptText(const Json& obj, std::string_view key);
qint64 readInt(const Json& obj, std::string_view key, qint64 def = 0);
bool readFlag(const Json& obj, std::string_view key);
// The object under key, or an empty object for missing/null.
const Json& readObject(const Json& obj, std::string_view key);
// The array under key, or an empty array for missing/null.
const Json& readArray(const Json& obj, std::string_view key);

// Fails unless v is an object; `what` names the record for the message.
void requireObject(const Json& v, std::string_view what);

template <typename T, typename Reader>
QList<T> readList(const Json& obj, std::string_view key, Reader reader) {
  const Json& arr = readArray(obj, key);
  QList<T> out;
  out.reserve(qsizetype(arr.size()));
  for (const Json& el : arr) out.append(reader(el));
  return out;
}

template <typename T>
Json writeList(const QList<T>& items) {
  Json arr = Json::array();
  for (const T& item : items) arr.push_back(item.toJson());
  return arr;
}

// Arrays and objects nested deeper than this are malformed input: far beyond
// any real reply or record, and well within what recursion can take.
inline constexpr int kMaxDepth = 512;

// Parses text as JSON; throws FormatError on malformed input, also on nesting
// deeper than kMaxDepth.
Json parse(const QString& text);
Json parse(const QByteArray& utf8);
QString dump(const Json& v);

}  // namespace json
