#pragma once

// Controls of the test engine (fake_engine.cpp), a ztk_engine.dll in plain
// Win32: its view is a child window that paints nothing but its background,
// and it records every call in a log, also written line by line to the file
// named by ZTK_FAKE_LOG. Programs started by a test read their settings from
// the environment: ZTK_FAKE_DPI (the DPI every monitor reports),
// ZTK_FAKE_REFUSE ("engine" or "view": that part is not created),
// ZTK_FAKE_CLOSE_AFTER_FRAME (the window is closed after its first frame),
// ZTK_FAKE_QUIT_AT_START and ZTK_FAKE_QUIT_AFTER_FRAME (the application asks
// to quit with that exit code while it starts, or after the first frame).
#include <windows.h>

#include <stdint.h>

#include "ztk_engine.h"

#ifdef ZTK_ENGINE_IMPLEMENTATION
#define ZTK_FAKE_API __declspec(dllexport)
#else
#define ZTK_FAKE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Forgets the log, the answers and the settings (back to the environment's).
ZTK_FAKE_API void ztk_fake_reset(void);
ZTK_FAKE_API void ztk_fake_set_dpi(unsigned dpi);
// NULL, "engine" or "view".
ZTK_FAKE_API void ztk_fake_set_refusal(const char* part);
// The top-level hook answers `message` with `result` from now on.
ZTK_FAKE_API void ztk_fake_answer(uint32_t message, intptr_t result);
// How often `message` was offered to the top-level hook.
ZTK_FAKE_API int ztk_fake_offered(uint32_t message);
ZTK_FAKE_API const char* ztk_fake_log(void);
// Adds a line to the log (the test plug-ins report through it).
ZTK_FAKE_API void ztk_fake_note(const char* line);
ZTK_FAKE_API int ztk_fake_registrar_id(ZtkRegistrar* registrar);
ZTK_FAKE_API int ztk_fake_live_controllers(void);
ZTK_FAKE_API int ztk_fake_font_reloads(void);
// The view window of the newest controller, or NULL.
ZTK_FAKE_API HWND ztk_fake_view_window(void);
// The application of the newest controller asks to quit with `exit_code`;
// the host hears of it from the message loop.
ZTK_FAKE_API void ztk_fake_request_quit(int exit_code);

#ifdef __cplusplus
}
#endif
