#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "models/sales.h"

class ExportMenuButton;
class InlineAlert;
class ManagerConsole;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ZtkChip;
class ZtkTextField;

// The Approvals tab: status chips (the waiting list, or a history loaded on
// every tap), type chips, search, export, and the requests as full rows.
// Offline it shows only that approvals need a connection.
class ApprovalsTab : public QWidget {
  Q_OBJECT
 public:
  // `onDecide` opens the decision dialog; `onReview` a sale's detail.
  ApprovalsTab(ManagerConsole& console, std::function<void(const ApprovalRequest&)> onDecide,
               std::function<void(qint64 saleId)> onReview, QWidget* parent = nullptr);

  void render();
  ZtkTextField* searchField() const { return search_; }
  ExportMenuButton* exportButton() const { return export_; }

 private:
  void renderChips();
  void renderList();

  ManagerConsole& console_;
  std::function<void(const ApprovalRequest&)> onDecide_;
  std::function<void(qint64)> onReview_;
  QStackedWidget* pages_;
  QList<ZtkChip*> statusChips_;
  QList<ZtkChip*> typeChips_;
  ZtkTextField* search_;
  ExportMenuButton* export_;
  QLabel* count_;
  InlineAlert* error_;
  QStackedWidget* body_;
  QVBoxLayout* rows_;
  QWidget* emptyPending_;
  QWidget* emptyOther_;
};
