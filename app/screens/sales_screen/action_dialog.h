#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/sales_screen/after_sale_action.h"
#include "ui/dialog.h"

class AmountRow;
class DialogBody;
class InlineAlert;
class QCheckBox;
class QLabel;
class ZtkButton;
class ZtkChip;
class ZtkSegmented;
class ZtkTextField;

// "−", the value and "+": the quantity of one sale line to return.
class ActionStepper : public QWidget {
  Q_OBJECT
 public:
  ActionStepper(qint64 value, qint64 max, std::function<void(qint64)> onChanged,
                QWidget* parent = nullptr);

  qint64 value() const { return value_; }
  qint64 max() const { return max_; }
  void setValue(qint64 value);
  QAbstractButton* minus() const { return minus_; }
  QAbstractButton* plus() const { return plus_; }

 private:
  void refresh();

  qint64 value_;
  qint64 max_;
  std::function<void(qint64)> onChanged_;
  QAbstractButton* minus_;
  QAbstractButton* plus_;
  QLabel* label_;
};

// The one dialog of void, return and refund, set up by its configuration.
// It stays open while its request is sent: a failure is shown in it and the
// person may repeat (under the same client id while the ask is the same) or
// cancel; after a send whose outcome is unknown, only the unchanged
// submission may go again from it. The e-mail and PIN go when it closes.
// Once shown, its card keeps its bottom edge, and with it the buttons, where
// it is when lines come and go (the error line, the approval fields); a
// window resize centres it again.
class ActionDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // `onSubmit` runs when the checks pass, with the dialog, what was asked
  // and the client id it travels under; the caller sends it and ends with
  // succeeded() or failed().
  using OnSubmit =
      std::function<void(ActionDialog* dialog, const ActionInput& input, const QString& clientId)>;

  ActionDialog(QWidget* context, ActionDialogConfig config, OnSubmit onSubmit);

  const ActionForm& form() const { return form_; }
  bool sending() const { return sending_; }

  // Runs the checks and, when they pass, hands the input over.
  void submit();
  // The request ended well (or the wait for a manager takes over): closes.
  void succeeded();
  // The request failed: the message shows in the dialog and it is usable
  // again, with the keyboard in the PIN field. `clearPin`: the server
  // refused, so the PIN is typed again.
  void failed(const QString& message, bool clearPin);
  // The request got no answer, or a gateway's: the action may have been
  // carried out. The dialog says so, keeps everything for the unchanged
  // repeat and sends nothing else.
  void outcomeUnknown();

 protected:
  void done(int result) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  // Pins the card's bottom edge where it is now (once, while shown).
  void holdActionsInPlace();
  // Lets the card grow upward from its pinned bottom edge, down from it
  // only as far as the window's top margin needs.
  void placeCard();
  QWidget* buildReturnLines();
  QWidget* buildRefundFields();
  QWidget* buildReason();
  QWidget* buildApproval();
  void setSending(bool on);
  void refresh();

  ActionForm form_;
  OnSubmit onSubmit_;
  bool sending_ = false;
  bool closed_ = false;
  QString lastClientId_;  // the submission sent last
  // Room between the card's bottom edge and the dialog's, once pinned.
  std::optional<int> pinnedGap_;

  QWidget* body_ = nullptr;
  DialogBody* scroll_ = nullptr;
  QList<ActionStepper*> steppers_;
  QList<QLabel*> lineNames_;
  AmountRow* estimate_ = nullptr;
  ZtkSegmented* method_ = nullptr;
  ZtkTextField* amount_ = nullptr;
  ZtkTextField* reference_ = nullptr;
  QList<ZtkChip*> chips_;
  ZtkTextField* reason_ = nullptr;
  QCheckBox* restock_ = nullptr;
  ZtkSegmented* approval_ = nullptr;
  InlineAlert* onlineNote_ = nullptr;
  QWidget* credentials_ = nullptr;
  ZtkTextField* email_ = nullptr;
  ZtkTextField* pin_ = nullptr;
  InlineAlert* error_ = nullptr;
  ZtkButton* cancel_ = nullptr;
  ZtkButton* submit_ = nullptr;
};
