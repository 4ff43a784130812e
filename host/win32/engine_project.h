#pragma once

#include <string>
#include <vector>

// What the host hands to the engine: its asset folder, the ICU data file and
// the application library inside the data folder, and the entry point's
// arguments. Paths are full paths under the program's own folder, never under
// the current directory, so a file planted there is never loaded.
struct EngineProject {
  explicit EngineProject(const std::wstring& data_folder);

  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring app_library_path;
  std::string entry_point;                   // empty: the application's default entry point
  std::vector<std::string> entry_arguments;  // UTF-8
};

// The folder holding the running program, without a trailing separator.
std::wstring ProgramFolder();
