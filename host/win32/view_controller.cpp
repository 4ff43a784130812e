/*
 * Starts the engine for a view of a given size and passes redraws and window messages to it. The
 * constructor turns the project's wide paths into UTF-8, fills the engine's C structure and takes
 * the engine and view pointers from the controller it gets back.
 */
#include "view_controller.h"

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"

ViewController::ViewController(int width, int height, const EngineProject& project) {
  const std::string assets = WideToUtf8(project.assets_path.c_str());
  const std::string icu_data = WideToUtf8(project.icu_data_path.c_str());
  const std::string app_library = WideToUtf8(project.app_library_path.c_str());
  std::vector<const char*> arguments;
  // These pointers borrow the project's strings, as the structure below borrows the local path
  // strings; all of them outlive the create call.
  for (const std::string& argument : project.entry_arguments) arguments.push_back(argument.c_str());

  ZtkEngineProject engine_project{};
  engine_project.struct_size = sizeof(engine_project);
  engine_project.assets_path = assets.c_str();
  engine_project.icu_data_path = icu_data.c_str();
  engine_project.app_library_path = app_library.c_str();
  engine_project.entry_point = project.entry_point.empty() ? nullptr : project.entry_point.c_str();
  engine_project.entry_argc = static_cast<int>(arguments.size());
  engine_project.entry_argv = arguments.empty() ? nullptr : arguments.data();

  controller_ = ztk_view_controller_create(width, height, &engine_project);
  if (controller_) {
    engine_ = ztk_view_controller_engine(controller_);
    view_ = ztk_view_controller_view(controller_);
  }
  // Both pointers start as null, so a failed create ends here too. Nothing is thrown: the caller
  // must check engine() and view().
  if (!engine_ || !view_) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
  }
}

ViewController::~ViewController() {
  ztk_view_controller_release(controller_);
}

HWND ViewController::ViewWindow() const {
  return view_ ? static_cast<HWND>(ztk_view_native_window(view_)) : nullptr;
}

void ViewController::ForceRedraw() {
  if (controller_) ztk_view_controller_force_redraw(controller_);
}

// An empty optional means the engine gave no answer, which differs from an answer of 0.
std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                WPARAM wparam, LPARAM lparam) {
  intptr_t result = 0;
  if (controller_ && ztk_view_controller_handle_top_level_message(controller_, window, message,
                                                                  wparam, lparam, &result)) {
    return static_cast<LRESULT>(result);
  }
  return std::nullopt;
}
