// The engine over Qt, through its C interface: starting the application in
// the view, refusals, the first frame, registrars, fonts and release.
#include <QLabel>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QtTest>
#include <string>
#include <vector>

#include "ztk_engine.h"

namespace {
// A controller for the test application, released at the end of the scope.
struct Controller {
  ZtkViewController* controller;
  // A null entry leaves the choice of entry point to the engine. In startsTheApplicationInItsView
  // that default is the function that counts itself in mainRuns.
  explicit Controller(const char* library = ZTK_TEST_APP_PATH, const char* entry = nullptr,
                      int width = 640, int height = 480) {
    // The empty braces zero every field, so whatever is not assigned below reaches the engine as
    // null or 0.
    ZtkEngineProject project{};
    project.struct_size = sizeof(project);
    // Neither this path nor the ICU one is expected to exist. The tests that start an application
    // still get an engine, so the engine must not depend on them.
    project.assets_path = "/nonexistent/engine_assets";
    project.icu_data_path = "/nonexistent/icudtl.dat";
    project.app_library_path = library;
    project.entry_point = entry;
    controller = ztk_view_controller_create(width, height, &project);
  }
  // Runs on each way out of a test, including the early return of a failed QVERIFY, and also for a
  // controller whose engine was refused.
  ~Controller() { ztk_view_controller_release(controller); }
  ZtkEngine* engine() const { return ztk_view_controller_engine(controller); }
  ZtkView* view() const { return ztk_view_controller_view(controller); }
  // Finds the widget by its window id, which works because the engine's view lives in this
  // process. The result is null when no widget has that id, so tests check it before use.
  QWidget* widget() const {
    return QWidget::find(reinterpret_cast<WId>(ztk_view_native_window(view())));
  }
};

// Counts the font changes it is told about.
class FontWatcher : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;

 protected:
  // Counts first and then passes the event on, so the widget still handles it as usual.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ApplicationFontChange) ++changes;
    return QWidget::event(event);
  }
};
}  // namespace

