#pragma once

// Starts the till on the running Qt application: opens the device store and
// shows the root view. Returns 0 when the event loop should run. When the
// till cannot start (a store that cannot be opened) it says why in a
// start-up message and, once the person has answered it or closed the
// till's window, ends the program with a code that is not 0 (1 for the
// store), through the engine that started it where there is one.
int startApplication();
