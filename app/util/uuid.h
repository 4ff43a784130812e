#pragma once

#include <QString>
#include <functional>

// Random version-4 UUIDs in text form (lower case, no braces) for sale
// references, held-sale ids, the device id and client ids.
namespace Uuid {
QString v4();

// Tests: later calls of v4() answer from `source`; an empty function restores
// the random generator.
void setSourceForTests(std::function<QString()> source);
}  // namespace Uuid
