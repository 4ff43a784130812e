// The sign-in screen (wide and narrow, password and code steps, errors) and
// the password reset dialog, driven like a person would against a scripted
// back office on 127.0.0.1.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/login_screen/login_screen.h"
#include "screens/login_screen/password_reset_dialog.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "ui/text_field.h"

namespace {
using Response = FakeBackOffice::Response;

// The defaults describe a till with nothing remembered, so signIn({}) gives the plain screen and
// {.remembered = true} changes that one field.
struct Fixture {
  bool remembered = false;
  QString tillName = QStringLiteral("Front counter");
};

// Fills a new store before the LoginScreen is constructed, so the till name and the remembered
// sign-in are there from the start. The callback handed to the screen is empty, so it leads
// nowhere.
QWidget* signIn(const Fixture& f) {
  auto* window = new QWidget;
  PosStore& store = newGalleryStore();
  store.setDeviceName(f.tillName);
  if (f.remembered)
    store.setRememberedPassword(QStringLiteral("amina.wanjiku@zentika.co.ke"),
                                QStringLiteral("correct-horse"), true);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new LoginScreen(store, [] {}));
  return window;
}

LoginScreen* screenIn(QWidget* window) {
  return window->findChild<LoginScreen*>();
}

// Returns null when no field has the name. typeInto and codeStep use the result unchecked, so the
// names they pass must exist at that moment.
ZtkTextField* fieldIn(QObject* in, const char* name) {
  return in->findChild<ZtkTextField*>(QString::fromLatin1(name));
}

void typeInto(QObject* in, const char* name, const QString& text) {
  ZtkTextField* field = fieldIn(in, name);
  field->setText(text);
}

// A missing button is ignored, and Qt ignores click() on a disabled one, so a page can stay in its
// earlier state without a message.
void click(QObject* in, const char* name) {
  if (auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(name))) b->click();
}

