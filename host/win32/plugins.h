#pragma once

#include "ztk_engine.h"

// The native plug-ins' registration entries, in the plug-ins' own libraries.
extern "C" {
__declspec(dllimport) void ZtkFileSaverPluginRegister(ZtkRegistrar* registrar);
__declspec(dllimport) void ZtkPermissionPluginRegister(ZtkRegistrar* registrar);
__declspec(dllimport) void ZtkReceiptPrinterPluginRegister(ZtkRegistrar* registrar);
}

// Registers the file-save dialog, permission and receipt-printer plug-ins
// with the engine, in that order.
void RegisterPlugins(ZtkEngine* engine);
