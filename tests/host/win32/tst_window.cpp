// The main window and its engine, driven in this process with the test
// engine: messages, DPI, theme, plug-ins, the window class and the fonts.
#include <windows.h>

#include <memory>
#include <vector>

#include "arguments.h"
#include "check.h"
#include "engine_window.h"
#include "fake_engine.h"

namespace {
// Exposes the message handler so that messages can be handed over before the
// window exists, and lets a test release the engine while the window stays.
class TestWindow : public EngineWindow {
 public:
  TestWindow() : EngineWindow(EngineProject(L"data")) {}
  // Calls the handler directly, past the system's dispatch. Before creation it passes whatever
  // NativeHandle() gives without a window, a case SendMessageW could not produce.
  LRESULT Deliver(UINT message) { return HandleWindowMessage(NativeHandle(), message, 0, 0); }
  // Runs only the teardown hook. The native window is not destroyed by the test, so messages can
  // still be sent to it afterwards.
  void ReleaseEngine() { OnWindowDestroying(); }
  bool CreateMain() { return Create(L"Zentika POS", Point{10, 10}, Size{1280, 800}); }
};

// GetWindowRect answers in screen coordinates. MapWindowPoints takes the RECT as two points and
// moves both into the parent's client area, so a child that fills its parent compares equal to the
// parent's client rectangle.
RECT ChildRectInParent(HWND child) {
  RECT frame{};
  GetWindowRect(child, &frame);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&frame), 2);
  return frame;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Walks this thread's top-level windows, hidden ones included, and compares class names. The
// callback is a plain function, so the counter is passed by address in the LPARAM; returning TRUE
// continues the walk.
int WindowsOfOurClass() {
  struct Count {
    static BOOL CALLBACK Each(HWND window, LPARAM found) {
      wchar_t name[64] = L"";
      GetClassNameW(window, name, 64);
      if (wcscmp(name, Win32Window::ClassName()) == 0) ++*reinterpret_cast<int*>(found);
      return TRUE;
    }
  };
  int found = 0;
  EnumThreadWindows(GetCurrentThreadId(), Count::Each, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Asks the system itself and not the window code's own bookkeeping. The lookup uses this
// executable's module handle.
bool ClassRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::ClassName(), &info) != 0;
}

// Picks the log lines that begin with either prefix and keeps them in log order, so two prefixes
// give one interleaved list. Each line has to end in a newline, because the next start is computed
// from its position.
std::vector<std::string> LogLines(const char* prefix1, const char* prefix2 = nullptr) {
  std::vector<std::string> lines;
  std::string log = ztk_fake_log();
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    if (line.rfind(prefix1, 0) == 0 || (prefix2 && line.rfind(prefix2, 0) == 0)) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

// Puts test doubles in place of the registry and the window manager.
struct ThemeScript {
  bool readable = true;
  DWORD value = 1;
  std::vector<std::pair<HWND, BOOL>> frames;
  // The member is initialised before the constructor's body runs, so it still holds the real
  // functions. The destructor puts them back, and one test's script does not leak into the next.
  SystemThemeAccess saved = systemThemeAccess();
  ThemeScript() {
    // With `readable` false the output is left untouched and failure is returned, which plays a
    // missing registry value. Both functions hold `this`, so a script must outlive the windows
    // that use it and must not be copied.
    systemThemeAccess().readAppsUseLightTheme = [this](DWORD* out) {
      if (readable) *out = value;
      return readable;
    };
    systemThemeAccess().setDarkFrame = [this](HWND window, BOOL dark) {
      frames.emplace_back(window, dark);
    };
  }
  ~ThemeScript() { systemThemeAccess() = saved; }
};
}  // namespace

TEST_CASE(viewIsEmbeddedFillingTheClientArea) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  HWND view = ztk_fake_view_window();
  REQUIRE(view != nullptr);
  CHECK(GetParent(view) == window.NativeHandle());
  CHECK(SameRect(ChildRectInParent(view), window.ClientRect()));
  // Creation alone must hand the keyboard focus to the view; the test sends no activation message.
  CHECK(GetFocus() == view);
  // The engine was made for the client area, in physical pixels.
  const RECT client = window.ClientRect();
  CHECK_CONTAINS(ztk_fake_log(),
                 "create " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
  // Created hidden: it is shown by the program.
  CHECK(!IsWindowVisible(window.NativeHandle()));
}

