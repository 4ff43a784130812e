// The engine's native pieces on Windows.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
#include <QtGlobal>
#include <map>

#include "engine_native.h"

#include <windows.h>

namespace {
constexpr const wchar_t kParkingClass[] = L"ZTK_ENGINE_PARKING";

HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&thisModule), &module);
  return module;
}

bool runningOnWindows() {
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("windows");
}

// GetDpiForMonitor (Windows 8.1 on) from the system folder only.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFunction getDpiForMonitor() {
  static const GetDpiForMonitorFunction function = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return function;
}
// Gives each of the application's windows its owner as Windows shows it:
// Qt sets a window's owner from its transient parent just before (and to
// none where the view, a child window for Qt, cannot be one), so an owner
// given earlier would not last.
class OwnerOnShow : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* shown = static_cast<const MSG*>(message);
    if (shown->message != WM_SHOWWINDOW || !shown->wParam) return false;
    const auto waiting = views.find(shown->hwnd);
    if (waiting == views.end()) return false;
    // The host's top-level window that holds the view now.
    const HWND owner = GetAncestor(waiting->second, GA_ROOT);
    views.erase(waiting);
    if (owner && owner != shown->hwnd && owner != parking) {
      SetWindowLongPtrW(shown->hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    }
    return false;
  }
  // The windows about to be shown, each with the view it belongs with.
  std::map<HWND, HWND> views;
  // A view's parking window is never an owner: the view waits there unseen.
  HWND parking = nullptr;
};

OwnerOnShow& ownerOnShow() {
  static OwnerOnShow filter;
  return filter;
}
}  // namespace

namespace engine_native {

unsigned monitorDpi(void* monitor) {
  HMONITOR target = monitor ? static_cast<HMONITOR>(monitor)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  // The effective DPI: the user's scale for that monitor, as a program that
  // is aware of each monitor's DPI (the host's manifest) sees it.
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  UINT x = 0, y = 0;
  if (GetDpiForMonitorFunction function = getDpiForMonitor();
      function && target && SUCCEEDED(function(target, kEffectiveDpi, &x, &y)) && x > 0) {
    return x;
  }
  // Older systems: one DPI for the whole desktop.
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

WId createParking() {
  if (!runningOnWindows()) return 0;
  static const bool registered = [] {
    WNDCLASSW parkingClass{};
    parkingClass.lpfnWndProc = DefWindowProcW;
    parkingClass.hInstance = thisModule();
    parkingClass.lpszClassName = kParkingClass;
    return RegisterClassW(&parkingClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return 0;
  // Never shown: a view inside it draws only once a host has taken it in.
  HWND parking = CreateWindowExW(WS_EX_TOOLWINDOW, kParkingClass, L"", WS_POPUP, 0, 0, 1, 1,
                                 nullptr, nullptr, thisModule(), nullptr);
  return reinterpret_cast<WId>(parking);
}

void destroyParking(WId parking) {
  if (parking) DestroyWindow(reinterpret_cast<HWND>(parking));
}

QWindow* parkView(QWindow* view, WId parking) {
  if (!view || !parking) return nullptr;
  // The view becomes a child window of the parking window in Qt too, so that
  // Qt keeps it a child when the host moves it into its own window.
  QWindow* parkingWindow = QWindow::fromWinId(parking);
  view->setParent(parkingWindow);
  return parkingWindow;
}

void belongToHost(QWindow* window, QWindow* view, WId parking, std::unique_ptr<QWindow>&) {
  if (!runningOnWindows() || !window || !view || window == view) return;
  // Qt keeps pop-ups and tool tips without an owner, on top of everything;
  // a window that belongs to another of the application's windows (a
  // dialog's own message box) stays with it.
  if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return;
  QWindow* named = window->transientParent();
  if (named && named != view) return;
  static const bool watching = [] {
    qGuiApp->installNativeEventFilter(&ownerOnShow());
    return true;
  }();
  Q_UNUSED(watching);
  ownerOnShow().parking = reinterpret_cast<HWND>(parking);
  ownerOnShow().views[reinterpret_cast<HWND>(window->winId())] =
      reinterpret_cast<HWND>(view->winId());
}

bool isOnScreen(QWindow* window) {
  if (!runningOnWindows()) return true;
  return IsWindowVisible(reinterpret_cast<HWND>(window->winId())) != FALSE;
}

void syncWithScreen() {
  // Drawing of this thread's windows goes through GDI's batch.
  if (runningOnWindows()) GdiFlush();
}

void keyboardBackToView(QWindow*) {
  // Windows activates the owner of a closed window itself.
}

}  // namespace engine_native
