/*
 * Asks for a save path through Qt's file dialog and hands back the chosen path, or nullopt when
 * the dialog ends without one. ask() returns at once and the answer follows from the dialog's
 * signals. A dialog set with setForTests() takes precedence wherever orTestDialog() is used, until
 * nullptr is set.
 */
#include "export/table_export/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace {

SaveDialog*& testDialog() {
  static SaveDialog* dialog = nullptr;
  return dialog;
}

}  // namespace

SaveDialog& SaveDialog::orTestDialog(SaveDialog& given) {
  return testDialog() ? *testDialog() : given;
}

void SaveDialog::setForTests(SaveDialog* dialog) {
  testDialog() = dialog;
}

void NativeSaveDialog::ask(const SaveRequest& request, QObject* context, Answer answer) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  auto* dialog =
      new QFileDialog(parent_, QString(), QDir(folder).filePath(request.suggestedName),
                      QStringLiteral("%1 (*.%2)").arg(request.typeLabel, request.extension));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(request.extension);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Answered once, whichever way the dialog ends.
  auto pending = std::make_shared<Answer>(std::move(answer));
  QPointer<QObject> guard(context);
  auto reply = [pending, guard](const std::optional<QString>& path) {
    if (!*pending) return;
    // Taken out and cleared before the call, so the finished signal that follows a chosen file
    // finds nothing left to answer.
    Answer a = std::move(*pending);
    *pending = nullptr;
    // When the context is gone the answer is dropped.
    if (guard) a(path);
  };
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [reply](const QString& path) { reply(path); });
  QObject::connect(dialog, &QDialog::finished, dialog, [reply](int) {
    // fileSelected comes before finished when a file was chosen.
    reply(std::nullopt);
  });
  dialog->open();
}
