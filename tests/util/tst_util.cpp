#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "util/background_worker.h"
#include "util/clock.h"
#include "util/iso_time.h"
#include "util/money.h"
#include "util/shown_text.h"
#include "util/sliced_work.h"
#include "util/uuid.h"

class TestUtil : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void amount_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("100000") << qint64(100000) << "100,000";
    QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
    QTest::newRow("-999") << qint64(-999) << "-999";
    QTest::newRow("-1500") << qint64(-1500) << "-1,500";
    QTest::newRow("-100000") << qint64(-100000) << "-100,000";
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                               << "-9,223,372,036,854,775,808";
  }
  void amount() {
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(::amount(n), text);
  }

  void money() { QCOMPARE(::money(1250), QStringLiteral("KES 1,250")); }

  // Text from outside as the screen shows it: line breaks stay, control
  // characters become blanks, the marks that turn text around go.
  void shownText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Stock changed — 2 left"
                           << "Stock changed — 2 left";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line breaks") << "one\ntwo\r\nthree\rfour"
                                 << "one\ntwo\nthree\nfour";
    QTest::newRow("unicode line breaks") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c"
                                         << "a\nb\nc";
    QTest::newRow("bell and escape") << "Refused\a by\x1b[31m server"
                                     << "Refused  by [31m server";
    QTest::newRow("tab, NUL, DEL and C1")
        << QString("a\tb") + QChar(0) + "c" + QChar(0x7f) + "d" + QChar(0x85) + "e"
        << "a b c d e";
    QTest::newRow("right-to-left override")
        << QString("Reason: ") + QChar(0x202e) + "RTL" + QChar(0x202c) + " end"
        << "Reason: RTL end";
    QTest::newRow("embeddings and isolates")
        << QString(QChar(0x202a)) + "a" + QChar(0x202b) + "b" + QChar(0x202d) + "c" +
               QChar(0x2066) + "d" + QChar(0x2067) + "e" + QChar(0x2068) + "f" + QChar(0x2069)
        << "abcdef";
    // Right-to-left letters themselves, and the plain direction marks, are
    // text; only the controls that reorder a whole run go.
    QTest::newRow("Arabic and marks") << QString::fromUtf8("سلام") + QChar(0x200f) + "x"
                                      << QString::fromUtf8("سلام") + QChar(0x200f) + "x";
  }
  void shownText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::shownText(text), shown);
  }
  // Nothing to change: the same text, not a copy.
  void shownTextKeepsCleanTextAsItIs() {
    const QString text = QStringLiteral("Hydrating Face Mist\n2 left");
    QCOMPARE(::shownText(text).constData(), text.constData());
  }

  void isoStamps() {
    qputenv("TZ", "Africa/Nairobi");
    const QDateTime t = QDateTime(QDate(2026, 3, 5), QTime(7, 4, 0, 9), Qt::UTC);
    QCOMPARE(isoUtc(t), QStringLiteral("2026-03-05T07:04:00.009Z"));
    QCOMPARE(isoLocal(t), QStringLiteral("2026-03-05T10:04:00.009"));
  }

  void clockAndUuidSeams() {
    const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    Clock::setSourceForTests([&] { return fixed; });
    QCOMPARE(Clock::nowUtc(), fixed);
    Clock::setSourceForTests({});
    QVERIFY(Clock::nowUtc() != fixed);

    const QString a = Uuid::v4();
    QCOMPARE(QUuid::fromString(a).version(), QUuid::Random);
    QCOMPARE(a.size(), 36);
    QVERIFY(a != Uuid::v4());
    Uuid::setSourceForTests([] { return QStringLiteral("fixed"); });
    QCOMPARE(Uuid::v4(), QStringLiteral("fixed"));
    Uuid::setSourceForTests({});
  }

  // Sliced work gives the event loop turns between its slices: a zero timer
  // of someone else fires between them, and every step runs once, then
  // `done`, once.
  void slicedWorkLetsTheLoopTurn_data() {
    QTest::addColumn<bool>("oneStepPerSlice");
    QTest::addColumn<int>("stepMs");      // how long each step takes
    QTest::addColumn<int>("leastTurns");  // turns of the loop seen meanwhile, at least
    // 20 steps of 3 ms: a slice of 10 ms holds at most 4 of them.
    QTest::newRow("timed slices") << false << 3 << 4;
    QTest::newRow("one step per slice") << true << 0 << 19;
  }
  void slicedWorkLetsTheLoopTurn() {
    QFETCH(bool, oneStepPerSlice);
    QFETCH(int, stepMs);
    QFETCH(int, leastTurns);
    SlicedWork::setOneStepPerSliceForTests(oneStepPerSlice);
    QObject context;
    int steps = 0, done = 0;
    QSet<int> seen;  // step counts seen by the other timer
    auto* work = new SlicedWork(
        [&] {
          if (stepMs) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
          return ++steps == 20;
        },
        [&] { ++done; }, &context);
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
      if (steps > 0 && steps < 20) seen.insert(steps);
    });
    other.start(0);
    QVERIFY(!work->running());
    work->start();
    QVERIFY(work->running());
    QCOMPARE(steps, 0);  // nothing within start()
    QTRY_COMPARE_WITH_TIMEOUT(done, 1, 10000);
    SlicedWork::setOneStepPerSliceForTests(false);
    QCOMPARE(steps, 20);
    QVERIFY(!work->running());
    QVERIFY2(seen.size() >= leastTurns, qPrintable(QString::number(seen.size())));
    QTest::qWait(20);
    QCOMPARE(steps, 20);
    QCOMPARE(done, 1);
  }

  // Cancelled, from outside or from its own step, it takes no more steps
  // and `done` never runs.
  void slicedWorkCancelled_data() {
    QTest::addColumn<int>("cancelAt");  // in the step that makes this count; 0: before
    QTest::addColumn<bool>("fromStep");
    QTest::newRow("before it starts") << 0 << false;
    QTest::newRow("between slices") << 3 << false;
    QTest::newRow("from a step") << 3 << true;
  }
  void slicedWorkCancelled() {
    QFETCH(int, cancelAt);
    QFETCH(bool, fromStep);
    SlicedWork::setOneStepPerSliceForTests(true);
    QObject context;
    int steps = 0, done = 0, cancelledAt = -1;
    SlicedWork* work = nullptr;
    work = new SlicedWork(
        [&] {
          ++steps;
          if (fromStep && steps == cancelAt) {
            work->cancel();
            cancelledAt = steps;
          }
          return steps == 10;
        },
        [&] { ++done; }, &context);
    QTimer other;  // another turn of the loop, between two slices
    QObject::connect(&other, &QTimer::timeout, [&] {
      if (!fromStep && cancelledAt < 0 && steps >= cancelAt) {
        work->cancel();
        cancelledAt = steps;
      }
    });
    if (cancelAt > 0) other.start(0);
    if (cancelAt == 0) {
      work->cancel();
      cancelledAt = 0;
    }
    work->start();
    QTRY_VERIFY(cancelledAt >= 0);
    QTest::qWait(50);
    SlicedWork::setOneStepPerSliceForTests(false);
    QVERIFY(cancelledAt >= cancelAt && cancelledAt < 10);
    QCOMPARE(steps, cancelledAt);
    QCOMPARE(done, 0);
    QVERIFY(!work->running());
  }

  // A step that calls endSlice() ends its slice: the next step runs on a
  // later turn, however little time has passed.
  void slicedWorkEndsASliceWhenAsked() {
    QObject context;
    int steps = 0;
    QList<int> turns;  // step counts seen by the other timer
    SlicedWork* work = nullptr;
    work = new SlicedWork(
        [&] {
          if (++steps == 2) work->endSlice();
          return steps == 4;
        },
        {}, &context);
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { turns << steps; });
    other.start(0);
    work->start();
    QTRY_COMPARE(steps, 4);
    // Steps 1 and 2 in one slice, 3 and 4 in the next: another turn saw 2.
    QVERIFY2(turns.contains(2), qPrintable(QString::number(turns.size())));
    QVERIFY(!turns.contains(1) && !turns.contains(3));
  }

  // Jobs run one after the other, in the order handed over, on a thread
  // that is not the caller's; each result comes back on the caller's
  // thread, in the same order, on a later turn of its event loop.
  void aWorkerRunsJobsInOrderAwayFromTheCaller() {
    BackgroundWorker worker;
    QThread* caller = QThread::currentThread();
    std::atomic<bool> onCaller{false};
    QList<int> ran, done;
    QMutex ranMutex;
    for (int i = 0; i < 5; ++i)
      worker.run<int>(
          [&, i] {
            onCaller = onCaller || QThread::currentThread() == caller;
            QMutexLocker lock(&ranMutex);
            ran << i;
            return i * 10;
          },
          [&](int r) {
            QCOMPARE(QThread::currentThread(), caller);
            done << r;
          });
    worker.wait();
    QCOMPARE(ran, (QList<int>{0, 1, 2, 3, 4}));
    QVERIFY(!onCaller);
    QVERIFY(done.isEmpty());  // not before the event loop has had a turn
    QCOMPARE(worker.busy(), 5);
    QTRY_COMPARE(done, (QList<int>{0, 10, 20, 30, 40}));
    QCOMPARE(worker.busy(), 0);
  }

  // A worker that goes lets every job handed over finish first (a write in
  // one may be what keeps data whole); the results still to come are
  // dropped.
  void aWorkerThatGoesFinishesItsJobs() {
    QSemaphore go;
    std::atomic<int> ran{0};
    bool doneRan = false;
    // Lets go of the first job while the worker is going (the event loop
    // waits for it then).
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      go.release();
    });
    {
      BackgroundWorker worker;
      worker.run([&] {
        go.tryAcquire(1, 20000);
        ++ran;
      });
      worker.run([&] { ++ran; }, [&] { doneRan = true; });
    }
    later.join();
    QCOMPARE(ran.load(), 2);
    QCoreApplication::processEvents();
    QVERIFY(!doneRan);
  }
  // A worker kept by something that lives to the program's very end (the
  // till's store) goes after the application object: its jobs still run
  // and the program ends, rather than waiting for an event loop that is gone.
  void aWorkerThatOutlivesTheApplicationLetsTheProgramEnd() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mark = dir.filePath(QStringLiteral("ran"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--worker-outlives-the-application"), mark});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(20000);
    if (!ended) child.kill();
    QVERIFY2(ended, "the program did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(QFile::exists(mark), "the job handed over did not run");
  }
};

namespace {
// The child of aWorkerThatOutlivesTheApplicationLetsTheProgramEnd: a worker
// held in a static, handed a job just before the application object goes.
std::unique_ptr<BackgroundWorker> lastingWorker;

int workerOutlivesTheApplication(int argc, char** argv) {
  const QString mark = QString::fromLocal8Bit(argv[2]);
  {
    QCoreApplication app(argc, argv);
    lastingWorker = std::make_unique<BackgroundWorker>();
    lastingWorker->run([mark] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      QFile f(mark);
      f.open(QIODevice::WriteOnly);
    });
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--worker-outlives-the-application") == 0)
    return workerOutlivesTheApplication(argc, argv);
  QCoreApplication app(argc, argv);
  TestUtil test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_util.moc"
