#pragma once

#include <memory>

#include "engine_project.h"
#include "view_controller.h"
#include "win32_window.h"

// The main window: hosts the engine's view as its child and lets the engine
// see the window's messages first. When the application asks to quit, the
// thread's message loop ends with the application's exit code.
class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

 protected:
  bool OnWindowCreated() override;
  void OnWindowDestroying() override;
  LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  static void ShowOnFirstFrame(void* window);
  static void QuitOnRequest(int exit_code, void* window);

  EngineProject project_;
  std::unique_ptr<ViewController> controller_;
};
