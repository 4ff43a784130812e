#pragma once

// The file-save dialog of the exports, behind an interface so that tests
// answer it with a script instead of a person.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QWidget>

struct SaveRequest {
  QString suggestedName;  // e.g. sales-main-street-2025-03-07-1405.pdf
  QString typeLabel;      // "PDF document" or "Excel workbook"
  QString extension;      // "pdf" or "xlsx", the only one offered
};

class SaveDialog {
 public:
  using Answer = std::function<void(const std::optional<QString>& path)>;

  virtual ~SaveDialog() = default;

  // Asks where to save. `answer` runs exactly once, later on the event loop,
  // with the chosen path or nothing when the person cancelled, unless
  // `context` has been destroyed by then.
  virtual void ask(const SaveRequest& request, QObject* context, Answer answer) = 0;

  // Tests: when set, every export asks `dialog` instead of the one it was
  // given (nullptr restores them). The caller keeps it alive.
  static void setForTests(SaveDialog* dialog);
  // `given`, or the dialog set for tests.
  static SaveDialog& orTestDialog(SaveDialog& given);
};

// The platform's save dialog (QFileDialog, native where the platform has
// one), window-modal over `parent`, opening in the documents folder.
class NativeSaveDialog : public SaveDialog {
 public:
  explicit NativeSaveDialog(QWidget* parent) : parent_(parent) {}
  void ask(const SaveRequest& request, QObject* context, Answer answer) override;

 private:
  QPointer<QWidget> parent_;
};
