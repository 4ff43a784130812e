#include <QtTest>

#include "support/temp_store.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/uuid.h"

namespace {
using List = PosStore::StoredList;

const QDateTime kNow(QDate(2026, 3, 5), QTime(11, 7, 9, 120), Qt::UTC);

Json payload(int n) {
  return Json{{"items", Json::array()}, {"discount", n}, {"note", "sale"}};
}

// The outbox in short: "id:status:error" per operation, error "-" when none.
QString summary(const QList<OutboxOp>& ops) {
  QStringList parts;
  for (const OutboxOp& op : ops)
    parts << op.clientId + ":" + op.status + ":" + op.error.value_or(QStringLiteral("-"));
  return parts.join(' ');
}

// Queues a, b, a, c: one client id held twice, as a repeated send could leave it.
void queueFixture(PosStore& s) {
  int n = 0;
  for (const char* id : {"a", "b", "a", "c"}) QVERIFY(s.addOperation(payload(n++), id));
}

ParkedSale held(const QString& id, const QString& customer) {
  Product p;
  p.id = 3;
  p.name = "Serum";
  p.price = 2500;
  CartLine line;
  line.product = p;
  line.qty = 2;
  line.unitPrice = 2500;
  ParkedSale s;
  s.id = id;
  s.createdAt = "2026-03-05T14:07:09.120";
  s.customerName = customer;
  s.lines = {line};
  return s;
}
}  // namespace

