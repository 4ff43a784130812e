/*
 * Drives the sign-in screen with simulated keys and clicks against a fake HTTP server and a
 * temporary store, then checks what is shown, which requests went out and what the store kept. The
 * Screen helper hosts the screen alone and counts its session-changed calls; tests of first focus
 * and of the switch to the register go through PosApp instead. Each test row gets a fresh server,
 * so its replies must be registered before the sign-in is sent. Replies arrive through the event
 * loop, so tests wait for requests or retry a check before reading results.
 */
#include <QCheckBox>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "icons/icons.h"
#include "ui/navigator.h"
#include "main/pos_app.h"
#include "screens/login_screen/login_screen.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/elided_label.h"
#include "ui/inline_alert.h"
#include "ui/text_field.h"

namespace {
using Response = FakeBackOffice::Response;

// The fake server picks its reply by method and these paths, and the two-step test also compares
// the recorded request paths with them.
const char* const kLogin = "/api/v1/pos/auth/login";
const char* const kVerify = "/api/v1/pos/auth/2fa/verify";
const char* const kBootstrap = "/api/v1/pos/bootstrap";

// A boot bundle with one staff member and one product. The two-step test checks that staff name
// and the product count of 1, so a change here has to be made there too.
Json bootJson() {
  return Json{{"staff", {{"id", 7}, {"name", "Amina Wanjiku"}, {"role", "cashier"}}},
              {"permissions", {"sell"}},
              {"location", {{"name", "Westlands"}}},
              {"catalog_version", "v1"},
              {"products", Json::array({{{"id", 1}, {"name", "Lip balm"}, {"price", 450}}})}};
}

// The smallest login or verify reply that counts as a session: a non-empty string at
// auth.access_token. replyWithoutSessionFails breaks this shape in one place per row.
Json session(const std::string& token) {
  return Json{{"auth", {{"access_token", token}}}};
}

// The sign-in screen on its own, counting its session-changed calls.
struct Screen {
  std::unique_ptr<LoginScreen> screen;
  int changes = 0;

  // The callback captures this, so a Screen has to stay where it was built. The tests declare the
  // TempStore before the Screen, so that locals are destroyed in reverse and the store outlives
  // the widget using it.
  explicit Screen(PosStore& store, QSize size = {1280, 800}) {
    screen = std::make_unique<LoginScreen>(store, [this] { ++changes; });
    screen->resize(size);
    screen->show();
  }
  // Lets s->busy() reach the LoginScreen, while s.changes and s.type() stay with the helper.
  LoginScreen* operator->() const { return screen.get(); }

  // Searches all descendants by object name and type, and returns null after a warning when
  // nothing matches. The object names set in the screen are therefore a contract with these tests.
  template <typename T>
  T* find(const char* name) const {
    auto* w = screen->findChild<T*>(QString::fromLatin1(name));
    if (!w) qWarning("no widget %s", name);
    return w;
  }
  ZtkTextField* field(const char* name) const { return find<ZtkTextField>(name); }
  ZtkButton* button(const char* name) const { return find<ZtkButton>(name); }

  // Clicks into the field, selects what it holds and types over it.
  void type(const char* name, const QString& text) const {
    QLineEdit* edit = field(name)->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    // keyClicks with an empty string sends no key and would leave the selected text in place, so
    // emptying a field needs a Backspace on the selection.
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(edit, text);
  }
  void enterIn(const char* name) const { QTest::keyClick(field(name)->lineEdit(), Qt::Key_Return); }
  // A hidden alert counts as no error, whatever text it still holds, so an empty result means that
  // the user sees no message.
  QString shownError() const {
    auto* alert = find<InlineAlert>("loginError");
    return alert->isVisible() ? alert->message() : QString();
  }
};

// Null while no widget of the application has keyboard focus, which is why tests wait for an
// active window before typing into it.
QWidget* focused() {
  return QApplication::focusWidget();
}
}  // namespace

