/*
 * Splits the process's command line with the shell's quoting rules and converts each piece after
 * the program name to UTF-8.
 */
#include "arguments.h"

#include <windows.h>
// After windows.h: the command-line parser.
#include <shellapi.h>

#include <cwchar>

std::vector<std::string> CommandLineArgumentsUtf8() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(list[i]));
  LocalFree(list);
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return std::string();
  const int length = static_cast<int>(wcsnlen(text, 32767));
  if (length == 0) return std::string();
  // This call only measures. Because the length is passed explicitly, the size counts no
  // terminating null: "é" is one unit and gives 2. An unpaired surrogate makes it 0, hence the
  // empty result.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string converted(size, '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), size,
                          nullptr, nullptr) != size) {
    return std::string();
  }
  return converted;
}
