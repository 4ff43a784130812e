#pragma once

// The engine's few native pieces, one implementation per windowing system:
// the DPI the display is set to, and the hidden window a view waits in until
// a host takes it in. Everything else the engine does goes through Qt.
#include <QtGui/qwindowdefs.h>

namespace engine_native {
// The DPI of `monitor` as the system or display sets it, without Qt's forced
// DPI; callable before any Qt application exists. 96 when unknown.
unsigned monitorDpi(void* monitor);
// A hidden native window of the engine's own for views to wait in; 0 where
// the running Qt platform has no native child windows.
WId createParking();
void destroyParking(WId parking);
// Whether `window` can be seen: it and every window above it are shown.
// Where Qt draws without native windows, an exposed window counts as seen.
bool isOnScreen(WId window);
}  // namespace engine_native
