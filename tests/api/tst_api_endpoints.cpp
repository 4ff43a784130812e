/*
 * Checks ApiClient endpoint by endpoint: the request that goes out, the time limit that applies
 * and the result that is handed back. The tables for requests and time limits hold a Start, a
 * function that begins one call on the client it is given, so a row can describe a call before any
 * client exists. The test then makes a FakeBackOffice and a client on its origin, runs
 * start(client) and lets awaitCall() gather the outcome. Requests are compared as exact text, so a
 * change in escaping, parameter order or key order fails a row.
 */
#include <QTcpServer>
#include <QtTest>
#include <functional>

#include "api/api_client.h"
#include "support/api_wait.h"
#include "support/fake_backoffice.h"

using Response = FakeBackOffice::Response;
using Start = std::function<ApiCall*(ApiClient&)>;
// Table values are stored by metatype, so the function type needs this declaration to serve as a
// column.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(FakeBackOffice::Response)

namespace {
using namespace std::chrono_literals;

// The system picks the port, and destroying the probe on return closes it again, which leaves a
// number with no listener behind it.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// A reply with nested values and a key order of its own: it must reach the
// caller exactly as sent.
const Json kReply = Json::parse(R"({"z":1,"a":{"y":[1,"two",null],"b":false},"m":"—"})");
}  // namespace

