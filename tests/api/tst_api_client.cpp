/*
 * Runs ApiClient against a FakeBackOffice and checks both what the caller gets back and what went
 * out on the wire. Most tests script a reply with on() or setHandler(), make a client on
 * server.origin(), start a call, let awaitCall() or watch() gather the result in an ApiOutcome,
 * and then compare it and server.requests() with what they expect. Where no server should be
 * found, the client is pointed at closedPort(). Servers and clients are local to each test, so the
 * static origin for tests is the one setting that could carry over, and cleanup() resets it. The
 * TLS test uses a QSslServer and a freshly made certificate instead of the fake.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "support/api_wait.h"
#include "support/fake_backoffice.h"

using Response = FakeBackOffice::Response;
// Qt Test stores table values by metatype, which lets a whole scripted reply be a data column that
// QFETCH reads back.
Q_DECLARE_METATYPE(FakeBackOffice::Response)

namespace {
using namespace std::chrono_literals;

// Expected together with status 0 wherever no complete reply arrives. It is compared in full, so a
// change of wording in the client has to be made here too.
const QString kUnreachable = "Cannot reach Zentika. Check your connection and try again.";

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
  // Port 0 lets the system choose a free port. The number is read while the probe still listens;
  // the return then destroys the probe and closes the port, so a later connection finds no
  // listener.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Sets the three limits to one value, so a test need not care which of them its call falls under.
ApiClient::Timeouts shortTimeouts(std::chrono::milliseconds all) {
  return {all, all, all};
}

// Takes raw bytes rather than a Json so that the caller can work out the chunk size from the
// length. The transfer lasts roughly the number of chunks times intervalMs.
Response dripping(int status, const QByteArray& body, int chunkBytes, int intervalMs) {
  Response r = Response::raw(status, "application/json", body);
  r.chunkBytes = chunkBytes;
  r.chunkIntervalMs = intervalMs;
  return r;
}

// A throw-away self-signed certificate for 127.0.0.1, made when the test runs.
struct TestCertificate {
  // Serves as the server's own certificate and as the trusting client's CA, since a self-signed
  // certificate is its own issuer.
  QSslCertificate certificate;
  QSslKey key;
};

// BIO_get_mem_data points into the BIO's own buffer, which has no terminating zero to rely on. The
// bytes are therefore copied by length, and before the caller frees the BIO.
QByteArray drain(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return QByteArray(data, n);
}

// Fills in and signs the certificate with OpenSSL, then passes it and its key to Qt as PEM text.
// The Qt objects hold their own data, so the OpenSSL ones are freed here; the caller checks the
// result with isNull().
TestCertificate selfSigned() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x509 = X509_new();
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  // The offsets are seconds from now, so the certificate is valid from an hour ago until an hour
  // ahead and the present moment lies well inside.
  X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, key);
  // This is a pointer to the name inside the certificate: the entry added next changes the
  // certificate itself, and there is nothing to free.
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject must be the same name for the certificate to count as self-signed.
  X509_set_issuer_name(x509, name);
  X509V3_CTX ctx;
  // The extension is built without a configuration database; the context then names this
  // certificate as both issuer and subject.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  // TLS clients match the host in the URL against this extension. The tests connect by address, so
  // the entry is of type IP; a DNS entry would not match.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  // X509_add_ext stores a copy, so the original is still ours to free. The -1 appends it after any
  // other extensions.
  X509_add_ext(x509, san, -1);
  X509_EXTENSION_free(san);
  // Signing comes last because the signature covers all the fields above; a later change would
  // make it invalid.
  X509_sign(x509, key, EVP_sha256());

  BIO* certBio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(certBio, x509);
  BIO* keyBio = BIO_new(BIO_s_mem());
  // With no cipher given the key is written unencrypted, so QSslKey can read it without a
  // passphrase.
  PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
  // QSslKey has to be told the algorithm, and Ec matches the P-256 key made above.
  TestCertificate out{QSslCertificate(drain(certBio)), QSslKey(drain(keyBio), QSsl::Ec)};
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(x509);
  EVP_PKEY_free(key);
  return out;
}
}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot it
// is named after, which then runs once for each row.
class TestApiClient : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this after each test function and each data row, even a failed one, so the
  // origin set in originIsTrimmed() does not carry over into builtInOrigin().
  void cleanup() { ApiClient::setOriginForTests({}); }

  // The error model: every way a reply can end, as (status, message).
  void errorTable_data() {
    QTest::addColumn<Response>("response");
    // When true the client is given a closed port, and the response column has no part in the
    // result.
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("status");  // -1: the call succeeds
    QTest::addColumn<QString>("message");

    const auto row = [](const char* name, const Response& r, int status, const QString& message) {
      QTest::newRow(name) << r << false << status << message;
    };
    row("200 object", Response::json(200, {{"ok", true}}), -1, "");
    row("201 object", Response::json(201, {{"id", 5}}), -1, "");
    // A 2xx status alone is not enough for success: the body must be a JSON object. An empty 204
    // and a 200 with a list both fail, but keep their own status in the error.
    row("204 empty", Response::raw(204, "", ""), 204, "Unexpected response from server.");
    row("200 list", Response::json(200, Json::array({1, 2})), 200,
        "Unexpected response from server.");
    row("200 malformed", Response::raw(200, "application/json", "{\"a\":"), 200,
        "Unexpected response from server.");
    // The byte 0xff cannot occur in UTF-8. The whole reply is refused rather than passed on with a
    // replacement character in it.
    row("200 bad utf-8", Response::raw(200, "application/json", "{\"a\":\"\xff\"}"), 200,
        "Unexpected response from server.");
    // The body is a valid, plain ASCII object, so the charset name alone causes the failure.
    row("200 unknown charset",
        Response::raw(200, "application/json; charset=x-no-such-charset", "{}"), 200,
        "Unexpected response from server.");
    // From here on the status is an error. A body that is not a JSON object gives the general
    // message with the status in it; an object gives its "error" value or, without one, "Request
    // failed."
    row("500 html", Response::raw(500, "text/html", "<html><body>Oops</body></html>"), 500,
        "Server returned an error (500).");
    row("502 empty", Response::raw(502, "", ""), 502, "Server returned an error (502).");
    row("503 json list", Response::json(503, Json::array()), 503,
        "Server returned an error (503).");
    row("401 with error", Response::json(401, {{"error", "Session expired — sign in again."}}), 401,
        "Session expired — sign in again.");
    // Just the key "error" is read: "errors" does not stand in for it, and a null in the next row
    // counts as absent.
    row("422 without error", Response::json(422, {{"errors", {{"email", "taken"}}}}), 422,
        "Request failed.");
    row("422 error null", Response::json(422, {{"error", nullptr}}), 422, "Request failed.");
    // A value that is not a string is shown as its JSON text: the number 12 becomes "12", and the
    // object in the row for 400 becomes {"code":"x"}.
    row("409 error number", Response::json(409, {{"error", 12}}), 409, "12");
    row("418 error text", Response::json(418, {{"error", "No tea"}}), 418, "No tea");
    row("405 html", Response::raw(405, "text/html", "<p>no</p>"), 405,
        "Server returned an error (405).");
    // HTTP keeps 407 for proxies, and network layers treat it apart from other errors. Here the
    // server itself sends it, and its message must still arrive.
    row("407 error text", Response::json(407, {{"error", "Proxy says no"}}), 407, "Proxy says no");
    row("400 error object", Response::json(400, {{"error", {{"code", "x"}}}}), 400,
        "{\"code\":\"x\"}");
    // The network layer's own handling of a challenge must not swallow the reply.
    row("401, Bearer challenge",
        Response::json(401, {{"error", "Token revoked"}})
            .withHeader("WWW-Authenticate", "Bearer realm=\"pos\""),
        401, "Token revoked");
    row("401, Basic challenge",
        Response::json(401, {{"error", "Token revoked"}})
            .withHeader("WWW-Authenticate", "Basic realm=\"pos\""),
        401, "Token revoked");
    // Nesting far beyond any real reply is refused before anything walks it.
    const QByteArray deep =
        "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // The brackets balance, 100,000 each way, so the text is well-formed JSON and its depth is the
    // reason for refusing it.
    row("200 nested 100,000 deep", Response::raw(200, "application/json", deep), 200,
        "Unexpected response from server.");
    row("500 nested 100,000 deep", Response::raw(500, "application/json", deep), 500,
        "Server returned an error (500).");
    Response away = Response::raw(302, "text/html", "<a>moved</a>");
    away.withHeader("Location", "http://127.0.0.1:1/api/v1/pos/bootstrap");
    // Following the Location would lead away from this server, so ending with its 302 shows that
    // the client stayed.
    row("302 not followed", away, 302, "Server returned an error (302).");

    Response late = Response::json(200, {{"ok", true}});
    // Far beyond the 400 ms limit that errorTable() sets, so a slow machine does not turn this
    // into a success.
    late.headDelayMs = 1500;
    row("no head in time", late, 0, kUnreachable);
    Response stall = Response::json(200, {{"text", "a body that stops half way"}});
    // The head announces 200, yet the expected status is 0: a reply that does not arrive whole
    // counts as no reply. This one stays open, so the time limit has to end it.
    stall.stopAfterBytes = 10;
    row("body stalls", stall, 0, kUnreachable);
    Response broken = stall;
    // Here the connection closes after the partial reply, so the call can fail without waiting for
    // the limit. The outcome is the same as for the stall.
    broken.closeAfterStop = true;
    row("body breaks off", broken, 0, kUnreachable);
    // The default Response is a filler for its column.
    QTest::newRow("unreachable port") << Response() << true << 0 << kUnreachable;
  }

  void errorTable() {
    QFETCH(Response, response);
    QFETCH(bool, unreachable);
    QFETCH(int, status);
    QFETCH(QString, message);

    FakeBackOffice server;
    server.on("GET", "/api/v1/pos/bootstrap", response);
    ApiClient client(unreachable ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                 : server.origin());
    client.setTimeouts(shortTimeouts(400ms));
    ApiOutcome out = awaitCall(client.bootstrap());
    QVERIFY(out.delivered());
    // One callback exactly: a call that is ended by its time limit, for example, must not report a
    // second time when its connection is broken off.
    QCOMPARE(out.callbacks, 1);
    if (status < 0) {
      QVERIFY(!out.error);
      // The parsed reply is written out again and compared with the bytes that were sent, so
      // nothing may be lost or added on the way.
      QCOMPARE(out.reply->dump(), QByteArray(response.body).toStdString());
    } else {
      QVERIFY(!out.reply);
      QCOMPARE(out.status(), status);
      QCOMPARE(out.message(), message);
    }
    // Exactly one request, in the failing rows too: the client does not retry, follow the redirect
    // or answer the challenge.
    if (!unreachable) QCOMPARE(server.requests().size(), 1);
  }

  // The catalogue as text: a successful reply is handed over as its text,
  // whatever it holds (the register reads it); every failure is the error
  // model's.
  void catalogueAsText_data() {
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("status");      // -1: the text is handed over
    QTest::addColumn<QString>("result");  // the text, or the message
    const auto row = [](const char* name, const Response& r, int status, const QString& result) {
      QTest::newRow(name) << r << false << status << result;
    };
    row("object, utf-8",
        Response::raw(200, "application/json",
                      "{\"products\":[{\"name\":\"Kohl \xe2\x80\x94 liner\"}]}"),
        -1, QStringLiteral("{\"products\":[{\"name\":\"Kohl — liner\"}]}"));
    // 0xe9 is é in Latin-1 but not valid UTF-8 at this place, so the row can pass only if the
    // declared charset is used.
    row("latin-1 declared",
        Response::raw(200, "application/json; charset=ISO-8859-1", "{\"v\":\"Caf\xe9\"}"), -1,
        QStringLiteral("{\"v\":\"Café\"}"));
    row("not JSON: the caller decides", Response::raw(200, "text/html", "<p>maintenance</p>"), -1,
        "<p>maintenance</p>");
    // The same reply is an error in errorTable(), where an object is required. As text, an empty
    // body is a valid result.
    row("empty 204", Response::raw(204, "", ""), -1, "");
    // The text is not checked as JSON, but it still has to be decoded, and bytes that do not fit
    // their charset remain an error.
    row("bad utf-8", Response::raw(200, "application/json", "{\"a\":\"\xff\"}"), 200,
        "Unexpected response from server.");
    row("unknown charset", Response::raw(200, "application/json; charset=x-no-such-charset", "{}"),
        200, "Unexpected response from server.");
    row("401 with error", Response::json(401, {{"error", "Session expired"}}), 401,
        "Session expired");
    row("422 without error", Response::json(422, {{"errors", 1}}), 422, "Request failed.");
    row("500 html", Response::raw(500, "text/html", "<p>Oops</p>"), 500,
        "Server returned an error (500).");
    Response late = Response::json(200, {{"unchanged", true}});
    late.headDelayMs = 1500;
    row("no head in time", late, 0, kUnreachable);
    QTest::newRow("unreachable port") << Response() << true << 0 << kUnreachable;
  }

  void catalogueAsText() {
    QFETCH(Response, response);
    QFETCH(bool, unreachable);
    QFETCH(int, status);
    QFETCH(QString, result);
    FakeBackOffice server;
    server.on("GET", "/api/v1/pos/catalog", response);
    ApiClient client(unreachable ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                 : server.origin());
    client.setTimeouts(shortTimeouts(400ms));
    QObject context;
    int callbacks = 0;
    std::optional<QString> text;
    std::optional<ApiException> error;
    // This call delivers a QString instead of a Json, so the test counts its callbacks by hand.
    // The version holds a space and an ampersand to test how the query is escaped.
    client.catalogText(QStringLiteral("v 2&x"))
        ->thenText(
            &context,
            [&](const QString& t) {
              ++callbacks;
              text = t;
            },
            [&](const ApiException& e) {
              ++callbacks;
              error = e;
            });
    // Success and failure raise the same counter, so one wait covers both. The local variables are
    // captured by reference and must outlive the callbacks.
    QTRY_COMPARE_WITH_TIMEOUT(callbacks, 1, 5000);
    if (status < 0) {
      QVERIFY(!error);
      QCOMPARE(*text, result);
    } else {
      QVERIFY(!text);
      QCOMPARE(error->statusCode, status);
      QCOMPARE(error->message, result);
    }
    if (!unreachable) {
      QCOMPARE(server.requests().size(), 1);
      // A bare ampersand would end the value after "v 2" and begin another parameter named x;
      // escaped as %26 it stays part of the value.
      QCOMPARE(server.requests()[0].target, QByteArray("/api/v1/pos/catalog?since=v%202%26x"));
    }
  }

  // The time limit covers the wait for the head and each pause in the body,
  // not the whole transfer: a late head and a slow, steady body still arrive.
  void slowButSteadyReplyCompletes() {
    FakeBackOffice server;
    Json items = Json::array();
    for (int i = 0; i < 40; ++i) items.push_back({{"id", i}, {"name", "Item"}});
    const QByteArray body = QByteArray::fromStdString(Json{{"items", items}}.dump());
    // Rounding up gives at most 12 chunks. The body is 961 bytes, so 961 / 12 + 1 = 81 bytes a
    // chunk makes 12 chunks with 11 pauses, about 1320 ms. Each pause of 120 ms stays under the
    // 400 ms limit, as does the 300 ms before the head.
    Response r = dripping(200, body, body.size() / 12 + 1, 120);
    r.headDelayMs = 300;
    server.on("GET", "/api/v1/pos/stock", r);
    ApiClient client(server.origin());
    client.setTimeouts(shortTimeouts(400ms));

    ApiOutcome out = awaitCall(client.stock());
    QVERIFY2(!out.error, qPrintable(out.message()));
    QCOMPARE(out.reply->at("items").size(), 40u);
    // 1200 ms is three times the limit, so a limit on the whole transfer would have ended the call
    // long before.
    QVERIFY2(out.elapsedMs > 1200, "the transfer outlasted the time limit");
  }

  void headers_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QList<QByteArray>>("expected");  // "Name: value" in order
    QTest::newRow("no token") << std::optional<QString>()
                              << QList<QByteArray>{"Content-Type: application/json",
                                                   "Accept: application/json"};
    QTest::newRow("token") << std::optional<QString>("tok-123.abc")
                           << QList<QByteArray>{
                                  "Content-Type: application/json", "Accept: application/json",
                                  "Authorization: Bearer tok-123.abc", "X-POS-Token: tok-123.abc"};
  }

  void headers() {
    QFETCH(std::optional<QString>, token);
    QFETCH(QList<QByteArray>, expected);
    FakeBackOffice server;
    server.setHandler([](const auto&) { return Response::json(200, Json::object()); });
    ApiClient client(server.origin());
    client.setToken(token);
    QVERIFY(!awaitCall(client.bootstrap()).error);           // without a body
    // The é lets the last check see how a body is encoded.
    QVERIFY(!awaitCall(client.refund({{"a", "é"}})).error);  // with one
    QCOMPARE(server.requests().size(), 2);

    // The network layer adds headers of its own, such as Host, so just these four are picked out.
    // Names are matched in lower case because HTTP ignores their case; order and values must agree
    // exactly.
    for (const FakeBackOffice::Request& request : server.requests()) {
      QList<QByteArray> ours;
      for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "content-type" || lower == "accept" || lower == "authorization" ||
            lower == "x-pos-token")
          ours.append(name + ": " + value);
      }
      QCOMPARE(ours, expected);
    }
    QCOMPARE(server.requests()[1].body, QByteArray("{\"a\":\"\xc3\xa9\"}"));
  }

  // Each request reads the token when it is built.
  void tokenChangesBetweenRequests() {
    FakeBackOffice server;
    ApiClient client(server.origin());
    client.setToken(QStringLiteral("first"));
    // The outcomes are ignored here; what matters is the headers the server recorded for each
    // request.
    awaitCall(client.bootstrap());
    client.setToken(QStringLiteral("second"));
    awaitCall(client.bootstrap());
    client.setToken(std::nullopt);
    awaitCall(client.bootstrap());
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(server.requests()[0].header("X-POS-Token"), QByteArray("first"));
    QCOMPARE(server.requests()[1].header("Authorization"), QByteArray("Bearer second"));
    // Clearing the token must leave both headers out, not send them empty.
    QVERIFY(!server.requests()[2].hasHeader("Authorization"));
    QVERIFY(!server.requests()[2].hasHeader("X-POS-Token"));
  }

  // One exchange per call: a cookie the server sets is never sent back.
  void noCookiesKept() {
    FakeBackOffice server;
    server.setHandler([](const auto&) {
      // Path=/ makes the cookie apply to the second request as well, so its absence there shows
      // that the client dropped it.
      return Response::json(200, Json::object()).withHeader("Set-Cookie", "sid=abc; Path=/");
    });
    ApiClient client(server.origin());
    awaitCall(client.bootstrap());
    awaitCall(client.bootstrap());
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[1].hasHeader("Cookie"));
  }

  void originIsTrimmed() {
    FakeBackOffice server;
    // The blanks after the slashes matter: they have to go first, or the slashes would not be at
    // the end to be removed.
    ApiClient client(QStringLiteral("  \t") + server.origin() + QStringLiteral("///  \n"));
    QCOMPARE(client.baseUrl(), server.origin());
    awaitCall(client.bootstrap());
    QCOMPARE(server.requests().size(), 1);
    // Paths begin with a slash of their own, so any left on the origin would show up here as a
    // doubled one.
    QCOMPARE(server.requests()[0].target, QByteArray("/api/v1/pos/bootstrap"));

    // A client made without an origin takes the one set for tests, cleaned the same way.
    ApiClient::setOriginForTests(server.origin() + QStringLiteral("/ "));
    ApiClient plain;
    QCOMPARE(plain.baseUrl(), server.origin());
  }

  void builtInOrigin() {
    const QString origin = ApiClient::serverOrigin();
    // Plain http is accepted for this machine alone, because the token travels in the headers. The
    // colon after the host keeps out names that merely begin with it.
    QVERIFY(origin.startsWith("https://") || origin.startsWith("http://127.0.0.1:") ||
            origin.startsWith("http://localhost:"));
    QVERIFY(!origin.endsWith('/'));
    QCOMPARE(ApiClient().baseUrl(), origin);
    const ApiClient::Timeouts t = ApiClient().timeouts();
    QCOMPARE(t.standard, 20s);
    QCOMPARE(t.health, 6s);
    QCOMPARE(t.sync, 30s);
  }

  void charsets_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // The dash and the curly apostrophe take three bytes each in UTF-8, so reading them in another
    // charset would change the message visibly.
    const QByteArray utf8 = "{\"error\":\"Price \xe2\x80\x94 can\xe2\x80\x99t change\"}";
    const QString dashes = QStringLiteral("Price — can’t change");
    // JSON without a charset is read as UTF-8, and the media type is recognised in any case, as
    // the next row shows.
    QTest::newRow("json, no charset") << QByteArray("application/json") << utf8 << dashes;
    QTest::newRow("json, upper case type") << QByteArray("Application/JSON") << utf8 << dashes;
    QTest::newRow("json, utf-8") << QByteArray("application/json; charset=utf-8") << utf8 << dashes;
    QTest::newRow("json, quoted charset")
        << QByteArray("application/json;charset=\"UTF-8\"") << utf8 << dashes;
    // A hex escape in C++ takes in every hex digit that follows it. "\xe9 closed" works because a
    // space comes next; a letter from a to f there would become part of the number.
    QTest::newRow("json, latin-1")
        << QByteArray("application/json; charset=ISO-8859-1")
        << QByteArray("{\"error\":\"Caf\xe9 closed\"}") << QStringLiteral("Café closed");
    // Other types without a charset are read as Latin-1, so the bytes c3 a9 become two characters,
    // Ã and ©, where UTF-8 would give é.
    QTest::newRow("text, no charset: latin-1")
        << QByteArray("text/plain") << QByteArray("{\"error\":\"Caf\xc3\xa9\"}")
        << QStringLiteral("CafÃ©");
    QTest::newRow("no type: latin-1")
        << QByteArray() << QByteArray("{\"error\":\"\xe9t\xe9\"}") << QStringLiteral("été");
    QTest::newRow("text, utf-8") << QByteArray("text/plain; charset=UTF-8") << utf8 << dashes;
  }

  void charsets() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeBackOffice server;
    // An error reply puts the decoded text into the message, where it can be compared as a whole.
    server.on("GET", "/api/v1/pos/stock", Response::raw(409, contentType, body));
    ApiClient client(server.origin());
    ApiOutcome out = awaitCall(client.stock());
    QCOMPARE(out.status(), 409);
    QCOMPARE(out.message(), message);
  }

  // close() breaks off every call in flight; callbacks still come later,
  // from the event loop, and a closed client sends nothing more.
  void closeDuringCalls() {
    FakeBackOffice server;
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 3000;
    server.on("GET", "/api/v1/pos/bootstrap", slow);
    server.on("POST", "/api/v1/pos/auth/logout", slow);
    server.on("POST", "/api/v1/pos/sync", slow);
    ApiClient client(server.origin());
    QObject screen;
    auto boot = watch(client.bootstrap(), &screen);
    auto sync = watch(client.sync(Json::array()), &screen);
    auto out = watch(client.logout(), &screen);
    // All three requests must have reached the server before close(), or the test would cover
    // calls that were not yet on the wire.
    QVERIFY(server.waitForRequests(3));

    client.close();
    QVERIFY(client.isClosed());
    // Nothing may be delivered inside close() itself: a screen that closes the client would
    // otherwise be called back in the middle of its own code.
    QVERIFY(!boot->delivered() && !sync->delivered() && !out->delivered());
    QVERIFY(waitDelivered(boot, 1000) && waitDelivered(sync, 1000) && waitDelivered(out, 1000));
    QCOMPARE(boot->status(), 0);
    QCOMPARE(boot->message(), kUnreachable);
    QCOMPARE(sync->status(), 0);
    QCOMPARE(*out->reply, Json::object());  // a sign-out never fails

    // A call on a closed client still returns an object to attach callbacks to, and fails later in
    // the same way as an unreachable server.
    auto later = watch(client.health(), &screen);
    QVERIFY(!later->delivered());
    QVERIFY(waitDelivered(later, 1000));
    QCOMPARE(later->status(), 0);
    QCOMPARE(later->message(), kUnreachable);
    // Gives a stray request or a second callback time to appear before the two counts below.
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(boot->callbacks + sync->callbacks + out->callbacks + later->callbacks, 4);
  }

  // Qt opens six connections per host and queues further requests; the wait
  // in that queue must not count against a call's time-out.
  void slowCallsDoNotHoldUpTheHealthCheck() {
    FakeBackOffice server;
    Response slow = Response::json(200, Json::object());
    slow.headDelayMs = 3000;
    server.on("GET", "/api/v1/pos/stock", slow);
    server.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    ApiClient client(server.origin());
    // Only the health limit is short. The stock calls may run for 10 s, so they are still waiting
    // on their 3 s replies when the health check starts.
    client.setTimeouts({.standard = 10s, .health = 600ms, .sync = 10s});
    QObject screen;
    QList<std::shared_ptr<ApiOutcome>> slowCalls;
    for (int i = 0; i < 6; ++i) slowCalls << watch(client.stock(), &screen);
    // The six stock calls must occupy their connections first; otherwise the health check might
    // simply get one of them.
    QVERIFY(server.waitForRequests(6, 2000));

    const ApiOutcome health = awaitCall(client.health(), 3000);
    QVERIFY2(!health.error, qPrintable(health.message()));
    QCOMPARE(*health.reply, (Json{{"ok", true}}));
    // The slow replies take 3000 ms, so an answer within 600 ms cannot have waited for one of
    // their connections to come free.
    QVERIFY(health.elapsedMs < 600);
    for (const auto& call : slowCalls) QVERIFY(!call->delivered());
    client.close();
  }

  // Destroying the client is a close: callers still hear of their calls.
  void destroyingTheClientFailsItsCalls() {
    FakeBackOffice server;
    Response slow = Response::json(200, Json::object());
    slow.headDelayMs = 3000;
    server.on("GET", "/api/v1/pos/stock", slow);
    auto client = std::make_unique<ApiClient>(server.origin());
    QObject screen;
    auto out = watch(client->stock(), &screen);
    QVERIFY(server.waitForRequests(1));
    // The outcome is held by a shared pointer, so it can still be filled in and read after the
    // client is gone.
    client.reset();
    QVERIFY(waitDelivered(out, 1000));
    QCOMPARE(out->status(), 0);
  }

  // A screen that went away never hears of its call; the others do, in the
  // order their replies arrive.
  void callbacksFollowTheirContext() {
    FakeBackOffice server;
    Response slow = Response::json(200, {{"which", "slow"}});
    slow.headDelayMs = 300;
    server.on("GET", "/api/v1/pos/reports", slow);
    server.on("GET", "/api/v1/pos/stock", Response::json(200, {{"which", "fast"}}));
    ApiClient client(server.origin());

    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    client.stock()->then(
        gone.get(), [&](const Json&) { goneCalled = true; },
        [&](const ApiException&) { goneCalled = true; });
    // The event loop has not run since the call was started, so no callback can have come before
    // its context is destroyed.
    gone.reset();

    QObject screen;
    QStringList order;
    // The slow report is started before the fast stock call, so the expected order, fast then
    // slow, can come only from the arrival of the replies.
    client.report()->then(&screen, [&](const Json& r) { order << json::textForm(r["which"]); });
    client.stock()->then(&screen, [&](const Json& r) { order << json::textForm(r["which"]); });
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 3000);
    QCOMPARE(order, QStringList({"fast", "slow"}));
    QCOMPARE(server.requests().size(), 3);  // the abandoned request still ran
    QVERIFY(!goneCalled);
  }

  // The token travels in two headers: a redirect, to another origin or the
  // same one, is never followed.
  void redirectsAreNotFollowed_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sameOrigin");
    QTest::newRow("302 elsewhere") << 302 << false;
    QTest::newRow("307 elsewhere") << 307 << false;
    // 307 and 308 ask the client to repeat the POST unchanged, headers and body included. The
    // same-origin row points to another path, so following it would add a second request to the
    // first server.
    QTest::newRow("308 same origin") << 308 << true;
  }

  void redirectsAreNotFollowed() {
    QFETCH(int, status);
    QFETCH(bool, sameOrigin);
    FakeBackOffice server;
    FakeBackOffice elsewhere;
    Response moved = Response::json(status, {{"error", "Moved"}});
    moved.withHeader(
        "Location",
        ((sameOrigin ? server.origin() : elsewhere.origin()) + "/api/v1/pos/stock").toUtf8());
    server.on("POST", "/api/v1/pos/sync", moved);
    ApiClient client(server.origin());
    client.setToken(QStringLiteral("secret-token"));
    ApiOutcome out = awaitCall(client.sync(Json::array()));
    QCOMPARE(out.status(), status);
    QCOMPARE(out.message(), QStringLiteral("Moved"));
    // A redirect followed late would need a moment to arrive, so the counts are taken after a
    // pause.
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(elsewhere.requests().size(), 0);
  }

  // A certificate the platform does not trust ends the call at the TLS
  // handshake; nothing is sent.
  void untrustedCertificateIsRefused() {
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    const TestCertificate tls = selfSigned();
    QVERIFY(!tls.certificate.isNull() && !tls.key.isNull());
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(tls.certificate);
    serverConfig.setPrivateKey(tls.key);
    QSslServer server;
    server.setSslConfiguration(serverConfig);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // Counts decrypted data that arrives, so a client that breaks off the handshake leaves it
    // unchanged.
    int requests = 0;
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket, &requests] {
          socket->readAll();
          ++requests;
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\n\r\n{}");
        });
      }
    });
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());

    // The server works for a client that trusts its certificate...
    QNetworkAccessManager trusting;
    QNetworkRequest request(QUrl(origin + "/api/v1/health"));
    QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
    // This replaces the whole list of trusted CAs for the one request. Its success shows that
    // server and certificate work, which leaves trust as the reason for the refusal below.
    clientConfig.setCaCertificates({tls.certificate});
    request.setSslConfiguration(clientConfig);
    QNetworkReply* reply = trusting.get(request);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(requests, 1);
    // QNetworkAccessManager leaves the reply to its caller to delete.
    delete reply;

    // ...and the till's client refuses it.
    ApiClient client(origin);
    client.setToken(QStringLiteral("secret-token"));
    ApiOutcome out = awaitCall(client.health());
    QCOMPARE(out.status(), 0);
    QCOMPARE(out.message(), kUnreachable);
    // Still the 1 from the trusting client: no request, and so no token, got through.
    QCOMPARE(requests, 1);
  }
};

QTEST_MAIN(TestApiClient)
#include "tst_api_client.moc"
