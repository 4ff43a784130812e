/*
 * Drives the manager approval dialog as a cashier and manager would, with real key presses and
 * clicks, against a fake back office in the same process. ask() opens the dialog on the page of a
 * Till and collects the outcome in an Asked, which counts how often the callback ran and keeps its
 * last value. Tests register the server's reply before they submit, then wait for the request, the
 * error text or the answer, because replies arrive through the event loop. The server lives for
 * the whole run, while its request log and the client are renewed before each row. Across the
 * tests one rule holds: a failure leaves the dialog open without an answer, and a success or a
 * cancel answers once.
 */
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <optional>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "support/fake_backoffice.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/text_field.h"

using Response = FakeBackOffice::Response;
// Makes Json known to Qt's meta type system for the Json columns and QFETCH. The macro specialises
// a template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Json)

namespace {
// Used both to register replies and to check the path of the request that arrived.
const QByteArray kPath = "/api/v1/pos/auth/verify-manager";

// A till window with a navigator showing one page.
struct Till {
  // The window owns the layout and the navigator, so the whole till goes when the struct leaves
  // scope. A test's Till must outlive its use of the dialog shown on it.
  QWidget window;
  Navigator* nav;
  QWidget* page;
  Till() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    page = new QWidget;
    nav->setHome(page);
    window.resize(1280, 800);
    window.show();
  }
};

// One request for approval and what came back.
struct Asked {
  // A QPointer turns null once the dialog is destroyed, which is how tests see that it is really
  // gone and not just hidden. The finders below dereference it, so they may be called only while
  // the dialog exists.
  QPointer<ApprovalDialog> dialog;
  // A count and not a flag, so that a second call of the callback is noticed.
  int answers = 0;
  std::optional<ManagerApproval> approval;
  ZtkTextField* email() const { return dialog->findChild<ZtkTextField*>("approvalEmail"); }
  ZtkTextField* pin() const { return dialog->findChild<ZtkTextField*>("approvalPin"); }
  ZtkButton* approve() const { return dialog->findChild<ZtkButton*>("approvalApprove"); }
  ZtkButton* cancel() const { return dialog->findChild<ZtkButton*>("approvalCancel"); }
  // Gives the message on show, or an empty string when the alert is hidden or absent.
  // isVisibleTo() asks about visibility relative to the dialog, so the state of the till window
  // does not matter.
  QString error() const {
    auto* alert = dialog->findChild<InlineAlert*>("approvalError");
    return alert && alert->isVisibleTo(dialog) ? alert->message() : QString();
  }
};

// Opens a request and records its result. The callback shares ownership of the Asked, so a late
// answer still writes to live memory even if the test has dropped its own pointer. There is no
// ownership cycle, since the Asked holds the dialog weakly.
std::shared_ptr<Asked> ask(Till& till, ApiClient* api, const QString& permission = "price_override",
                           const QString& ref = "0b7c8c1e-3c55-4d7e-9a4f-1f0e2a9b6c11") {
  auto asked = std::make_shared<Asked>();
  asked->dialog =
      requestManagerApproval(till.page,
                             {.api = api,
                              .permission = permission,
                              .title = "Change a price",
                              .message = "Changing a price needs the price-override right.",
                              .ref = ref},
                             [asked](const std::optional<ManagerApproval>& a) {
                               ++asked->answers;
                               asked->approval = a;
                             });
  return asked;
}

// Sends key events one by one, as typing does, so the dialog reacts to each change. The text goes
// in at the cursor and does not replace what is already there.
void type(ZtkTextField* field, const QString& text) {
  field->lineEdit()->setFocus();
  QTest::keyClicks(field->lineEdit(), text);
}
}  // namespace

class TestApprovalDialog : public QObject {
  Q_OBJECT
  FakeBackOffice server_;
  // Recreated in init(), so no row inherits a client from the row before.
  std::unique_ptr<ApiClient> api_;

 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  void init() {
    // Lets a row check requests().size() as its own count, although the server is shared by the
    // whole class.
    server_.clearRequests();
    api_ = std::make_unique<ApiClient>(server_.origin());
    api_->setToken(QStringLiteral("session-tok"));
  }
  // The answer function set by testsCanAnswerForTheManager() captures a local list by reference,
  // so it must not stay installed after that test.
  void cleanup() { setApprovalAnswerForTests({}); }

