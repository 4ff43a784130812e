#include "util/uuid.h"

#include <QUuid>

namespace {
std::function<QString()>& source() {
  static std::function<QString()> s;
  return s;
}
}  // namespace

namespace Uuid {
QString v4() {
  if (source()) return source()();
  // QUuid::createUuid draws a random (version 4) UUID from the system's
  // random source.
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void setSourceForTests(std::function<QString()> s) { source() = std::move(s); }
}  // namespace Uuid