TEST_CASE(dpiChangeAppliesTheSuggestedRectangle) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  // The size is 1280x800 times 120/96, that is 1600x1000. The position differs from the 10,10 used
  // at creation, so moving and sizing are both checked.
  RECT suggested{100, 50, 100 + 1600, 50 + 1000};
  CHECK_EQ(SendMessageW(window.NativeHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                        reinterpret_cast<LPARAM>(&suggested)),
           0);
  RECT now{};
  GetWindowRect(window.NativeHandle(), &now);
  CHECK_EQ(Text(now), Text(suggested));
  // The engine saw it first and left it to the window.
  CHECK_EQ(ztk_fake_offered(WM_DPICHANGED), 1);
}

TEST_CASE(sizeFillsTheClientAreaWithTheView) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  HWND view = ztk_fake_view_window();
  // The window belongs to this thread, so its size message is handled before SetWindowPos returns
  // and no message loop is needed.
  SetWindowPos(window.NativeHandle(), nullptr, 0, 0, 900, 700,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  CHECK_EQ(Text(ChildRectInParent(view)), Text(window.ClientRect()));
  CHECK(window.ClientRect().right < 900);  // the frame is outside the client area
}

TEST_CASE(activateFocusesTheView) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  // The focus is first moved to the outer window. Without that the view would still have it from
  // creation, and the check below would pass even if activation did nothing.
  SetFocus(window.NativeHandle());
  REQUIRE(GetFocus() == window.NativeHandle());
  CHECK_EQ(SendMessageW(window.NativeHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  CHECK(GetFocus() == ztk_fake_view_window());
}

TEST_CASE(theEnginesAnswerIsReturnedAtOnce) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  ztk_fake_answer(WM_ACTIVATE, 42);
  SetFocus(window.NativeHandle());
  // 42 differs from the 0 the window returns when it handles this message itself, so the result
  // shows whose answer came back.
  CHECK_EQ(SendMessageW(window.NativeHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 42);
  // The window's own handling did not run.
  CHECK(GetFocus() == window.NativeHandle());
}

TEST_CASE(frameFollowsTheThemeSetting) {
  struct Row {
    const char* name;
    bool readable;
    DWORD value;
    int expected;  // -1: no call; else the dark flag
  };
  const Row rows[] = {
      {"dark apps", true, 0, TRUE},
      {"light apps", true, 1, FALSE},
      {"other value counts as light", true, 7, FALSE},
      {"missing value", false, 0, -1},
  };
  for (const Row& row : rows) {
    check::Row named(row.name);
    ztk_fake_reset();
    // Declared before the window and so destroyed after it: the replaced functions stay in place
    // for the window's whole life.
    ThemeScript theme;
    theme.readable = row.readable;
    theme.value = row.value;
    TestWindow window;
    REQUIRE(window.CreateMain());
    if (row.expected < 0) {
      CHECK(theme.frames.empty());
    } else {
      REQUIRE(theme.frames.size() == 1);
      CHECK(theme.frames[0].first == window.NativeHandle());
      CHECK_EQ(theme.frames[0].second, row.expected);
    }
    // The user switches to dark apps: the colourisation message re-reads it.
    theme.readable = true;
    theme.value = 0;
    CHECK_EQ(SendMessageW(window.NativeHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    REQUIRE(!theme.frames.empty());
    CHECK_EQ(theme.frames.back().second, TRUE);
    // The message adds exactly one call to those made at creation: one in all if the value was
    // missing, otherwise two. The first row is dark already and still expects a second call, so an
    // unchanged value is applied again.
    CHECK_EQ(theme.frames.size(), size_t(row.expected < 0 ? 1 : 2));
  }
}

TEST_CASE(themeSettingIsReadFromTheUsersRegistry) {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  HKEY personalize = nullptr;
  REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &personalize, nullptr) == ERROR_SUCCESS);
  DWORD original = 0, size = sizeof(original), type = 0;
  // This test writes to the real user's settings, so it first remembers whether the value existed
  // and what it was. At the end it is written back only if it was there; otherwise it stays
  // deleted.
  const bool had = RegQueryValueExW(personalize, L"AppsUseLightTheme", nullptr, &type,
                                    reinterpret_cast<BYTE*>(&original), &size) == ERROR_SUCCESS;
  for (DWORD stored : {DWORD(0), DWORD(1)}) {
    RegSetValueExW(personalize, L"AppsUseLightTheme", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
    // 99 is neither of the stored values, so a reader that reports success without writing its
    // output would be noticed.
    DWORD read = 99;
    CHECK(ReadAppsUseLightThemeFromRegistry(&read));
    CHECK_EQ(read, stored);
  }
  RegDeleteValueW(personalize, L"AppsUseLightTheme");
  DWORD read = 99;
  CHECK(!ReadAppsUseLightThemeFromRegistry(&read));
  if (had) {
    RegSetValueExW(personalize, L"AppsUseLightTheme", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&original), sizeof(original));
  }
  RegCloseKey(personalize);
}

TEST_CASE(refusedEngineOrViewFailsAndLeavesNoWindow) {
  for (const char* part : {"engine", "view"}) {
    check::Row named(part);
    ztk_fake_reset();
    ztk_fake_set_refusal(part);
    {
      // The inner scope destroys the window object before the counts below. They are about what
      // remains after a failed creation and the object's destruction.
      TestWindow window;
      CHECK(!window.CreateMain());
      CHECK(!IsWindowVisible(window.NativeHandle()));
    }
    CHECK_EQ(WindowsOfOurClass(), 0);
    CHECK_EQ(ztk_fake_live_controllers(), 0);
    CHECK(LogLines("registrar").empty());
    CHECK(!ClassRegistered());
  }
}

TEST_CASE(closingEndsTheLoopReleasesTheEngineAndTheClass) {
  ztk_fake_reset();
  // Held by pointer so that the object's end can be told apart from the native window's: the
  // handle and the engine must be gone after closing, the class only after reset().
  auto window = std::make_unique<TestWindow>();
  REQUIRE(window->CreateMain());
  window->SetQuitWhenClosed(true);
  HWND handle = window->NativeHandle();
  PostMessageW(handle, WM_CLOSE, 0, 0);
  MSG message{};
  bool quit = false;
  const ULONGLONG deadline = GetTickCount64() + 5000;
  // PeekMessageW returns at once when the queue is empty, so the 5 s limit works; GetMessageW
  // would block if the quit message never came. The inner break leaves `message` holding WM_QUIT,
  // whose wParam is the exit code checked below.
  while (!quit && GetTickCount64() < deadline) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        break;
      }
      DispatchMessageW(&message);
    }
    Sleep(1);
  }
  REQUIRE(quit);
  CHECK_EQ(message.wParam, WPARAM(0));
  CHECK(!IsWindow(handle));
  CHECK(window->NativeHandle() == nullptr);
  CHECK_EQ(ztk_fake_live_controllers(), 0);
  window.reset();
  CHECK(!ClassRegistered());
  CHECK_EQ(Win32Window::LiveWindowCount(), 0);
}

