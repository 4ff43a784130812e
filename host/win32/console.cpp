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

// Points `stream` at the console; when the console cannot be opened the
// descriptor takes the standard output's.
void ReopenOnConsole(FILE* stream, int descriptor) {
  if (!freopen("CONOUT$", "w", stream)) _dup2(_fileno(stdout), descriptor);
}

void SynchroniseStreams() {
  std::ios::sync_with_stdio();
  ztk_resync_output_streams();
}
}  // namespace

void AttachToConsole() {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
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
  } else if (IsDebuggerPresent()) {
    OpenDebugConsole();
  }
}

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  ReopenOnConsole(stdout, 1);
  ReopenOnConsole(stderr, 2);
  SynchroniseStreams();
}
