#pragma once

// Waiting for server calls in tests. Header only: tests that include it link
// ztk_api themselves.
#include <QElapsedTimer>
#include <QObject>
#include <QtTest>
#include <memory>
#include <optional>

#include "api/api_client.h"

// What one call delivered.
struct ApiOutcome {
  int callbacks = 0;  // how many callbacks ran (exactly one once delivered)
  std::optional<Json> reply;
  std::optional<ApiException> error;
  qint64 elapsedMs = -1;  // from watch() to the callback

  bool delivered() const { return callbacks > 0; }
  int status() const { return error ? error->statusCode : -1; }
  QString message() const { return error ? error->message : QString(); }
};

// Attaches callbacks to `call` under `context` and collects what arrives.
inline std::shared_ptr<ApiOutcome> watch(ApiCall* call, QObject* context) {
  auto out = std::make_shared<ApiOutcome>();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  call->then(
      context,
      [out, clock](const Json& reply) {
        ++out->callbacks;
        out->reply = reply;
        out->elapsedMs = clock->elapsed();
      },
      [out, clock](const ApiException& error) {
        ++out->callbacks;
        out->error = error;
        out->elapsedMs = clock->elapsed();
      });
  return out;
}

// Runs the event loop until `outcome` is delivered or `timeoutMs` passes.
inline bool waitDelivered(const std::shared_ptr<ApiOutcome>& outcome, int timeoutMs = 5000) {
  return QTest::qWaitFor([&] { return outcome->delivered(); }, timeoutMs);
}

// Starts nothing: watches `call` and waits for what it delivers.
inline ApiOutcome awaitCall(ApiCall* call, int timeoutMs = 5000) {
  QObject context;
  auto outcome = watch(call, &context);
  waitDelivered(outcome, timeoutMs);
  return *outcome;
}