// Tests that need an engine make a Controller of their own, so engines start and end repeatedly in
// one process under a single QApplication. Whatever is left on qApp would carry over from one test
// to the next.
class TestEngine : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this before every test function and every data row. Setting an invalid QVariant
  // removes a dynamic property, so the run counts start absent, and isValid() can tell "never ran"
  // from a count.
  void init() {
    qApp->setProperty("mainRuns", QVariant());
    qApp->setProperty("secondRuns", QVariant());
  }

  void startsTheApplicationInItsView() {
    Controller c;
    QVERIFY(c.engine());
    QVERIFY(c.view());
    QWidget* view = c.widget();
    QVERIFY(view);
    QCOMPARE(view->size(), QSize(640, 480));
    auto* label = view->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Application"));
    QCOMPARE(qApp->property("mainRuns").toInt(), 1);
    // The view is handed over only while the entry point runs.
    QVERIFY(!qApp->property("ztkEngineView").isValid());
  }

  void namedEntryPoint() {
    Controller c(ZTK_TEST_APP_PATH, "second_main");
    QVERIFY(c.engine());
    QCOMPARE(qApp->property("secondRuns").toInt(), 1);
    QVERIFY(!qApp->property("mainRuns").isValid());
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("no library") << QByteArray("/nonexistent/app.so") << QByteArray();
    QTest::newRow("no such entry point") << QByteArray(ZTK_TEST_APP_PATH) << QByteArray("missing");
    QTest::newRow("application refuses")
        << QByteArray(ZTK_TEST_APP_PATH) << QByteArray("refusing_main");
  }
  void refusals() {
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, entry);
    // constData() of an empty array points to an empty string, not null, so the "no library" row
    // needs the explicit nullptr to ask for the default entry point.
    Controller c(library.constData(), entry.isEmpty() ? nullptr : entry.constData());
    QVERIFY(c.controller);  // still released by its owner
    QVERIFY(!c.engine());
    QVERIFY(!c.view());
    // The engine is null here, so this also requires the registrar lookup to accept a null engine
    // and answer null.
    QVERIFY(!ztk_engine_registrar(c.engine(), "ZtkFileSaverPlugin"));
  }

  void firstFrameIsReportedOnceAfterAPaint_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("view with a label") << QByteArray("ztk_main");
    QTest::newRow("view covered by an opaque page") << QByteArray("opaque_main");
  }
  void firstFrameIsReportedOnceAfterAPaint() {
    QFETCH(QByteArray, entry);
    Controller c(ZTK_TEST_APP_PATH, entry.constData());
    QVERIFY(c.engine());
    int frames = 0;
    // Without a capture the lambda converts to the plain function pointer the C interface takes;
    // the counter travels through the data pointer.
    auto count = [](void* data) { ++*static_cast<int*>(data); };
    ztk_engine_set_next_frame_callback(c.engine(), count, &frames);
    // Lets pending events run while the view is still hidden, so a report that did not wait for a
    // paint would show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(frames, 0);  // nothing drawn yet
    c.widget()->show();
    QTRY_COMPARE(frames, 1);
    ztk_view_controller_force_redraw(c.controller);
    // That something does not happen cannot be polled for, so the redraw gets a fixed time in
    // which a second report could arrive.
    QTest::qWait(50);
    QCOMPARE(frames, 1);  // one-shot
    ztk_engine_set_next_frame_callback(c.engine(), count, &frames);
    ztk_view_controller_force_redraw(c.controller);
    QTRY_COMPARE(frames, 2);
  }

  void quitRequestReachesTheHostFromTheEventLoop_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("requestAfterStart");  // -1: none
    QTest::addColumn<int>("expected");
    QTest::newRow("asked while running") << QByteArray("ztk_main") << 3 << 3;
    QTest::newRow("asked while starting, before the host listened")
        << QByteArray("quitting_main") << -1 << 7;
    QTest::newRow("asked twice before the loop ran: the last code")
        << QByteArray("quitting_main") << 0 << 0;
  }
  void quitRequestReachesTheHostFromTheEventLoop() {
    QFETCH(QByteArray, entry);
    QFETCH(int, requestAfterStart);
    QFETCH(int, expected);
    using RequestQuit = bool (*)(int);
    auto requestQuit = reinterpret_cast<RequestQuit>(
        QLibrary::resolve(ZTK_TEST_APP_PATH, "stand_in_request_quit"));
    QVERIFY(requestQuit);
    Controller c(ZTK_TEST_APP_PATH, entry.constData());
    QVERIFY(c.engine());
    std::vector<int> codes;
    auto record = [](int code, void* data) {
      static_cast<std::vector<int>*>(data)->push_back(code);
    };
    ztk_engine_set_quit_callback(c.engine(), record, &codes);
    // In the last row quitting_main has already asked with 7 while starting, and this asks again
    // with 0; the single code expected is then 0. With -1 the request made at the start stands
    // alone, and 7 arrives.
    if (requestAfterStart >= 0) QVERIFY(requestQuit(requestAfterStart));
    // Never from inside the application's call.
    QVERIFY(codes.empty());
    QTRY_COMPARE(codes, std::vector<int>{expected});
    QTest::qWait(20);
    QCOMPARE(codes.size(), size_t(1));  // handed over once
    // A host that stopped listening is not called.
    ztk_engine_set_quit_callback(c.engine(), nullptr, nullptr);
    QVERIFY(requestQuit(5));
    QTest::qWait(20);
    QCOMPARE(codes.size(), size_t(1));
  }

  void oneRegistrarPerPluginName() {
    Controller c;
    ZtkRegistrar* saver = ztk_engine_registrar(c.engine(), "ZtkFileSaverPlugin");
    ZtkRegistrar* printer = ztk_engine_registrar(c.engine(), "ZtkReceiptPrinterPlugin");
    QVERIFY(saver);
    QVERIFY(printer);
    QVERIFY(saver != printer);
    QCOMPARE(ztk_engine_registrar(c.engine(), "ZtkFileSaverPlugin"), saver);
  }

  void fontReloadReachesEveryWidget() {
    Controller c;
    auto* watcher = new FontWatcher(c.widget());
    ztk_engine_reload_system_fonts(c.engine());
    QTRY_COMPARE(watcher->changes, 1);
  }

  void topLevelMessagesAreLeftToTheHost() {
    Controller c;
    // 77 is a marker: finding it unchanged shows that a message the engine leaves alone does not
    // touch the result either.
    intptr_t result = 77;
    QCOMPARE(
        ztk_view_controller_handle_top_level_message(c.controller, nullptr, 0x0006, 1, 0, &result),
        0);
    QCOMPARE(result, intptr_t(77));
  }

  // The host's close request is the view's: let through, refused, or turned
  // into the application's request to end, which reaches the host before
  // the call returns.
  void closeRequestAsksTheView_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QList<int>>("quitCodes");
    QTest::newRow("the window may close") << QByteArray("ztk_main") << 0 << QList<int>{};
    QTest::newRow("the application keeps it open")
        << QByteArray("keeping_main") << 1 << QList<int>{};
    QTest::newRow("the application ends the program instead")
        << QByteArray("closing_main") << 1 << QList<int>{4};
  }
  void closeRequestAsksTheView() {
    QFETCH(QByteArray, entry);
    QFETCH(int, answered);
    QFETCH(QList<int>, quitCodes);
    Controller c(ZTK_TEST_APP_PATH, entry.constData());
    QVERIFY(c.engine());
    QList<int> codes;
    ztk_engine_set_quit_callback(
        c.engine(), [](int code, void* data) { static_cast<QList<int>*>(data)->push_back(code); },
        &codes);
    intptr_t result = 77;
    QCOMPARE(ztk_view_controller_handle_top_level_message(c.controller, nullptr, ZTK_MESSAGE_CLOSE,
                                                          0, 0, &result),
             answered);
    // An answer of 1 comes with a result of 0, while an answer of 0 leaves the 77 in place. For
    // closing_main that means 1, 0 and the code 4.
    QCOMPARE(result, intptr_t(answered ? 0 : 77));
    QCOMPARE(codes, quitCodes);
    QTest::qWait(20);
    QCOMPARE(codes, quitCodes);  // once
  }

  void primaryScreenDpi() {
    // The offscreen platform's screen is 100 %.
    QCOMPARE(ztk_monitor_dpi(nullptr), 96u);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt can express scaling through the logical DPI or the pixel ratio, so their product is what
    // compares with the engine's single number.
    QCOMPARE(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()), 96);
  }

  void releaseTakesTheViewAndTheApplicationsWidgets() {
    // QPointer turns null when its object is destroyed, so both can still be examined after the
    // inner block has released the controller.
    QPointer<QWidget> view;
    QPointer<QLabel> label;
    {
      Controller c;
      view = c.widget();
      label = view->findChild<QLabel*>();
      // Without this check a label that was never found would pass the null check after the
      // release.
      QVERIFY(label);
    }
    QVERIFY(view.isNull());
    QVERIFY(label.isNull());
    ztk_view_controller_release(nullptr);  // harmless
  }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
