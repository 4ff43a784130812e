#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "screens/sales_screen/approval_wait.h"
#include "ui/dialog.h"

class ApiClient;
class IconView;
class InlineAlert;
class QLabel;
class QStackedWidget;
class ZtkButton;

// Keeps a remote approval request in view while a manager decides it
// elsewhere, and has the server carry the action out once it is approved
// (see ApprovalWait). A tap outside or Esc does not close it; only the
// request's end does, or "Cancel request" while it is pending.
class ApprovalWaitDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // Runs once when the dialog closes: the answer of the wait, or none when
  // the dialog was closed from outside before the wait ended.
  using Done = std::function<void(const std::optional<ApprovalWaitAnswer>&)>;

  // Starts waiting at once (the first poll does not wait for a tick).
  ApprovalWaitDialog(QWidget* context, ApiClient* api, ApprovalRequest request, Done done);

  const ApprovalWait& wait() const { return *wait_; }
  // The "Cancel request" button.
  void cancelRequest();

  // Tests and the gallery: later dialogs tick with tickers from `factory`
  // (an empty function restores real 3 s timers).
  static void setTickerFactoryForTests(std::function<std::unique_ptr<Ticker>()> factory);

 protected:
  void done(int result) override;

 private:
  void refresh();

  ApprovalWait* wait_;
  Done done_;
  std::optional<ApprovalWaitAnswer> answer_;
  bool closed_ = false;

  QStackedWidget* statusIcon_;
  IconView* icon_;
  QLabel* title_;
  QLabel* notice_;
  ZtkButton* cancel_;
};
