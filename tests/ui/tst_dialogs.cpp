#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <optional>

#include "ui/navigator.h"
#include "theme/colors.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/confirm.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"

namespace {
// A window with a navigator showing one page, like the till.
struct Till {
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

QWidget* tallContent(int height) {
  auto* w = new QWidget;
  w->setMinimumHeight(height);
  return w;
}
}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  void cleanup() { setConfirmAnswerForTests({}); }

  void confirmAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter confirms") << "enter" << true;
    QTest::newRow("confirm button") << "confirm" << true;
    QTest::newRow("Esc") << "esc" << false;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("tap outside") << "outside" << false;
  }
  void confirmAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, answer);
    Till till;
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    QList<bool> answers;
    QPointer<ZtkDialog> dialog =
        confirmAction(till.page, "Sign out?", "The open order is held first.", "Sign out",
                      [&](bool ok) { answers << ok; });
    QVERIFY(dialog);
    QCOMPARE(till.nav->openDialogs(), QList<QDialog*>{dialog.data()});
    auto* confirm = dialog->findChild<ZtkButton*>("confirmAccept");
    auto* cancel = dialog->findChild<ZtkButton*>("confirmCancel");
    QCOMPARE(confirm->text(), QStringLiteral("Sign out"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(confirm->fillColor(), ZtkColors::brand);
    QTRY_VERIFY(confirm->hasFocus());
    if (how == "enter")
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else if (how == "confirm")
      QTest::mouseClick(confirm, Qt::LeftButton);
    else if (how == "esc")
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else if (how == "cancel")
      QTest::mouseClick(cancel, Qt::LeftButton);
    else
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(answers, QList<bool>{answer});
    QTRY_VERIFY(!dialog);
    QVERIFY(till.nav->openDialogs().isEmpty());
  }

  // The backdrop is painted into the till's own window, so it dims the till
  // also where no compositor blends windows; Tab stays in the dialog and the
  // focus goes back where it was.
  void drawnInsideTheTillWindow() {
    Till till;
    till.page->setAutoFillBackground(true);
    QPalette pal = till.page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    till.page->setPalette(pal);
    auto* field = new QLineEdit(till.page);
    field->move(400, 300);
    field->show();
    QVERIFY(QTest::qWaitForWindowActive(&till.window));
    field->setFocus();
    QPointer<ZtkDialog> dialog =
        confirmAction(till.page, "Sign out?", "m", "Sign out", [](bool) {});
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &till.window);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->geometry(), till.window.rect());
    const QColor dimmed = till.window.grab().toImage().pixelColor(5, 5);
    const QColor expected = ZtkColors::blend(Qt::white, ZtkColors::ink, 0.36);
    QVERIFY2(qAbs(dimmed.red() - expected.red()) <= 2 &&
                 qAbs(dimmed.green() - expected.green()) <= 2 &&
                 qAbs(dimmed.blue() - expected.blue()) <= 2,
             qPrintable(dimmed.name()));
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    }
    till.window.resize(1000, 600);
    QTRY_COMPARE(dialog->geometry(), QRect(0, 0, 1000, 600));
    dialog->reject();
    QTRY_VERIFY(!dialog);
    QCOMPARE(QApplication::focusWidget(), field);
  }

  void destructiveConfirmIsDanger() {
    Till till;
    QPointer<ZtkDialog> dialog = confirmAction(till.page, "Remove printer?", "m", "Remove",
                                               {.destructive = true}, [](bool) {});
    QCOMPARE(dialog->findChild<ZtkButton*>("confirmAccept")->fillColor(), ZtkColors::danger);
    dialog->reject();
  }

  void closingEverythingAnswersNo() {
    // A session change closes open dialogs: the caller still hears "no".
    Till till;
    std::optional<bool> answer;
    confirmAction(till.page, "Clear sale?", "m", "Clear", [&](bool ok) { answer = ok; });
    till.nav->popToFirst();
    QCOMPARE(answer, std::optional<bool>(false));
  }

  void noAnswerToAPageThatIsGone() {
    Till till;
    auto* page = new QWidget(&till.window);
    int calls = 0;
    QPointer<ZtkDialog> dialog = confirmAction(page, "t", "m", "OK", [&](bool) { ++calls; });
    delete page;
    dialog->accept();
    QCOMPARE(calls, 0);
  }

  void testsCanAnswer() {
    Till till;
    QList<ConfirmRequest> asked;
    setConfirmAnswerForTests([&](const ConfirmRequest& r) {
      asked << r;
      return true;
    });
    std::optional<bool> answer;
    QVERIFY(!confirmAction(till.page, "Void?", "Sure?", "Void", {.destructive = true},
                           [&](bool ok) { answer = ok; }));
    QVERIFY(!answer);  // never synchronously
    QTRY_COMPARE(answer, std::optional<bool>(true));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Void?"));
    QVERIFY(asked[0].destructive);
  }

  void messageIsPlainText() {
    Till till;
    QPointer<ZtkDialog> dialog =
        confirmAction(till.page, "<b>t</b>", "<i>Amina</i> & <u>co</u>", "OK", [](bool) {});
    for (QLabel* l : dialog->findChildren<QLabel*>()) QCOMPARE(l->textFormat(), Qt::PlainText);
    dialog->reject();
  }

  void dialogBodyHeightFollowsTheWindow() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* body = new DialogBody(tallContent(1000), 0.75, 420);
    layout->addWidget(body);
    layout->addStretch(1);
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(body->maxContentHeight(), 450);
    QTRY_VERIFY(body->height() <= 450);
    QVERIFY(body->height() >= 440);
    QVERIFY(body->verticalScrollBar()->maximum() > 0);  // the rest scrolls
    QVERIFY(body->width() <= 420);
    QVERIFY(body->width() >= 320);

    window.resize(800, 400);
    QTRY_COMPARE(body->maxContentHeight(), 300);
    QTRY_VERIFY(body->height() <= 300);
  }

  void dialogBodyInADialogMeasuresTheTill() {
    Till till;
    auto* dialog = new ZtkDialog(till.page, "Long");
    auto* body = new DialogBody(tallContent(2000), 0.8, 520);
    dialog->setContent(body);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(body->maxContentHeight(), 640);
    QTRY_VERIFY(body->height() <= 640);
    QVERIFY(body->width() <= 520);
    // The dialog covers the till and follows it; the body gets shorter with it.
    QCOMPARE(dialog->size(), till.window.size());
    till.window.resize(1000, 600);
    QTRY_COMPARE(dialog->size(), QSize(1000, 600));
    QTRY_COMPARE(body->maxContentHeight(), 480);
    QTRY_VERIFY(body->height() <= 480);
    QVERIFY(dialog->cardRect().height() <= 600);
    // Short content is not stretched.
    auto* shortBody = new DialogBody(tallContent(100), 0.75, 420);
    QCOMPARE(shortBody->sizeHint().height(), 100);
    delete shortBody;
    dialog->reject();
  }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