class TestApiEndpoints : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Every endpoint: the exact request line and body it sends.
  void requests_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    // The parameter type Start turns the rows' differing lambdas into the one type of the column.
    // An empty body means that none is sent.
    const auto row = [](const char* name, Start start, const char* method, const char* target,
                        const char* body) {
      QTest::newRow(name) << start << QByteArray(method) << QByteArray(target) << QByteArray(body);
    };

    // Session and staff.
    row(
        "login", [](ApiClient& c) { return c.login("  Amina@Glow.CO.KE ", " pa ss ", "   "); },
        "POST", "/api/v1/pos/auth/login",
        R"({"email":"amina@glow.co.ke","password":" pa ss ","device_name":"ZTK POS"})");
    // The till name is trimmed, and a blank one becomes "ZTK POS" as in the row above. That row
    // also shows the e-mail trimmed and put in lower case, while the password keeps its spaces.
    row(
        "login, till name", [](ApiClient& c) { return c.login("a@b.c", "x", "  Till 2 "); }, "POST",
        "/api/v1/pos/auth/login", R"({"email":"a@b.c","password":"x","device_name":"Till 2"})");
    // The typed code is trimmed, but the challenge token goes back exactly as given, spaces
    // included.
    row(
        "verify2fa", [](ApiClient& c) { return c.verify2fa(" chal lenge ", " 123456\t", "Front"); },
        "POST", "/api/v1/pos/auth/2fa/verify",
        R"({"challenge_token":" chal lenge ","code":"123456","device_name":"Front"})");
    row(
        "verify2fa, blank till", [](ApiClient& c) { return c.verify2fa("t", "1", ""); }, "POST",
        "/api/v1/pos/auth/2fa/verify",
        R"({"challenge_token":"t","code":"1","device_name":"ZTK POS"})");
    row(
        "bootstrap", [](ApiClient& c) { return c.bootstrap(); }, "GET", "/api/v1/pos/bootstrap",
        "");
    row(
        "logout", [](ApiClient& c) { return c.logout(); }, "POST", "/api/v1/pos/auth/logout", "");
    // Both e-mail addresses are cleaned; the PIN and the new password are sent as typed, since a
    // space may belong to them. The expected body is two raw strings that the compiler joins.
    row(
        "resetPassword",
        [](ApiClient& c) {
          return c.resetPassword(" Boss@Glow.co.ke ", " 12 34 ", " new pass ", " Wanja@Glow.CO.KE");
        },
        "POST", "/api/v1/pos/auth/reset-password",
        R"({"manager_email":"boss@glow.co.ke","manager_pin":" 12 34 ",)"
        R"("staff_email":"wanja@glow.co.ke","new_password":" new pass "})");
    // The body has the PIN before the permission, while the arguments come the other way round.
    row(
        "verifyManager",
        [](ApiClient& c) {
          return c.verifyManager(" Boss@Glow.co.ke", "price_override", " 0042", "ref-7");
        },
        "POST", "/api/v1/pos/auth/verify-manager",
        R"({"email":"boss@glow.co.ke","pin":" 0042","permission":"price_override","ref":"ref-7"})");

    // Till and catalogue.
    row(
        "health", [](ApiClient& c) { return c.health(); }, "GET", "/api/v1/health", "");
    // The plus sign must become %2B, as many servers read a bare + in a query as a space. The
    // space itself is sent as %20 here.
    row(
        "catalog", [](ApiClient& c) { return c.catalog("2024-05-01T10:00:00+03:00 v/2"); }, "GET",
        "/api/v1/pos/catalog?since=2024-05-01T10%3A00%3A00%2B03%3A00%20v%2F2", "");
    // An empty version does not drop the parameter: since= is still sent.
    row(
        "catalog, no version", [](ApiClient& c) { return c.catalog(""); }, "GET",
        "/api/v1/pos/catalog?since=", "");
    // An unescaped slash would split the code into two path segments and so address another path.
    row(
        "barcode", [](ApiClient& c) { return c.barcode("A/B C"); }, "GET",
        "/api/v1/pos/barcode/A%2FB%20C", "");
    // The marks !~*'() stay as they are and é is escaped as its UTF-8 bytes. A bare ? or # would
    // end the path, and a bare % would look like the start of an escape.
    row(
        "barcode, marks", [](ApiClient& c) { return c.barcode("x!~*'()é?#&%"); }, "GET",
        "/api/v1/pos/barcode/x!~*'()%C3%A9%3F%23%26%25", "");
    // Three dots are an ordinary segment. Only one or two have a meaning in a path, and
    // dotSegmentsReachNoOtherEndpoint() covers those.
    row(
        "barcode, three dots", [](ApiClient& c) { return c.barcode("..."); }, "GET",
        "/api/v1/pos/barcode/...", "");
    row(
        "sync",
        [](ApiClient& c) {
          return c.sync(Json::parse(R"([{"client_id":"u-1","kind":"sale","payload":{"t":5}}])"));
        },
        "POST", "/api/v1/pos/sync",
        R"({"operations":[{"client_id":"u-1","kind":"sale","payload":{"t":5}}]})");
    // Unlike sync(), which wraps the list in "operations", syncText() sends the given text as the
    // whole body, so the caller must supply the wrapping.
    row(
        "sync, written body",
        [](ApiClient& c) {
          return c.syncText(R"({"operations":[{"client_id":"u-2","kind":"sale","payload":{}}]})");
        },
        "POST", "/api/v1/pos/sync",
        R"({"operations":[{"client_id":"u-2","kind":"sale","payload":{}}]})");
    row(
        "stock", [](ApiClient& c) { return c.stock(); }, "GET", "/api/v1/pos/stock", "");
    row(
        "report", [](ApiClient& c) { return c.report(); }, "GET", "/api/v1/pos/reports", "");

    // Sales.
    row(
        "sales, first page", [](ApiClient& c) { return c.sales({}); }, "GET",
        "/api/v1/pos/sales?page=1", "");
    // Neither the 50 a page nor the blank search appears in the query, whereas the 500 in the next
    // row does.
    row(
        "sales, blank search, 50 a page",
        [](ApiClient& c) { return c.sales({.page = 2, .search = "   ", .perPage = 50}); }, "GET",
        "/api/v1/pos/sales?page=2", "");
    // The order in the query is the client's own and not that of the fields. Spaces become + here,
    // unlike in catalog(), and the search text is trimmed at its ends alone.
    row(
        "sales, every parameter",
        [](ApiClient& c) {
          return c.sales({.cashier = 7,
                          .from = "2024-05-01",
                          .to = "2024-05-31",
                          .maxTotal = 5000,
                          .minTotal = 100,
                          .method = "mpesa",
                          .page = 3,
                          .search = "  Jane Doe & co+1 ",
                          .sort = "total desc",
                          .status = "completed",
                          .perPage = 500,
                          .summary = true});
        },
        "GET",
        "/api/v1/pos/sales?page=3&per_page=500&q=Jane+Doe+%26+co%2B1&from=2024-05-01"
        "&to=2024-05-31&status=completed&method=mpesa&cashier=7&min=100&max=5000"
        "&sort=total+desc&summary=1",
        "");
    // Zero means different things: a cashier of 0 is left out, while totals of 0 are real limits
    // and are sent. The apostrophe and asterisk are escaped here, though barcode() leaves them
    // alone.
    row(
        "sales, zero totals, no cashier",
        [](ApiClient& c) {
          return c.sales({.cashier = 0, .maxTotal = 0, .minTotal = 0, .search = "Wanjiru's*"});
        },
        "GET", "/api/v1/pos/sales?page=1&q=Wanjiru%27s%2A&min=0&max=0", "");
    row(
        "sale", [](ApiClient& c) { return c.sale(42); }, "GET", "/api/v1/pos/sales/42", "");
    row(
        "voidSale",
        [](ApiClient& c) {
          return c.voidSale(Json::parse(R"({"sale_id":5,"reason":"Wrong item","client_id":"u"})"));
        },
        "POST", "/api/v1/pos/void", R"({"sale_id":5,"reason":"Wrong item","client_id":"u"})");
    // The keys are out of alphabetical order on purpose: z must still come before a in the body.
    row(
        "createReturn",
        [](ApiClient& c) { return c.createReturn(Json::parse(R"({"z":[1],"a":"b"})")); }, "POST",
        "/api/v1/pos/returns", R"({"z":[1],"a":"b"})");
    row(
        "refund", [](ApiClient& c) { return c.refund(Json::parse(R"({"amount":300})")); }, "POST",
        "/api/v1/pos/refunds", R"({"amount":300})");
    row(
        "requestApproval",
        [](ApiClient& c) {
          return c.requestApproval("void", "u-9", Json::parse(R"({"sale_id":5,"reason":"r"})"));
        },
        "POST", "/api/v1/pos/approvals/request",
        R"({"action":"void","client_id":"u-9","payload":{"sale_id":5,"reason":"r"}})");

    // Approvals and payments.
    row(
        "approvals, waiting", [](ApiClient& c) { return c.approvals(50, "pending"); }, "GET",
        "/api/v1/pos/approvals?status=pending&limit=50", "");
    // This query writes a space as %20, where sales() writes it as +.
    row(
        "approvals, history", [](ApiClient& c) { return c.approvals(200, "approved & done"); },
        "GET", "/api/v1/pos/approvals?status=approved%20%26%20done&limit=200", "");
    row(
        "approval", [](ApiClient& c) { return c.approval(9); }, "GET", "/api/v1/pos/approvals/9",
        "");
    row(
        "executeApproval", [](ApiClient& c) { return c.executeApproval(9); }, "POST",
        "/api/v1/pos/approvals/9/execute", "");
    row(
        "cancelApproval", [](ApiClient& c) { return c.cancelApproval(10); }, "POST",
        "/api/v1/pos/approvals/10/cancel", "");
    row(
        "decideApproval",
        [](ApiClient& c) { return c.decideApproval(11, "approve", "Fine by me", " 1234 "); },
        "POST", "/api/v1/pos/approvals/11/decide",
        R"({"decision":"approve","pin":" 1234 ","note":"Fine by me"})");
    // limit=500 is sent without being asked for, and the empty filters are left out.
    row(
        "payments, no filters",
        [](ApiClient& c) { return c.payments({.status = "pending_verification"}); }, "GET",
        "/api/v1/pos/payments?status=pending_verification&limit=500", "");
    // The status is the exception among the filters: even when empty it is sent, as status=.
    row(
        "payments, every filter",
        [](ApiClient& c) {
          return c.payments({.from = "2024-05-01",
                             .method = "bank transfer",
                             .search = "  QX12 34 ",
                             .status = "",
                             .to = "2024-05-02"});
        },
        "GET",
        "/api/v1/pos/payments?status=&limit=500&method=bank+transfer&from=2024-05-01"
        "&to=2024-05-02&q=QX12+34",
        "");
    row(
        "confirmPayment", [](ApiClient& c) { return c.confirmPayment(3, "QX1 ok"); }, "POST",
        "/api/v1/pos/payments/3/confirm", R"({"reference":"QX1 ok"})");
    row(
        "declinePayment", [](ApiClient& c) { return c.declinePayment(4, "No funds"); }, "POST",
        "/api/v1/pos/payments/4/decline", R"({"reason":"No funds"})");
  }

  void requests() {
    QFETCH(Start, start);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    FakeBackOffice server;
    // The same reply is given for any path, so a wrong target shows up in the comparison below
    // instead of as an error reply.
    server.setHandler([](const auto&) { return Response::json(200, kReply); });
    ApiClient client(server.origin());
    ApiOutcome out = awaitCall(start(client));
    QVERIFY2(!out.error, qPrintable(out.message()));
    QCOMPARE(server.requests().size(), 1);
    const FakeBackOffice::Request& request = server.requests()[0];
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // A POST without a body, such as executeApproval, must still say so with Content-Length: 0.
    if (method == "POST")
      QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    // The reply is handed back unchanged.
    if (target != "/api/v1/pos/auth/logout") QCOMPARE(out.reply->dump(), kReply.dump());
  }

  // A path segment of dots alone would lead to another endpoint: no such
  // request is sent.
  void dotSegmentsReachNoOtherEndpoint_data() {
    QTest::addColumn<QString>("code");
    // By the rules for resolving URLs, /api/v1/pos/barcode/.. becomes /api/v1/pos/, and a single
    // dot leaves /api/v1/pos/barcode/.
    QTest::newRow("..") << "..";
    QTest::newRow(".") << ".";
  }

  void dotSegmentsReachNoOtherEndpoint() {
    QFETCH(QString, code);
    FakeBackOffice server;
    // The server would answer with a product, so a request that slipped through would end as a
    // success and fail the check for an error.
    server.setHandler([](const auto&) { return Response::json(200, {{"product", {{"id", 1}}}}); });
    ApiClient client(server.origin());
    ApiOutcome out = awaitCall(client.barcode(code));
    QVERIFY(out.error);
    // No request reaches the server, so this 400 comes from the client itself.
    QCOMPARE(out.status(), 400);
    QCOMPARE(out.message(), QStringLiteral("Request failed."));
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), 0);
  }

  // health waits 6 s for the head, sync 30 s, every other call 20 s; here
  // scaled down through the client's settings.
  void timeouts_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<int>("headDelayMs");
    QTest::addColumn<bool>("answered");
    const Start health = [](ApiClient& c) { return c.health(); };
    const Start stock = [](ApiClient& c) { return c.stock(); };
    const Start login = [](ApiClient& c) { return c.login("a@b.c", "p", ""); };
    const Start sync = [](ApiClient& c) { return c.sync(Json::array()); };
    // The delays sit between the limits set in timeouts(): 250 ms for health, 1000 ms for stock
    // and login, 2000 ms for sync. So 500 ms is too late for health alone, 1500 ms is late for
    // stock but in time for sync, and 2700 ms is late for sync too.
    QTest::newRow("health, late") << health << 500 << false;
    QTest::newRow("health, in time") << health << 0 << true;
    QTest::newRow("stock, 500 ms") << stock << 500 << true;
    QTest::newRow("login, 500 ms") << login << 500 << true;
    QTest::newRow("stock, late") << stock << 1500 << false;
    QTest::newRow("sync, 1500 ms") << sync << 1500 << true;
    QTest::newRow("sync, late") << sync << 2700 << false;
    const Start syncText = [](ApiClient& c) { return c.syncText(R"({"operations":[]})"); };
    // 1500 ms would be too late under the standard limit, so this row shows that a written body
    // gets the sync limit as well.
    QTest::newRow("sync with a written body, 1500 ms") << syncText << 1500 << true;
    QTest::newRow("sync with a written body, late") << syncText << 2700 << false;
  }

  void timeouts() {
    QFETCH(Start, start);
    QFETCH(int, headDelayMs);
    QFETCH(bool, answered);
    FakeBackOffice server;
    server.setHandler([headDelayMs](const auto&) {
      Response r = Response::json(200, {{"ok", true}});
      r.headDelayMs = headDelayMs;
      return r;
    });
    ApiClient client(server.origin());
    client.setTimeouts({.standard = 1000ms, .health = 250ms, .sync = 2000ms});
    // The wait must be longer than the longest delay, 2700 ms, so that the client's limit ends the
    // call and not the test's own.
    ApiOutcome out = awaitCall(start(client), 5000);
    QVERIFY(out.delivered());
    if (answered) {
      QVERIFY2(!out.error, qPrintable(out.message()));
    } else {
      QCOMPARE(out.status(), 0);
    }
  }

  // A sign-out completes without an error whatever happens, after its time
  // limit at most.
  void logoutNeverFails_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<Response>("response");
    QTest::newRow("unreachable") << true << Response();
    QTest::newRow("500") << false << Response::raw(500, "text/html", "<p>down</p>");
    QTest::newRow("401") << false << Response::json(401, {{"error", "Expired"}});
    Response late = Response::json(200, Json::object());
    // Six times the limit set in logoutNeverFails(), so the server's answer cannot be what
    // completes the call.
    late.headDelayMs = 3000;
    QTest::newRow("no answer") << false << late;
  }

  void logoutNeverFails() {
    QFETCH(bool, unreachable);
    QFETCH(Response, response);
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/auth/logout", response);
    ApiClient client(unreachable ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                 : server.origin());
    client.setTimeouts({.standard = 500ms, .health = 500ms, .sync = 500ms});
    ApiOutcome out = awaitCall(client.logout(), 3000);
    QVERIFY(out.delivered());
    QVERIFY(!out.error);
    // The result is an empty object whether the server failed, refused or stayed silent, so
    // callers need no case for an error.
    QCOMPARE(*out.reply, Json::object());
    // 1500 ms leaves room above the 500 ms limit but is well under the 3000 ms delay: the call
    // ended by its limit and not by the answer.
    QVERIFY(out.elapsedMs < 1500);
  }
};

// Supplies main() and the application object. The .moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestApiEndpoints)
#include "tst_api_endpoints.moc"
