#pragma once

#include <QString>
#include <functional>

class QWidget;
class ZtkDialog;

struct ConfirmOptions {
  // The confirm button is filled danger red instead of the brand colour.
  bool destructive = false;
};

// Asks a yes/no question in a dialog over the page of `context` and calls
// `done` once with the answer when it closes: true only when the confirm
// button was pressed; "Cancel", a tap outside and Esc all give false. The
// confirm button has the focus, so Enter confirms. `done` is not called
// when `context` is gone by then. Returns the dialog shown (nullptr while
// tests answer, see below).
ZtkDialog* confirmAction(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, const ConfirmOptions& options,
                         std::function<void(bool)> done);
ZtkDialog* confirmAction(QWidget* context, const QString& title, const QString& message,
                         const QString& confirmLabel, std::function<void(bool)> done);

// Tests: while set, confirmAction shows nothing and answers with what
// `answer` returns for the question, on the next turn of the event loop.
struct ConfirmRequest {
  QString title;
  QString message;
  QString confirmLabel;
  bool destructive = false;
};
void setConfirmAnswerForTests(std::function<bool(const ConfirmRequest&)> answer);
