#pragma once

// The whole-sale discount dialog: an amount in shillings or a percentage of
// the subtotal, the resulting discount and new total as the cashier types,
// and the branch's limit above which a manager must approve at charging.
#include <functional>
#include <optional>

#include "ui/dialog.h"

class AmountRow;
class ZtkSegmented;
class ZtkTextField;
class ZtkButton;

class DiscountDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // Called once when the dialog closes: the new discount in shillings (0
  // after "Remove discount"), or nothing after "Cancel".
  using Done = std::function<void(const std::optional<qint64>&)>;
  DiscountDialog(QWidget* context, qint64 subtotal, qint64 current, qint64 maxDiscountPct,
                 Done done);

  // The discount that "Apply" would set now.
  qint64 proposal() const;
  bool percent() const;
  ZtkTextField* field() const { return field_; }

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  qint64 subtotal_;
  Done done_;
  std::optional<qint64> result_;
  bool closed_ = false;
  ZtkSegmented* kind_;
  ZtkTextField* field_;
  AmountRow* discount_;
  AmountRow* newTotal_;
};

// Opens the dialog over the page of `context` without blocking; `done` runs
// unless `context` is gone by then.
DiscountDialog* editOrderDiscount(QWidget* context, qint64 subtotal, qint64 current,
                                  qint64 maxDiscountPct, DiscountDialog::Done done);
