/*
 * Runs top-level windows whose messages reach a C++ object. Create registers the shared window
 * class if needed and hands the object to CreateWindowExW; WindowProcedure stores it in the
 * window's user data at WM_NCCREATE and sends later messages to its HandleWindowMessage. Destroy
 * can be entered from the program or from WM_DESTROY, and also tries to remove the class once no
 * window objects are left. The class flag and object count are plain globals without locking.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "ztk_engine.h"

namespace {
constexpr const wchar_t kWindowClassName[] = L"ZENTIKA_POS_WINDOW";
constexpr int kAppIconResource = 101;
// The window manager's immersive dark-mode attribute (Windows 10 20H1 on).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr const wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Counts Win32Window objects, not open windows: an object that has no handle still keeps the class
// registered.
int g_live_windows = 0;
bool g_class_registered = false;

// Fractions are cut off, not rounded: at 120 DPI the scale is 1.25, so 1280 becomes 1600 and 15
// becomes 18.
int Scale(unsigned value, double scale) {
  return static_cast<int>(value * scale);
}

// The class name, or nullptr when the class cannot be registered; a failed
// registration is tried again by the next Create.
const wchar_t* RegisterWindowClassOnce() {
  if (!g_class_registered) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIconResource));
    window_class.lpszClassName = kWindowClassName;
    if (!windowClassAccess().registerClass(&window_class)) return nullptr;
    g_class_registered = true;
  }
  return kWindowClassName;
}

// Lets the frame and caption follow the DPI on systems that can; older ones
// keep an unscaled frame.
void EnableFrameDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
  // Looked up at run time, because a direct import would keep the program from starting on systems
  // whose User32 lacks the function.
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
  FreeLibrary(user32);
}

Win32Window* WindowObject(HWND window) {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
}  // namespace

bool ReadAppsUseLightThemeFromRegistry(DWORD* value) {
  DWORD size = sizeof(*value);
  // The type filter makes a value that is not a DWORD fail like a missing one.
  return RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD,
                      nullptr, value, &size) == ERROR_SUCCESS;
}

WindowClassAccess& windowClassAccess() {
  // Returned by reference to one static object, so a replaced function stays in effect for later
  // calls.
  static WindowClassAccess access{
      [](const WNDCLASSW* window_class) { return RegisterClassW(window_class); }};
  return access;
}

SystemThemeAccess& systemThemeAccess() {
  static SystemThemeAccess access{ReadAppsUseLightThemeFromRegistry, [](HWND window, BOOL dark) {
                                    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark,
                                                          sizeof(dark));
                                  }};
  return access;
}

void ApplySystemTheme(HWND window) {
  SystemThemeAccess& access = systemThemeAccess();
  DWORD light = 0;
  if (!access.readAppsUseLightTheme(&light)) return;
  // A stored 0 means dark apps and gives TRUE; 1 gives FALSE.
  access.setDarkFrame(window, light == 0 ? TRUE : FALSE);
}

Win32Window::Win32Window() {
  ++g_live_windows;
}

Win32Window::~Win32Window() {
  // The count drops before Destroy, whose last step unregisters the class only at zero. The hook
  // Destroy calls from here is the base version, so a derived class that needs its own must call
  // Destroy in its own destructor.
  --g_live_windows;
  Destroy();
}

const wchar_t* Win32Window::ClassName() {
  return kWindowClassName;
}

int Win32Window::LiveWindowCount() {
  return g_live_windows;
}

void Win32Window::UnregisterClassWhenUnused() {
  // While a window of the class is still being destroyed the system refuses;
  // the flag stays set so that the call after it tries again.
  if (g_live_windows == 0 && g_class_registered &&
      UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr))) {
    g_class_registered = false;
  }
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  Destroy();
  const wchar_t* window_class = RegisterWindowClassOnce();
  if (!window_class) return false;

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  // The origin is used unscaled here, since the scale is not known until a monitor is chosen. The
  // nearest one is taken when the point lies off every screen.
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const double scale = ztk_monitor_dpi(monitor) / 96.0;

  HWND window =
      CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                      Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                      nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplySystemTheme(window);
  // WM_NCCREATE has already set window_, so the hook can use NativeHandle. If it returns false,
  // the window remains until Destroy.
  return OnWindowCreated();
}

bool Win32Window::Show() {
  // ShowWindow reports whether the window was visible before, so showing a hidden window returns
  // false without having failed.
  return ShowWindow(window_, SW_SHOW);
}

void Win32Window::Destroy() {
  // Overrides must tolerate repeated calls: the hook runs before any window exists, when Create
  // calls Destroy, and again when DestroyWindow sends WM_DESTROY.
  OnWindowDestroying();
  if (window_) {
    HWND window = window_;
    // Cleared first because DestroyWindow sends WM_DESTROY before it returns, and that handler
    // calls Destroy again; the inner call then finds no handle to destroy twice.
    window_ = nullptr;
    DestroyWindow(window);
  }
  UnregisterClassWhenUnused();
}

void Win32Window::EmbedChildView(HWND content) {
  child_content_ = content;
  SetParent(content, window_);
  const RECT frame = ClientRect();
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
             TRUE);
  SetFocus(content);
}

RECT Win32Window::ClientRect() const {
  RECT frame{};
  GetClientRect(window_, &frame);
  return frame;
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // When the user closes the window, Destroy has not run yet. With the handle cleared, the
      // call below runs the hook but does not destroy the window again.
      window_ = nullptr;
      child_content_ = nullptr;
      Destroy();
      if (quit_when_closed_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // Takes the rectangle the system suggests for the new DPI; the resulting WM_SIZE then refits
      // the child.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (child_content_) {
        const RECT frame = ClientRect();
        MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // DefWindowProcW would give the keyboard to this window instead of its content.
      if (child_content_) SetFocus(child_content_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The object pointer arrives with this message. Earlier ones, such as WM_GETMINMAXINFO, find no
  // object and get default handling below.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* object = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    EnableFrameDpiScaling(window);
    object->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (Win32Window* object = WindowObject(window)) {
    return object->HandleWindowMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}
