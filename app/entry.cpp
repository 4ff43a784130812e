// The application library's entry point, called by the host after it created
// the Qt application and before it runs the event loop.
#include "main/startup.h"

extern "C" __attribute__((visibility("default"))) int ztk_main() { return startApplication(); }
