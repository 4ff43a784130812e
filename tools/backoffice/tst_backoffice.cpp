// The demo back office answered through the till's own server client.
#include <QSet>
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "models/boot.h"
#include "support/api_wait.h"

namespace {
// Needs an outcome that has a reply: the reply is dereferenced unchecked, so each caller runs
// QVERIFY on it first.
QString tokenOf(const ApiOutcome& outcome) {
  return json::textForm((*outcome.reply)["auth"]["access_token"]);
}
}  // namespace

// Each test starts its own DemoServer on a free port, so a password changed or a session ended in
// one test cannot reach the next, and a back office already running on 8787 is not in the way.
class TestBackOffice : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One long walk, because each step needs what the one before gave: login gives the challenge,
  // the challenge and the code give the token, and the token opens the boot bundle until the
  // sign-out.
  void managerSignsInWithTheSecondFactor() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    QVERIFY(awaitCall(api.health()).reply);
    ApiOutcome first = awaitCall(api.login(" Manager@Demo.test ", "manager-demo", "Till 1"));
    QVERIFY(first.reply);
    QCOMPARE((*first.reply)["two_factor_required"], Json(true));
    const QString challenge = json::textForm((*first.reply)["challenge_token"]);
    QVERIFY(!challenge.isEmpty());

    // A wrong code answers 422 and does not use up the challenge, so the right code, here with
    // blanks around it, still works with the same one.
    ApiOutcome wrong = awaitCall(api.verify2fa(challenge, "000000", "Till 1"));
    QCOMPARE(wrong.status(), 422);
    ApiOutcome right = awaitCall(api.verify2fa(challenge, " 135790 ", "Till 1"));
    QVERIFY(right.reply);
    const QString token = tokenOf(right);
    QVERIFY(!token.isEmpty());
    // A challenge is good for one sign-in only.
    QCOMPARE(awaitCall(api.verify2fa(challenge, "135790", "Till 1")).status(), 401);

    api.setToken(token);
    ApiOutcome boot = awaitCall(api.bootstrap());
    QVERIFY(boot.reply);
    const BootData data = BootData::fromJson(*boot.reply);
    QCOMPARE(data.staff.email, QStringLiteral("manager@demo.test"));
    QVERIFY(data.can("price_override"));
    QCOMPARE(data.locationName(), QStringLiteral("Westlands"));
    QCOMPARE(data.guardrails.lowStockThreshold, 5);

    // The catalogue has what the register needs to show every case.
    QVERIFY(data.products.size() >= 200);
    // A product counts as at most one of untracked, out and low, so one without stock keeping
    // never passes for sold out. With the threshold of 5, a total stock of 5 is low and 6 is
    // neither. withShades is counted apart and may overlap them.
    int withShades = 0, untracked = 0, low = 0, out = 0, dearerShade = 0;
    QSet<QString> codes;
    int allCodes = 0;
    for (const Product& p : data.products) {
      if (!p.shades.isEmpty()) ++withShades;
      if (!p.trackStock)
        ++untracked;
      else if (p.totalStock() == 0)
        ++out;
      else if (p.totalStock() <= data.guardrails.lowStockThreshold)
        ++low;
      QVERIFY(p.price > 0);
      // The set drops repeats while allCodes counts each one: two items sharing a code would add 2
      // to allCodes and only 1 to the set, and the comparison below would fail.
      for (const Barcode& b : p.barcodes) codes.insert(b.code), ++allCodes;
      for (const Shade& sh : p.shades) {
        if (sh.price > p.price) ++dearerShade;
        for (const Barcode& b : sh.barcodes) codes.insert(b.code), ++allCodes;
      }
    }
    QVERIFY(withShades >= 50);
    QVERIFY(untracked > 0);
    QVERIFY(low > 0);
    QVERIFY(out > 0);
    QVERIFY(dearerShade > 0);
    QCOMPARE(codes.size(), allCodes);  // every code finds one item

    QVERIFY(awaitCall(api.logout()).reply);
    QCOMPARE(awaitCall(api.bootstrap()).status(), 401);
  }

  void refusesWrongSignIns_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "cashier@demo.test"
                                    << "manager-demo";
    QTest::newRow("unknown e-mail") << "nobody@demo.test"
                                    << "cashier-demo";
    QTest::newRow("no password") << "cashier@demo.test"
                                 << "";
  }
  // All three rows must give the same status and message, so the answer does not tell which half
  // was wrong. The first row uses the manager's real password, which must not open the cashier's
  // account.
  void refusesWrongSignIns() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    ApiOutcome outcome = awaitCall(api.login(email, password, "Till 1"));
    QCOMPARE(outcome.status(), 401);
    QCOMPARE(outcome.message(), QStringLiteral("Wrong e-mail or password."));
  }

  // Two clients are needed: `api` holds the cashier's session, opened before the reset so that its
  // later 401 shows the reset ended it, while `reset` works without signing in.
  void managerApprovesAndResetsAPassword() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    ApiOutcome cashier = awaitCall(api.login("cashier@demo.test", "cashier-demo", "Till 1"));
    QVERIFY(cashier.reply);
    api.setToken(tokenOf(cashier));
    QVERIFY(awaitCall(api.bootstrap()).reply);

    ApiOutcome approval =
        awaitCall(api.verifyManager("manager@demo.test", "price_override", "2468", "ref-1"));
    QVERIFY(approval.reply);
    QCOMPARE((*approval.reply)["approver"]["name"], Json("Wanjiru Kamau"));
    QVERIFY(!json::textForm((*approval.reply)["token"]).isEmpty());
    QCOMPARE(
        awaitCall(api.verifyManager("manager@demo.test", "price_override", "1111", "r")).status(),
        403);
    // A cashier has no PIN to approve with.
    QCOMPARE(awaitCall(api.verifyManager("cashier@demo.test", "price_override", "", "r")).status(),
             403);

    ApiClient reset(server.origin());
    QCOMPARE(awaitCall(reset.resetPassword("manager@demo.test", "0000", "long-enough",
                                           "cashier@demo.test"))
                 .status(),
             403);
    QVERIFY(awaitCall(reset.resetPassword("manager@demo.test", "2468", "spring-lilac",
                                          "Cashier@demo.test"))
                .reply);
    // The cashier is signed out everywhere and signs in with the new password.
    QCOMPARE(awaitCall(api.bootstrap()).status(), 401);
    QCOMPARE(awaitCall(reset.login("cashier@demo.test", "cashier-demo", "t")).status(), 401);
    QVERIFY(awaitCall(reset.login("cashier@demo.test", "spring-lilac", "t")).reply);
  }
};

// The class has Q_OBJECT and sits in a .cpp file, so the generated .moc has to be included after
// it; without that the test does not link.
QTEST_MAIN(TestBackOffice)
#include "tst_backoffice.moc"
