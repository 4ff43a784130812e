// The Windows program: opens the main window, starts the engine on the
// application library in the data folder and runs the message loop.
#include <objbase.h>
#include <windows.h>

#include "arguments.h"
#include "console.h"
#include "engine_window.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  AttachToConsole();
  // The file dialog and other shell services need a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project(L"data");
  project.entry_arguments = CommandLineArgumentsUtf8();

  auto window = std::make_unique<EngineWindow>(project);
  if (!window->Create(L"Zentika POS", Win32Window::Point{10, 10}, Win32Window::Size{1280, 800})) {
    window.reset();
    CoUninitialize();
    return EXIT_FAILURE;
  }
  // Maximised at once; shown again, still maximised, on the engine's first
  // frame. Restoring brings back the created size and place.
  ShowWindow(window->NativeHandle(), SW_SHOWMAXIMIZED);
  window->SetQuitWhenClosed(true);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The quit message carries the exit code: 0 when the window was closed,
  // the application's own when it asked to quit (a store it cannot open).
  const int exit_code = message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
  CoUninitialize();
  window.reset();
  return exit_code;
}
