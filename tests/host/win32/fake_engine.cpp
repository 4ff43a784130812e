// A test engine with the engine library's interface, in plain Win32.
#define ZTK_ENGINE_IMPLEMENTATION
#include "fake_engine.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

struct ZtkRegistrar {
  int id;
};

struct ZtkView {
  HWND window = nullptr;
};

// A quit request stays in quit_requested and quit_code until a callback has taken it. view points
// into the controller that owns this engine.
struct ZtkEngine {
  std::map<std::string, std::unique_ptr<ZtkRegistrar>> registrars;
  ZtkFrameCallback next_frame = nullptr;
  void* next_frame_data = nullptr;
  ZtkQuitCallback quit = nullptr;
  void* quit_data = nullptr;
  bool quit_requested = false;
  int quit_code = 0;
  ZtkView* view = nullptr;
};

struct ZtkViewController {
  std::unique_ptr<ZtkEngine> engine;
  std::unique_ptr<ZtkView> view;
};

namespace {
constexpr const wchar_t kViewClass[] = L"ZTK_FAKE_ENGINE_VIEW";
// Posted to the view's window, so the callbacks run from the message loop and not inside the call
// that caused them.
constexpr UINT kFrameDrawn = WM_APP + 1;
constexpr UINT kQuitRequested = WM_APP + 2;

struct State {
  bool loaded = false;
  unsigned dpi = 96;
  std::string refusal;
  bool close_after_frame = false;
  std::string quit_at_start;
  std::string quit_after_frame;
  std::string log_path;
  std::string log;
  std::map<uint32_t, intptr_t> answers;
  std::map<uint32_t, int> offered;
  int next_registrar = 1;
  int live_controllers = 0;
  int font_reloads = 0;
  ZtkViewController* newest = nullptr;
  HWND parking = nullptr;
};

State& state() {
  static State s;
  return s;
}

// Unset, empty and too long values all give an empty string. On success the length excludes the
// terminator, so 1023 bytes still fit.
std::string Env(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// Reads the environment on first use and again after a reset. The setters go through here too, so
// a value set by a test isn't overwritten by a later first load.
State& Loaded() {
  State& s = state();
  if (!s.loaded) {
    s.loaded = true;
    const std::string dpi = Env("ZTK_FAKE_DPI");
    if (!dpi.empty()) s.dpi = static_cast<unsigned>(std::strtoul(dpi.c_str(), nullptr, 10));
    s.refusal = Env("ZTK_FAKE_REFUSE");
    s.close_after_frame = !Env("ZTK_FAKE_CLOSE_AFTER_FRAME").empty();
    s.quit_at_start = Env("ZTK_FAKE_QUIT_AT_START");
    s.quit_after_frame = Env("ZTK_FAKE_QUIT_AFTER_FRAME");
    s.log_path = Env("ZTK_FAKE_LOG");
  }
  return s;
}

// The file is opened and closed for each line, so the lines written so far are there even if the
// process ends abruptly.
void Record(const std::string& line) {
  State& s = Loaded();
  s.log += line + "\n";
  if (s.log_path.empty()) return;
  if (FILE* file = std::fopen(s.log_path.c_str(), "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

// Keeps an argument on one log line whatever bytes it holds: "a b" becomes 612062. The cast stops
// bytes above 7f from being sign-extended, which would print as ff and lose the value.
std::string Hex(const char* text) {
  std::string hex;
  char digits[3];
  for (const char* c = text ? text : ""; *c; ++c) {
    std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned char>(*c));
    hex += digits;
  }
  return hex;
}

std::string Utf8(const wchar_t* text) {
  // The size counts the terminator: "Till" gives 5, the string gets 4 characters, and the fifth
  // byte lands on the string's own terminator. An empty text gives 1 and needs no second call.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string converted(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
  return converted;
}

// Like the real engine, the request reaches the host from the message loop,
// and only once it listens.
void RequestQuit(ZtkEngine* engine, int exit_code) {
  char line[64];
  std::snprintf(line, sizeof(line), "quit-requested %d", exit_code);
  Record(line);
  engine->quit_requested = true;
  engine->quit_code = exit_code;
  // Without a listener or a view only the flag is kept; ztk_engine_set_quit_callback posts the
  // message when a callback arrives later.
  if (engine->quit && engine->view) PostMessageW(engine->view->window, kQuitRequested, 0, 0);
}

// Whether a C stream writes to a console.
const char* StreamTarget(FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  if (handle == -1 || handle == -2 || handle == 0) return "none";
  return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) ? "console" : "other";
}

// What the host made of its window when the first frame was reported.
void RecordWindowAfterFrame(HWND view) {
  HWND root = GetAncestor(view, GA_ROOT);
  wchar_t title[256] = L"";
  GetWindowTextW(root, title, 256);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(root, &placement);
  const RECT& normal = placement.rcNormalPosition;
  char line[512];
  std::snprintf(line, sizeof(line),
                "after-frame visible=%d zoomed=%d normal=%ld,%ld,%ld,%ld title=%s",
                IsWindowVisible(root) ? 1 : 0, IsZoomed(root) ? 1 : 0, normal.left, normal.top,
                normal.right, normal.bottom, Utf8(title).c_str());
  Record(line);
  // Posted, not sent, so the close is handled after this frame message has been finished.
  if (Loaded().close_after_frame) PostMessageW(root, WM_CLOSE, 0, 0);
}

// Parking and view windows share this procedure. The engine pointer is null for the parking
// window, while a view is being created and once its release has begun, so the handlers test it
// before use.
LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* engine = reinterpret_cast<ZtkEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(window, &paint);
      // Like a real engine, the frame is reported after it was drawn, from
      // the message loop.
      if (engine && engine->next_frame) PostMessageW(window, kFrameDrawn, 0, 0);
      return 0;
    }
    case kFrameDrawn:
      if (engine && engine->next_frame) {
        ZtkFrameCallback callback = engine->next_frame;
        // Cleared before the call, so a callback fires once and may set a successor for the next
        // frame. Several paints can post several messages; the later ones then find nothing to
        // call.
        engine->next_frame = nullptr;
        Record("frame");
        callback(engine->next_frame_data);
        RecordWindowAfterFrame(window);
        const std::string& quit = Loaded().quit_after_frame;
        if (!quit.empty()) RequestQuit(engine, std::atoi(quit.c_str()));
      }
      return 0;
    case kQuitRequested:
      if (engine && engine->quit && engine->quit_requested) {
        // Two requests before delivery post two messages; the first clears the flag and reports
        // the latest code, the second does nothing.
        engine->quit_requested = false;
        char line[64];
        std::snprintf(line, sizeof(line), "quit %d", engine->quit_code);
        Record(line);
        engine->quit(engine->quit_code, engine->quit_data);
      }
      return 0;
    case WM_SETFOCUS:
      Record("view-focus");
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Looks up the module by an address inside it, which finds a library even when the program that
// loaded it is another module. The reference count is unchanged, so there is no handle to free.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ViewProcedure), &module);
  return module;
}

// Views are created as children of a hidden window of the engine's own, until
// the host takes them in.
HWND Parking() {
  State& s = Loaded();
  if (!s.parking || !IsWindow(s.parking)) {
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = ViewProcedure;
    view_class.hInstance = ThisModule();
    view_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view_class.lpszClassName = kViewClass;
    RegisterClassW(&view_class);
    // Not visible, so its child views get no WM_PAINT, and report no frame, until they have a
    // visible parent.
    s.parking = CreateWindowExW(0, kViewClass, L"parking", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                ThisModule(), nullptr);
  }
  return s.parking;
}
}  // namespace

