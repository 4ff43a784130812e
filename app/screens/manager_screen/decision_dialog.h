#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/sales.h"
#include "ui/dialog.h"

class ApiClient;
class InlineAlert;
class QWidget;
class ZtkButton;
class ZtkSegmented;
class ZtkTextField;

// A manager approves or declines a request from another till with their own
// POS PIN. The dialog stays until the server has taken the decision or the
// manager cancels; a failed call keeps decision, PIN and note for another
// try. The PIN is only sent, never kept past the dialog.
class DecisionDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // `onSent` runs once, after the dialog closed because the server took the
  // decision, unless `context` is gone by then.
  DecisionDialog(QWidget* context, ApiClient* api, ApprovalRequest request,
                 std::function<void()> onSent);

  const ApprovalRequest& request() const { return request_; }
  QString decision() const { return _decision; }
  bool busy() const { return _busy; }
  std::optional<QString> error() const { return _error; }

  void setDecision(const QString& decision);
  // Sends the decision; nothing while busy or while the PIN is empty.
  void submit();

  ZtkTextField* pinField() const { return pin_; }
  ZtkTextField* noteField() const { return note_; }
  ZtkButton* mainButton() const { return submit_; }
  ZtkButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;

 private:
  void rebuild();

  ApiClient* api_;
  ApprovalRequest request_;
  std::function<void()> onSent_;
  bool sent_ = false;
  bool closed_ = false;

  QString _decision = QStringLiteral("approve");
  bool _busy = false;
  std::optional<QString> _error;

  ZtkSegmented* choice_;
  ZtkTextField* pin_;
  ZtkTextField* note_;
  QWidget* errorSlot_;
  InlineAlert* errorAlert_;
  ZtkButton* cancel_;
  ZtkButton* submit_;
};

// Opens the decision dialog over the page of `context` without blocking.
DecisionDialog* openDecisionDialog(QWidget* context, ApiClient* api, const ApprovalRequest& request,
                                   std::function<void()> onSent);
