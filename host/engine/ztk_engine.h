/* The UI engine's embedding interface: what a host program needs to start the
 * engine on the application library, embed its view in a window and keep it
 * informed. Plain C and no toolkit types, so that a Win32 host built with
 * another compiler, a test engine written in plain Win32 and the engine over
 * Qt all meet on the same few calls.
 *
 * Texts are UTF-8. Window, monitor and message values are passed as integers
 * of pointer width: on Windows they are HWND, HMONITOR, WPARAM, LPARAM and
 * LRESULT. Every call is made on the thread that created the controller. */
#ifndef ZTK_ENGINE_H
#define ZTK_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(ZTK_ENGINE_IMPLEMENTATION)
#define ZTK_ENGINE_API __declspec(dllexport)
#else
#define ZTK_ENGINE_API __declspec(dllimport)
#endif
#else
#define ZTK_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZtkViewController ZtkViewController;
typedef struct ZtkEngine ZtkEngine;
typedef struct ZtkView ZtkView;
typedef struct ZtkRegistrar ZtkRegistrar;

typedef void* ZtkNativeWindow;
typedef void* ZtkNativeMonitor;

/* What the engine runs. Paths are full paths: the engine never resolves them
 * against the current directory. */
typedef struct ZtkEngineProject {
  size_t struct_size; /* sizeof(ZtkEngineProject), for later additions */
  const char* assets_path;
  const char* icu_data_path;
  const char* app_library_path;
  const char* entry_point; /* NULL or "": the application's default entry */
  int entry_argc;
  const char* const* entry_argv; /* the entry point's arguments */
} ZtkEngineProject;

/* The request to close the top-level window: WM_CLOSE on Windows. A host of
 * another system offers its own close request (X11: the window manager's
 * WM_DELETE_WINDOW) as this message. The engine answers it when the
 * application keeps its window open, or when the application asked to end
 * the program instead: then the quit callback has run before the call
 * returns. Declined, the host closes the window as it would have. */
#define ZTK_MESSAGE_CLOSE 0x0010u

typedef void (*ZtkFrameCallback)(void* user_data);
/* The application asked to end with `exit_code`. */
typedef void (*ZtkQuitCallback)(int exit_code, void* user_data);

/* Creates and runs the engine and its view, `width` x `height` physical
 * pixels. Returns NULL only when out of memory; a controller whose engine or
 * view could not be made answers NULL to the two getters below, and must be
 * released all the same. */
ZTK_ENGINE_API ZtkViewController* ztk_view_controller_create(int width, int height,
                                                             const ZtkEngineProject* project);
/* Shuts the view and the engine down and frees the controller. NULL is fine. */
ZTK_ENGINE_API void ztk_view_controller_release(ZtkViewController* controller);
ZTK_ENGINE_API ZtkEngine* ztk_view_controller_engine(ZtkViewController* controller);
ZTK_ENGINE_API ZtkView* ztk_view_controller_view(ZtkViewController* controller);
/* Schedules a new frame even when nothing changed. */
ZTK_ENGINE_API void ztk_view_controller_force_redraw(ZtkViewController* controller);
/* Offers a message of the top-level window to the engine. Returns 1 and sets
 * *result when the engine handled it, 0 when the host should go on. */
ZTK_ENGINE_API int ztk_view_controller_handle_top_level_message(ZtkViewController* controller,
                                                                ZtkNativeWindow window,
                                                                uint32_t message, uintptr_t wparam,
                                                                intptr_t lparam, intptr_t* result);

/* The native window of the view, to be embedded by the host: a visible child
 * of a hidden window of the engine's own. Once the host makes it a child of
 * a window on screen it draws, and the next-frame callback follows. On
 * platforms without native child windows it is a top-level window that the
 * host shows itself. */
ZTK_ENGINE_API ZtkNativeWindow ztk_view_native_window(ZtkView* view);

/* The registrar a plug-in registers itself with, one per plug-in name; owned
 * by the engine. */
ZTK_ENGINE_API ZtkRegistrar* ztk_engine_registrar(ZtkEngine* engine, const char* plugin_name);
/* Runs `callback` once, after the next frame has been drawn on screen. */
ZTK_ENGINE_API void ztk_engine_set_next_frame_callback(ZtkEngine* engine, ZtkFrameCallback callback,
                                                       void* user_data);
/* The application's request to end the program is handed to `callback`,
 * from the event loop, never from inside the application's own code: the
 * host ends its loop and exits with the code (it releases the controller
 * after the loop, not inside the callback). A request made before a callback
 * was set is handed over once one is set. NULL stops the calls. */
ZTK_ENGINE_API void ztk_engine_set_quit_callback(ZtkEngine* engine, ZtkQuitCallback callback,
                                                 void* user_data);
/* The system's fonts were added to or removed. */
ZTK_ENGINE_API void ztk_engine_reload_system_fonts(ZtkEngine* engine);

/* The DPI of a monitor (96 is 100 %); NULL: the primary monitor. Answers
 * before any controller exists, so that a host can size its window first.
 * A DPI forced for the engine (QT_FONT_DPI) holds for every monitor; else
 * Windows answers with the system's DPI of that monitor, and X11 with the
 * display's own setting (Xft.dpi), which is one for all its monitors. A
 * setting outside 48 to 480 is taken as the nearer of the two, and the
 * engine draws with that DPI too. */
ZTK_ENGINE_API unsigned ztk_monitor_dpi(ZtkNativeMonitor monitor);
/* The host reopened its standard streams: the engine reopens its own. */
ZTK_ENGINE_API void ztk_resync_output_streams(void);

#ifdef __cplusplus
}
#endif

#endif /* ZTK_ENGINE_H */
