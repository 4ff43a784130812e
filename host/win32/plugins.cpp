/*
 * Connects the plug-ins to an already created engine, each through the registrar requested under
 * its own name.
 */
#include "plugins.h"

void RegisterPlugins(ZtkEngine* engine) {
  ZtkFileSaverPluginRegister(ztk_engine_registrar(engine, "ZtkFileSaverPlugin"));
  ZtkPermissionPluginRegister(ztk_engine_registrar(engine, "ZtkPermissionPlugin"));
  ZtkReceiptPrinterPluginRegister(ztk_engine_registrar(engine, "ZtkReceiptPrinterPlugin"));
}
