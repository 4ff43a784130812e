#pragma once

#include <QList>
#include <QScrollArea>
#include <functional>

#include "models/sales.h"

class InlineAlert;
class KpiTileView;
class ManagerConsole;
class QBoxLayout;
class QGridLayout;
class QVBoxLayout;
class SectionCard;

// The Overview tab: today's figures (KPI row and takings by method), the
// waiting approval requests, what needs attention, the manager's actions
// and the branch policy. From 1100 wide the cards stand in two columns
// (3 : 2), from 900 the five tiles in one row.
class OverviewTab : public QScrollArea {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> openReconcile;
    std::function<void()> openSales;
    std::function<void()> openSettings;
    std::function<void(const QString& filter)> showStock;
    std::function<void()> viewAllApprovals;
    std::function<void(const ApprovalRequest&)> decide;
  };

  OverviewTab(ManagerConsole& console, Actions actions, QWidget* parent = nullptr);

  // Brings the figures up to date with the console.
  void render();
  void renderApprovals();
  void renderAttention();

  // The width the content is laid out for, and its two thresholds.
  int layoutWidth() const { return width_; }
  bool wideColumns() const { return wideColumns_; }
  bool oneKpiRow() const { return oneKpiRow_; }
  static constexpr int kColumnsFrom = 1100;
  static constexpr int kKpiRowFrom = 900;

  QList<KpiTileView*> tiles() const { return tiles_; }
  SectionCard* approvalsCard() const { return approvalsCard_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void applyWidth(int width, bool force = false);
  void renderKpis();
  void renderTakings();

  ManagerConsole& console_;
  Actions actions_;
  int width_ = -1;
  bool wideColumns_ = false;
  bool oneKpiRow_ = false;

  QWidget* content_;
  InlineAlert* reportError_;
  QWidget* kpiHost_;
  QList<KpiTileView*> tiles_;
  QWidget* columnsHost_;
  QWidget* first_;
  QWidget* second_;
  SectionCard* takingsCard_;
  QVBoxLayout* takingsRows_;
  SectionCard* approvalsCard_ = nullptr;
  QVBoxLayout* approvalsRows_ = nullptr;
  SectionCard* attentionCard_;
  QVBoxLayout* attentionRows_;
};
