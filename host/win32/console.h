#pragma once

#include <functional>

// Gives the program's output somewhere to go: the console of the process that
// started it, or, under a debugger, a console of its own. Started from the
// desktop it has neither and its output is discarded.
void AttachToConsole();
// Opens a console of the program's own and points the standard streams at it.
void OpenDebugConsole();

// Whether a debugger watches the program: IsDebuggerPresent, or a test's
// stand-in.
struct ConsoleAccess {
  std::function<bool()> debuggerPresent;
};
ConsoleAccess& consoleAccess();
