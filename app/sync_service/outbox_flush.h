#pragma once

// Sends the outbox's pending operations to the server in one request and
// applies the server's verdict on each: taken operations leave the outbox,
// refused ones stay as conflicts with the server's reason.
//
//   flushOutbox(store, api, this, [this](const SyncOutcome& o) {
//     if (o.statusCode == 401) signOut();
//     else if (o.error) showError(*o.error);
//     else if (o.hadWork()) showSynced(o.synced, o.conflicts);
//   });
//
// Every failure ends in an outcome with a message for the user; the time of
// the attempt and that message go to the device store's sync marks.
#include <QObject>
#include <functional>

#include "models/order.h"

class ApiClient;
class PosStore;

using FlushDone = std::function<void(const SyncOutcome& outcome)>;

// `done` runs once, later, on the event loop (never inside this call), and
// not at all once `context` has been destroyed; `context` must not be null.
// `client` carries the session token and is owned by the caller; `store` must
// outlive the flush.
//
// One flush per store at a time. Asked while one is running, it sends nothing
// the running flush sends: two flushes sending the same operations could see
// the server refuse an operation in one and call it a duplicate in the other,
// and the sale would leave the outbox as if it had been taken. When nothing
// else is pending it answers with the running flush's outcome; otherwise one
// more flush runs right after the running one ends (one for everybody who
// asked meanwhile), sends what is pending then, and answers with its own
// outcome.
//
// A long queue goes in one request all the same: the request is written,
// and the verdicts applied, a part per turn of the event loop.
void flushOutbox(PosStore& store, ApiClient& client, QObject* context, FlushDone done);

// Whether a flush of this store is waiting for the server.
bool flushRunning(const PosStore& store);
