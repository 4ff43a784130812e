#pragma once

// Small readers and writers shared by the demo back office's feature files.
#include <QByteArray>
#include <QString>
#include <string>

#include "models/json.h"
#include "support/fake_backoffice.h"

namespace demo {

inline std::string s(const QString& text) {
  return json::utf8(text);
}

// A JSON reply {"error": message} with that status.
inline FakeBackOffice::Response error(int status, const QString& message) {
  return FakeBackOffice::Response::json(status, {{"error", s(message)}});
}

// A field in its text form; empty when missing, null or not in an object.
inline QString text(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  return json::textForm(*it);
}

// A field that must be a JSON text (request bodies); empty otherwise.
inline QString textOnly(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? json::qstr(it->get<std::string>()) : QString();
}

// A number field cut toward zero; 0 when missing or not a number.
inline qint64 num(const Json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

// Compares secrets without stopping at the first difference.
inline bool sameSecret(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  unsigned diff = unsigned(x.size() ^ y.size());
  for (qsizetype i = 0; i < qMin(x.size(), y.size()); ++i) diff |= unsigned(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace demo
