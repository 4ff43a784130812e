/*
 * Runs flushOutbox() with a real store and a local HTTP server, and checks what is sent, how the
 * server's verdicts change the outbox and what remains after a failure. A typical test fills the
 * outbox, scripts the reply, starts a Flush, waits for its outcome and then compares outcome,
 * outbox and recorded requests. A Flush starts its work in the constructor and hears the outcome
 * later from the event loop, so statements between its creation and wait() act on a flush that is
 * still under way. Several tests depend on that order.
 */
#include <QtTest>

#include "api/api_client.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "sync_service/outbox_flush.h"
#include "util/uuid.h"

namespace {
using Response = FakeBackOffice::Response;

// The number becomes the product id, so a payload seen in a request tells which operation it came
// from.
Json payload(int n) {
  return Json{{"items", Json::array({Json{{"product_id", n}, {"qty", 1}}})}, {"discount", 0}};
}

// The outbox in short: "id:status:error" per operation, error "-" when none.
QString summary(const QList<OutboxOp>& ops) {
  QStringList parts;
  for (const OutboxOp& op : ops)
    parts << op.clientId + ":" + op.status + ":" + op.error.value_or(QStringLiteral("-"));
  return parts.join(' ');
}

// Payloads are numbered from 1 by position: for a, x, b, c the operation b carries payload(3).
void queue(PosStore& s, const QStringList& ids) {
  int n = 0;
  for (const QString& id : ids) QVERIFY(s.addOperation(payload(++n), id));
}

Response results(const Json& list) {
  return Response::json(200, Json{{"results", list}});
}

// Starts a flush and collects its outcomes (one expected).
struct Flush {
  // Ties the callback, which captures this, to the Flush's own life: once the Flush is gone it is
  // not called. The flush itself is not cancelled by that.
  QObject context;
  QList<SyncOutcome> outcomes;
  Flush(PosStore& store, ApiClient& client) {
    flushOutbox(store, client, &context, [this](const SyncOutcome& o) { outcomes.append(o); });
  }
  // Returns at once when the outcome is already in, so flushes that end together can be waited for
  // in any order. It gives up after 10 seconds.
  bool wait() {
    return QTest::qWaitFor([this] { return !outcomes.isEmpty(); }, 10000);
  }
  // Needs a wait() that returned true; the list must not be empty.
  const SyncOutcome& outcome() const { return outcomes.first(); }
};
}  // namespace

