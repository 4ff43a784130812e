#pragma once

// The host program for Linux: a plain X11 window of its own that embeds the
// engine's view, driven through the engine's C interface in the order the
// Windows host uses (the DPI before the controller; controller, engine and
// view; the view embedded as the window's child; the window shown on the
// first frame; the keyboard passed on to the view whenever the window is
// activated; the close request offered to the engine; the exit code from the
// application's request to quit). The steps of the Windows host it leaves
// out or changes are named in x11_host.cpp.
#include <functional>
#include <string>
#include <vector>

#include "ztk_engine.h"

// What the host hands to the engine: full paths, and the entry point's
// arguments.
struct HostProject {
  std::string assetsPath;
  std::string icuDataPath;
  std::string appLibraryPath;
  std::string entryPoint;  // empty: the application's default entry point
  std::vector<std::string> arguments;
};

// Lets a test see what the host sees; the program leaves it empty.
struct HostObserver {
  // The monitor's DPI, asked before the controller exists.
  std::function<void(unsigned dpi)> dpiAnswered;
  // The view is now a child of the host's window (X11 window ids).
  std::function<void(unsigned long window, ZtkViewController* controller)> embedded;
  // The engine's first frame was drawn and the window shown again.
  std::function<void()> firstFrame;
  // The host has handled every message it had and lets the loop wait; a
  // message that arrives from now on still wakes it.
  std::function<void()> waiting;
};

// Runs the host until its window is closed (0) or the application asks to
// quit (its code); SIGTERM, SIGHUP and SIGINT end it as closing the window
// does. 1 when the display, the window or the engine cannot be had, or when the
// display is lost while the till runs, with the reason on the standard error
// stream. The engine is released before it returns.
int runX11Host(const HostProject& project, const HostObserver& observer = {});
