#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "models/sales.h"

// One approval request as the overview card (compact) and the approvals tab
// (full) list it: the action's pill, sale number and total, who asked and
// why (with the expiry on a full row), "Review sale" on a full row, and
// "Decide" while the request waits, else its status.
class ApprovalRow : public QWidget {
  Q_OBJECT
 public:
  ApprovalRow(const ApprovalRequest& request, bool full, std::function<void()> onDecide,
              std::function<void()> onReview = {}, QWidget* parent = nullptr);

  const ApprovalRequest& request() const { return request_; }

  // The pill colour of an action, and of a decided request's status.
  static QColor actionColour(const QString& action);
  static QColor statusColour(const QString& status);

 private:
  ApprovalRequest request_;
};