TEST_CASE(failedClassRegistrationFailsCreateAndIsTriedAgain) {
  ztk_fake_reset();
  const WindowClassAccess saved = windowClassAccess();
  int attempts = 0;
  // Stands in for the system call and fails the way it does, with a zero atom and a last error. It
  // refers to the local counter, so the saved functions must be put back before this test ends.
  windowClassAccess().registerClass = [&](const WNDCLASSW*) {
    ++attempts;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return ATOM(0);
  };
  TestWindow window;
  CHECK(!window.CreateMain());
  CHECK(window.NativeHandle() == nullptr);
  CHECK(!ClassRegistered());
  CHECK_EQ(ztk_fake_live_controllers(), 0);  // the engine was never started
  CHECK(!window.CreateMain());
  CHECK_EQ(attempts, 2);  // not taken as registered after a failure
  // Once the system registers it, the same object creates its window.
  windowClassAccess() = saved;
  CHECK(window.CreateMain());
  CHECK(ClassRegistered());
  CHECK(IsWindow(window.NativeHandle()));
}

TEST_CASE(quitRequestEndsTheLoopWithTheApplicationsCode) {
  // 0 is included because a request to quit with success must end the loop as well. PM_REMOVE
  // takes WM_QUIT off the queue, so one round's quit cannot end the next round's loop.
  for (const int code : {1, 3, 0}) {
    check::Row named("exit code " + std::to_string(code));
    ztk_fake_reset();
    TestWindow window;
    REQUIRE(window.CreateMain());
    CHECK_CONTAINS(ztk_fake_log(), "quit-callback\n");
    ztk_fake_request_quit(code);
    // From the message loop, not inside the application's call.
    CHECK(std::string(ztk_fake_log()).find("quit " + std::to_string(code)) == std::string::npos);
    MSG message{};
    bool quit = false;
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (!quit && GetTickCount64() < deadline) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          break;
        }
        DispatchMessageW(&message);
      }
      Sleep(1);
    }
    REQUIRE(quit);
    CHECK_EQ(message.wParam, WPARAM(code));
    // The window and the engine stay until the program lets them go.
    CHECK(IsWindow(window.NativeHandle()));
    CHECK_EQ(ztk_fake_live_controllers(), 1);
  }
}

