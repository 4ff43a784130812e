/*
 * Drives the password reset dialog through the real sign-in screen, using typed keys and clicks
 * against a scripted back office. Before each test a fresh fake server is started and the API
 * client's static origin is pointed at it; a test may then replace the scripted reply, as long as
 * it does so before submitting. A test creates its temporary store first and the screen second, so
 * the screen is destroyed before the store it works on. Results are read in three places: the
 * dialog or the screen behind it, the requests the server recorded, and the remembered sign-in in
 * the store.
 */
#include <QCheckBox>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "screens/login_screen/login_screen.h"
#include "screens/login_screen/password_reset_dialog.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/colors.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/inline_alert.h"
#include "ui/snack.h"
#include "ui/text_field.h"

namespace {
using Response = FakeBackOffice::Response;

const char* const kReset = "/api/v1/pos/auth/reset-password";

// A sign-in screen with its reset dialog opened through "Forgot password?".
struct Reset {
  std::unique_ptr<LoginScreen> screen;
  // Becomes null once the dialog is deleted, which is how the tests detect that it has closed.
  // After a close, check it before dereferencing.
  QPointer<PasswordResetDialog> dialog;

  Reset(PosStore& store, const QString& signInEmail) {
    screen = std::make_unique<LoginScreen>(store, [] {});
    screen->resize(1280, 800);
    screen->show();
    QLineEdit* email = field(screen.get(), "email")->lineEdit();
    // Text already in the field would otherwise be mixed with the typed address.
    email->clear();
    QTest::keyClicks(email, signInEmail);
    QTest::mouseClick(screen->findChild<ZtkButton*>("forgotPassword"), Qt::LeftButton);
    // findChild gives null when the click opened nothing; opensWithTheSignInEmail checks for that
    // explicitly.
    dialog = screen->findChild<PasswordResetDialog*>();
  }

  // Static so that tests can also search the sign-in screen, which has its own "email" and
  // "password" fields. A missing name gives null, after a warning that says which one it was.
  static ZtkTextField* field(QObject* in, const char* name) {
    auto* f = in->findChild<ZtkTextField*>(QString::fromLatin1(name));
    if (!f) qWarning("no field %s", name);
    return f;
  }
  ZtkTextField* field(const char* name) const { return field(dialog.data(), name); }
  ZtkButton* button(const char* name) const {
    return dialog->findChild<ZtkButton*>(QString::fromLatin1(name));
  }
  // Replaces the content instead of adding to it, since cashierEmail starts with the sign-in
  // address. An empty text leaves the field empty.
  void type(const char* name, const QString& text) const {
    QLineEdit* edit = field(name)->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  void fill(const QString& cashier, const QString& manager, const QString& pin,
            const QString& password, const QString& confirm) const {
    type("cashierEmail", cashier);
    type("managerEmail", manager);
    type("managerPin", pin);
    type("newPassword", password);
    type("confirmPassword", confirm);
  }
  void submit() const { QTest::mouseClick(button("resetSubmit"), Qt::LeftButton); }
  // An empty result means that no error is visible, even if the hidden alert still holds a
  // message. isVisible() also depends on the parents, so the dialog itself has to be showing.
  QString shownError() const {
    auto* alert = dialog->findChild<InlineAlert*>("resetError");
    return alert->isVisible() ? alert->message() : QString();
  }
};
}  // namespace

// Qt Test runs the private slots. A slot ending in _data supplies the rows for the slot of the
// same name, and init() and cleanup() surround each row, so no server state passes from one row to
// the next.
class TestPasswordReset : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeBackOffice> server;

 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  void init() {
    server = std::make_unique<FakeBackOffice>();
    // The default reply is success. Tests that need a delay or a refusal register their own for
    // the same path.
    server->on("POST", kReset, Response::json(200, {{"ok", true}}));
    // The screen is given only a store, so this static origin is what leads its requests to the
    // fake server.
    ApiClient::setOriginForTests(server->origin());
  }
  void cleanup() {
    // The origin is static and would outlive the test, so it is replaced before the server behind
    // it goes away. The server may already be gone here, because showsTheServersMessage destroys
    // it early; resetting a null pointer does nothing.
    ApiClient::setOriginForTests(QString());
    server.reset();
  }

