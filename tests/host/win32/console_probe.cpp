// The program's console start-up under a debugger, in a GUI program of its
// own that tst_program starts detached (no console, none to attach to): the
// debugger check answers yes, so the program opens a console of its own. It
// writes through every stream and reports, to the file named by its
// argument, where the streams write and what the console shows.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "console.h"

namespace {
bool OnConsole(int descriptor) {
  const intptr_t handle = _get_osfhandle(descriptor);
  DWORD mode = 0;
  return handle != -1 && handle != -2 && handle != 0 &&
         GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode);
}

std::string ConsoleText() {
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return std::string();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::string text(static_cast<size_t>(info.dwSize.X) * info.dwSize.Y, ' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterA(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0},
                              &read);
  text.resize(read);
  CloseHandle(screen);
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool had_console = GetConsoleWindow() != nullptr;
  consoleAccess().debuggerPresent = [] { return true; };
  AttachToConsole();

  std::printf("probe printf\n");
  std::fflush(stdout);
  std::fprintf(stderr, "probe fprintf\n");
  std::cout << "probe cout" << std::endl;
  std::cerr << "probe cerr" << std::endl;
  const std::string shown = ConsoleText();

  FILE* report = std::fopen(argv[1], "wb");
  if (!report) return 3;
  std::fprintf(report, "console-before %d\n", had_console ? 1 : 0);
  std::fprintf(report, "console-after %d\n", GetConsoleWindow() != nullptr ? 1 : 0);
  std::fprintf(report, "stdout-on-console %d\n", OnConsole(1) ? 1 : 0);
  std::fprintf(report, "stderr-on-console %d\n", OnConsole(2) ? 1 : 0);
  for (const char* text : {"probe printf", "probe fprintf", "probe cout", "probe cerr"}) {
    std::fprintf(report, "shown %s %d\n", text, shown.find(text) != std::string::npos ? 1 : 0);
  }
  std::fclose(report);
  return 0;
}