TEST_CASE(classIsRegisteredOnceAndGoesWithTheLastWindow) {
  ztk_fake_reset();
  auto first = std::make_unique<TestWindow>();
  auto second = std::make_unique<TestWindow>();
  REQUIRE(first->CreateMain());
  REQUIRE(second->CreateMain());
  first.reset();
  // The second window still uses the class, so destroying the first must not unregister it.
  CHECK(ClassRegistered());
  CHECK(IsWindow(second->NativeHandle()));
  second.reset();
  CHECK(!ClassRegistered());
  // A new window registers it again.
  TestWindow third;
  CHECK(third.CreateMain());
}

TEST_CASE(pluginsAreRegisteredInOrderBeforeTheFirstFrame) {
  ztk_fake_reset();
  TestWindow window;
  REQUIRE(window.CreateMain());
  // The numbers count up from 1 after the reset. Each registrar is handed out directly before its
  // plug-in reports the same number, which shows that every plug-in got its own.
  const std::vector<std::string> expected = {
      "registrar ZtkFileSaverPlugin #1",
      "plugin file_saver #1",
      "registrar ZtkPermissionPlugin #2",
      "plugin permission #2",
      "registrar ZtkReceiptPrinterPlugin #3",
      "plugin receipt_printer #3",
      "next-frame-callback",
      "redraw",
  };
  const std::vector<std::string> lines = LogLines("registrar", "plugin");
  const std::vector<std::string> tail = LogLines("next-frame-callback", "redraw");
  std::vector<std::string> got = lines;
  // The two filtered lists are joined here, so comparing them proves the order within each list
  // but not between them. The position check at the end of the test covers that.
  got.insert(got.end(), tail.begin(), tail.end());
  REQUIRE(got.size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) CHECK_EQ(got[i], expected[i]);
  const std::string log = ztk_fake_log();
  CHECK(log.find("plugin receipt_printer") < log.find("next-frame-callback"));
}

TEST_CASE(fontsAreReloadedOnlyWhileTheEngineLives) {
  ztk_fake_reset();
  TestWindow window;
  window.Deliver(WM_FONTCHANGE);  // no window, no engine yet
  CHECK_EQ(ztk_fake_font_reloads(), 0);
  REQUIRE(window.CreateMain());
  SendMessageW(window.NativeHandle(), WM_FONTCHANGE, 0, 0);
  CHECK_EQ(ztk_fake_font_reloads(), 1);
  window.ReleaseEngine();
  CHECK_EQ(ztk_fake_live_controllers(), 0);
  // The window still gets the message but has no engine left to pass it to, so the counter has to
  // stay at 1.
  SendMessageW(window.NativeHandle(), WM_FONTCHANGE, 0, 0);
  CHECK_EQ(ztk_fake_font_reloads(), 1);
}

TEST_CASE(wideTextBecomesUtf8) {
  struct Row {
    const char* name;
    std::wstring text;
    std::string expected;
  };
  // The surrogate pair d83d de00 is U+1F600, four bytes in UTF-8. A lone surrogate empties the
  // whole result, even with valid letters on both sides. Of 40000 characters, 32767 are kept.
  const Row rows[] = {
      {"plain", L"a", "a"},
      {"space", L"b c", "b c"},
      {"umlaut", L"Z\u00e4h", "Z\xc3\xa4h"},
      {"outside the basic plane", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"empty", L"", ""},
      {"lone high surrogate", std::wstring(1, wchar_t(0xd800)), ""},
      {"lone low surrogate inside", L"a" + std::wstring(1, wchar_t(0xdc00)) + L"b", ""},
      {"longer than a command line", std::wstring(40000, L'x'), std::string(32767, 'x')},
  };
  for (const Row& row : rows) {
    check::Row named(row.name);
    CHECK_EQ(WideToUtf8(row.text.c_str()), row.expected);
  }
  CHECK_EQ(WideToUtf8(nullptr), std::string());
}

TEST_MAIN()
