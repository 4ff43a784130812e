#pragma once

// Starts the till on the running Qt application: opens the device store and
// shows the root view. Returns 0 when the event loop should run. When the
// till cannot start (a store that is damaged, on a full disk, held by another
// till or missing its key) it says why in a start-up message and, once the
// person has answered it or closed the till's window, ends the program with
// code 1, through the engine that started it where there is one.
int startApplication();