  void opensWithTheRequestAndTheFocusInTheEmail() {
    Till till;
    // Keyboard focus is given only in an active window, so the focus check and the typing would be
    // unreliable without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get());
    QVERIFY(asked->dialog);
    QCOMPARE(till.nav->openDialogs(), QList<QDialog*>{asked->dialog.data()});
    QCOMPARE(asked->dialog->findChild<QLabel*>("approvalTitle")->text(),
             QStringLiteral("Change a price"));
    QCOMPARE(asked->dialog->findChild<QLabel*>("approvalMessage")->text(),
             QStringLiteral("Changing a price needs the price-override right."));
    QCOMPARE(asked->email()->label(), QStringLiteral("Manager email"));
    QCOMPARE(asked->pin()->label(), QStringLiteral("Manager PIN"));
    QCOMPARE(asked->pin()->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(asked->email()->lineEdit()->echoMode(), QLineEdit::Normal);
    QTRY_VERIFY(asked->email()->lineEdit()->hasFocus());
    QCOMPARE(asked->approve()->text(), QStringLiteral("Approve"));
    QCOMPARE(asked->cancel()->text(), QStringLiteral("Cancel"));
    // Both fields are still empty, so there is nothing to submit, whereas cancelling is possible
    // from the start.
    QVERIFY(!asked->approve()->isEnabled());
    QVERIFY(asked->cancel()->isEnabled());
    QVERIFY(asked->error().isEmpty());

    // A tap outside the card keeps it open; Esc cancels.
    QTest::mouseClick(asked->dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(asked->dialog->isVisible());
    QCOMPARE(asked->answers, 0);
    QTest::keyClick(asked->email()->lineEdit(), Qt::Key_Escape);
    // Esc answers at once with no approval. The dialog object goes a little later, hence the
    // waiting check that follows.
    QCOMPARE(asked->answers, 1);
    QVERIFY(!asked->approval);
    QTRY_VERIFY(asked->dialog.isNull());
    QCOMPARE(server_.requests().size(), 0);
  }

  void approveFollowsWhatIsTyped_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("ready");
    QTest::newRow("both typed") << "m@shop.ke"
                                << "1234" << true;
    // The e-mail is judged without its outer blanks, so blanks alone count as nothing typed.
    QTest::newRow("e-mail of blanks") << "   "
                                      << "1234" << false;
    QTest::newRow("no PIN") << "m@shop.ke"
                            << "" << false;
    // The PIN is taken as typed, without trimming, so two blanks are enough to enable the button.
    QTest::newRow("PIN of blanks counts") << "m@shop.ke"
                                          << "  " << true;
  }
  void approveFollowsWhatIsTyped() {
    QFETCH(QString, email);
    QFETCH(QString, pin);
    QFETCH(bool, ready);
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get());
    type(asked->email(), email);
    type(asked->pin(), pin);
    QCOMPARE(asked->approve()->isEnabled(), ready);
    // Enter in the PIN field submits only when ready.
    server_.on("POST", kPath, Response::json(403, {{"error", "Wrong PIN."}}));
    QTest::keyClick(asked->pin()->lineEdit(), Qt::Key_Return);
    if (ready) {
      QVERIFY(server_.waitForRequests(1));
      QTRY_COMPARE(asked->error(), QStringLiteral("Wrong PIN."));
    } else {
      // Gives a request that should not have been sent time to reach the server before the count
      // is read.
      QTest::qWait(100);
      QCOMPARE(server_.requests().size(), 0);
      QVERIFY(!asked->dialog->busy());
    }
    QCOMPARE(asked->answers, 0);
  }

