#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "approval/manager_approval.h"
#include "ui/dialog.h"

class ApiClient;
class DialogBody;
class InlineAlert;
class ZtkButton;
class ZtkTextField;

// What a manager is asked to approve.
struct ManagerApprovalRequest {
  ApiClient* api = nullptr;  // the register's client, lent; never closed here
  QString permission;        // "price_override" or "offline"
  QString title;
  QString message;  // why the approval is needed
  QString ref;      // the sale reference; empty outside a sale
};

// Called once when the dialog closes: the approval, or nothing when it was
// cancelled (callers treat nothing as a refusal).
using ApprovalDone = std::function<void(const std::optional<ManagerApproval>&)>;

// A manager standing at the till approves one action with their own e-mail
// and PIN, which the server checks. The PIN is only sent: it is never kept
// past the dialog, written anywhere or logged.
class ApprovalDialog : public ZtkDialog {
  Q_OBJECT
 public:
  ApprovalDialog(QWidget* context, ManagerApprovalRequest request, ApprovalDone done);

  bool busy() const { return _busy; }
  std::optional<QString> error() const { return _error; }
  // E-mail (trimmed) and PIN (as typed) are both filled in.
  bool ready() const;

  // Checks the manager with the server; nothing while not ready or busy.
  void submit();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;

 private:
  void rebuild();
  void failed(const QString& message);

  ManagerApprovalRequest request_;
  ApprovalDone done_;
  std::optional<ManagerApproval> result_;
  bool closed_ = false;

  bool _busy = false;
  std::optional<QString> _error;

  ZtkTextField* email_;
  ZtkTextField* pin_;
  DialogBody* body_;
  InlineAlert* errorAlert_ = nullptr;
  QWidget* errorSlot_;
  ZtkButton* cancel_;
  ZtkButton* approve_;
};

// Opens the approval dialog over the page of `context` without blocking and
// returns it (nullptr while tests answer). `done` runs once when it closes,
// unless `context` is gone by then. Tapping outside does not close it.
//
//   requestManagerApproval(this,
//       {.api = api, .permission = "price_override", .title = "Change a price",
//        .message = "...", .ref = _saleRef},
//       [this](const std::optional<ManagerApproval>& approval) { ... });
ApprovalDialog* requestManagerApproval(QWidget* context, ManagerApprovalRequest request,
                                       ApprovalDone done);

// Tests: while set, requestManagerApproval shows nothing and answers with what
// `answer` returns for the request, on the next turn of the event loop.
void setApprovalAnswerForTests(
    std::function<std::optional<ManagerApproval>(const ManagerApprovalRequest&)> answer);
