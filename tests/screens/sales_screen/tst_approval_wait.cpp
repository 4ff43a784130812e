// The wait for a manager's decision, ticked by hand against a scripted back
// office: when it polls, what each status does, execute exactly once (and
// again only when the first never arrived), cancel, and the one end.
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "icons/icons.h"
#include "screens/sales_screen/approval_wait.h"
#include "screens/sales_screen/approval_wait_dialog.h"
#include "support/fake_backoffice.h"
#include "theme/theme.h"

// Drives an ApprovalWait against a local FakeBackOffice, with a ManualTicker in place of the poll
// timer, so that polls after the first come only when a test asks for one. Each scenario scripts
// replies by method and path, starts the wait, runs the event loop until a call settles or the end
// arrives, then checks request counts, state and the answer. A reply must be scripted before the
// tick that fetches it. Apart from the dialog and label checks, the tests share the Waiting
// fixture; the dialog gets its ticker from a factory instead.
Q_DECLARE_METATYPE(Json)

namespace {
using Response = FakeBackOffice::Response;

// The 17 in these paths must match the id in request(), since the wait asks for the request by its
// id.
const QByteArray kPoll = "/api/v1/pos/approvals/17";
const QByteArray kExecute = "/api/v1/pos/approvals/17/execute";
const QByteArray kCancel = "/api/v1/pos/approvals/17/cancel";

// Builds one approval request, used both as the wait's starting point and inside poll replies.
Json request(const char* status, Json extra = Json::object()) {
  Json r{{"id", 17},
         {"action", "void"},
         {"action_label", "Void"},
         {"sale_id", 7},
         {"sale_no", "WL-7"},
         {"requester", "Amina"},
         {"status", status},
         {"expires_at", "2026-03-05T07:55:00Z"}};
  // Assigning by key adds a new field or replaces a default: a location makes nine fields out of
  // eight, while a second status would overwrite the first.
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Wraps the request under "request", the shape of a poll reply. A delayMs above zero holds the
// reply back, which keeps the poll in flight while a test acts; an empty extra adds nothing.
Response polled(const char* status, Json extra = Json::object(), int delayMs = 0) {
  Response r = Response::json(200, {{"request", request(status, std::move(extra))}});
  r.headDelayMs = delayMs;
  return r;
}

// Members are destroyed in reverse order, so the wait goes before the client it points to, and the
// client before the server.
struct Waiting {
  FakeBackOffice server;
  ApiClient api{server.origin()};
  // Borrowed: the wait owns the ticker, so this pointer is good only while the wait lives.
  ManualTicker* ticker = nullptr;
  std::unique_ptr<ApprovalWait> wait;
  // A count rather than a flag, so that a second end would show.
  int ends = 0;
  std::optional<ApprovalWaitAnswer> answer;

  Waiting() {
    auto t = std::make_unique<ManualTicker>();
    // Taken before the move below, which leaves t empty.
    ticker = t.get();
    wait = std::make_unique<ApprovalWait>(&api, ApprovalRequest::fromJson(request("pending")),
                                          std::move(t));
    // The callback writes into this object, so a Waiting has to stay where it was built.
    wait->onFinished([this](const ApprovalWaitAnswer& a) {
      ++ends;
      answer = a;
    });
  }
  // Counts by path alone, whatever the method; the three paths differ, so polls, executes and
  // cancels never mix.
  int count(const QByteArray& path) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path() == path;
    return n;
  }
  // Waits until no poll, execute or cancel is in flight.
  bool settled() {
    // The condition is tested before any waiting, so with nothing in flight this returns true at
    // once. It returns false when the time runs out, hence the QVERIFY around each call.
    return QTest::qWaitFor(
        [this] { return !wait->polling() && !wait->executing() && !wait->cancelling(); });
  }
  // The callback sets the answer along with the count, so after a true result the answer can be
  // dereferenced.
  bool ended() {
    return QTest::qWaitFor([this] { return ends > 0; });
  }
};
}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Tests and rows build their own objects, so no request counts carry over.
class TestApprovalWait : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void pollsAtOnceThenOnTicks() {
    Waiting w;
    w.server.on("GET", kPoll, polled("pending"));
    w.wait->start();
    QVERIFY(w.ticker->active());
    QCOMPARE(w.ticker->interval(), std::chrono::milliseconds(3000));
    // First the request has to reach the server, then settled() waits until the wait has dealt
    // with the reply; only after both are the count and status stable.
    QVERIFY(w.server.waitForRequests(1));
    QVERIFY(w.settled());
    QCOMPARE(w.count(kPoll), 1);
    QCOMPARE(w.wait->status(), QString("pending"));
    QVERIFY(w.wait->cancelOffered());
    QTest::qWait(50);
    QCOMPARE(w.count(kPoll), 1);  // nothing without a tick
    w.ticker->fire();
    QVERIFY(w.server.waitForRequests(2));
    QVERIFY(w.settled());
    QCOMPARE(w.count(kPoll), 2);
    QCOMPARE(w.ends, 0);
  }

  // Ticks that arrive during a poll are dropped, not saved up: three ticks within the 300 ms delay
  // leave the count at 1, and one tick after the reply makes it 2.
  void slowPollSkipsTicks() {
    Waiting w;
    w.server.on("GET", kPoll, polled("pending", {}, 300));
    w.wait->start();
    QVERIFY(w.wait->polling());
    for (int i = 0; i < 3; ++i) w.ticker->fire();
    QVERIFY(w.settled());
    // Time for a saved-up tick, if there were one, to reach the server and spoil the count.
    QTest::qWait(50);
    QCOMPARE(w.count(kPoll), 1);
    w.ticker->fire();
    QVERIFY(w.settled());
    QCOMPARE(w.count(kPoll), 2);
  }

  void endStates_data() {
    QTest::addColumn<QByteArray>("status");
    // QTest can carry Json in a column because of the metatype declaration at the top.
    QTest::addColumn<Json>("extra");
    QTest::addColumn<QString>("error");
    QTest::newRow("declined with a note")
        << QByteArray("declined") << Json{{"approver_note", "Price was right"}}
        << "The manager declined: Price was right";
    QTest::newRow("declined without a note")
        << QByteArray("declined") << Json::object() << "The manager declined this request.";
    // An empty note counts as no note; otherwise the message would stop after "The manager
    // declined: ".
    QTest::newRow("declined, empty note") << QByteArray("declined") << Json{{"approver_note", ""}}
                                          << "The manager declined this request.";
    QTest::newRow("expired") << QByteArray("expired") << Json::object()
                             << "The approval request expired. Please send a new one.";
    QTest::newRow("cancelled") << QByteArray("cancelled") << Json::object()
                               << "The approval request was cancelled.";
    QTest::newRow("failed with its error")
        << QByteArray("failed") << Json{{"error", "Sale already voided."}}
        << "Sale already voided.";
    QTest::newRow("failed without")
        << QByteArray("failed") << Json::object() << "The approved action could not be completed.";
  }
  void endStates() {
    QFETCH(QByteArray, status);
    QFETCH(Json, extra);
    QFETCH(QString, error);
    Waiting w;
    w.server.on("GET", kPoll, polled(status.constData(), extra));
    w.wait->start();
    QVERIFY(w.ended());
    // With value_or a missing error fails the comparison instead of dereferencing an empty
    // optional.
    QCOMPARE(w.answer->error.value_or(QString()), error);
    QVERIFY(!w.answer->result);
    QVERIFY(!w.ticker->active());
    QVERIFY(w.wait->done());
    QVERIFY(!w.wait->cancelOffered());
    // Nothing more after the end.
    w.ticker->fire();
    // Called directly as well, so the check does not depend on what a stopped ticker does with
    // fire().
    w.wait->poll();
    QTest::qWait(50);
    QCOMPARE(w.count(kPoll), 1);
    QCOMPARE(w.count(kExecute), 0);
    QCOMPARE(w.ends, 1);
  }

  // Success with neither error nor result: the action was carried out, but this wait never saw the
  // reply to it. Whoever receives the answer must allow for an empty result.
  void foundExecutedIsASuccessWithoutReply() {
    Waiting w;
    w.server.on("GET", kPoll, polled("executed"));
    w.wait->start();
    QVERIFY(w.ended());
    QVERIFY(!w.answer->error);
    QVERIFY(!w.answer->result);
    QCOMPARE(w.count(kExecute), 0);
  }

  void approvedExecutesOnceWithoutFurtherPolls() {
    Waiting w;
    w.server.on("GET", kPoll, polled("approved"));
    Response slow = Response::json(200, {{"result", {{"void_no", "VD-3"}}}});
    // Keeps the execute in flight long enough for the checks on the state in between.
    slow.headDelayMs = 300;
    w.server.on("POST", kExecute, slow);
    w.wait->start();
    QTRY_VERIFY(w.wait->executing());
    QCOMPARE(w.wait->status(), QString("approved"));
    QCOMPARE(ApprovalWait::label(w.wait->status()), QString("Approved \u2014 completing\u2026"));
    QVERIFY(!w.ticker->active());
    QVERIFY(!w.wait->cancelOffered());
    // Ticks while the execute is slow poll nothing.
    w.ticker->fire();
    w.wait->poll();
    QVERIFY(w.ended());
    QCOMPARE(w.count(kPoll), 1);
    QCOMPARE(w.count(kExecute), 1);
    // The result is the whole reply body, outer "result" key included, not just the object inside
    // it.
    QCOMPARE(json::dump(*w.answer->result), QString(R"({"result":{"void_no":"VD-3"}})"));
    QVERIFY(!w.answer->error);
  }

  void executeRefusedEndsWithItsMessage_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("409") << 409 << "Sale already voided.";
    // A server error is an answer from the server itself, not a gateway's.
    QTest::newRow("500") << 500 << "Could not void the sale.";
  }
  // The wait ends with the server's own text, and the counts of 1 show that it neither repeats the
  // execute nor goes back to polling.
  void executeRefusedEndsWithItsMessage() {
    QFETCH(int, status);
    QFETCH(QString, error);
    Waiting w;
    w.server.on("GET", kPoll, polled("approved"));
    w.server.on("POST", kExecute, Response::json(status, {{"error", error.toStdString()}}));
    w.wait->start();
    QVERIFY(w.ended());
    QCOMPARE(*w.answer->error, error);
    QCOMPARE(w.count(kExecute), 1);
    QCOMPARE(w.count(kPoll), 1);
  }

  // An execute whose reply is lost, or that a gateway answers with 502, 503
  // or 504, may still have been carried out: the wait asks the server again
  // instead of failing.
  void executeLostGoesBackToPolling_data() {
    QTest::addColumn<int>("failure");  // 0: the reply is lost
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QByteArray>("then");
    // Total executes, the failed first one included: a request found still approved is executed
    // again, making 2, while one found executed or failed stays at 1.
    QTest::addColumn<int>("executes");
    QTest::addColumn<bool>("success");
    const QString dropped = "Connection dropped \u2014 retrying\u2026";
    QTest::newRow("lost, found executed") << 0 << dropped << QByteArray("executed") << 1 << true;
    QTest::newRow("lost, still approved") << 0 << dropped << QByteArray("approved") << 2 << true;
    QTest::newRow("lost, failed") << 0 << dropped << QByteArray("failed") << 1 << false;
    const QString timeout = "Server returned an error (504).";
    QTest::newRow("504, found executed") << 504 << timeout << QByteArray("executed") << 1 << true;
    QTest::newRow("504, still approved") << 504 << timeout << QByteArray("approved") << 2 << true;
    QTest::newRow("502, found executed")
        << 502 << "Server returned an error (502)." << QByteArray("executed") << 1 << true;
    QTest::newRow("503, still approved")
        << 503 << "Server returned an error (503)." << QByteArray("approved") << 2 << true;
  }
  void executeLostGoesBackToPolling() {
    QFETCH(int, failure);
    QFETCH(QString, notice);
    QFETCH(QByteArray, then);
    QFETCH(int, executes);
    QFETCH(bool, success);
    Waiting w;
    w.server.on("GET", kPoll, polled("approved"));
    w.server.on("POST", kExecute,
                failure == 0 ? Response::lost()
                             : Response::raw(failure, "text/html", "<html>Bad gateway</html>"));
    w.wait->start();
    // Both conditions are needed: the server counts the request while the wait is still executing,
    // before the failure has come back.
    QTRY_VERIFY(w.count(kExecute) == 1 && !w.wait->executing());
    QCOMPARE(w.ends, 0);
    QCOMPARE(*w.wait->notice(), notice);
    QVERIFY(w.ticker->active());
    // "executing" keeps it waiting.
    w.server.on("GET", kPoll, polled("executing"));
    w.ticker->fire();
    // Three requests by now: the first poll, the failed execute and this poll.
    QVERIFY(w.server.waitForRequests(3));
    QVERIFY(w.settled());
    QCOMPARE(w.wait->status(), QString("executing"));
    // A poll that succeeds clears the notice.
    QVERIFY(!w.wait->notice());
    QCOMPARE(w.ends, 0);

    w.server.on("GET", kPoll, polled(then.constData()));
    // Used only in the rows where the request is still approved and a second execute goes out.
    w.server.on("POST", kExecute, Response::json(200, {{"result", {{"void_no", "VD-4"}}}}));
    w.ticker->fire();
    QVERIFY(w.ended());
    QCOMPARE(w.count(kExecute), executes);
    QCOMPARE(!w.answer->error.has_value(), success);
    // Only a second execute brings a reply; in the other rows there is no result to dereference.
    if (executes == 2)
      QCOMPARE(json::dump(*w.answer->result), QString(R"({"result":{"void_no":"VD-4"}})"));
  }

  void failedPollsShowANoticeAndGoOn() {
    Waiting w;
    w.server.on("GET", kPoll, Response::lost());
    w.wait->start();
    QTRY_VERIFY(w.wait->notice().has_value());
    QCOMPARE(*w.wait->notice(), QString("Connection dropped \u2014 retrying\u2026"));
    // A failed poll leaves the last known status in place.
    QCOMPARE(w.wait->status(), QString("pending"));
    QVERIFY(w.ticker->active());
    // The error text in a JSON body becomes the notice as it stands, whereas the HTML pages in
    // executeLostGoesBackToPolling give a message built from the status code.
    w.server.on("GET", kPoll, Response::json(503, {{"error", "Back office is restarting."}}));
    w.ticker->fire();
    QTRY_COMPARE(w.wait->notice().value_or(QString()), QString("Back office is restarting."));
    w.server.on("GET", kPoll, polled("pending"));
    w.ticker->fire();
    QTRY_VERIFY(!w.wait->notice());
    QCOMPARE(w.ends, 0);
  }

  // A status the wait does not know is no end: the ticker stays active, so a later poll can still
  // bring a decision, and the label is made from the status itself.
  void unknownStatusKeepsWaiting() {
    Waiting w;
    w.server.on("GET", kPoll, polled("on_hold"));
    w.wait->start();
    QVERIFY(w.server.waitForRequests(1));
    QVERIFY(w.settled());
    QCOMPARE(ApprovalWait::label(w.wait->status()), QString("On Hold"));
    QVERIFY(w.ticker->active());
    QVERIFY(!w.wait->cancelOffered());  // only while pending
    QCOMPARE(w.ends, 0);
  }

  void cancel() {
    Waiting w;
    w.server.on("GET", kPoll, polled("pending"));
    w.server.on("POST", kCancel, Response::json(200, {{"ok", true}}));
    w.wait->start();
    // The first poll must be over before the cancel, so that the count of 1 below proves the tick
    // was ignored.
    QVERIFY(w.settled());
    w.wait->cancel();
    // Disabled as soon as cancel() returns, before the server has answered.
    QVERIFY(!w.wait->cancelEnabled());
    w.ticker->fire();  // no poll while the cancel runs
    QVERIFY(w.ended());
    // A successful cancel is reported as an error too, because the action was not carried out.
    QCOMPARE(*w.answer->error, QString("Approval request cancelled."));
    QCOMPARE(w.count(kPoll), 1);
    QCOMPARE(w.count(kCancel), 1);
  }

  // A refused cancel also ends the wait, with the server's reason, rather than resuming the polls.
  void cancelRefusedEndsWithItsMessage() {
    Waiting w;
    w.server.on("GET", kPoll, polled("pending"));
    w.server.on("POST", kCancel, Response::json(409, {{"error", "Already decided."}}));
    w.wait->start();
    QVERIFY(w.settled());
    w.wait->cancel();
    QVERIFY(w.ended());
    QCOMPARE(*w.answer->error, QString("Already decided."));
  }

  void lateCancelReplyIsIgnored() {
    Waiting w;
    // The first poll is slow and finds the request declined; the cancel
    // pressed meanwhile answers later still.
    w.server.on("GET", kPoll, polled("declined", {}, 150));
    Response late = Response::json(200, {{"ok", true}});
    late.headDelayMs = 400;
    w.server.on("POST", kCancel, late);
    w.wait->start();
    w.wait->cancel();
    QVERIFY(w.ended());
    QCOMPARE(*w.answer->error, QString("The manager declined this request."));
    // The cancel's reply comes about 250 ms after the end; only once it has been handled does the
    // count below prove that it caused no second end.
    QTRY_VERIFY(!w.wait->cancelling());
    QCOMPARE(w.ends, 1);
  }

  // The approval arrives at about 150 ms, while the cancel is still unanswered. It must not start
  // an execute; the wait ends with the cancel's reply at about 400 ms.
  void noExecuteWhileWithdrawing() {
    Waiting w;
    w.server.on("GET", kPoll, polled("approved", {}, 150));
    Response refused = Response::json(409, {{"error", "Already approved."}});
    refused.headDelayMs = 400;
    w.server.on("POST", kCancel, refused);
    w.wait->start();
    w.wait->cancel();
    QVERIFY(w.ended());
    QCOMPARE(*w.answer->error, QString("Already approved."));
    QCOMPARE(w.count(kExecute), 0);
  }

  // close() is silent: the poll in flight would bring "declined" after 150 ms, yet after 300 ms
  // there is no end and the status has not moved.
  void closedWaitChangesNothing() {
    Waiting w;
    w.server.on("GET", kPoll, polled("declined", {}, 150));
    w.wait->start();
    w.wait->close();
    QVERIFY(!w.ticker->active());
    QTest::qWait(300);
    QCOMPARE(w.ends, 0);
    QCOMPARE(w.wait->status(), QString("pending"));
  }

  // The dialog shows what the wait knows: the title and icon of the status,
  // the notice, and "Cancel request" only while the request is pending.
  void dialogFollowsTheWait() {
    installZtkTheme();
    ManualTicker* ticker = nullptr;
    ApprovalWaitDialog::setTickerFactoryForTests([&ticker] {
      auto t = std::make_unique<ManualTicker>();
      ticker = t.get();
      return t;
    });
    FakeBackOffice server;
    ApiClient api(server.origin());
    server.on("GET", kPoll, polled("pending"));
    QWidget window;
    window.resize(1024, 700);
    window.show();
    int answers = 0;
    auto* dialog = new ApprovalWaitDialog(
        &window, &api,
        ApprovalRequest::fromJson(
            request("pending", {{"location", "Westlands"}, {"detail", "Duplicate sale"}})),
        [&](const std::optional<ApprovalWaitAnswer>&) { ++answers; });
    // Turns null when the dialog is deleted, which is how the end of the test sees that it has
    // gone.
    QPointer<ApprovalWaitDialog> guard(dialog);
    dialog->open();
    auto label = [&](const char* name) {
      return dialog->findChild<QLabel*>(QString::fromLatin1(name));
    };
    auto* cancel = dialog->findChild<QAbstractButton*>("waitCancel");
    QTRY_VERIFY(!dialog->wait().polling());
    QCOMPARE(label("waitTitle")->text(), QString("Waiting for a manager"));
    QCOMPARE(label("waitAction")->text(), QString("Void \u00B7 WL-7"));
    QCOMPARE(label("waitRequester")->text(), QString("Requested by Amina \u00B7 Westlands"));
    QCOMPARE(label("waitDetail")->text(), QString("Duplicate sale"));
    // isVisibleTo() asks whether the button would show inside the dialog, whatever the state of
    // the window on screen.
    QVERIFY(cancel->isVisibleTo(dialog));
    QVERIFY(!label("waitNotice")->isVisibleTo(dialog));
    // Neither a tap outside nor Esc ends the wait.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(guard && dialog->isVisible());

    server.on("GET", kPoll, Response::lost());
    ticker->fire();
    QTRY_VERIFY(label("waitNotice")->isVisibleTo(dialog));
    QCOMPARE(label("waitNotice")->text(), QString("Connection dropped \u2014 retrying\u2026"));

    server.on("GET", kPoll, polled("executing"));
    ticker->fire();
    // Only the title is waited for; the checks after it are immediate, so the dialog has to update
    // title, button, notice and icon in one go.
    QTRY_COMPARE(label("waitTitle")->text(), QString("Completing\u2026"));
    QVERIFY(!cancel->isVisibleTo(dialog));
    QVERIFY(!label("waitNotice")->isVisibleTo(dialog));
    auto* icon = dialog->findChild<IconView*>("waitIcon");
    QCOMPARE(icon->name(), QString("clock"));
    QCOMPARE(icon->color(), ZtkColors::warning);

    server.on("GET", kPoll, polled("executed"));
    ticker->fire();
    // From here the dialog is deleted, and the ticker, button and icon pointers must not be used.
    QTRY_VERIFY(!guard);
    QCOMPARE(answers, 1);
    // The factory's lambda refers to the local ticker, so it is taken out before that variable
    // goes.
    ApprovalWaitDialog::setTickerFactoryForTests({});
  }

  void labels_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::newRow("pending") << "pending"
                             << "Waiting for a manager";
    QTest::newRow("approved") << "approved"
                              << "Approved \u2014 completing\u2026";
    QTest::newRow("executing") << "executing"
                               << "Completing\u2026";
    QTest::newRow("executed") << "executed"
                              << "Completed";
    QTest::newRow("declined") << "declined"
                              << "Declined";
    QTest::newRow("expired") << "expired"
                             << "Expired";
    QTest::newRow("cancelled") << "cancelled"
                               << "Cancelled";
    QTest::newRow("failed") << "failed"
                            << "Failed";
    // The fallback for other statuses turns underscores into spaces and capitalises each word.
    QTest::newRow("other") << "awaiting_second_manager"
                           << "Awaiting Second Manager";
  }
  // label() is static, so this needs neither a server nor a wait.
  void labels() {
    QFETCH(QString, status);
    QFETCH(QString, label);
    QCOMPARE(ApprovalWait::label(status), label);
  }
};

// Supplies main() with a QApplication, which the dialog test needs for its widgets. The moc
// include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestApprovalWait)
#include "tst_approval_wait.moc"
