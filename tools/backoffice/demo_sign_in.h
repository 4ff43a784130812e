#pragma once

// Tests of the demo back office: signs a demo account in through the till's
// own client, answering the second factor with the demo code when asked.
#include <QString>

#include "api/api_client.h"
#include "support/api_wait.h"

// Sets the session token on `api`; false when the sign-in failed.
inline bool signInDemo(ApiClient& api, const QString& email, const QString& password,
                       const QString& till = QStringLiteral("Till 1")) {
  ApiOutcome in = awaitCall(api.login(email, password, till));
  if (in.reply && (*in.reply)["two_factor_required"] == Json(true))
    in = awaitCall(api.verify2fa(json::textForm((*in.reply)["challenge_token"]),
                                 QStringLiteral("135790"), till));
  if (!in.reply) return false;
  api.setToken(json::textForm((*in.reply)["auth"]["access_token"]));
  return true;
}

inline bool signInDemoCashier(ApiClient& api) {
  return signInDemo(api, QStringLiteral("cashier@demo.test"), QStringLiteral("cashier-demo"));
}

inline bool signInDemoManager(ApiClient& api, const QString& till = QStringLiteral("Till 2")) {
  return signInDemo(api, QStringLiteral("manager@demo.test"), QStringLiteral("manager-demo"), till);
}
