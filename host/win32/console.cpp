#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "ztk_engine.h"

namespace {
// The descriptor has no stream behind it (a GUI program started without
// redirection): the console attached later cannot be reached through it.
bool HasNoValidHandle(FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return true;
  const intptr_t handle = _get_osfhandle(descriptor);
  return handle == -1 || handle == -2 || handle == 0;
}

// Gives a stream that never had a descriptor (a GUI program started without
// redirection) the console. Microsoft's runtimes reopen such a stream with
// freopen; Wine's refuses a stream without a descriptor, so there the
// descriptor gets a console handle first and the stream is pointed at it.
bool OpenStreamOnConsole(FILE* stream, int descriptor) {
  if (freopen("CONOUT$", "w", stream)) return true;
#ifndef _UCRT
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
  if (opened < 0) {
    CloseHandle(console);
    return false;
  }
  const bool moved = opened == descriptor || _dup2(opened, descriptor) == 0;
  if (opened != descriptor) _close(opened);
  if (!moved) return false;
  stream->_file = descriptor;
  return true;
#else
  return false;
#endif
}

// Points `stream` at the console; when the console cannot be opened the
// descriptor takes the standard output's.
void ReopenOnConsole(FILE* stream, int descriptor) {
  if (!OpenStreamOnConsole(stream, descriptor)) _dup2(_fileno(stdout), descriptor);
}

void SynchroniseStreams() {
  std::ios::sync_with_stdio();
  ztk_resync_output_streams();
}
}  // namespace

ConsoleAccess& consoleAccess() {
  static ConsoleAccess access{[] { return IsDebuggerPresent() != FALSE; }};
  return access;
}

void AttachToConsole() {
  // Wine hands a GUI program its parent's console at start: attaching then
  // fails as already done, and the console is the parent's all the same.
  if (AttachConsole(ATTACH_PARENT_PROCESS) ||
      (GetLastError() == ERROR_ACCESS_DENIED && GetConsoleWindow() != nullptr)) {
    // Streams the parent redirected (a file, a pipe) stay where they are.
    bool reopened = false;
    if (HasNoValidHandle(stdout)) {
      ReopenOnConsole(stdout, 1);
      reopened = true;
    }
    if (HasNoValidHandle(stderr)) {
      ReopenOnConsole(stderr, 2);
      reopened = true;
    }
    if (reopened) SynchroniseStreams();
  } else if (consoleAccess().debuggerPresent()) {
    OpenDebugConsole();
  }
}

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  ReopenOnConsole(stdout, 1);
  ReopenOnConsole(stderr, 2);
  SynchroniseStreams();
}
