/*
 * Runs the demo back office over HTTP: it signs staff in, keeps their sessions and passes each
 * request to its handler. The constructor fills a table of routes, and answer() serves the sign-in
 * paths itself before it asks for a session. login() opens a session at once or hands out a
 * challenge that verifySecondFactor() turns into one. Sessions and challenges hold an index into
 * branch_.accounts, so accounts must not be removed or reordered while any are open.
 */
#include "demo_server.h"

#include <QRandomGenerator>
#include <array>

#include "demo_json.h"

namespace {
using Response = FakeBackOffice::Response;

constexpr int kChallengeMinutes = 5;
constexpr int kCodeTries = 5;

using demo::error;
using demo::s;
using demo::sameSecret;

QString text(const Json& body, const char* key) {
  return demo::textOnly(body, key);
}

Json staffJson(const DemoAccount& a, const Json& location) {
  return {{"id", a.id},
          {"name", s(a.name)},
          {"email", s(a.email)},
          {"role", s(a.role)},
          {"role_label", s(a.roleLabel)},
          {"location", location}};
}
}  // namespace

// branch_ is built before the body runs, which addSalesRoutes() relies on to seed the ledger.
// Routes are tried in the order they are added here, which matters if two patterns match the same
// path.
DemoServer::DemoServer(QObject* parent) : QObject(parent), branch_(makeDemoBranch()) {
  addPaymentsRoutes();
  http_.setHandler([this](const Request& request) {
    // Nothing of what arrived is kept: bodies carry passwords and PINs.
    http_.clearRequests();
    return answer(request);
  });
  addSalesRoutes();
  addActionRoutes();
  addCatalogueRoutes();
  addApprovalsRoutes();
  addStockRoutes();
  addCheckoutRoutes();
  addConnectionRoutes();
}

void DemoServer::route(const QByteArray& method, const QString& pattern, RouteHandler handler) {
  // The pattern is anchored to the whole path, so the one for a list doesn't also catch the path
  // of a single entry below it.
  routes_.append(Route{method, QRegularExpression(QRegularExpression::anchoredPattern(pattern)),
                       std::move(handler)});
}

bool DemoServer::listen(quint16 port) {
  return http_.listen(port);
}

