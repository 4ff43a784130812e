#pragma once

// Starts the till on the running Qt application: opens the device store and
// shows the root view. Returns 0 when the event loop should run; on a store
// that cannot be opened (damaged, a full disk, another till on it, its key
// missing) it says why and then ends the program with code 1, through the
// engine that started it where there is one.
int startApplication();
