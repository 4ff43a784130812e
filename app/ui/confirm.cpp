/*
 * Builds a two-button question dialog and turns its closing into one call of a callback. Both ways
 * of answering, the dialog and the function set for tests, go through the same reply lambda, which
 * checks that the context widget still lives.
 */
#include "ui/confirm.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"

namespace {
std::function<bool(const ConfirmRequest&)>& testAnswer() {
  // Created on first use and kept for the whole run, so an answer set by one test stays until it
  // is replaced; an empty function brings the dialog back.
  static std::function<bool(const ConfirmRequest&)> answer;
  return answer;
}
}  // namespace

void setConfirmAnswerForTests(std::function<bool(const ConfirmRequest&)> answer) {
  testAnswer() = std::move(answer);
}

ZtkDialog* confirmAction(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, const ConfirmOptions& options,
                         std::function<void(bool)> done) {
  // The pointer clears itself when the widget is destroyed. A null context therefore also means
  // that done is never called.
  QPointer<QWidget> guard(context);
  auto reply = [guard, done = std::move(done)](bool answer) {
    if (guard && done) done(answer);
  };

  if (const auto& answer = testAnswer()) {
    const bool value = answer({title, message, confirmLabel, options.destructive});
    // The answer is computed now but delivered later, so the caller has its return value before
    // done runs, as with a real dialog.
    QTimer::singleShot(0, [reply, value] { reply(value); });
    return nullptr;
  }

  auto* dialog = new ZtkDialog(context, title);
  auto* text =
      ZtkText::label(message, ZtkText::style(ZtkText::Role::bodyMedium).withColor(ZtkColors::ink));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  dialog->setContent(new DialogBody(text, 0.75, 420));

  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  auto* confirm = new ZtkButton(ZtkButton::Kind::Filled, confirmLabel);
  confirm->setObjectName(QStringLiteral("confirmAccept"));
  confirm->setDestructive(options.destructive);
  dialog->addAction(cancel);
  dialog->addAction(confirm);
  dialog->setInitialFocus(confirm);
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
  // finished comes after accept as well as reject, so this one connection covers every button.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [reply](int result) { reply(result == QDialog::Accepted); });
  dialog->open();
  return dialog;
}

ZtkDialog* confirmAction(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, std::function<void(bool)> done) {
  return confirmAction(context, title, message, confirmLabel, ConfirmOptions{}, std::move(done));
}