// Qt Test runs each private slot as a test, once per row of its matching _data slot. The theme is
// installed once for the whole run, while init and cleanup surround every row, so no scripted
// reply or recorded request carries over to the next one.
class TestLoginScreen : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeBackOffice> server;

 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  void init() {
    server = std::make_unique<FakeBackOffice>();
    ApiClient::setOriginForTests(server->origin());
  }
  // Runs after the test's own locals, screen and store included, are gone. The server may already
  // be null, because unreachableServerSaysSo destroys it itself; resetting an empty pointer does
  // nothing.
  void cleanup() {
    ApiClient::setOriginForTests(QString());
    server.reset();
  }

  void opensWithWhatTheTillRemembers_data() {
    QTest::addColumn<bool>("remembered");
    QTest::newRow("nothing remembered") << false;
    QTest::newRow("remembered sign-in") << true;
  }
  // Focus belongs on the first field that still needs input: the e-mail on a fresh till, the
  // password when both fields come filled from the store.
  void opensWithWhatTheTillRemembers() {
    QFETCH(bool, remembered);
    TempStore t;
    QVERIFY(t->setDeviceName("Front counter"));
    if (remembered) QVERIFY(t->setRememberedPassword("amina@shop.ke", "s3cret!", true));
    // Through the root, which focuses its home screen.
    PosApp app(t.store());
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* screen = app.findChild<LoginScreen*>();
    QVERIFY(screen);
    auto* email = screen->findChild<ZtkTextField*>("email");
    auto* password = screen->findChild<ZtkTextField*>("password");
    QCOMPARE(email->text(), remembered ? QStringLiteral("amina@shop.ke") : QString());
    QCOMPARE(password->text(), remembered ? QStringLiteral("s3cret!") : QString());
    QCOMPARE(screen->findChild<QCheckBox*>("remember")->isChecked(), remembered);
    QCOMPARE(screen->findChild<QLabel*>("tillNameRowText")->text(),
             QStringLiteral("Till name: Front counter"));
    QCOMPARE(screen->findChild<QLabel*>("brandTill")->text(),
             QStringLiteral("Till: Front counter"));
    // Retried because focus can settle a little after the window becomes active.
    QTRY_COMPARE(focused(), (remembered ? password : email)->lineEdit());
    QCOMPARE(screen->findChild<QLabel*>("loginHeading")->text(), QStringLiteral("Sign in"));
    QCOMPARE(screen->findChild<QLabel*>("loginSubtitle")->text(),
             QStringLiteral("Use your Zentika staff account."));
    QCOMPARE(screen->findChild<ZtkButton*>("signIn")->text(), QStringLiteral("Sign in"));
  }

  // The panel takes 42 % of the window, held between 380 and 620 pixels: 900 gives 378 and so 380,
  // 1280 gives 537.6 and so 538, 1600 gives 672 and so 620. The widths 899 and 900 sit on either
  // side of the switch to the wide layout; brandWidth is not used in the narrow row.
  void layoutFollowsTheWindowWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("brandWidth");
    QTest::newRow("narrow") << 899 << false << 0;
    QTest::newRow("just wide: 42 % is below 380") << 900 << true << 380;
    QTest::newRow("42 %") << 1280 << true << 538;
    QTest::newRow("42 % is above 620") << 1600 << true << 620;
  }
  void layoutFollowsTheWindowWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, brandWidth);
    TempStore t;
    Screen s(t.store(), {width, 700});
    QVERIFY(QTest::qWaitForWindowExposed(s.screen.get()));
    QCOMPARE(s->isWide(), wide);
    auto* brand = s.find<QWidget>("brandPanel");
    auto* compact = s.find<QWidget>("compactBrandPanel");
    auto* form = s.find<QWidget>("loginForm");
    QCOMPARE(brand->isVisible(), wide);
    QCOMPARE(compact->isVisible(), !wide);
    // The form has its final place only after the layout has run, so the geometry checks wait for
    // a real width.
    QTRY_VERIFY(form->width() > 0);
    if (wide) {
      QCOMPARE(brand->width(), brandWidth);
      QCOMPARE(brand->height(), 700);
      QVERIFY(form->width() <= 420);
      // Centred in the space right of the panel.
      const int left = form->mapTo(s.screen.get(), QPoint(0, 0)).x() - brandWidth;
      // At 1280 the panel leaves 742 pixels; a form 420 wide then has 161 on each side. A
      // difference of up to 8 pixels is accepted.
      const int right = width - brandWidth - left - form->width();
      QVERIFY2(qAbs(left - right) <= 8, qPrintable(QString("%1 vs %2").arg(left).arg(right)));
    } else {
      QCOMPARE(compact->height(), 180);
      QCOMPARE(compact->width(), width);
      QVERIFY(form->width() <= 440);
      QVERIFY(form->mapTo(s.screen.get(), QPoint(0, 0)).y() > 180);
    }
  }

  void missingEmailOrPasswordSendsNothing_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("no e-mail") << ""
                               << "secret" << false;
    QTest::newRow("e-mail of blanks") << "   "
                                      << "secret" << false;
    QTest::newRow("no password") << "amina@shop.ke"
                                 << "" << false;
    QTest::newRow("password of blanks passes") << "amina@shop.ke"
                                               << "   " << true;
  }
  // The e-mail is trimmed before the check, so blanks alone count as missing. The password is
  // taken literally: three blanks are a password and reach the server unchanged.
  void missingEmailOrPasswordSendsNothing() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    // Only the row that sends something gets this refusal; it gives that attempt a visible end to
    // wait for.
    server->on("POST", kLogin, Response::json(401, {{"error", "Wrong e-mail or password."}}));
    TempStore t;
    Screen s(t.store());
    s.type("email", email);
    s.type("password", password);
    s.enterIn("password");
    if (sent) {
      QVERIFY(server->waitForRequests(1));
      QCOMPARE(server->requests()[0].json()["password"], Json(password.toStdString()));
      QTRY_COMPARE(s.shownError(), QStringLiteral("Wrong e-mail or password."));
    } else {
      QCOMPARE(s.shownError(), QStringLiteral("Enter your staff email and password."));
      QVERIFY(!s->busy());
      // A request sent by mistake would arrive through the event loop, so the loop runs for a
      // moment before the list is declared empty.
      QTest::qWait(50);
      QVERIFY(server->requests().isEmpty());
    }
  }

  // Follows one sign-in from the first key to the register: login answers with a challenge, verify
  // turns challenge and code into a token, bootstrap loads the till's data with that token, and
  // only then does the home screen change.
  void signsInInTwoSteps() {
    server->on("POST", kLogin,
               Response::json(200, {{"two_factor_required", true}, {"challenge_token", "ch-41"}}));
    server->on("POST", kVerify, Response::json(200, session("tok-9")));
    server->on("GET", kBootstrap, Response::json(200, bootJson()));
    TempStore t;
    // Starts offline, so that the check at the end proves that signing in clears the flag.
    QVERIFY(t->setOffline(true));
    PosApp app(t.store());
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* screen = app.findChild<LoginScreen*>();
    auto* email = screen->findChild<ZtkTextField*>("email");
    auto* password = screen->findChild<ZtkTextField*>("password");
    auto* code = screen->findChild<ZtkTextField*>("code");
    QTRY_COMPARE(focused(), email->lineEdit());
    // Typed with outer blanks and capitals: the login request must carry it trimmed and in lower
    // case. The blank inside the password below must survive.
    QTest::keyClicks(focused(), " Amina@Shop.KE ");
    QTest::keyClick(focused(), Qt::Key_Return);  // on to the password
    // Not retried: Return in the e-mail field moves the focus at once and sends nothing.
    QCOMPARE(focused(), password->lineEdit());
    QTest::keyClicks(focused(), "pa55 word");
    QTest::keyClick(focused(), Qt::Key_Return);

    // The server asks for the code: the screen stays, on its second step.
    QTRY_VERIFY(code->isVisible());
    QTRY_COMPARE(focused(), code->lineEdit());
    QVERIFY(!screen->busy());
    QCOMPARE(app.homeKey(), QStringLiteral("login-0"));
    QCOMPARE(screen->challengeToken(), std::optional<QString>("ch-41"));
    QVERIFY(!email->isVisible());
    QCOMPARE(screen->findChild<QLabel*>("loginHeading")->text(),
             QStringLiteral("Two-step verification"));
    QCOMPARE(screen->findChild<QLabel*>("loginSubtitle")->text(),
             QStringLiteral("Enter the 6-digit code from your authenticator app."));
    QCOMPARE(screen->findChild<ZtkButton*>("signIn")->text(),
             QStringLiteral("Verify and open till"));
    // A challenge is not yet a session: no token is stored, and the login request is the only one
    // so far.
    QVERIFY(!t->token());
    QCOMPARE(server->requests().size(), 1);
    const Json login = server->requests()[0].json();
    QCOMPARE(login["email"], Json("amina@shop.ke"));
    QCOMPARE(login["password"], Json("pa55 word"));
    QCOMPARE(login["device_name"], Json("ZTK POS"));
    QVERIFY(!server->requests()[0].hasHeader("Authorization"));

    // The outer blanks are dropped, so verify receives exactly 123456.
    QTest::keyClicks(focused(), " 123456 ");
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_COMPARE(app.homeKey(), QStringLiteral("pos-1"));

    // Sign-in made three requests; anything after them is the register's own
    // first refresh, which may already have started.
    QVERIFY(server->requests().size() >= 3);
    for (qsizetype i = 3; i < server->requests().size(); ++i)
      QVERIFY(server->requests()[i].path() != QByteArray(kVerify) &&
              server->requests()[i].path() != QByteArray(kBootstrap));
    // Requests are recorded in order of arrival: 0 is login, 1 is verify, 2 is bootstrap.
    const FakeBackOffice::Request& verify = server->requests()[1];
    QCOMPARE(verify.path(), QByteArray(kVerify));
    // Comparing the whole object also proves that e-mail and password are not sent a second time.
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(verify.json(),
             (Json{{"challenge_token", "ch-41"}, {"code", "123456"}, {"device_name", "ZTK POS"}}));
    const FakeBackOffice::Request& boot = server->requests()[2];
    QCOMPARE(boot.path(), QByteArray(kBootstrap));
    // The new token travels in two headers, as a bearer token and bare in X-POS-Token.
    QCOMPARE(boot.header("Authorization"), QByteArray("Bearer tok-9"));
    QCOMPARE(boot.header("X-POS-Token"), QByteArray("tok-9"));

    QCOMPARE(t->token(), std::optional<QString>("tok-9"));
    QVERIFY(t->boot());
    QCOMPARE(t->boot()->staff.name, QStringLiteral("Amina Wanjiku"));
    QCOMPARE(t->boot()->products.size(), 1);
    QVERIFY(!t->offline());
    QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS"));
  }

  void replyWithoutSessionFails_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("auth null") << QByteArray(R"({"auth":null})");
    QTest::newRow("access token null") << QByteArray(R"({"auth":{"access_token":null}})");
    QTest::newRow("empty access token") << QByteArray(R"({"auth":{"access_token":""}})");
    QTest::newRow("auth not an object") << QByteArray(R"({"auth":"tok"})");
    // Only the JSON literal true asks for a second factor.
    QTest::newRow("second factor as text")
        << QByteArray(R"({"two_factor_required":"true","challenge_token":"c"})");
  }
  // Every row is a 200 whose body holds no usable token, so success depends on the body and not on
  // the status. The text "true" does not open the code step either; that reply falls through to
  // the same error.
  void replyWithoutSessionFails() {
    QFETCH(QByteArray, reply);
    server->on("POST", kLogin, Response::raw(200, "application/json", reply));
    TempStore t;
    // An old token is planted first, to show that a failed sign-in leaves the store without any
    // token, not with the previous one.
    QVERIFY(t->setToken(QStringLiteral("stale")));
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "secret");
    QTest::mouseClick(s.button("signIn"), Qt::LeftButton);
    QTRY_COMPARE(s.shownError(), QStringLiteral("The server did not return a POS session."));
    QTRY_VERIFY(!s->busy());
    QVERIFY(!t->token());
    QVERIFY(!t->boot());
    QCOMPARE(s.changes, 0);
    QVERIFY(!s->challengeToken());
    QCOMPARE(server->requests().size(), 1);  // no bootstrap
    // Both fields keep their text, so the user can try again without retyping.
    QCOMPARE(s.field("email")->text(), QStringLiteral("amina@shop.ke"));
    QCOMPARE(s.field("password")->text(), QStringLiteral("secret"));
  }

  // A challenge that lacks its token cannot be verified later, so the code step does not open. The
  // attempt ends quietly: no message, no callback, nothing stored.
  void challengeWithoutTokenStaysOnFirstStep() {
    server->on("POST", kLogin, Response::json(200, {{"two_factor_required", true}}));
    TempStore t;
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "secret");
    s.enterIn("password");
    QVERIFY(server->waitForRequests(1));
    // waitForRequests only shows that the server got the request; the screen is done with the
    // reply once it is no longer busy.
    QTRY_VERIFY(!s->busy());
    QVERIFY(!s->challengeToken());
    QVERIFY(s.field("password")->isVisible());
    QVERIFY(!s.field("code")->isVisible());
    QCOMPARE(s.shownError(), QString());
    QCOMPARE(s.changes, 0);
    QVERIFY(!t->token());
  }

  // A JSON error body supplies its own message, while a body that is not JSON falls back to a
  // general one with the status, here 502. An empty message column means that the wording is left
  // open and the test only asks for some text.
  void failingBootstrapLeavesNoToken_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("server refuses")
        << 403 << QByteArray(R"({"error":"This till is blocked."})") << "This till is blocked.";
    QTest::newRow("server error page")
        << 502 << QByteArray("<html>bad gateway</html>") << "Server returned an error (502).";
    QTest::newRow("boot bundle unreadable") << 200 << QByteArray(R"({"products":"none"})") << "";
  }
  // Login has already granted a token when bootstrap fails, so this guards against a half-finished
  // sign-in: token, boot data and remembered password must all be absent, and the callback must
  // not run.
  void failingBootstrapLeavesNoToken() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    server->on("POST", kLogin, Response::json(200, session("tok-1")));
    server->on("GET", kBootstrap, Response::raw(status, "application/json", body));
    TempStore t;
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "secret");
    s.enterIn("password");
    QVERIFY(server->waitForRequests(2));
    QTRY_VERIFY(!s->busy());
    if (message.isEmpty())
      QVERIFY(!s.shownError().isEmpty());  // the reader's own description
    else
      QCOMPARE(s.shownError(), message);
    QVERIFY(!t->token());
    QVERIFY(!t->boot());
    QCOMPARE(s.changes, 0);
    QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS"));
    QVERIFY(!t->rememberPassword());
  }

  void rememberMe_data() {
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("tick");
    QTest::newRow("ticked now") << false << true;
    QTest::newRow("unticked now forgets") << true << false;
  }
  // The box starts as the store says and is clicked once, so each row ends in the opposite state.
  // Saving replaces or removes what was remembered before.
  void rememberMe() {
    QFETCH(bool, before);
    QFETCH(bool, tick);
    server->on("POST", kLogin, Response::json(200, session("tok-1")));
    server->on("GET", kBootstrap, Response::json(200, bootJson()));
    TempStore t;
    if (before) QVERIFY(t->setRememberedPassword("old@shop.ke", "old-pass", true));
    Screen s(t.store());
    auto* box = s.find<QCheckBox>("remember");
    QCOMPARE(box->isChecked(), before);
    // Clicks 8 pixels from the left edge, on the check mark, since the default target is the
    // widget's centre, which can lie outside the clickable part of a wide box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), tick);
    s.type("email", " Amina@Shop.ke ");
    s.type("password", "pa55");
    s.enterIn("password");
    QTRY_COMPARE(s.changes, 1);
    QCOMPARE(t->rememberPassword(), tick);
    if (tick) {
      // The remembered e-mail is trimmed but keeps its capitals, unlike the lower-case one sent to
      // the server.
      QCOMPARE(t->rememberedEmail(), std::optional<QString>("Amina@Shop.ke"));
      QCOMPARE(t->rememberedPassword(), std::optional<QString>("pa55"));
    } else {
      QVERIFY(!t->rememberedEmail());
      QVERIFY(!t->rememberedPassword());
    }
  }

  // The box counts as it stands when the sign-in saves it, not as it stood
  // when the attempt started.
  void rememberMeChangedWhileSigningIn_data() {
    QTest::addColumn<bool>("before");
    QTest::newRow("unticked meanwhile") << true;
    QTest::newRow("ticked meanwhile") << false;
  }
  void rememberMeChangedWhileSigningIn() {
    QFETCH(bool, before);
    server->on("POST", kLogin, Response::json(200, session("tok-1")));
    Response slowBoot = Response::json(200, bootJson());
    // Holds the boot reply back for 400 ms, which leaves time to click the box after the login
    // reply and before the sign-in is completed.
    slowBoot.headDelayMs = 400;
    server->on("GET", kBootstrap, slowBoot);
    TempStore t;
    if (before) QVERIFY(t->setRememberedPassword("amina@shop.ke", "old-pass", true));
    Screen s(t.store());
    auto* box = s.find<QCheckBox>("remember");
    QCOMPARE(box->isChecked(), before);
    s.type("email", "amina@shop.ke");
    s.type("password", "new-pass");
    s.enterIn("password");
    QVERIFY(server->waitForRequests(2));  // the sign-in is fetching the boot data
    QVERIFY(s->busy());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), !before);
    QTRY_COMPARE(s.changes, 1);
    QCOMPARE(t->rememberPassword(), !before);
    if (before) {
      QVERIFY(!t->rememberedEmail());
      QVERIFY(!t->rememberedPassword());
      // The secret has its own text entry in the store, which must go as well when the password is
      // forgotten.
      QVERIFY(!t->text("remember_secret"));
    } else {
      QCOMPARE(t->rememberedPassword(), std::optional<QString>("new-pass"));
    }
  }

  // Digits only, at most six; blanks around or among them are dropped.
  void codeFieldTakesDigitsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters and signs typed") << "1a2-3.4" << "" << "1234";
    QTest::newRow("blanks typed") << " 12 34 " << "" << "1234";
    QTest::newRow("a seventh digit") << "1234567" << "" << "123456";
    QTest::newRow("grouped code pasted") << "" << " 123 456\t" << "123456";
    QTest::newRow("paste with a letter refused") << "12" << "34x5" << "12";
    QTest::newRow("paste past six refused") << "12" << "34567" << "12";
  }
  // Typed characters are judged one by one, so 1a2-3.4 leaves 1234 and a seventh digit is ignored.
  // An insertion is judged whole once its blanks are dropped: 34567 after 12 would make seven
  // digits, so none of it is taken and 12 stays.
  void codeFieldTakesDigitsOnly() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    server->on("POST", kLogin,
               Response::json(200, {{"two_factor_required", true}, {"challenge_token", "c"}}));
    server->on("POST", kVerify, Response::json(422, {{"error", "That code is not valid."}}));
    TempStore t;
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "pa55");
    s.enterIn("password");
    QTRY_VERIFY(s.field("code")->isVisible());
    QLineEdit* code = s.field("code")->lineEdit();
    QTest::keyClicks(code, typed);
    if (!pasted.isEmpty()) code->insert(pasted);  // what a paste does
    QCOMPARE(code->text(), shown);
    s.enterIn("code");
    QVERIFY(server->waitForRequests(2));
    // What is shown is what is sent, even when short: the rows ending in 12 send a two-digit code
    // and leave the verdict to the server.
    QCOMPARE(server->requests()[1].json()["code"], Json(shown.toStdString()));
    QTRY_VERIFY(!s->busy());  // the attempt ends before its store goes
  }

  // The name is 139 characters long, too long for either label. The label keeps the full string in
  // fullText while text holds the shortened one, which must fit the label's inner width; that
  // width is known only once the window is laid out.
  void longTillNameEndsWithAnEllipsis() {
    TempStore t;
    const QString name = QStringLiteral("Front counter by the main entrance ").repeated(4).trimmed();
    QVERIFY(t->setDeviceName(name));
    Screen s(t.store());
    QVERIFY(QTest::qWaitForWindowExposed(s.screen.get()));
    for (const char* label : {"brandTill", "tillNameRowText"}) {
      auto* l = s.find<ElidedLabel>(label);
      QVERIFY(l->fullText().endsWith(name));
      QVERIFY2(l->text().endsWith(QChar(0x2026)), qPrintable(l->text()));
      QVERIFY(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width());
    }
  }

  void tillNameIsShownSentAndSaved_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "   "
                           << "ZTK POS";
    QTest::newRow("trimmed") << "  Front till "
                             << "Front till";
  }
  // The typed name shows in the row straight away, with blanks trimmed and a blank entry replaced
  // by ZTK POS. The brand panel keeps the stored name meanwhile, and the store changes only with a
  // successful sign-in.
  void tillNameIsShownSentAndSaved() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    server->on("POST", kLogin, Response::json(200, session("tok-1")));
    server->on("GET", kBootstrap, Response::json(200, bootJson()));
    TempStore t;
    QVERIFY(t->setDeviceName("Back office"));
    Screen s(t.store());
    auto* row = s.find<QAbstractButton>("tillNameRow");
    auto* rowText = s.find<QLabel>("tillNameRowText");
    auto* chevron = s.find<IconView>("tillNameChevron");
    QVERIFY(!s.field("tillName")->isVisible());
    QCOMPARE(chevron->name(), QStringLiteral("chevron-right"));
    // The row opens the name field, and the chevron's icon name tells which state it is in.
    QTest::mouseClick(row, Qt::LeftButton);
    QVERIFY(s.field("tillName")->isVisible());
    QCOMPARE(chevron->name(), QStringLiteral("chevron-left"));
    QCOMPARE(s.field("tillName")->text(), QStringLiteral("Back office"));
    s.type("tillName", typed);
    QCOMPARE(rowText->text(), QStringLiteral("Till name: ") + name);
    QCOMPARE(s->tillNameShown(), name);
    // Not saved before a sign-in.
    QCOMPARE(t->deviceName(), QStringLiteral("Back office"));
    QCOMPARE(s.find<QLabel>("brandTill")->text(), QStringLiteral("Till: Back office"));

    s.type("email", "amina@shop.ke");
    s.type("password", "pa55");
    s.enterIn("password");
    QTRY_COMPARE(s.changes, 1);
    QCOMPARE(server->requests()[0].json()["device_name"], Json(name.toStdString()));
    QCOMPARE(t->deviceName(), name);
  }

  // With no HTTP reply at all, the screen shows a fixed connection message. The origin is copied
  // before the server is destroyed, because it is read from that object.
  void unreachableServerSaysSo() {
    // Nothing listens there any more.
    const QString origin = server->origin();
    server.reset();
    ApiClient::setOriginForTests(origin);
    TempStore t;
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "pa55");
    s.enterIn("password");
    QTRY_COMPARE(s.shownError(),
                 QStringLiteral("Cannot reach Zentika. Check your connection and try again."));
    QVERIFY(!s->busy());
    QVERIFY(!t->token());
    QCOMPARE(s.changes, 0);
  }

  // The 400 ms reply keeps the first attempt open while a second click and a second Return are
  // tried; neither may send another login.
  void oneAttemptAtATime() {
    Response slow = Response::json(401, {{"error", "Wrong e-mail or password."}});
    slow.headDelayMs = 400;
    server->on("POST", kLogin, slow);
    TempStore t;
    Screen s(t.store());
    s.type("email", "amina@shop.ke");
    s.type("password", "pa55");
    s.enterIn("password");
    // Checked without waiting: the screen must be locked as soon as Return is handled, or a quick
    // second press could get through.
    QVERIFY(s->busy());
    auto* signIn = s.button("signIn");
    QVERIFY(!signIn->isEnabled());
    QVERIFY(signIn->busy());
    QVERIFY(!s.button("forgotPassword")->isEnabled());
    QTest::mouseClick(signIn, Qt::LeftButton);
    s.enterIn("password");
    QVERIFY(server->waitForRequests(1));
    QTRY_VERIFY(!s->busy());
    QCOMPARE(server->requests().size(), 1);
    QVERIFY(signIn->isEnabled());
    QCOMPARE(signIn->text(), QStringLiteral("Sign in"));
    QCOMPARE(s.shownError(), QStringLiteral("Wrong e-mail or password."));
    QVERIFY(s.button("forgotPassword")->isEnabled());
  }

  // A refused code keeps the challenge, so the user can try another one. Going back drops the
  // challenge, the code and the error but keeps e-mail and password.
  void differentAccountGoesBack() {
    server->on("POST", kLogin,
               Response::json(200, {{"two_factor_required", true}, {"challenge_token", "c"}}));
    server->on("POST", kVerify, Response::json(422, {{"error", "That code is not valid."}}));
    TempStore t;
    Screen s(t.store());
    QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
    s.type("email", "amina@shop.ke");
    s.type("password", "pa55");
    s.enterIn("password");
    QTRY_VERIFY(s.field("code")->isVisible());
    QTest::keyClicks(s.field("code")->lineEdit(), "000000");
    s.enterIn("code");
    QTRY_COMPARE(s.shownError(), QStringLiteral("That code is not valid."));
    QVERIFY(s->challengeToken());  // still on the code step
    QTest::mouseClick(s.button("useDifferentAccount"), Qt::LeftButton);
    QVERIFY(!s->challengeToken());
    QCOMPARE(s.shownError(), QString());
    QVERIFY(s.field("password")->isVisible());
    QCOMPARE(s.field("email")->text(), QStringLiteral("amina@shop.ke"));
    QCOMPARE(s.field("password")->text(), QStringLiteral("pa55"));
    QCOMPARE(s.field("code")->text(), QString());
    QCOMPARE(s.changes, 0);
  }

  // The show button stays disabled as long as the field may hold any part of the remembered
  // password; only emptying the field lifts that.
  void rememberedPasswordIsNeverShown() {
    TempStore t;
    QVERIFY(t->setRememberedPassword("amina@shop.ke", "s3cret!", true));
    Screen s(t.store());
    auto* password = s.field("password");
    auto* show = s.button("showPassword");
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!show->isEnabled());
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
    // Editing what is left of it does not make it showable either.
    QTest::mouseClick(password->lineEdit(), Qt::LeftButton);
    // Replaces the last character, which makes s3cretx: the text has changed, but nearly all of
    // the remembered password is still in it.
    QTest::keyClick(password->lineEdit(), Qt::Key_End);
    QTest::keyClick(password->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(password->lineEdit(), "x");
    QVERIFY(!show->isEnabled());
    // Once emptied, what is typed now can be shown.
    s.type("password", "");
    QVERIFY(show->isEnabled());
    QTest::keyClicks(password->lineEdit(), "typed-now");
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Normal);
    // The label names what the next click does, so it reads Hide while the text is visible.
    QCOMPARE(show->text(), QStringLiteral("Hide"));
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(show->text(), QStringLiteral("Show"));
  }

  // Works without the Screen helper, because the screen is deleted halfway. The counter is shared
  // with the callback, so even a late call would reach a live integer and be counted.
  void nothingReachesAClosedScreen() {
    Response slow = Response::json(200, session("tok-1"));
    slow.headDelayMs = 300;
    server->on("POST", kLogin, slow);
    server->on("GET", kBootstrap, Response::json(200, bootJson()));
    TempStore t;
    auto changes = std::make_shared<int>(0);
    auto* screen = new LoginScreen(t.store(), [changes] { ++*changes; });
    screen->resize(1280, 800);
    screen->show();
    auto* email = screen->findChild<ZtkTextField*>("email");
    auto* password = screen->findChild<ZtkTextField*>("password");
    QTest::keyClicks(email->lineEdit(), "amina@shop.ke");
    QTest::keyClicks(password->lineEdit(), "pa55");
    QTest::keyClick(password->lineEdit(), Qt::Key_Return);
    // Deleting only makes sense with the login on its way: the server has the request and holds
    // its reply for 300 ms.
    QVERIFY(server->waitForRequests(1));
    delete screen;  // the till closes the screen meanwhile
    // The attempt still finishes its steps, but calls nobody back.
    QVERIFY(server->waitForRequests(2));
    // The store is written after the screen is gone, so the attempt depends on the store outliving
    // it, not on the widget.
    QTRY_VERIFY(t->boot());
    QCOMPARE(t->token(), std::optional<QString>("tok-1"));
    // Gives a stray callback time to run before the counter is read.
    QTest::qWait(50);
    QCOMPARE(*changes, 0);
  }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because a Q_OBJECT class defined in a source file needs its generated code there, and Qt Test
// finds the slots through it.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