class TestOutboxStorage : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    Clock::setSourceForTests([] { return kNow; });
    int n = 0;
    Uuid::setSourceForTests([n]() mutable { return QStringLiteral("new-%1").arg(++n); });
  }
  void cleanup() {
    Clock::setSourceForTests({});
    Uuid::setSourceForTests({});
  }

  void addingToAnEmptyOutbox() {
    TempStore t;
    QVERIFY(t->outbox().isEmpty());
    const auto op = t->addOperation(payload(5), "ref-1");
    QVERIFY(op);
    QCOMPARE(op->createdAt, QStringLiteral("2026-03-05T11:07:09.120Z"));
    t.reopen();
    QCOMPARE(t->outbox(), QList<OutboxOp>{*op});
    QCOMPARE(json::dump(t->storedList(List::Outbox)),
             QStringLiteral(R"([{"client_id":"ref-1","kind":"sale",)"
                            R"("payload":{"items":[],"discount":5,"note":"sale"},)"
                            R"("created_at":"2026-03-05T11:07:09.120Z","status":"pending",)"
                            R"("error":null}])"));
    // Appended at the end, also under a client id already queued.
    QVERIFY(t->addOperation(payload(6), "ref-1"));
    QCOMPARE(summary(t->outbox()), QStringLiteral("ref-1:pending:- ref-1:pending:-"));
    QVERIFY(!t->addOperation(Json::array(), "ref-2"));  // only objects are payloads
    QCOMPARE(t->outbox().size(), 2);
  }

  void changingOperations_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("update both a") << "update:Out of stock"
                                   << "a"
                                   << "a:conflict:Out of stock b:pending:- a:conflict:Out of stock "
                                      "c:pending:-";
    QTest::newRow("update without error") << "update"
                                          << "b"
                                          << "a:pending:- b:conflict:- a:pending:- c:pending:-";
    QTest::newRow("update unknown") << "update:x"
                                    << "zz"
                                    << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("remove both a") << "remove"
                                   << "a"
                                   << "b:pending:- c:pending:-";
    QTest::newRow("remove unknown") << "remove"
                                    << "zz"
                                    << "a:pending:- b:pending:- a:pending:- c:pending:-";
    QTest::newRow("retry both a") << "retry"
                                  << "a"
                                  << "new-1:pending:- b:pending:- new-2:pending:- c:pending:-";
    QTest::newRow("retry unknown") << "retry"
                                   << "zz"
                                   << "a:pending:- b:pending:- a:pending:- c:pending:-";
  }
  void changingOperations() {
    QFETCH(QString, change);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    TempStore t;
    queueFixture(t.store());
    bool ok = false;
    if (change.startsWith("update"))
      ok = t->updateOperation(
          id, change.contains(':') ? std::optional(change.section(':', 1)) : std::nullopt);
    else if (change == "remove")
      ok = t->removeOperation(id);
    else
      ok = t->retryOperation(id);
    QVERIFY(ok);
    t.reopen();
    QCOMPARE(summary(t->outbox()), expected);
    // Payloads and stamps stay with their operations.
    int n = 0;
    for (const OutboxOp& op : t->outbox()) {
      QCOMPARE(op.createdAt, QStringLiteral("2026-03-05T11:07:09.120Z"));
      if (change != "remove") QCOMPARE(op.payload, payload(n++));
    }
  }

  void retryAfterConflict() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->updateOperation("b", QStringLiteral("Price changed")));
    QVERIFY(t->retryOperation("b"));
    const OutboxOp b = t->outbox().at(1);
    QCOMPARE(b.clientId, QStringLiteral("new-1"));
    QCOMPARE(b.status, QStringLiteral("pending"));
    QVERIFY(!b.error);
    QCOMPARE(b.payload, payload(1));
    QCOMPARE(json::dump(t->storedList(List::Outbox)[1]["error"]), QStringLiteral("null"));
  }

  // Rewriting the list is the contract even when nothing matched.
  void everyChangeWritesTheList() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->parkSale(held("h1", "Ann")));
    t.failWritesAfter(0);
    QVERIFY(!t->updateOperation("zz", std::nullopt));
    QVERIFY(!t->removeOperation("zz"));
    QVERIFY(!t->retryOperation("zz"));
    QVERIFY(!t->removeParked("zz"));
  }

  // One write for a flush's verdicts leaves the same list as applying them
  // one by one.
  void verdictsInOneWrite_data() {
    QTest::addColumn<QString>("verdicts");  // id+ (taken) or id-error (refused), blank-separated
    QTest::newRow("take and refuse") << "a+ b-Out_of_stock";
    QTest::newRow("refused, then taken") << "a-x a+";
    QTest::newRow("taken, then refused") << "c+ c-y";
    QTest::newRow("refused twice, last reason stands") << "b-first b-second";
    QTest::newRow("refused without reason") << "b-";
    QTest::newRow("unknown ids") << "zz+ yy-q";
    QTest::newRow("everything") << "a+ b+ c+";
  }
  void verdictsInOneWrite() {
    QFETCH(QString, verdicts);
    TempStore batch, oneByOne;
    queueFixture(batch.store());
    queueFixture(oneByOne.store());
    QList<OutboxVerdict> list;
    for (const QString& v : verdicts.split(' ')) {
      const int at = v.indexOf(QRegularExpression("[+-]"));
      OutboxVerdict verdict{v.left(at), v[at] == '+', std::nullopt};
      if (!verdict.taken && at + 1 < v.size()) verdict.error = v.mid(at + 1);
      list.append(verdict);
      QVERIFY(verdict.taken ? oneByOne->removeOperation(verdict.clientId)
                            : oneByOne->updateOperation(verdict.clientId, verdict.error));
    }
    QVERIFY(batch->applyVerdicts(list));
    batch.reopen();
    QCOMPARE(batch->storedList(List::Outbox), oneByOne->storedList(List::Outbox));
  }

  void failedWritesChangeNothing() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->parkSale(held("h1", "Ann")));
    const QString before = summary(t->outbox());
    t.failWritesAfter(0);
    QVERIFY(!t->addOperation(payload(9), "late"));
    QVERIFY(!t->updateOperation("a", QStringLiteral("no")));
    QVERIFY(!t->removeOperation("b"));
    QVERIFY(!t->retryOperation("c"));
    QVERIFY(!t->applyVerdicts({{"a", true, std::nullopt}}));
    QVERIFY(!t->parkSale(held("h2", "Ben")));
    QVERIFY(!t->removeParked("h1"));
    // Nothing is reported queued, held or gone that is not so on disk.
    QCOMPARE(summary(t->outbox()), before);
    QCOMPARE(t->parkedSales().size(), 1);
    t.failWritesAfter(-1);
    t.reopen();
    QCOMPARE(summary(t->outbox()), before);
    QCOMPARE(t->parkedSales().size(), 1);
  }

  // A stored list that cannot be read, wholly or in one element, reads as
  // empty and stays on disk when the next change writes the list.
  void unreadableListsAreKeptAside_data() {
    QTest::addColumn<bool>("outbox");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("raw");  // stored behind the store's back (not protected)
    QTest::newRow("outbox garbage") << true << "@@@" << true;
    QTest::newRow("outbox payload not an object")
        << true << R"([{"client_id":"old","payload":"x"}])" << false;
    QTest::newRow("outbox element not an object") << true << R"([{"client_id":"old"},7])" << false;
    QTest::newRow("held sales not JSON") << false << "[{oops" << true;
    QTest::newRow("held line product not an object")
        << false << R"([{"id":"h0","lines":[{"product":"Serum"}]}])" << true;
    QTest::newRow("held sale discount as text")
        << false << R"([{"id":"h0","order_discount":"5"}])" << true;
  }
  void unreadableListsAreKeptAside() {
    QFETCH(bool, outbox);
    QFETCH(QString, damage);
    QFETCH(bool, raw);
    const List which = outbox ? List::Outbox : List::ParkedSales;
    TempStore t;
    if (raw)
      t.putBehindTheStore(outbox ? "outbox" : "parked_sales", damage);
    else
      QVERIFY(t->writeStoredList(which, json::parse(damage)));
    t.reopen();
    const std::optional<QString> storedBefore = t->text(outbox ? "outbox" : "parked_sales");
    QVERIFY(outbox ? t->outbox().isEmpty() : t->parkedSales().isEmpty());
    QVERIFY(t->hasUnreadableData(which));

    if (outbox)
      QVERIFY(t->addOperation(payload(1), "new"));
    else
      QVERIFY(t->parkSale(held("h1", "Ann")));
    t.reopen();
    QCOMPARE(outbox ? t->outbox().size() : t->parkedSales().size(), 1);
    const QStringList kept = t->keptUnreadableKeys(which);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(t->text(kept.first()), storedBefore);  // the damaged list is still on disk
  }

  // Unreadable data found at start-up is kept aside at once, so the till can
  // say since when; later starts and writes keep no second copy of it.
  void unreadableListsSayWhichAndSinceWhen() {
    TempStore t;
    QVERIFY(t->unreadableLists().isEmpty());
    t.putBehindTheStore("parked_sales", "[{oops");
    QCOMPARE(t->unreadableLists().size(), 1);
    QCOMPARE(t->unreadableLists()[0].which, List::ParkedSales);
    QCOMPARE(t->unreadableLists()[0].since, kNow);
    QCOMPARE(t->text("parked_sales"), std::optional<QString>("[{oops"));  // still in place

    // A day later the outbox is found damaged too.
    Clock::setSourceForTests([] { return kNow.addDays(1); });
    t.putBehindTheStore("outbox", "@@@");
    QVERIFY(t->addOperation(payload(1), "new"));
    t.reopen();
    QVERIFY(t->parkSale(held("h1", "Ann")));
    t.reopen();
    const QList<PosStore::UnreadableList> lists = t->unreadableLists();
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0].which, List::Outbox);
    QCOMPARE(lists[0].since, kNow.addDays(1));
    QCOMPARE(lists[1].which, List::ParkedSales);
    QCOMPARE(lists[1].since, kNow);
    QCOMPARE(t->keptUnreadableKeys(List::Outbox).size(), 1);
    QCOMPARE(t->keptUnreadableKeys(List::ParkedSales).size(), 1);
    QCOMPARE(t->outbox().size(), 1);
    QCOMPARE(t->parkedSales().size(), 1);
  }

  void heldSales() {
    TempStore t;
    QVERIFY(t->parkedSales().isEmpty());
    const ParkedSale a = held("h1", "Ann"), b = held("h2", ""), c = held("h3", "Cy");
    QVERIFY(t->parkSale(a));
    QVERIFY(t->parkSale(b));
    QVERIFY(t->parkSale(c));
    QVERIFY(t->removeParked("h2"));
    QVERIFY(t->removeParked("unknown"));
    t.reopen();
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({a, c}));
    QCOMPARE(t->storedList(List::ParkedSales)[0], a.toJson());
  }

  // Resuming takes the chosen sale out and holds the open order in one
  // write: both happen, or neither does.
  void resumingSwapsInOneWrite() {
    TempStore t;
    const ParkedSale a = held("h1", "Ann"), b = held("h2", "Ben"), open = held("h9", "Open");
    QVERIFY(t->parkSale(a));
    QVERIFY(t->parkSale(b));
    t.failWritesAfter(0);
    QVERIFY(!t->resumeParked("h1", open));
    QVERIFY(!t->resumeParked("h1", std::nullopt));
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({a, b}));
    t.failWritesAfter(-1);
    QVERIFY(t->resumeParked("h1", open));
    t.reopen();
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({b, open}));
    QVERIFY(t->resumeParked("h2", std::nullopt));
    QCOMPARE(t->parkedSales(), QList<ParkedSale>({open}));
  }

  void syncMarks() {
    TempStore t;
    QVERIFY(!t->lastSync());
    QVERIFY(!t->lastSyncError());
    QVERIFY(
        t->touchSync(QStringLiteral("No connection to the server — 2 sale(s) are still queued "
                                    "on this till.")));
    QCOMPARE(t->lastSync(), isoLocal(kNow));
    QVERIFY(t->lastSyncError()->startsWith("No connection"));
    QVERIFY(!t->lastSync()->endsWith('Z'));

    const QDateTime later = kNow.addSecs(90);
    Clock::setSourceForTests([later] { return later; });
    QVERIFY(t->touchSync());
    t.reopen();
    QCOMPARE(t->lastSync(), isoLocal(later));
    QVERIFY(!t->lastSyncError());
  }

  void signingOutKeepsBothLists() {
    TempStore t;
    queueFixture(t.store());
    QVERIFY(t->parkSale(held("h1", "Ann")));
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->clearSession());
    t.reopen();
    QVERIFY(t->setToken(QStringLiteral("tok2")));
    QCOMPARE(t->outbox().size(), 4);
    QCOMPARE(t->parkedSales().size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestOutboxStorage)
#include "tst_outbox_storage.moc"
