/*
 * Turns each endpoint method into one HTTP request below baseUrl_ plus "/api/v1" and returns the
 * ApiCall that reports its outcome. The endpoint methods build a path with its text values encoded
 * and, where needed, a JSON body; call() then checks the client and the URL, adds headers, picks a
 * network manager and starts the transfer. Token and time-outs are read when a request starts, so
 * a later change leaves running calls alone. Closing is final: running calls are broken off and
 * new ones are refused.
 */
#include "api/api_client.h"

#include <algorithm>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <utility>

#ifndef ZTK_SERVER_ORIGIN
#error "ZTK_SERVER_ORIGIN must be defined by the build"
#endif

namespace {
// A function-local static is built on first use and shared by the whole process. It is returned by
// reference so that setOriginForTests() can write through it.
QString& testOrigin() {
  static QString origin;
  return origin;
}

QString cleanOrigin(const QString& origin) {
  // Paths given to call() start with "/", so a slash kept here would be doubled: " host// "
  // becomes "host".
  QString out = origin.trimmed();
  while (out.endsWith(u'/')) out.chop(1);
  return out;
}

// A value in a path segment or a hand-written query: everything but letters,
// digits and -_.!~*'() is percent-encoded from its UTF-8 bytes.
QString component(const QString& value) {
  // "/" becomes "%2F" and "&" becomes "%26", so a value cannot add a segment or a parameter. The
  // encoded bytes are plain ASCII, which makes the Latin-1 conversion lossless.
  return QString::fromLatin1(QUrl::toPercentEncoding(value, "!~*'()"));
}

// A whole path segment. One made only of dots would otherwise walk the path
// up or stay in place and so reach another endpoint.
QString segment(const QString& value) {
  // An empty value also has as many dots as characters (0 and 0), hence the separate test. ".."
  // becomes "%2E%2E"; "1.5" has one dot in three characters and takes the ordinary route.
  if (!value.isEmpty() && value.count(u'.') == value.size())
    return QStringLiteral("%2E").repeated(value.size());
  return component(value);
}

// Form encoding for parameter lists: letters, digits and -._~ stay, a blank
// becomes "+", everything else is percent-encoded.
QString formEncoded(const QString& value) {
  // Encoding must come before the replacement: by then a real "+" is already "%2B" and a typed "%"
  // is "%25", so each "%20" found stands for a blank. "a+b c" becomes "a%2Bb+c".
  QByteArray bytes = QUrl::toPercentEncoding(value);
  bytes.replace("%20", "+");
  return QString::fromLatin1(bytes);
}

// Collects parameters in the order they are added. Key and value are encoded before the separators
// go in, so a "&" or "=" inside a value cannot split it. A key added twice is sent twice.
class FormQuery {
 public:
  void add(const QString& key, const QString& value) {
    pairs_.append(formEncoded(key) + u'=' + formEncoded(value));
  }
  QString text() const { return pairs_.join(u'&'); }

 private:
  QStringList pairs_;
};

std::string utf8(const QString& s) {
  return json::utf8(s);
}

// Used for e-mail addresses only; passwords and PINs are sent exactly as typed.
QString lowerTrimmed(const QString& s) {
  return s.trimmed().toLower();
}

// The device name sent is never blank: " Till 2 " becomes "Till 2", and a name of blanks only
// falls back to the fixed text.
std::string deviceName(const QString& tillName) {
  const QString name = tillName.trimmed();
  return utf8(name.isEmpty() ? QStringLiteral("ZTK POS") : name);
}

// Yields only digits and perhaps a minus sign, independent of the locale, so it can go into a path
// without encoding.
QString id(qint64 value) {
  return QString::number(value);
}
}  // namespace

// The test origin is read once, here; changing it later does not move clients that already exist.
ApiClient::ApiClient(QObject* parent)
    : ApiClient(testOrigin().isEmpty() ? serverOrigin() : testOrigin(), parent) {}

// The origin is not checked here. One without a scheme or host shows up later, as status 0 from
// each call.
ApiClient::ApiClient(const QString& origin, QObject* parent)
    : QObject(parent), baseUrl_(cleanOrigin(origin)) {}

// The calls have no parent and so outlive the client: those broken off here still deliver their
// status 0 from the event loop.
ApiClient::~ApiClient() {
  close();
}

QString ApiClient::serverOrigin() {
  return cleanOrigin(QStringLiteral(ZTK_SERVER_ORIGIN));
}

void ApiClient::setOriginForTests(const QString& origin) {
  testOrigin() = origin;
}