  void sendsTheCheckAndYieldsTheApproval_data() {
    QTest::addColumn<QString>("permission");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("sentEmail");
    QTest::addColumn<qint64>("approverId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");  // "<none>" when absent
    const QString ref = "0b7c8c1e-3c55-4d7e-9a4f-1f0e2a9b6c11";
    QTest::newRow("full reply") << "price_override" << ref << "  Wanjiru@Shop.CO.KE "
                                << "4321"
                                << Json{{"approver", {{"id", 7}, {"name", "Wanjiru K."}}},
                                        {"token", "apt-77"}}
                                << "wanjiru@shop.co.ke" << qint64(7) << "Wanjiru K."
                                << "apt-77";
    // A reply without an approver is still an approval: the id falls back to 0, the name to
    // "Manager", and the token stays unset. The blanks around the PIN reach the server.
    QTest::newRow("no approver, no token")
        << "price_override" << ref << "m@shop.ke"
        << " 12 " << Json::object() << "m@shop.ke" << qint64(0) << "Manager"
        << "<none>";
    QTest::newRow("nulls") << "price_override" << ref << "m@shop.ke"
                           << "1" << Json{{"approver", nullptr}, {"token", nullptr}} << "m@shop.ke"
                           << qint64(0) << "Manager"
                           << "<none>";
    // The fields are read with different strictness: an id given as text counts as 0, while a
    // number is accepted as name or token and turned into text.
    QTest::newRow("id as text, name as number")
        << "price_override" << ref << "m@shop.ke"
        << "1" << Json{{"approver", {{"id", "7"}, {"name", 12}}}, {"token", 99}} << "m@shop.ke"
        << qint64(0) << "12"
        << "99";
    // 7.9 becomes 7, cut and not rounded to 8.
    QTest::newRow("fractional id is cut")
        << "price_override" << ref << "m@shop.ke"
        << "1" << Json{{"approver", {{"id", 7.9}}}} << "m@shop.ke" << qint64(7) << "Manager"
        << "<none>";
    QTest::newRow("offline switch: empty reference")
        << "offline"
        << ""
        << "M@SHOP.KE"
        << "0000" << Json{{"approver", {{"id", 3}}}} << "m@shop.ke" << qint64(3) << "Manager"
        << "<none>";
  }
  void sendsTheCheckAndYieldsTheApproval() {
    QFETCH(QString, permission);
    QFETCH(QString, ref);
    QFETCH(QString, email);
    QFETCH(QString, pin);
    QFETCH(Json, reply);
    QFETCH(QString, sentEmail);
    QFETCH(qint64, approverId);
    QFETCH(QString, name);
    QFETCH(QString, token);
    server_.on("POST", kPath, Response::json(200, reply));
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get(), permission, ref);
    type(asked->email(), email);
    type(asked->pin(), pin);
    QTest::mouseClick(asked->approve(), Qt::LeftButton);
    QVERIFY(server_.waitForRequests(1));
    // The request reaching the server is not the end; the callback runs once the reply has come
    // back, so this needs a wait of its own.
    QTRY_COMPARE(asked->answers, 1);

