#pragma once

#include <windows.h>

#include <optional>

#include "engine_project.h"
#include "ztk_engine.h"

// Owns one engine view controller: the engine and its view live as long as
// this object. A controller the engine could not complete has no engine or
// no view, and says so on the standard error stream.
class ViewController {
 public:
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  ZtkEngine* engine() const { return engine_; }
  ZtkView* view() const { return view_; }
  HWND ViewWindow() const;
  void ForceRedraw();
  // The engine's answer to a top-level window message, when it gave one.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  ZtkViewController* controller_ = nullptr;
  ZtkEngine* engine_ = nullptr;
  ZtkView* view_ = nullptr;
};
