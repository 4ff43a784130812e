/*
 * Builds the engine's file paths by joining text onto the folder of the running executable.
 */
#include "engine_project.h"

#include <windows.h>

namespace {
// The folder the engine's build tools put its assets in.
constexpr const wchar_t kEngineAssetsFolder[] = L"engine_assets";
}  // namespace

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A name that was cut short returns the full buffer size, so only a smaller length is
    // complete: with 260, a result of 259 is kept and 260 retries with 520.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

EngineProject::EngineProject(const std::wstring& data_folder) {
  const std::wstring data = ProgramFolder() + L"\\" + data_folder;
  assets_path = data + L"\\" + kEngineAssetsFolder;
  icu_data_path = data + L"\\icudtl.dat";
  app_library_path = data + L"\\app.so";
}