// Eight 32-bit words from the system's generator, 256 bits, written as 64 hex digits.
QString DemoServer::newToken() {
  std::array<quint32, 8> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

int DemoServer::accountByEmail(const QString& email) const {
  // Only the wanted address is trimmed and lowered, so the stored ones must be in lower case
  // already. The result is an index, or -1 when there is none.
  const QString wanted = email.trimmed().toLower();
  for (int i = 0; i < branch_.accounts.size(); ++i)
    if (branch_.accounts[i].email == wanted) return i;
  return -1;
}

int DemoServer::sessionOf(const Request& request) const {
  QByteArray token = request.header("X-POS-Token");
  const QByteArray auth = request.header("Authorization");
  // X-POS-Token wins when both headers are sent; 7 is the length of "Bearer ". An unknown or
  // missing token gives -1.
  if (token.isEmpty() && auth.startsWith("Bearer ")) token = auth.mid(7);
  return sessions_.value(QString::fromLatin1(token), -1);
}

Response DemoServer::answer(const Request& request) {
  const QByteArray path = request.path();
  const QByteArray method = request.method;
  if (method == "GET" && path == "/api/v1/health")
    return Response::json(200, {{"ok", true}, {"server", "Zentika demo back office"}});

  Json body = Json::object();
  // A POST without a body is treated as an empty object, so handlers can read fields without
  // checking for that.
  if (method == "POST" && !request.body.isEmpty()) {
    body = request.json();
    if (!body.is_object()) return error(400, "The request body is not a JSON object.");
  }
  if (method == "POST" && path == "/api/v1/pos/auth/login") return login(body);
  if (method == "POST" && path == "/api/v1/pos/auth/2fa/verify") return verifySecondFactor(body);
  if (method == "POST" && path == "/api/v1/pos/auth/reset-password") return resetPassword(body);
  if (method == "POST" && path == "/api/v1/pos/auth/logout") return logout(request);

  // Everything else needs a session.
  const int account = sessionOf(request);
  const QString pathText = QString::fromUtf8(path);
  bool routed = false;
  for (const Route& r : routes_) {
    QRegularExpressionMatch match = r.path.match(pathText);
    if (!match.hasMatch()) continue;
    // Comes after the path has matched, so an unknown path is answered with 404 even without a
    // session.
    if (account < 0) return error(401, "Your session has ended. Sign in again.");
    routed = true;
    // When the method differs the loop goes on, so that one path can be registered for several
    // methods; 405 follows only if none fits.
    if (r.method == method) return r.handler(Call{request, account, body, match});
  }
  if (routed) return error(405, "Method not allowed");
  const bool known = path == "/api/v1/pos/bootstrap" || path == "/api/v1/pos/auth/verify-manager";
  if (!known) return error(404, "Not found");
  if (account < 0) return error(401, "Your session has ended. Sign in again.");
  if (method == "GET" && path == "/api/v1/pos/bootstrap") return bootstrap(account);
  if (method == "POST" && path == "/api/v1/pos/auth/verify-manager")
    return verifyManager(account, body);
  return error(405, "Method not allowed");
}

Response DemoServer::login(const Json& body) {
  const int account = accountByEmail(text(body, "email"));
  // The index is tested first, as -1 must not reach accounts. Both failures get one answer, which
  // doesn't tell whether the address exists.
  if (account < 0 || !sameSecret(text(body, "password"), branch_.accounts[account].password))
    return error(401, "Wrong e-mail or password.");
  if (!branch_.accounts[account].secondFactorCode.isEmpty()) {
    const QString challenge = newToken();
    challenges_.insert(challenge,
                       {account, QDateTime::currentDateTimeUtc().addSecs(kChallengeMinutes * 60)});
    return Response::json(200, {{"two_factor_required", true}, {"challenge_token", s(challenge)}});
  }
  return startSession(account);
}

Response DemoServer::verifySecondFactor(const Json& body) {
  const QString token = text(body, "challenge_token");
  auto it = challenges_.find(token);
  if (it == challenges_.end() || it->expires < QDateTime::currentDateTimeUtc()) {
    // An expired challenge is removed when it is next used.
    if (it != challenges_.end()) challenges_.erase(it);
    return error(401, "This sign-in has expired. Use a different account and sign in again.");
  }
  const DemoAccount& a = branch_.accounts[it->account];
  if (!sameSecret(text(body, "code").trimmed(), a.secondFactorCode)) {
    // The first four wrong codes get 422 and may be tried again; the fifth drops the challenge,
    // and the sign-in starts over.
    if (++it->wrongCodes >= kCodeTries) {
      challenges_.erase(it);
      return error(401, "Too many wrong codes. Use a different account and sign in again.");
    }
    return error(422, "That code is not valid.");
  }
  // Copied first, because erasing makes the iterator unusable.
  const int account = it->account;
  challenges_.erase(it);
  return startSession(account);
}

Response DemoServer::startSession(int account) {
  const QString token = newToken();
  sessions_.insert(token, account);
  return Response::json(200, {{"auth", {{"access_token", s(token)}, {"token_type", "Bearer"}}},
                              {"staff", staffJson(branch_.accounts[account], branch_.location)}});
}

Response DemoServer::bootstrap(int account) const {
  const DemoAccount& a = branch_.accounts[account];
  Json permissions = Json::array();
  for (const QString& p : a.permissions) permissions.push_back(s(p));
  return Response::json(200, {{"staff", staffJson(a, branch_.location)},
                              {"permissions", permissions},
                              {"location", branch_.location},
                              {"guardrails", branch_.guardrails},
                              {"catalog_version", s(branch_.catalogVersion)},
                              {"products", branch_.products},
                              {"receipt", branch_.receipt}});
}

Response DemoServer::logout(const Request& request) {
  QByteArray token = request.header("X-POS-Token");
  const QByteArray auth = request.header("Authorization");
  if (token.isEmpty() && auth.startsWith("Bearer ")) token = auth.mid(7);
  // Removing an unknown token does nothing, so signing out twice succeeds as well.
  sessions_.remove(QString::fromLatin1(token));
  return Response::json(200, {{"ok", true}});
}

Response DemoServer::resetPassword(const Json& body) {
  const int manager = accountByEmail(text(body, "manager_email"));
  // An account without a PIN can't approve a reset. The manager is checked before the staff
  // address is looked up, so the 404 only reaches someone with a valid PIN.
  if (manager < 0 || branch_.accounts[manager].pin.isEmpty() ||
      !sameSecret(text(body, "manager_pin"), branch_.accounts[manager].pin))
    return error(403, "The manager e-mail or PIN is not right.");
  const int staff = accountByEmail(text(body, "staff_email"));
  if (staff < 0) return error(404, "No staff member has that e-mail.");
  const QString password = text(body, "new_password");
  if (password.size() < 8) return error(422, "The new password needs at least 8 characters.");
  branch_.accounts[staff].password = password;
  // That staff member is signed out of every till.
  sessions_.removeIf([staff](const auto& entry) { return entry.value() == staff; });
  return Response::json(200, {{"ok", true}});
}

// The signed-in account is not used: the manager proves who they are with e-mail and PIN, at a
// till where someone else may be signed in.
Response DemoServer::verifyManager(int, const Json& body) {
  const int manager = accountByEmail(text(body, "email"));
  if (manager < 0 || branch_.accounts[manager].pin.isEmpty() ||
      !sameSecret(text(body, "pin"), branch_.accounts[manager].pin))
    return error(403, "Wrong manager e-mail or PIN.");
  const DemoAccount& a = branch_.accounts[manager];
  const QString permission = text(body, "permission");
  // "*" among the permissions stands for all of them.
  if (!a.permissions.contains(QStringLiteral("*")) && !a.permissions.contains(permission))
    return error(403, "This manager may not approve that.");
  return Response::json(
      200, {{"approver", {{"id", a.id}, {"name", s(a.name)}}}, {"token", s(newToken())}});
}