void ApiClient::close() {
  if (closed_) return;
  // Set before the calls are broken off, so that a repeated close() returns at once and any new
  // call is refused.
  closed_ = true;
  // The list is emptied first and a copy is walked. An entry may be null, because a call deletes
  // itself after delivering.
  const QList<InFlight> calls = std::exchange(inFlight_, {});
  for (const InFlight& f : calls)
    if (f.call && f.call->running()) f.call->breakOff();
  // The managers go last: a reply is a child of its manager and would be deleted along with it.
  for (QNetworkAccessManager* network : std::exchange(networks_, {})) network->deleteLater();
}

QNetworkAccessManager* ApiClient::freeNetwork() {
  // Qt's own limit of connections per host and manager.
  constexpr int kConnectionsPerHost = 6;
  // Apart from close(), entries leave the list only here. A call whose transfer has ended no
  // longer counts, even if its text is still being decoded or its delivery is pending.
  inFlight_.removeIf([](const InFlight& f) { return !f.call || !f.call->running(); });
  for (QNetworkAccessManager* network : networks_) {
    // The first manager with room wins. With 12 calls running, 6 on each of two managers, neither
    // count is below 6 and a third manager is made; it is then kept until close().
    const auto busy = std::count_if(inFlight_.cbegin(), inFlight_.cend(),
                                    [network](const InFlight& f) { return f.network == network; });
    if (busy < kConnectionsPerHost) return network;
  }
  auto* network = new QNetworkAccessManager(this);
  // One exchange per call: a redirect is never followed (the token travels in
  // two headers), nothing is cached and no cookie is kept or sent.
  network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  networks_.append(network);
  return network;
}

// Built anew for each request from the current token. Without a token both token headers are left
// out.
QList<QPair<QByteArray, QByteArray>> ApiClient::headers() const {
  QList<QPair<QByteArray, QByteArray>> out = {{"Content-Type", "application/json"},
                                              {"Accept", "application/json"}};
  if (token_) {
    const QByteArray token = token_->toUtf8();
    out.append({"Authorization", "Bearer " + token});
    out.append({"X-POS-Token", token});
  }
  return out;
}