extern "C" {

// Returns a controller even on refusal, which shows as a null engine or view. Refused controllers
// count as live and need releasing too. The three paths must not be null, because they are joined
// to strings; entry_point may be.
ZtkViewController* ztk_view_controller_create(int width, int height,
                                              const ZtkEngineProject* project) {
  State& s = Loaded();
  char line[128];
  std::snprintf(line, sizeof(line), "create %dx%d", width, height);
  Record(line);
  Record(std::string("project assets=") + project->assets_path);
  Record(std::string("project icu=") + project->icu_data_path);
  Record(std::string("project app=") + project->app_library_path);
  Record(std::string("project entry=") +
         (project->entry_point ? project->entry_point : "(default)"));
  for (int i = 0; i < project->entry_argc; ++i) {
    Record("arg " + std::to_string(i) + " " + Hex(project->entry_argv[i]));
  }

  auto* controller = new ZtkViewController;
  ++s.live_controllers;
  s.newest = controller;
  if (s.refusal == "engine") {
    Record("refused engine");
    return controller;
  }
  controller->engine = std::make_unique<ZtkEngine>();
  if (s.refusal == "view") {
    Record("refused view");
    return controller;
  }
  controller->view = std::make_unique<ZtkView>();
  controller->view->window =
      CreateWindowExW(0, kViewClass, L"view", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                      height, Parking(), nullptr, ThisModule(), nullptr);
  SetWindowLongPtrW(controller->view->window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(controller->engine.get()));
  controller->engine->view = controller->view.get();
  if (!s.quit_at_start.empty())
    RequestQuit(controller->engine.get(), std::atoi(s.quit_at_start.c_str()));
  return controller;
}

// The host's window may already have destroyed the view as its child, hence the IsWindow test. The
// engine pointer is cleared first because DestroyWindow sends messages to the procedure.
void ztk_view_controller_release(ZtkViewController* controller) {
  if (!controller) return;
  State& s = Loaded();
  Record("release");
  if (controller->view && IsWindow(controller->view->window)) {
    SetWindowLongPtrW(controller->view->window, GWLP_USERDATA, 0);
    DestroyWindow(controller->view->window);
  }
  if (s.newest == controller) s.newest = nullptr;
  --s.live_controllers;
  delete controller;
}

ZtkEngine* ztk_view_controller_engine(ZtkViewController* controller) {
  return controller->engine.get();
}

ZtkView* ztk_view_controller_view(ZtkViewController* controller) {
  return controller->view.get();
}

void ztk_view_controller_force_redraw(ZtkViewController* controller) {
  Record("redraw");
  if (controller->view) InvalidateRect(controller->view->window, nullptr, FALSE);
}

// Counts each message, answered or not. Only messages given to ztk_fake_answer are handled: after
// an answer of 7, result receives 7 and 1 is returned; otherwise result is left alone.
int ztk_view_controller_handle_top_level_message(ZtkViewController*, ZtkNativeWindow,
                                                 uint32_t message, uintptr_t, intptr_t,
                                                 intptr_t* result) {
  State& s = Loaded();
  ++s.offered[message];
  const auto answer = s.answers.find(message);
  if (answer == s.answers.end()) return 0;
  *result = answer->second;
  return 1;
}

ZtkNativeWindow ztk_view_native_window(ZtkView* view) {
  return view->window;
}

// One registrar per engine and name, owned by the engine. Numbers run on across engines: a, b, a
// gives #1, #2, #1 from a fresh state.
ZtkRegistrar* ztk_engine_registrar(ZtkEngine* engine, const char* plugin_name) {
  std::unique_ptr<ZtkRegistrar>& registrar = engine->registrars[plugin_name];
  if (!registrar)
    registrar = std::make_unique<ZtkRegistrar>(ZtkRegistrar{Loaded().next_registrar++});
  Record(std::string("registrar ") + plugin_name + " #" + std::to_string(registrar->id));
  return registrar.get();
}

void ztk_engine_set_next_frame_callback(ZtkEngine* engine, ZtkFrameCallback callback,
                                        void* user_data) {
  Record("next-frame-callback");
  engine->next_frame = callback;
  engine->next_frame_data = user_data;
}

void ztk_engine_set_quit_callback(ZtkEngine* engine, ZtkQuitCallback callback, void* user_data) {
  Record("quit-callback");
  engine->quit = callback;
  engine->quit_data = user_data;
  // Delivers a request made before anyone listened, such as one from ZTK_FAKE_QUIT_AT_START.
  if (callback && engine->quit_requested && engine->view) {
    PostMessageW(engine->view->window, kQuitRequested, 0, 0);
  }
}

void ztk_engine_reload_system_fonts(ZtkEngine*) {
  ++Loaded().font_reloads;
  Record("reload-fonts");
}

unsigned ztk_monitor_dpi(ZtkNativeMonitor monitor) {
  Record(monitor ? "dpi" : "dpi (no monitor)");
  return Loaded().dpi;
}

void ztk_resync_output_streams(void) {
  // Where the program's streams write when it asks for the resync.
  Record(std::string("resync-streams stdout=") + StreamTarget(stdout) +
         " stderr=" + StreamTarget(stderr));
}

// The live count and the parking window describe objects that outlast the reset: without them a
// later release would take the count to -1 and a second parking window would be made. The
// environment is read again on next use.
void ztk_fake_reset(void) {
  const int live = state().live_controllers;
  const HWND parking = state().parking;
  state() = State();
  state().live_controllers = live;
  state().parking = parking;
}

void ztk_fake_set_dpi(unsigned dpi) {
  Loaded().dpi = dpi;
}

// "engine" or "view" takes effect at the next creation; null or empty refuses nothing.
void ztk_fake_set_refusal(const char* part) {
  Loaded().refusal = part ? part : "";
}

void ztk_fake_answer(uint32_t message, intptr_t result) {
  Loaded().answers[message] = result;
}

int ztk_fake_offered(uint32_t message) {
  return Loaded().offered[message];
}

// The pointer holds only until the next recorded line or reset.
const char* ztk_fake_log(void) {
  return Loaded().log.c_str();
}

void ztk_fake_note(const char* line) {
  Record(line);
}

int ztk_fake_registrar_id(ZtkRegistrar* registrar) {
  return registrar ? registrar->id : 0;
}

int ztk_fake_live_controllers(void) {
  return Loaded().live_controllers;
}

int ztk_fake_font_reloads(void) {
  return Loaded().font_reloads;
}

// Does nothing without a newest controller or if its engine was refused. After a reset, earlier
// controllers are no longer found.
void ztk_fake_request_quit(int exit_code) {
  State& s = Loaded();
  if (s.newest && s.newest->engine) RequestQuit(s.newest->engine.get(), exit_code);
}

HWND ztk_fake_view_window(void) {
  State& s = Loaded();
  return s.newest && s.newest->view ? s.newest->view->window : nullptr;
}

}  // extern "C"
