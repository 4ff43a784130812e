// The demo back office's catalogue changes and its going away and coming
// back, through the till's own server client.
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "support/api_wait.h"

// Runs a demo server and the till's client in one process and checks what the client hears. Each
// test starts its own server, collects its log lines in a list, signs a cashier in and waits for
// one reply at a time. One test asks for the catalogue by version, the other stops and restarts
// the server under a live session. The log counts are exact, so an added call or log line changes
// them.
class TestDemoConnection : public QObject {
  Q_OBJECT

  static void signIn(ApiClient& api) {
    // A failed QVERIFY returns from this helper only; the calling test carries on.
    QVERIFY(signInDemoCashier(api));
  }

 private Q_SLOTS:
  void catalogueChangesSinceAVersion() {
    DemoServer server;
    QVERIFY(server.listen(0));
    QStringList said;
    server.log = [&](const QString& line) { said << line; };
    ApiClient api(server.origin());
    QCOMPARE(awaitCall(api.catalog("demo-1")).status(), 401);  // a session first
    signIn(api);
    const QString version = server.branch().catalogVersion;

    const ApiOutcome same = awaitCall(api.catalog(version));
    QVERIFY(same.reply);
    QCOMPARE((*same.reply)["unchanged"], true);
    QVERIFY(!same.reply->contains("products"));

    // No version, another version and the right one with a space added: the match is exact, so
    // each gets the full list.
    for (const QString& since : {QString(), QStringLiteral("demo-0"), version + " "}) {
      const ApiOutcome other = awaitCall(api.catalog(since));
      QVERIFY(other.reply);
      QVERIFY((*other.reply)["unchanged"] != true);
      QCOMPARE(json::textForm((*other.reply)["catalog_version"]), version);
      QCOMPARE((*other.reply)["products"], server.branch().products);
    }
    // One unchanged ask plus three from the loop; the 401 adds no line.
    QCOMPARE(said.size(), 4);
    QCOMPARE(said[0], "Catalogue changes since \"" + version + "\" asked: unchanged");
  }

  // Away, nothing answers (status 0); back on the same port, the till's
  // session still holds.
  void goingAwayAndComingBack() {
    DemoServer server;
    QVERIFY(server.listen(0));
    const QString origin = server.origin();
    QStringList said;
    server.log = [&](const QString& line) { said << line; };
    ApiClient api(origin);
    signIn(api);
    QVERIFY(awaitCall(api.health()).reply);

    server.goAway();
    QVERIFY(server.away());
    QCOMPARE(awaitCall(api.health()).status(), 0);
    QCOMPARE(awaitCall(api.catalog("x")).status(), 0);
    server.goAway();  // already away: nothing changes
    QCOMPARE(said.size(), 1);

    QVERIFY(server.comeBack());
    QVERIFY(!server.away());
    QCOMPARE(server.origin(), origin);
    QVERIFY(awaitCall(api.health()).reply);
    QVERIFY(awaitCall(api.catalog(server.branch().catalogVersion)).reply);
    // Going away, coming back and the catalogue ask; health calls are not logged.
    QCOMPARE(said.size(), 3);
    QVERIFY(said[1].startsWith("Back on " + origin));
  }
};

QTEST_MAIN(TestDemoConnection)
#include "tst_demo_connection.moc"