// The ApiCall is created before any check, so the result is never null and a refused request
// reports its failure like a sent one. `bodyText` is read before this returns; the caller need not
// keep it alive.
ApiCall* ApiClient::call(Verb verb, const QString& path, const std::optional<Json>& body,
                         std::optional<std::chrono::milliseconds> timeout, bool quiet,
                         bool asText, const QByteArray* bodyText) {
  auto* apiCall = new ApiCall(quiet, asText);
  // Failures found before anything is sent still reach the caller only after
  // it has attached its callbacks.
  const auto failSoon = [apiCall](const ApiException& error) {
    // Goes through fail(), so a quiet call still completes with an empty object. The transfer was
    // never started, and the call is not entered in inFlight_.
    QTimer::singleShot(0, apiCall, [apiCall, error] { apiCall->fail(error); });
    return apiCall;
  };
  if (closed_) return failSoon(ApiException::unreachable());

  // StrictMode rejects a malformed URL instead of repairing it. Scheme and host are tested as
  // well, because with an empty origin "/api/v1/health" would be a valid relative URL.
  const QUrl url(baseUrl_ + QStringLiteral("/api/v1") + path, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
    return failSoon(ApiException::unreachable());
  // The network layer decodes "%2E" and then resolves "." and ".." segments;
  // a path that would change that way is never sent.
  const QString sentPath = url.path(QUrl::FullyEncoded);
  // "/api/v1/pos/barcode/.." would resolve to "/api/v1/pos/", so the two paths differ. The status
  // is 400 rather than 0 so that outcomeUnknown() is false: nothing was sent.
  if (url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != sentPath)
    return failSoon({400, QStringLiteral("Request failed.")});

  QNetworkRequest request(url);
  for (const auto& [name, value] : headers()) request.setRawHeader(name, value);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

  // `bodyText` takes precedence over `body`; with neither, a POST goes out with an empty body. The
  // replace handler puts a substitute character for invalid UTF-8 where dump() would otherwise
  // throw.
  QByteArray bytes;
  if (bodyText)
    bytes = *bodyText;
  else if (body)
    bytes = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
  QNetworkAccessManager* network = freeNetwork();
  QNetworkReply* reply = verb == Verb::Get ? network->get(request) : network->post(request, bytes);
  apiCall->start(reply, timeout.value_or(timeouts_.standard));
  // Keeps the manager beside the call so that freeNetwork() can count the load of each manager.
  inFlight_.append({apiCall, network});
  return apiCall;
}

// Session and staff.

ApiCall* ApiClient::login(const QString& email, const QString& password, const QString& tillName) {
  // The reply is not read here: requests carry a session token only once the caller has passed it
  // to setToken().
  return call(Verb::Post, QStringLiteral("/pos/auth/login"),
              Json{{"email", utf8(lowerTrimmed(email))},
                   {"password", utf8(password)},
                   {"device_name", deviceName(tillName)}});
}

ApiCall* ApiClient::verify2fa(const QString& challengeToken, const QString& code,
                              const QString& tillName) {
  return call(Verb::Post, QStringLiteral("/pos/auth/2fa/verify"),
              Json{{"challenge_token", utf8(challengeToken)},
                   {"code", utf8(code.trimmed())},
                   {"device_name", deviceName(tillName)}});
}

ApiCall* ApiClient::bootstrap() {
  return call(Verb::Get, QStringLiteral("/pos/bootstrap"));
}

ApiCall* ApiClient::bootstrapText() {
  return call(Verb::Get, QStringLiteral("/pos/bootstrap"), std::nullopt, std::nullopt, false, true);
}

// The last argument makes the call quiet. The stored token is not cleared; later requests keep
// sending it until setToken() changes it.
ApiCall* ApiClient::logout() {
  return call(Verb::Post, QStringLiteral("/pos/auth/logout"), std::nullopt, std::nullopt, true);
}

// All four parameters are plain text, so swapped arguments still compile: the new password comes
// before the staff e-mail.
ApiCall* ApiClient::resetPassword(const QString& managerEmail, const QString& managerPin,
                                  const QString& newPassword, const QString& staffEmail) {
  return call(Verb::Post, QStringLiteral("/pos/auth/reset-password"),
              Json{{"manager_email", utf8(lowerTrimmed(managerEmail))},
                   {"manager_pin", utf8(managerPin)},
                   {"staff_email", utf8(lowerTrimmed(staffEmail))},
                   {"new_password", utf8(newPassword)}});
}

ApiCall* ApiClient::verifyManager(const QString& email, const QString& permission,
                                  const QString& pin, const QString& ref) {
  return call(Verb::Post, QStringLiteral("/pos/auth/verify-manager"),
              Json{{"email", utf8(lowerTrimmed(email))},
                   {"pin", utf8(pin)},
                   {"permission", utf8(permission)},
                   {"ref", utf8(ref)}});
}

// Till and catalogue.

ApiCall* ApiClient::health() {
  // Has its own time-out, 6 seconds by default against the standard 20, so a dead connection shows
  // sooner.
  return call(Verb::Get, QStringLiteral("/health"), std::nullopt, timeouts_.health);
}

// An empty `since` is still sent, as "since=".
ApiCall* ApiClient::catalog(const QString& since) {
  return call(Verb::Get, QStringLiteral("/pos/catalog?since=") + component(since));
}

ApiCall* ApiClient::catalogText(const QString& since) {
  return call(Verb::Get, QStringLiteral("/pos/catalog?since=") + component(since), std::nullopt,
              std::nullopt, false, true);
}

// A code such as "A/1" stays one segment, "A%2F1".
ApiCall* ApiClient::barcode(const QString& code) {
  return call(Verb::Get, QStringLiteral("/pos/barcode/") + segment(code));
}

ApiCall* ApiClient::sync(const Json& operations) {
  return call(Verb::Post, QStringLiteral("/pos/sync"), Json{{"operations", operations}},
              timeouts_.sync);
}

// The text is sent as it stands, without a check that it is JSON; the reply is still parsed as
// JSON.
ApiCall* ApiClient::syncText(const QByteArray& body) {
  return call(Verb::Post, QStringLiteral("/pos/sync"), std::nullopt, timeouts_.sync, false, false,
              &body);
}

ApiCall* ApiClient::stock() {
  return call(Verb::Get, QStringLiteral("/pos/stock"));
}

ApiCall* ApiClient::report() {
  return call(Verb::Get, QStringLiteral("/pos/reports"));
}

// Sales and after-sale actions.

ApiCall* ApiClient::sales(const SalesQuery& q) {
  FormQuery query;
  // The page is sent unconditionally, so the text after "?" is never empty. Page 2 with the search
  // " tea bag " gives "page=2&q=tea+bag".
  query.add("page", QString::number(q.page));
  if (q.perPage != 50) query.add("per_page", QString::number(q.perPage));
  if (const QString search = q.search.trimmed(); !search.isEmpty()) query.add("q", search);
  if (!q.from.isEmpty()) query.add("from", q.from);
  if (!q.to.isEmpty()) query.add("to", q.to);
  if (!q.status.isEmpty()) query.add("status", q.status);
  if (!q.method.isEmpty()) query.add("method", q.method);
  if (q.cashier > 0) query.add("cashier", QString::number(q.cashier));
  // The limits are optional values, so a minimum of 0 is sent as "min=0", whereas cashier 0 means
  // no filter.
  if (q.minTotal) query.add("min", QString::number(*q.minTotal));
  if (q.maxTotal) query.add("max", QString::number(*q.maxTotal));
  if (!q.sort.isEmpty()) query.add("sort", q.sort);
  if (q.summary) query.add("summary", "1");
  return call(Verb::Get, QStringLiteral("/pos/sales?") + query.text());
}

ApiCall* ApiClient::sale(qint64 saleId) {
  return call(Verb::Get, QStringLiteral("/pos/sales/") + id(saleId));
}

// No request is repeated by this class. After a failure with outcomeUnknown() the caller has to
// find out whether the action took place.
ApiCall* ApiClient::voidSale(const Json& body) {
  return call(Verb::Post, QStringLiteral("/pos/void"), body);
}

ApiCall* ApiClient::createReturn(const Json& body) {
  return call(Verb::Post, QStringLiteral("/pos/returns"), body);
}

ApiCall* ApiClient::refund(const Json& body) {
  return call(Verb::Post, QStringLiteral("/pos/refunds"), body);
}

// The payload is nested under its own key, so its fields cannot collide with "action" or
// "client_id".
ApiCall* ApiClient::requestApproval(const QString& action, const QString& clientId,
                                    const Json& payload) {
  return call(Verb::Post, QStringLiteral("/pos/approvals/request"),
              Json{{"action", utf8(action)}, {"client_id", utf8(clientId)}, {"payload", payload}});
}

// Approvals and payments.

ApiCall* ApiClient::approvals(int limit, const QString& status) {
  return call(Verb::Get, QStringLiteral("/pos/approvals?status=") + component(status) +
                             QStringLiteral("&limit=") + QString::number(limit));
}

ApiCall* ApiClient::approval(qint64 approvalId) {
  return call(Verb::Get, QStringLiteral("/pos/approvals/") + id(approvalId));
}

ApiCall* ApiClient::executeApproval(qint64 approvalId) {
  return call(Verb::Post, QStringLiteral("/pos/approvals/%1/execute").arg(id(approvalId)));
}

ApiCall* ApiClient::cancelApproval(qint64 approvalId) {
  return call(Verb::Post, QStringLiteral("/pos/approvals/%1/cancel").arg(id(approvalId)));
}

// The note comes before the PIN in the parameters. Both are sent even when empty.
ApiCall* ApiClient::decideApproval(qint64 approvalId, const QString& decision, const QString& note,
                                   const QString& pin) {
  return call(Verb::Post, QStringLiteral("/pos/approvals/%1/decide").arg(id(approvalId)),
              Json{{"decision", utf8(decision)}, {"pin", utf8(pin)}, {"note", utf8(note)}});
}

ApiCall* ApiClient::payments(const PaymentsQuery& q) {
  FormQuery query;
  // Without filters the query is "status=&limit=500". There is no page parameter, so a caller
  // cannot ask for a further page.
  query.add("status", q.status);
  query.add("limit", "500");
  if (!q.method.isEmpty()) query.add("method", q.method);
  if (!q.from.isEmpty()) query.add("from", q.from);
  if (!q.to.isEmpty()) query.add("to", q.to);
  if (const QString search = q.search.trimmed(); !search.isEmpty()) query.add("q", search);
  return call(Verb::Get, QStringLiteral("/pos/payments?") + query.text());
}

// The reference travels in the JSON body, untrimmed and without percent-encoding; an empty one is
// sent as "".
ApiCall* ApiClient::confirmPayment(qint64 paymentId, const QString& reference) {
  return call(Verb::Post, QStringLiteral("/pos/payments/%1/confirm").arg(id(paymentId)),
              Json{{"reference", utf8(reference)}});
}

ApiCall* ApiClient::declinePayment(qint64 paymentId, const QString& reason) {
  return call(Verb::Post, QStringLiteral("/pos/payments/%1/decline").arg(id(paymentId)),
              Json{{"reason", utf8(reason)}});
}
