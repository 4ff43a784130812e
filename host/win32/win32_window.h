#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A top-level window with a message handler and hooks for its creation and
// destruction. Sizes and positions handed to Create are logical pixels
// (96 DPI) and are scaled by the DPI of the monitor the window opens on.
class Win32Window {
 public:
  struct Point {
    unsigned x;
    unsigned y;
  };
  struct Size {
    unsigned width;
    unsigned height;
  };

  Win32Window();
  virtual ~Win32Window();

  // Creates the window hidden; false when the window class, the window or
  // what it hosts could not be created.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);
  // Makes the window visible and active in its current size and placement:
  // a maximised window stays maximised.
  bool Show();
  // Destroys the window; the window class goes with the last window object.
  void Destroy();
  // Makes `content` this window's child, filling the client area.
  void EmbedChildView(HWND content);
  HWND NativeHandle() const { return window_; }
  RECT ClientRect() const;
  // When set, closing the window ends the thread's message loop.
  void SetQuitWhenClosed(bool quit) { quit_when_closed_ = quit; }

  // The one class name every window of this program is registered under.
  static const wchar_t* ClassName();
  static int LiveWindowCount();

 protected:
  virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Called once the window exists; false makes Create fail.
  virtual bool OnWindowCreated() { return true; }
  // Called when the window is about to go, before its handle is released.
  virtual void OnWindowDestroying() {}

 private:
  friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void UnregisterClassWhenUnused();

  bool quit_when_closed_ = false;
  HWND window_ = nullptr;
  HWND child_content_ = nullptr;
};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Gives the window a dark frame when the user chose dark apps, a light one
// otherwise; leaves it alone when the setting cannot be read.
void ApplySystemTheme(HWND window);

// Where the theme setting comes from and where it goes. The defaults read the
// current user's registry and set the window manager's dark-mode attribute;
// tests put their own in place.
struct SystemThemeAccess {
  // Reads "AppsUseLightTheme"; false when it cannot be read.
  std::function<bool(DWORD* value)> readAppsUseLightTheme;
  std::function<void(HWND window, BOOL dark)> setDarkFrame;
};
SystemThemeAccess& systemThemeAccess();
// The registry reader behind the default access.
bool ReadAppsUseLightThemeFromRegistry(DWORD* value);

// How the window class is registered: RegisterClassW, or a test's stand-in.
struct WindowClassAccess {
  std::function<ATOM(const WNDCLASSW* window_class)> registerClass;
};
WindowClassAccess& windowClassAccess();