// Each test makes its own server and store, so no queued sale or running flush carries over to the
// next. A function whose name ends in _data supplies the rows for the test of the same name, which
// runs once per row.
class TestOutboxFlush : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // With nothing pending there is no request, yet the flush counts as a successful sync: it sets
  // the time mark and clears the old failure. The conflicts stay as they were.
  void onlyConflictsSendNothing() {
    FakeBackOffice server;
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a", "b"});
    // Turns the operation into a conflict with this reason; std::nullopt below gives a conflict
    // without one, which summary() prints as "-".
    QVERIFY(t->updateOperation("a", QStringLiteral("Out of stock")));
    QVERIFY(t->updateOperation("b", std::nullopt));
    QVERIFY(t->touchSync(QStringLiteral("old failure")));

    Flush f(t.store(), client);
    QVERIFY(f.outcomes.isEmpty());  // answers later, never inside the call
    QVERIFY(f.wait());
    QCOMPARE(f.outcome(), SyncOutcome{});
    QVERIFY(!f.outcome().hadWork());
    QVERIFY(server.requests().isEmpty());
    QVERIFY(t->lastSync());
    QVERIFY(!t->lastSyncError());
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:conflict:Out of stock b:conflict:-"));
  }

  // The reply names c before a and leaves b out, so the verdicts have to be matched by client id
  // and not by position.
  void sendsPendingAndAppliesTheVerdicts() {
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/sync",
              results(Json::array(
                  {Json{{"client_id", "c"}, {"status", "applied"}},
                   Json{{"client_id", "a"}, {"status", "rejected"}, {"error", "Price changed"}}})));
    ApiClient client(server.origin());
    client.setToken(QStringLiteral("tok"));
    TempStore t;
    queue(t.store(), {"a", "x", "b", "c"});
    // Already a conflict before the flush, x must be missing from the request and still keep its
    // place between a and b in the outbox.
    QVERIFY(t->updateOperation("x", QStringLiteral("Refused earlier")));

    Flush f(t.store(), client);
    QVERIFY(f.wait());
    QCOMPARE(f.outcome().synced, 1);
    QCOMPARE(f.outcome().conflicts, 1);
    QVERIFY(!f.outcome().error && !f.outcome().statusCode);
    // Taken: gone; refused: conflict with the reason; no answer: still pending.
    QCOMPARE(summary(t->outbox()),
             QStringLiteral("a:conflict:Price changed x:conflict:Refused earlier b:pending:-"));

    QCOMPARE(server.requests().size(), 1);
    const auto& r = server.requests().first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path(), QByteArray("/api/v1/pos/sync"));
    QCOMPARE(r.header("X-POS-Token"), QByteArray("tok"));
    // Only the pending operations, in outbox order, with exactly these keys.
    Json expected = Json::array();
    // The numbers are places in the queue: x took 2, so b has 3 and c has 4.
    for (auto [id, n] : {std::pair{"a", 1}, std::pair{"b", 3}, std::pair{"c", 4}})
      expected.push_back(Json{{"client_id", id}, {"kind", "sale"}, {"payload", payload(n)}});
    QCOMPARE(json::dump(r.json()), json::dump(Json{{"operations", expected}}));
  }

  void resultStatuses_data() {
    // Two operations are queued and the reply holds one result, so b stays pending in each row.
    // The last two columns count results, not the operations they changed.
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("outbox");
    QTest::addColumn<int>("synced");
    QTest::addColumn<int>("conflicts");
    QTest::newRow("applied") << R"({"client_id":"a","status":"applied","result":{"sale_no":"S1"}})"
                             << "b:pending:-" << 1 << 0;
    QTest::newRow("duplicate") << R"({"client_id":"a","status":"duplicate"})"
                               << "b:pending:-" << 1 << 0;
    QTest::newRow("refused with reason")
        << R"({"client_id":"a","status":"rejected","error":"Out of stock"})"
        << "a:conflict:Out of stock b:pending:-" << 0 << 1;
    QTest::newRow("refused, reason not text") << R"({"client_id":"a","status":"failed","error":42})"
                                              << "a:conflict:42 b:pending:-" << 0 << 1;
    // A status that is missing or spelled differently counts as a refusal. The sale is then kept
    // as a conflict, where treating it as taken would remove it from the till.
    QTest::newRow("no status, no reason") << R"({"client_id":"a"})"
                                          << "a:conflict:- b:pending:-" << 0 << 1;
    QTest::newRow("status case matters") << R"({"client_id":"a","status":"Applied"})"
                                         << "a:conflict:- b:pending:-" << 0 << 1;
    // No operation is called "zz", so both stay pending although synced is 1. The next row is the
    // same for a refusal: one conflict is counted and none appears in the outbox.
    QTest::newRow("unknown client id still counted") << R"({"client_id":"zz","status":"applied"})"
                                                     << "a:pending:- b:pending:-" << 1 << 0;
    QTest::newRow("no client id") << R"({"status":"rejected"})"
                                  << "a:pending:- b:pending:-" << 0 << 1;
  }
  void resultStatuses() {
    QFETCH(QString, result);
    QFETCH(QString, outbox);
    QFETCH(int, synced);
    QFETCH(int, conflicts);
    FakeBackOffice server;
    // The row's text is one result object, wrapped here in the list a reply carries.
    server.on("POST", "/api/v1/pos/sync", results(Json::array({json::parse(result)})));
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a", "b"});
    Flush f(t.store(), client);
    QVERIFY(f.wait());
    QCOMPARE(f.outcome().synced, synced);
    QCOMPARE(f.outcome().conflicts, conflicts);
    QVERIFY(!f.outcome().error);
    QCOMPARE(summary(t->outbox()), outbox);
  }

  // Covers replies that make a flush fail and the message for each. The count in the message is
  // the number queued, and the sales not yet answered must still be pending afterwards.
  void failures_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<QString>("reply");  // "status body", or "unreachable"
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");  // -1: none
    QTest::addColumn<QString>("outbox");
    QTest::newRow("expired session")
        << 2 << R"(401 {"error":"Unauthenticated."})"
        << "Your POS session has expired. Sign in again — 2 sale(s) are still queued safely on "
           "this till."
        << 401 << "q1:pending:- q2:pending:-";
    QTest::newRow("server error") << 1 << "503 <html>busy</html>"
                                  << "The server could not be reached (error 503) — 1 sale(s) "
                                     "are still queued on this till."
                                  << 503 << "q1:pending:-";
    // Status 0 stands for no reply from the server. The rows with -1 did get a reply, one that
    // could not be used, and their outcome has no status code at all.
    QTest::newRow("no connection")
        << 5 << "unreachable"
        << "No connection to the server — 5 sale(s) are still queued on this till." << 0
        << "q1:pending:- q2:pending:- q3:pending:- q4:pending:- q5:pending:-";
    // A single object in place of the list is refused as a whole, so q1 stays pending although the
    // object says it was applied.
    QTest::newRow("results not a list")
        << 1 << R"(200 {"results":{"client_id":"q1","status":"applied"}})"
        << "Sync failed unexpectedly — 1 sale(s) are still queued on this till." << -1
        << "q1:pending:-";
    // Results are applied in turn until the bad second entry: q1 has left the outbox by then,
    // while q3 after it is not reached and stays pending.
    QTest::newRow("a result that is not an object")
        << 3
        << R"(200 {"results":[{"client_id":"q1","status":"applied"},"q2",{"client_id":"q3","status":"applied"}]})"
        << "Sync failed unexpectedly — 3 sale(s) are still queued on this till." << -1
        << "q2:pending:- q3:pending:-";  // what was answered before stays applied
  }
  void failures() {
    QFETCH(int, queued);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QString, outbox);
    FakeBackOffice server;
    // Splits at the first space only, so the body may hold more: "503 <html>busy</html>" gives 503
    // and the markup. "unreachable" has no space and is not split, as the server gets no script
    // for it.
    const int space = reply.indexOf(' ');
    if (reply != "unreachable")
      server.on("POST", "/api/v1/pos/sync",
                Response::raw(reply.left(space).toInt(), "application/json",
                              reply.mid(space + 1).toUtf8()));
    // Nothing is expected to listen on port 1, so the connection fails without involving the test
    // server.
    ApiClient client(reply == "unreachable" ? QStringLiteral("http://127.0.0.1:1")
                                            : server.origin());
    TempStore t;
    QStringList ids;
    for (int i = 1; i <= queued; ++i) ids << QStringLiteral("q%1").arg(i);
    queue(t.store(), ids);

    Flush f(t.store(), client);
    QVERIFY(f.wait());
    QCOMPARE(f.outcome().error, std::optional<QString>(message));
    QCOMPARE(f.outcome().statusCode, status < 0 ? std::nullopt : std::optional<int>(status));
    // A failed flush reports no counts, even in the row where q1 was applied before the bad entry.
    QCOMPARE(f.outcome().synced, 0);
    QCOMPARE(f.outcome().conflicts, 0);
    QVERIFY(!f.outcome().hadWork());
    QCOMPARE(summary(t->outbox()), outbox);
    QCOMPARE(t->lastSyncError(), std::optional<QString>(message));
    // A failure moves the time mark too, so the successful flush below must give a later one, not
    // merely the first.
    const QString failedAt = *t->lastSync();

    // The next flush that does not fail clears the message and moves the mark.
    QTest::qWait(5);
    // Replaces the row's script. An empty list of results is enough for success, even though the
    // operations stay pending.
    server.on("POST", "/api/v1/pos/sync", results(Json::array()));
    // A new client is needed because the first may point at the unreachable address.
    ApiClient good(server.origin());
    Flush again(t.store(), good);
    QVERIFY(again.wait());
    QVERIFY(!again.outcome().error);
    QVERIFY(!t->lastSyncError());
    QVERIFY(*t->lastSync() > failedAt);
  }

  // A reply with no "results" key is taken as an empty list, so the flush succeeds, clears the old
  // failure and leaves the sales pending. A "results" of the wrong type is an error instead, as
  // failures() checks.
  void replyWithoutResults() {
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/sync", Response::json(200, Json{{"ok", true}}));
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a", "b"});
    QVERIFY(t->touchSync(QStringLiteral("old failure")));
    Flush f(t.store(), client);
    QVERIFY(f.wait());
    QCOMPARE(f.outcome(), SyncOutcome{});
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending:- b:pending:-"));
    QVERIFY(!t->lastSyncError());
  }

  // A flush asked for while one runs, with nothing pending that the running
  // one does not send, sends nothing of its own. Otherwise the second request
  // could be answered "duplicate" for a sale the first one had refused, and
  // the refused sale would leave the till.
  void aFlushAskedWhileOneRunsJoinsIt() {
    FakeBackOffice server;
    // Counts how often each client id has been sent, so that the handler can answer a repeat as a
    // server that remembers would.
    QHash<QString, int> seen;
    server.setHandler([&seen](const FakeBackOffice::Request& r) {
      const Json body = r.json();
      Json list = Json::array();
      for (const Json& op : body.at("operations")) {
        const QString id = json::readText(op, "client_id");
        // True the first time an id is seen, since the old count is compared before it is raised.
        // A second request naming "refused" would get "duplicate", and that sale would leave the
        // outbox.
        const bool first = seen[id]++ == 0;
        if (id == "refused" && first)
          list.push_back(Json{
              {"client_id", json::utf8(id)}, {"status", "rejected"}, {"error", "Price changed"}});
        else
          list.push_back(
              Json{{"client_id", json::utf8(id)}, {"status", first ? "applied" : "duplicate"}});
      }
      Response resp = results(list);
      // Holds the answer back so that the second flush is asked for while the first still waits.
      resp.headDelayMs = 200;
      return resp;
    });
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"refused", "ok"});

    Flush first(t.store(), client);
    // Guards the setup: if the first flush were not running yet, the second would start one of its
    // own and the test would prove nothing about joining.
    QVERIFY(flushRunning(t.store()));
    Flush second(t.store(), client);
    QVERIFY(first.wait());
    QVERIFY(second.wait());
    // One request for two flushes shows that the second sent nothing.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(first.outcomes.size(), 1);
    QCOMPARE(second.outcomes, first.outcomes);  // the running flush's outcome
    QCOMPARE(first.outcome().synced, 1);
    QCOMPARE(first.outcome().conflicts, 1);
    QVERIFY(!flushRunning(t.store()));
    QCOMPARE(summary(t->outbox()), QStringLiteral("refused:conflict:Price changed"));
  }

  // Asked while one runs, with operations pending that the running flush
  // did not take (a sale completed meanwhile, a refused one retried): one
  // more flush runs right after it and sends only those; whoever asked
  // meanwhile hears about that flush, which carried their operations.
  void operationsLeftOutGoWithOneMoreFlush_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("a sale completed") << "add";
    QTest::newRow("a refused sale retried") << "retry";
  }
  void operationsLeftOutGoWithOneMoreFlush() {
    QFETCH(QString, meanwhile);
    FakeBackOffice server;
    // The 150 ms delay keeps the first flush waiting while the lines below change the outbox and
    // ask again.
    server.setHandler(
        [](const FakeBackOffice::Request& r) { return FakeBackOffice::takeEverySale(r, 150); });
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a", "b", "x"});
    // Starts x as a conflict, so the first flush leaves it out in both rows; only the "retry" row
    // makes it pending again.
    QVERIFY(t->updateOperation("x", QStringLiteral("Out of stock")));

    Flush first(t.store(), client);
    Flush joined(t.store(), client);  // nothing new yet: joins the first
    if (meanwhile == "add") {
      QVERIFY(t->addOperation(payload(9), "later"));
    } else {
      // A retried operation goes out under a new client id. Fixing that id to "later" lets both
      // rows expect the same second request, and the empty source afterwards ends the override.
      Uuid::setSourceForTests([] { return QStringLiteral("later"); });
      QVERIFY(t->retryOperation("x"));
      Uuid::setSourceForTests({});
    }
    Flush second(t.store(), client);
    Flush third(t.store(), client);  // joins the one that follows
    QVERIFY(first.wait());
    QVERIFY(joined.wait());
    // Counts a and b only: what was added or retried after the first flush began is not part of
    // its outcome.
    QCOMPARE(first.outcome().synced, 2);
    QCOMPARE(joined.outcomes, first.outcomes);
    // The follow-up also waits 150 ms for its answer, so it is still running here and its callers
    // have heard nothing.
    QVERIFY(flushRunning(t.store()));  // the next one is under way
    QVERIFY(second.outcomes.isEmpty());
    QVERIFY(second.wait());
    QVERIFY(third.wait());
    QCOMPARE(second.outcome().synced, 1);
    QCOMPARE(third.outcomes, second.outcomes);
    QVERIFY(!flushRunning(t.store()));
    // A refused sale that was not retried is never sent again.
    QCOMPARE(summary(t->outbox()),
             meanwhile == "add" ? QStringLiteral("x:conflict:Out of stock") : QString());

    QCOMPARE(server.requests().size(), 2);
    // Reads the recorded requests by position, which is the order in which they arrived.
    const auto sentIds = [&](int n) { return FakeBackOffice::sentClientIds(server.requests()[n]); };
    QCOMPARE(sentIds(0), QStringList({"a", "b"}));
    QCOMPARE(sentIds(1), QStringList{"later"});
  }

  // The till signs out while a flush waits for the server: its client is
  // closed or gone, before or after the request went out. The flush ends
  // like one that found no connection, and later flushes run.
  void theClientGoesAwayMidFlush_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("closed while waiting") << "close";
    QTest::newRow("destroyed while waiting") << "destroy";
    QTest::newRow("destroyed before sending") << "destroy at once";
  }
  void theClientGoesAwayMidFlush() {
    QFETCH(QString, how);
    FakeBackOffice server;
    Response slow = results(Json::array({Json{{"client_id", "a"}, {"status", "applied"}}}));
    // Far longer than the test needs, so the reply cannot arrive before the client is gone.
    slow.headDelayMs = 5000;
    server.on("POST", "/api/v1/pos/sync", slow);
    TempStore t;
    queue(t.store(), {"a", "b"});
    // Held by a plain pointer because the test itself picks the moment of deletion, while the
    // flush is still running.
    auto* client = new ApiClient(server.origin());
    Flush f(t.store(), *client);
    if (how == "destroy at once") {
      // No event loop has run since the flush was asked for, so the client goes before its request
      // is sent.
      delete client;
    } else {
      // The request must have reached the server first, or this would be the same case as deleting
      // at once.
      QVERIFY(server.waitForRequests(1, 10000));
      if (how == "close") client->close();
      delete client;
    }
    QVERIFY(f.wait());
    const QString message =
        QStringLiteral("No connection to the server — 2 sale(s) are still queued on this till.");
    QCOMPARE(f.outcome().error, std::optional<QString>(message));
    // The same status and wording as for a server that cannot be reached, so callers need no
    // separate case for a client that went away.
    QCOMPARE(f.outcome().statusCode, std::optional<int>(0));
    QVERIFY(!flushRunning(t.store()));
    QCOMPARE(t->lastSyncError(), std::optional<QString>(message));
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending:- b:pending:-"));

    // The next flush is not held up by the one that ended.
    server.on("POST", "/api/v1/pos/sync",
              results(Json::array({Json{{"client_id", "a"}, {"status", "applied"}},
                                   Json{{"client_id", "b"}, {"status", "applied"}}})));
    // Uses the quick script that has just replaced the slow one. A flush still marked as running
    // would make this one join it instead of sending.
    ApiClient again(server.origin());
    Flush next(t.store(), again);
    QVERIFY(next.wait());
    QCOMPARE(next.outcome().synced, 2);
    QVERIFY(t->outbox().isEmpty());
  }

  // A long queue goes in one request, in outbox order, and its verdicts are
  // applied in their order; writing the request and applying the verdicts
  // leave the event loop free to run other work meanwhile.
  void aLongQueueInOneRequest() {
    // A multiple of ten, so the refusals come out even: positions 3, 13 and so on up to 5993 make
    // 600.
    constexpr int kQueued = 6000;
    FakeBackOffice server;
    server.setHandler([](const FakeBackOffice::Request& r) {
      const Json body = r.json();
      Json list = Json::array();
      int n = 0;
      for (const Json& op : body.at("operations")) {
        // Every tenth refused; the last one answered twice, refused first.
        const bool refuse = n++ % 10 == 3;
        list.push_back(Json{{"client_id", op.at("client_id")},
                            {"status", refuse ? "rejected" : "applied"},
                            {"error", refuse ? Json("No stock") : Json(nullptr)}});
      }
      // Makes 6001 results for 6000 operations: op-3 is refused in its own place and reported as a
      // duplicate at the very end.
      list.push_back(Json{{"client_id", list[3].at("client_id")}, {"status", "duplicate"}});
      return results(list);
    });
    ApiClient client(server.origin());
    TempStore t;
    Json queued = Json::array();
    for (int i = 0; i < kQueued; ++i)
      queued.push_back(Json{{"client_id", "op-" + std::to_string(i)}, {"payload", payload(i)}});
    // Stores the whole queue in one call instead of 6000 calls of addOperation(). The entries
    // carry neither kind nor status, and the flush is expected to send them as pending sales.
    QVERIFY(t->writeStoredList(PosStore::StoredList::Outbox, queued));

    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    // A timer of zero fires whenever the event loop is free, so its count shows that other work
    // could run during the flush.
    ticker.start(0);
    Flush f(t.store(), client);
    QVERIFY(f.wait());
    ticker.stop();
    QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));

    QCOMPARE(server.requests().size(), 1);
    const Json sent = server.requests()[0].json().at("operations");
    QCOMPARE(int(sent.size()), kQueued);
    // Samples both ends and the middle, enough to notice a lost or reordered part without
    // comparing all the payloads.
    for (int i : {0, 1, kQueued / 2, kQueued - 1})
      QCOMPARE(json::dump(sent[i]), json::dump(Json{{"client_id", "op-" + std::to_string(i)},
                                                    {"kind", "sale"},
                                                    {"payload", payload(i)}}));
    // That is 6000 - 600 + 1 = 5401: the applied ones plus the late duplicate for op-3, which is
    // counted both as synced here and among the 600 conflicts below.
    QCOMPARE(f.outcome().synced, kQueued - kQueued / 10 + 1);
    QCOMPARE(f.outcome().conflicts, kQueued / 10);
    QCOMPARE(t->outboxCount(), kQueued / 10 - 1);  // op-3: refused, then taken
    QCOMPARE(t->conflictCount(), kQueued / 10 - 1);
    // With op-3 gone, the next refused position, 13, comes first.
    QCOMPARE(t->outbox().first().clientId, QStringLiteral("op-13"));
    QCOMPARE(t->outbox().first().error, std::optional<QString>("No stock"));
    // Reads the outbox back from disk, so the count does not rest on what the store held in
    // memory.
    t.reopen();
    QCOMPARE(t->outboxCount(), kQueued / 10 - 1);
  }

  // Results that cannot be saved are not reported as synced: the sales stay
  // queued (on disk too) and go again with the next flush.
  void failedStoreWriteEndsWithAnError() {
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/sync",
              results(Json::array({Json{{"client_id", "a"}, {"status", "applied"}},
                                   Json{{"client_id", "b"}, {"status", "rejected"}}})));
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a", "b"});
    // Set after the sales are queued, so they are on disk and the writes that fail are those of
    // the flush.
    t.failWritesAfter(0);
    Flush f(t.store(), client);
    QVERIFY(f.wait());
    const QString message = QStringLiteral(
        "Could not save the sync results on this till — 2 sale(s) are still queued on this "
        "till.");
    QCOMPARE(f.outcome().error, std::optional<QString>(message));
    QCOMPARE(f.outcome().synced, 0);
    QCOMPARE(f.outcome().conflicts, 0);
    // The server did answer and the failure is local, so there is no status code to report.
    QVERIFY(!f.outcome().statusCode);
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending:- b:pending:-"));
    // With the budget at 0 this message could not be written either; the store answers from what
    // it holds in memory.
    QCOMPARE(t->lastSyncError(), std::optional<QString>(message));
    // The budget outlives a reopen, so it is lifted first and the store opens with working writes.
    t.failWritesAfter(-1);
    t.reopen();
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending:- b:pending:-"));
  }

  // The damaged outbox is never overwritten by a flush's results.
  void unreadableOutboxIsKeptThroughAFlush() {
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/sync",
              results(Json::array({Json{{"client_id", "new"}, {"status", "applied"}}})));
    ApiClient client(server.origin());
    TempStore t;
    // Plain text where the stored outbox is expected. The store has to set it aside and still
    // accept the new sale that follows.
    t.putBehindTheStore("outbox", QStringLiteral("damaged"));
    QVERIFY(t->addOperation(payload(1), "new"));
    Flush f(t.store(), client);
    QVERIFY(f.wait());
    QCOMPARE(f.outcome().synced, 1);
    QVERIFY(t->outbox().isEmpty());
    // The unreadable value must survive under a key of its own, with its text unchanged, after the
    // flush has rewritten the outbox.
    const QStringList kept = t->keptUnreadableKeys(PosStore::StoredList::Outbox);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(t->text(kept.first()), std::optional<QString>("damaged"));
  }

  // Deleting the context silences the callback only: the request still goes out and the flush
  // still records its time.
  void noCallbackAfterTheContextIsGone() {
    FakeBackOffice server;
    server.on("POST", "/api/v1/pos/sync", results(Json::array()));
    ApiClient client(server.origin());
    TempStore t;
    queue(t.store(), {"a"});
    int calls = 0;
    {
      // Destroyed before the event loop runs again, so the outcome cannot have been delivered
      // while it existed.
      QObject context;
      flushOutbox(t.store(), client, &context, [&calls](const SyncOutcome&) { ++calls; });
    }
    // With no callback to wait for, the end of the flush is seen by polling the store's running
    // state.
    QVERIFY(QTest::qWaitFor([&] { return !flushRunning(t.store()); }, 5000));
    // Leaves time for a callback that was already queued, which would otherwise come after the
    // check.
    QTest::qWait(20);
    QCOMPARE(calls, 0);
    QVERIFY(t->lastSync());  // the flush itself still ran to its end
  }
};

// Gives the tests an event loop without needing a display. The include below brings in the
// meta-object code, needed here because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestOutboxFlush)
#include "tst_outbox_flush.moc"
