// A test plug-in: reports the registrar it was registered with to the test
// engine's log. Built once per plug-in library with its entry's name.
#include <string>

#include "fake_engine.h"

extern "C" __declspec(dllexport) void ZTK_PLUGIN_ENTRY(ZtkRegistrar* registrar) {
  ztk_fake_note((std::string("plugin " ZTK_PLUGIN_LABEL " #") +
                 std::to_string(ztk_fake_registrar_id(registrar)))
                    .c_str());
}