// Runs the event loop until `done` holds (at most two seconds).
void waitFor(const std::function<bool()>& done) {
  // Replies arrive through the event loop, so sleeping here would hold them back. The condition is
  // tested first, so one that already holds returns at once. A timeout is not reported: the caller
  // simply carries on.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The reply is registered before the click, so it is in place when the request arrives. The
// function does not wait for the answer; callers that need the result do that themselves.
void signInWith(QWidget* window, const Response& reply) {
  galleryServer().on("POST", "/api/v1/pos/auth/login", reply);
  LoginScreen* screen = screenIn(window);
  typeInto(screen, "email", QStringLiteral("amina.wanjiku@zentika.co.ke"));
  typeInto(screen, "password", QStringLiteral("correct-horse"));
  click(screen, "signIn");
}

void codeStep(QWidget* window, const QString& code) {
  signInWith(window, Response::json(200, {{"two_factor_required", true},
                                          {"challenge_token", "gallery-challenge"}}));
  LoginScreen* screen = screenIn(window);
  // Waits for the token as well as the end of the request, because the code field is used right
  // after this. The code is typed in but not submitted.
  waitFor([screen] { return screen->challengeToken().has_value() && !screen->busy(); });
  fieldIn(screen, "code")->lineEdit()->setFocus();
  typeInto(screen, "code", code);
}

void wrongPassword(QWidget* window) {
  signInWith(window, Response::json(401, {{"error", "Wrong e-mail or password."}}));
  LoginScreen* screen = screenIn(window);
  // Relies on the screen being busy by the time the click returns; otherwise the wait would end on
  // its first check, before the reply.
  waitFor([screen] { return !screen->busy(); });
}

void busy(QWidget* window) {
  Response slow = Response::json(401, {{"error", "Wrong e-mail or password."}});
  // Holds the reply back for five seconds, and nothing waits for it, so the screen is still in the
  // middle of the request when this step returns.
  slow.headDelayMs = 5000;
  signInWith(window, slow);
}

void badCode(QWidget* window) {
  codeStep(window, QStringLiteral("482107"));
  // The sign-in button also submits the code, now to a second route, so that route needs its reply
  // before the click.
  galleryServer().on("POST", "/api/v1/pos/auth/2fa/verify",
                     Response::json(422, {{"error", "That code has expired. Enter the new one."}}));
  LoginScreen* screen = screenIn(window);
  click(screen, "signIn");
  waitFor([screen] { return !screen->busy(); });
}

void openTillName(QWidget* window) {
  click(screenIn(window), "tillNameRow");
}

PasswordResetDialog* openReset(QWidget* window) {
  LoginScreen* screen = screenIn(window);
  click(screen, "forgotPassword");
  // Looked up straight after the click, without a wait, so the dialog has to be created during the
  // click itself. The search starts at the window, which also covers a dialog that is not a child
  // of the screen.
  return window->findChild<PasswordResetDialog*>();
}

void resetFilled(QWidget* window) {
  PasswordResetDialog* dialog = openReset(window);
  typeInto(dialog, "managerEmail", QStringLiteral("otieno.manager@zentika.co.ke"));
  typeInto(dialog, "managerPin", QStringLiteral("2468"));
  typeInto(dialog, "newPassword", QStringLiteral("spring-lilac-42"));
  // One character short of the new password on purpose. resetMismatch submits it as it is, while
  // the refused, busy and done steps first overwrite it with the matching text.
  typeInto(dialog, "confirmPassword", QStringLiteral("spring-lilac-4"));
}

void resetMismatch(QWidget* window) {
  resetFilled(window);
  // No reply is registered and nothing is waited for, so this state rests on the form's own
  // comparison of the two passwords.
  window->findChild<PasswordResetDialog*>()->submit();
}

void resetRefused(QWidget* window) {
  resetFilled(window);
  PasswordResetDialog* dialog = window->findChild<PasswordResetDialog*>();
  typeInto(dialog, "confirmPassword", QStringLiteral("spring-lilac-42"));
  galleryServer().on("POST", "/api/v1/pos/auth/reset-password",
                     Response::json(403, {{"error", "That PIN is not right for this manager."}}));
  dialog->submit();
  // The plain pointer is used throughout the wait, so the dialog has to stay open after a refusal.
  waitFor([dialog] { return !dialog->busy(); });
}

void resetBusy(QWidget* window) {
  resetFilled(window);
  PasswordResetDialog* dialog = window->findChild<PasswordResetDialog*>();
  typeInto(dialog, "confirmPassword", QStringLiteral("spring-lilac-42"));
  Response slow = Response::json(200, {{"ok", true}});
  // Longer than this step runs, as there is no wait after submit, so the dialog is left busy.
  slow.headDelayMs = 5000;
  galleryServer().on("POST", "/api/v1/pos/auth/reset-password", slow);
  dialog->submit();
}

void resetDone(QWidget* window) {
  resetFilled(window);
  PasswordResetDialog* dialog = window->findChild<PasswordResetDialog*>();
  typeInto(dialog, "confirmPassword", QStringLiteral("spring-lilac-42"));
  galleryServer().on("POST", "/api/v1/pos/auth/reset-password",
                     Response::json(200, {{"ok", true}}));
  // Success ends with the dialog being deleted. QPointer turns null at that moment, which gives
  // the wait its end condition, whereas a plain pointer would dangle.
  QPointer<PasswordResetDialog> watched = dialog;
  dialog->submit();
  waitFor([watched] { return watched.isNull(); });
}

const QSize kNarrow{480, 900};

ZTK_GALLERY_PAGE({"sign-in/wide", [] { return signIn({}); }});
ZTK_GALLERY_PAGE({"sign-in/wide-remembered-till-name-open",
                  [] { return signIn({.remembered = true}); }, openTillName});
ZTK_GALLERY_PAGE({"sign-in/wide-busy", [] { return signIn({}); }, busy});
ZTK_GALLERY_PAGE({"sign-in/wide-error", [] { return signIn({}); }, wrongPassword});
// Four digits leave the code partly entered; the narrow page below shows it with six.
ZTK_GALLERY_PAGE({"sign-in/wide-code-step", [] { return signIn({}); },
                  [](QWidget* w) { codeStep(w, QStringLiteral("4821")); }});
ZTK_GALLERY_PAGE({"sign-in/wide-code-error", [] { return signIn({}); }, badCode});
// The empty third entry means no step after building; it is written out so that the window size
// can follow.
ZTK_GALLERY_PAGE(
    {"sign-in/small-window", [] { return signIn({.remembered = true}); }, {}, QSize(960, 600)});
ZTK_GALLERY_PAGE({"sign-in/narrow", [] { return signIn({}); }, {}, kNarrow});
ZTK_GALLERY_PAGE({"sign-in/narrow-error", [] { return signIn({}); }, wrongPassword, kNarrow});
ZTK_GALLERY_PAGE({"sign-in/narrow-code-step", [] { return signIn({}); },
                  [](QWidget* w) { codeStep(w, QStringLiteral("482107")); }, kNarrow});
ZTK_GALLERY_PAGE({"sign-in/reset-dialog", [] { return signIn({.remembered = true}); },
                  [](QWidget* w) { openReset(w); }});
ZTK_GALLERY_PAGE({"sign-in/reset-dialog-mismatch", [] { return signIn({.remembered = true}); },
                  resetMismatch});
ZTK_GALLERY_PAGE({"sign-in/reset-dialog-refused", [] { return signIn({.remembered = true}); },
                  resetRefused});
ZTK_GALLERY_PAGE({"sign-in/reset-dialog-busy", [] { return signIn({.remembered = true}); },
                  resetBusy});
ZTK_GALLERY_PAGE({"sign-in/reset-dialog-narrow", [] { return signIn({.remembered = true}); },
                  [](QWidget* w) { openReset(w); }, kNarrow});
ZTK_GALLERY_PAGE({"sign-in/reset-done-snack", [] { return signIn({.remembered = true}); },
                  resetDone});

}  // namespace