    const auto& request = server_.requests()[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), kPath);
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer session-tok"));
    const Json expected = {{"email", sentEmail.toStdString()},
                           {"pin", pin.toStdString()},
                           {"permission", permission.toStdString()},
                           {"ref", ref.toStdString()}};
    // The whole body is compared, so an extra or missing field fails too. Comparing text makes a
    // failure print both bodies.
    QCOMPARE(QString::fromStdString(request.json().dump()),
             QString::fromStdString(expected.dump()));

    QVERIFY(asked->approval);
    QCOMPARE(asked->approval->approverId, approverId);
    QCOMPARE(asked->approval->name, name);
    // Tells a missing token from any text the server could have sent in these rows.
    QCOMPARE(asked->approval->token.value_or("<none>"), token);
    QTRY_VERIFY(asked->dialog.isNull());
  }

  void failuresKeepTheDialogOpen_data() {
    QTest::addColumn<int>("status");  // 0: server unreachable
    QTest::addColumn<Json>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("unreachable") << 0 << Json()
                                 << "Manager approval needs a connection to verify the PIN.";
    QTest::newRow("wrong PIN") << 403 << Json{{"error", "Invalid manager PIN."}}
                               << "Invalid manager PIN.";
    // A 401 here concerns the manager's rights, so the dialog shows the server's text and stays
    // open like after any other refusal.
    QTest::newRow("401 is only a message")
        << 401 << Json{{"error", "Manager lacks price override."}}
        << "Manager lacks price override.";
    // Status 200 is not enough: an approver that is present but not an object makes the answer
    // unreadable, unlike a null or missing one, which is accepted above.
    QTest::newRow("approver is not an object")
        << 200 << Json{{"approver", Json::array()}}
        << "The server's answer could not be read. Try again or cancel.";
    // The client itself refuses a reply that is not an object.
    QTest::newRow("reply is not an object")
        << 200 << Json::array() << "Unexpected response from server.";
  }
  void failuresKeepTheDialogOpen() {
    QFETCH(int, status);
    QFETCH(Json, body);
    QFETCH(QString, error);
    // Declared before the Till, so at the end of the test it is destroyed after the window.
    std::unique_ptr<ApiClient> unreachable;
    ApiClient* api = api_.get();
    if (status == 0) {
      // A real server is started just to get a valid origin; once it is gone, a connection to that
      // origin fails.
      auto gone = std::make_unique<FakeBackOffice>();
      const QString origin = gone->origin();
      gone.reset();  // nothing listens there any more
      unreachable = std::make_unique<ApiClient>(origin);
      api = unreachable.get();
    } else {
      server_.on("POST", kPath, Response::json(status, body));
    }
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api);
    type(asked->email(), "m@shop.ke");
    type(asked->pin(), "1234");
    QTest::mouseClick(asked->approve(), Qt::LeftButton);
    QTRY_COMPARE(asked->error(), error);
    QVERIFY(asked->dialog->isVisible());
    QVERIFY(!asked->dialog->busy());
    QCOMPARE(asked->answers, 0);
    // Only the PIN is cleared; the manager can type it again and retry.
    QCOMPARE(asked->pin()->text(), QString());
    QCOMPARE(asked->email()->text(), QStringLiteral("m@shop.ke"));
    QVERIFY(asked->cancel()->isEnabled());
    // Follows from the cleared PIN: the button is ready again as soon as one character is typed.
    QVERIFY(!asked->approve()->isEnabled());
    // The caption is blank while a check runs, so this shows that it has been restored.
    QCOMPARE(asked->approve()->text(), QStringLiteral("Approve"));
    type(asked->pin(), "1");
    QVERIFY(asked->approve()->isEnabled());

    // A later success clears the message.
    server_.on("POST", kPath, Response::json(200, {{"approver", {{"id", 1}}}}));
    if (status == 0) {
      unreachable = std::make_unique<ApiClient>(server_.origin());
      // The dialog keeps its client; a new dialog on a reachable server works.
      QTest::mouseClick(asked->cancel(), Qt::LeftButton);
      QCOMPARE(asked->answers, 1);
      QVERIFY(!asked->approval);
      return;
    }
    QTest::mouseClick(asked->approve(), Qt::LeftButton);
    // The old message goes at the click, before the new reply is in; this line runs before the
    // event loop can deliver one.
    QVERIFY(asked->error().isEmpty());
    QTRY_COMPARE(asked->answers, 1);
    QVERIFY(asked->approval);
  }

  // In a short window the dialog scrolls; a failure brings its message into
  // view under the fields.
  void errorIsScrolledIntoView() {
    server_.on("POST", kPath, Response::json(403, {{"error", "Invalid manager PIN."}}));
    Till till;
    // So low that the content does not fit, which is what makes the dialog scroll.
    till.window.resize(1280, 360);
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get());
    auto* body = asked->dialog->findChild<DialogBody*>();
    // The scroll range is known only after layout. Without this check the test could pass in a
    // window where everything fits anyway.
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    type(asked->email(), "m@shop.ke");
    type(asked->pin(), "1234");
    QTest::keyClick(asked->pin()->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(asked->error(), QStringLiteral("Invalid manager PIN."));
    auto* alert = asked->dialog->findChild<InlineAlert*>("approvalError");
    // The alert's rectangle is mapped into viewport coordinates and must lie wholly inside. It is
    // retried because layout and scrolling may settle after the text has been set.
    QTRY_VERIFY(body->viewport()->rect().contains(
        QRect(alert->mapTo(body->viewport(), QPoint(0, 0)), alert->size())));
    asked->dialog->reject();
  }

  void busyWhileTheCheckRuns() {
    Response slow = Response::json(200, {{"approver", {{"id", 5}, {"name", "Otieno"}}}});
    // Holds the reply back for 400 ms, long enough to look at the busy state and try every way
    // out.
    slow.headDelayMs = 400;
    server_.on("POST", kPath, slow);
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get());
    type(asked->email(), "m@shop.ke");
    type(asked->pin(), "1234");
    QTest::keyClick(asked->pin()->lineEdit(), Qt::Key_Return);
    // Read straight after the key press, without a wait: the dialog has to be busy before control
    // returns to the event loop, or a second Enter could slip in.
    QVERIFY(asked->dialog->busy());
    QVERIFY(!asked->cancel()->isEnabled());
    QVERIFY(!asked->approve()->isEnabled());
    QVERIFY(asked->approve()->busy());
    QVERIFY(asked->approve()->text().isEmpty());
    // Neither Esc, Cancel, a second Enter nor a tap outside does anything now.
    QTest::keyClick(asked->pin()->lineEdit(), Qt::Key_Escape);
    QTest::mouseClick(asked->cancel(), Qt::LeftButton);
    QTest::keyClick(asked->pin()->lineEdit(), Qt::Key_Return);
    QTest::mouseClick(asked->dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(asked->dialog->isVisible());
    QCOMPARE(asked->answers, 0);
    QTRY_COMPARE(asked->answers, 1);
    // The second Enter sent nothing; the one answer belongs to the first request.
    QCOMPARE(server_.requests().size(), 1);
    QCOMPARE(asked->approval->name, QStringLiteral("Otieno"));
  }

  void aReplyAfterTheDialogClosedIsDropped() {
    Response slow = Response::json(200, {{"approver", {{"id", 5}}}});
    slow.headDelayMs = 300;
    server_.on("POST", kPath, slow);
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    auto asked = ask(till, api_.get());
    type(asked->email(), "m@shop.ke");
    type(asked->pin(), "1234");
    QTest::mouseClick(asked->approve(), Qt::LeftButton);
    // The request must be under way before the dialog closes, otherwise there would be no late
    // reply to drop.
    QVERIFY(server_.waitForRequests(1));
    // A session change closes every dialog.
    till.nav->popToFirst();
    // Closing from outside counts as a cancel and answers immediately, without an approval.
    QCOMPARE(asked->answers, 1);
    QVERIFY(!asked->approval);
    // Twice the 300 ms delay, so the reply has had time to arrive. The count must still be 1, as
    // callers rely on getting one answer.
    QTest::qWait(600);
    QCOMPARE(asked->answers, 1);
    QVERIFY(!asked->approval);
  }

  // With an answer function installed no dialog is created and no request is sent. The function
  // receives the full request and may also return an empty optional, the value a cancel gives.
  void testsCanAnswerForTheManager() {
    QList<ManagerApprovalRequest> seen;
    setApprovalAnswerForTests(
        [&](const ManagerApprovalRequest& r) -> std::optional<ManagerApproval> {
          seen << r;
          return ManagerApproval{9, "Achieng", "t"};
        });
    Till till;
    auto asked = ask(till, api_.get(), "offline", "");
    QVERIFY(!asked->dialog);
    // The delay keeps the order callers know from the real dialog: the callback does not run
    // inside the call that makes the request.
    QCOMPARE(asked->answers, 0);  // answered on the next turn of the event loop
    QTRY_COMPARE(asked->answers, 1);
    QCOMPARE(asked->approval->name, QStringLiteral("Achieng"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].permission, QStringLiteral("offline"));
    QCOMPARE(server_.requests().size(), 0);
  }
};

// Creates a full QApplication, which the widgets, focus and key events need.
QTEST_MAIN(TestApprovalDialog)
#include "tst_approval_dialog.moc"