  void opensWithTheSignInEmail() {
    TempStore t;
    Reset r(t.store(), "  amina@shop.ke ");
    QVERIFY(r.dialog);
    QVERIFY(r.dialog->isVisible());
    QCOMPARE(r.dialog->title(), QStringLiteral("Reset a password"));
    QCOMPARE(r.field("cashierEmail")->text(), QStringLiteral("amina@shop.ke"));
    for (const char* name : {"managerEmail", "managerPin", "newPassword", "confirmPassword"})
      QCOMPARE(r.field(name)->text(), QString());
    for (const char* name : {"managerPin", "newPassword", "confirmPassword"})
      QCOMPARE(r.field(name)->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(r.button("resetCancel")->text(), QStringLiteral("Cancel"));
    QCOMPARE(r.button("resetSubmit")->text(), QStringLiteral("Reset password"));
    QCOMPARE(r.shownError(), QString());
    // A tap outside does not close it; Cancel does.
    QTest::mouseClick(r.dialog, Qt::LeftButton, {}, QPoint(4, 4));
    // The pointer comes first so that a dialog that did close fails the check instead of being
    // dereferenced.
    QVERIFY(r.dialog && r.dialog->isVisible());
    QTest::mouseClick(r.button("resetCancel"), Qt::LeftButton);
    // The dialog is deleted through the event loop, not within the click, so this has to wait.
    QTRY_VERIFY(!r.dialog);
    QVERIFY(server->requests().isEmpty());
  }

  // Several rows break more than one rule, and the expected message shows which check wins:
  // missing entries first, then length, then the match. In the first row "short" has 5 characters
  // and differs from "x", yet the message is about the missing entries.
  void checksRunInOrder_data() {
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    const QString emails = "Enter the cashier email, manager email and PIN.";
    const QString length = "The new password needs at least 8 characters.";
    const QString match = "The two passwords do not match.";
    QTest::newRow("everything missing, short password") << ""
                                                        << ""
                                                        << ""
                                                        << "short"
                                                        << "x" << emails;
    // Blanks count as missing in an e-mail field, unlike in the PIN, where sendsTheResetAndSaysSo
    // gets two blanks accepted.
    QTest::newRow("cashier of blanks") << "  "
                                       << "m@shop.ke"
                                       << "1234"
                                       << "longenough"
                                       << "longenough" << emails;
    QTest::newRow("manager missing") << "c@shop.ke"
                                     << ""
                                     << "1234"
                                     << "longenough"
                                     << "longenough" << emails;
    QTest::newRow("no PIN, short password") << "c@shop.ke"
                                            << "m@shop.ke"
                                            << ""
                                            << "short"
                                            << "short" << emails;
    // One below the limit of 8, with equal passwords so that only the length can fail. The
    // accepted side of the limit is the 8 blanks in sendsTheResetAndSaysSo.
    QTest::newRow("seven characters") << "c@shop.ke"
                                      << "m@shop.ke"
                                      << "1234"
                                      << "1234567"
                                      << "1234567" << length;
    QTest::newRow("short and different") << "c@shop.ke"
                                         << "m@shop.ke"
                                         << "1234"
                                         << "short"
                                         << "other" << length;
    // Only the case of the last letter differs, so the comparison must be case-sensitive.
    QTest::newRow("different") << "c@shop.ke"
                               << "m@shop.ke"
                               << "1234"
                               << "longenough"
                               << "longenougH" << match;
    // 10 characters against 11: the confirmation is compared untrimmed.
    QTest::newRow("confirmation with a blank") << "c@shop.ke"
                                               << "m@shop.ke"
                                               << "1234"
                                               << "longenough"
                                               << "longenough " << match;
  }
  void checksRunInOrder() {
    QFETCH(QString, cashier);
    QFETCH(QString, manager);
    QFETCH(QString, pin);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    TempStore t;
    Reset r(t.store(), "");
    r.fill(cashier, manager, pin, password, confirm);
    r.submit();
    // Read straight after the click without waiting, so the checks must finish within the click
    // itself.
    QCOMPARE(r.shownError(), message);
    QVERIFY(!r.dialog->busy());
    // Gives a request sent by mistake time to reach the server; without the pause the empty list
    // would prove little.
    QTest::qWait(50);
    QVERIFY(server->requests().isEmpty());
    QVERIFY(r.dialog->isVisible());
  }

  void sendsTheResetAndSaysSo() {
    Response slow = Response::json(200, {{"ok", true}});
    // Holds the reply back for 300 ms, leaving time to look at the dialog while the reset is
    // running.
    slow.headDelayMs = 300;
    server->on("POST", kReset, slow);
    TempStore t;
    Reset r(t.store(), "");
    // A PIN of blanks and a password of 8 blanks pass the checks; Enter in
    // the last field submits.
    r.fill(" Cashier@Shop.KE ", " Boss@Shop.KE", "  ", "        ", "        ");
    QTest::keyClick(r.field("confirmPassword")->lineEdit(), Qt::Key_Return);
    QVERIFY(r.dialog->busy());
    auto* submit = r.button("resetSubmit");
    auto* cancel = r.button("resetCancel");
    QVERIFY(!submit->isEnabled());
    QVERIFY(submit->busy());
    QVERIFY(!cancel->isEnabled());
    // Neither closed nor sent twice while it runs.
    QTest::mouseClick(submit, Qt::LeftButton);
    QTest::keyClick(r.field("confirmPassword")->lineEdit(), Qt::Key_Return);
    QTest::keyClick(r.dialog, Qt::Key_Escape);
    QTest::mouseClick(r.dialog, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(r.dialog && r.dialog->isVisible());

    QVERIFY(server->waitForRequests(1));
    QTRY_VERIFY(!r.dialog);
    // Exactly one, despite the extra click and the second Enter above.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests()[0].json(), (Json{{"manager_email", "boss@shop.ke"},
                                                 {"manager_pin", "  "},
                                                 {"staff_email", "cashier@shop.ke"},
                                                 {"new_password", "        "}}));
    QVERIFY(!server->requests()[0].hasHeader("Authorization"));
    // Looked up on the screen, because the dialog is already gone when the message shows.
    ZtkSnack* snack = ZtkSnack::current(r.screen.get());
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("Password reset. Sign in with the new password."));
    QCOMPARE(snack->background(), ZtkColors::success);
    // Nothing of it is kept.
    QVERIFY(!t->rememberPassword());
    QVERIFY(!t->rememberedPassword());
  }

  void comparesTheEmailThatWasReset() {
    TempStore t;
    QVERIFY(t->setRememberedPassword("amina@shop.ke", "old-pass", true));
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 300;
    server->on("POST", kReset, slow);
    Reset r(t.store(), "");
    r.fill("amina@shop.ke", "boss@shop.ke", "4321", "new-password", "new-password");
    r.submit();
    QVERIFY(r.dialog->busy());
    // Someone edits the field while the reset runs: the reset was for Amina.
    r.field("cashierEmail")->lineEdit()->setText("otieno@shop.ke");
    QVERIFY(server->waitForRequests(1));
    QTRY_VERIFY(!r.dialog);
    QVERIFY(!t->rememberPassword());
    QVERIFY(!t->rememberedPassword());
  }

  void forgetsTheRememberedSignInOfThatCashier_data() {
    QTest::addColumn<bool>("remembering");
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("same e-mail, other case") << true << " AMINA@shop.ke " << true;
    QTest::newRow("another cashier") << true << "otieno@shop.ke" << false;
    QTest::newRow("nothing remembered") << false << "amina@shop.ke" << false;
  }
  void forgetsTheRememberedSignInOfThatCashier() {
    QFETCH(bool, remembering);
    QFETCH(QString, cashier);
    QFETCH(bool, forgotten);
    TempStore t;
    if (remembering)
      QVERIFY(t->setRememberedPassword("Amina@Shop.ke", "old-pass", true));
    else
      QVERIFY(t->setRememberedPassword("Amina@Shop.ke", "", false));
    Reset r(t.store(), "amina@shop.ke");
    r.fill(cashier, "boss@shop.ke", "4321", "new-password", "new-password");
    r.submit();
    QVERIFY(server->waitForRequests(1));
    QTRY_VERIFY(!r.dialog);
    QTRY_VERIFY(ZtkSnack::current(r.screen.get()));

    auto* box = r.screen->findChild<QCheckBox*>("remember");
    auto* password = Reset::field(r.screen.get(), "password");
    auto* email = Reset::field(r.screen.get(), "email");
    // The address typed on the sign-in screen stays in every row, even when the remembered one is
    // dropped.
    QCOMPARE(email->text(), QStringLiteral("amina@shop.ke"));
    if (forgotten) {
      // Store and screen are checked separately: clearing only the store would leave the old
      // password in the open form.
      QVERIFY(!t->rememberPassword());
      QVERIFY(!t->rememberedEmail());
      QVERIFY(!t->rememberedPassword());
      QVERIFY(!box->isChecked());
      QCOMPARE(password->text(), QString());
    } else {
      QCOMPARE(t->rememberPassword(), remembering);
      QCOMPARE(box->isChecked(), remembering);
      if (remembering) {
        QCOMPARE(t->rememberedEmail(), std::optional<QString>("Amina@Shop.ke"));
        QCOMPARE(t->rememberedPassword(), std::optional<QString>("old-pass"));
        // The test never typed this; the screen filled it in from the store.
        QCOMPARE(password->text(), QStringLiteral("old-pass"));
      } else {
        QVERIFY(!t->rememberedEmail());
      }
    }
  }

  void nothingChangesOnceTheDialogIsClosed() {
    // A session change closes every dialog, also one whose reset runs.
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 300;
    server->on("POST", kReset, slow);
    TempStore t;
    QVERIFY(t->setRememberedPassword("amina@shop.ke", "old-pass", true));
    Reset r(t.store(), "amina@shop.ke");
    r.fill("amina@shop.ke", "boss@shop.ke", "4321", "new-password", "new-password");
    r.submit();
    QVERIFY(server->waitForRequests(1));
    // Closes from code, which works while the reset runs although Esc and outside taps are ignored
    // then. The request has already reached the server, so only the handling of its reply is cut
    // off.
    r.dialog->reject();
    QTRY_VERIFY(!r.dialog);
    // Longer than the 300 ms delay, so the reply has had time to arrive before the checks that
    // nothing changed.
    QTest::qWait(400);
    QVERIFY(!ZtkSnack::current(r.screen.get()));
    QCOMPARE(t->rememberedPassword(), std::optional<QString>("old-pass"));
    QVERIFY(r.screen->findChild<QCheckBox*>("remember")->isChecked());
  }

  // The first text is sent by the server and must appear word for word. The second cannot come
  // from a server, so the client has to supply it.
  void showsTheServersMessage_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused manager") << true << "That PIN is not right for this manager.";
    QTest::newRow("no connection")
        << false << "Cannot reach Zentika. Check your connection and try again.";
  }
  void showsTheServersMessage() {
    QFETCH(bool, reachable);
    QFETCH(QString, message);
    server->on("POST", kReset, Response::json(403, {{"error", message.toStdString()}}));
    if (!reachable) {
      // Copied first because the server object provides it. With the server destroyed, requests go
      // to an address where the fake no longer answers, and the 403 scripted above is never sent.
      const QString origin = server->origin();
      server.reset();
      ApiClient::setOriginForTests(origin);
    }
    TempStore t;
    QVERIFY(t->setRememberedPassword("amina@shop.ke", "old-pass", true));
    Reset r(t.store(), "amina@shop.ke");
    r.fill("amina@shop.ke", "boss@shop.ke", "0000", "new-password", "new-password");
    r.submit();
    QTRY_COMPARE(r.shownError(), message);
    QVERIFY(r.dialog->isVisible());
    QVERIFY(!r.dialog->busy());
    QVERIFY(r.button("resetCancel")->isEnabled());
    QCOMPARE(r.button("resetSubmit")->text(), QStringLiteral("Reset password"));
    // The entries survive a failure, so a wrong PIN can be corrected without typing everything
    // again.
    QCOMPARE(r.field("managerPin")->text(), QStringLiteral("0000"));
    QCOMPARE(r.field("newPassword")->text(), QStringLiteral("new-password"));
    // Only a successful reset drops the remembered sign-in.
    QVERIFY(t->rememberPassword());
    QVERIFY(!ZtkSnack::current(r.screen.get()));
    // Esc closes it again now.
    QTest::keyClick(r.dialog, Qt::Key_Escape);
    QTRY_VERIFY(!r.dialog);
  }
};

// Supplies main() with an application object, which the widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPasswordReset)
#include "tst_password_reset.moc"
