#include "engine_window.h"

#include "plugins.h"

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

EngineWindow::~EngineWindow() {
  OnWindowDestroying();
}

bool EngineWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;

  const RECT frame = ClientRect();
  controller_.reset();  // the earlier engine goes before a new one starts
  controller_ = std::make_unique<ViewController>(frame.right - frame.left, frame.bottom - frame.top,
                                                 project_);
  if (!controller_->engine() || !controller_->view()) return false;

  RegisterPlugins(controller_->engine());
  EmbedChildView(controller_->ViewWindow());
  ztk_engine_set_next_frame_callback(controller_->engine(), &EngineWindow::ShowOnFirstFrame, this);
  ztk_engine_set_quit_callback(controller_->engine(), &EngineWindow::QuitOnRequest, this);
  // Make sure a frame is pending, so the window is shown even when the
  // application draws nothing new.
  controller_->ForceRedraw();
  return true;
}

void EngineWindow::OnWindowDestroying() {
  if (controller_) {
    // Cleared before the release, so that messages sent while the engine
    // shuts down no longer reach it.
    std::unique_ptr<ViewController> released = std::move(controller_);
    released.reset();
  }
  Win32Window::OnWindowDestroying();
}

LRESULT EngineWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (controller_) {
    if (std::optional<LRESULT> result =
            controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  if (message == WM_FONTCHANGE && controller_ && controller_->engine()) {
    ztk_engine_reload_system_fonts(controller_->engine());
  }
  return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

void EngineWindow::ShowOnFirstFrame(void* window) {
  static_cast<EngineWindow*>(window)->Show();
}

void EngineWindow::QuitOnRequest(int exit_code, void*) {
  // The program's loop ends with the application's code; the window and the
  // engine go after it (wWinMain), never inside the engine's call.
  PostQuitMessage(exit_code);
}
