#pragma once

// The register's order panel: the header with the order actions, the rows
// of the order (or the empty-order hint), the totals and the keypad. It
// shows the SaleOrder it is given and reports taps; the register changes the
// order and asks for approvals.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>

#include "screens/pos_screen/sale_order.h"

class EmptyState;
class ElidedLabel;
class IconView;
class OrderRow;
class PadKey;
class PaymentButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class StatusPill;
class ZtkButton;

// What the panel shows besides the order itself.
struct OrderPanelView {
  QString branch;  // the boot data's branch name, or "Till"
  QString customerName;
  bool offlineNow = false;
  QColor connectionColor;             // of the "Offline" pill
  std::optional<QString> approvedBy;  // name of the manager who approved
};

class OrderPanel : public QWidget {
  Q_OBJECT
 public:
  explicit OrderPanel(QWidget* parent = nullptr);

  void show(const SaleOrder& order, const OrderPanelView& view);
  // Scrolls the rows to the selected line over 180 ms, after the rows have
  // been laid out.
  void scrollToSelected(const SaleOrder& order);

  QWidget* actionsButton() const;
  QScrollArea* rowsArea() const { return scroll_; }
  // The row of line `index`, or nullptr.
  OrderRow* row(int index) const;
  PadKey* key(const QString& name) const;

 Q_SIGNALS:
  void actionsAsked();
  void rowTapped(int index);
  void qtyChangeAsked(int index, qint64 delta);
  // "0" to "9", "00" or "back".
  void padKeyPressed(const QString& key);
  void removeAsked();
  void modeAsked(PadMode mode);
  void customerAsked();
  void discountAsked();
  void paymentAsked();

 private:
  QWidget* buildHeader();
  QWidget* buildTotals();
  QWidget* buildKeypad();

  QLabel* title_ = nullptr;
  ElidedLabel* subtitle_ = nullptr;
  ZtkButton* actions_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* rowsHost_ = nullptr;
  QVBoxLayout* rowsColumn_ = nullptr;
  QList<OrderRow*> rows_;
  EmptyState* empty_ = nullptr;
  QVariantAnimation scrollAnimation_;

  IconView* customerIcon_ = nullptr;
  QLabel* customer_ = nullptr;
  QAbstractButton* discounts_ = nullptr;
  QLabel* discountsText_ = nullptr;
  StatusPill* offline_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* approval_ = nullptr;

  QList<PadKey*> keys_;
  PaymentButton* payment_ = nullptr;
};

// One row of the order, painted: swatch and label, the detail line with the
// figure the keypad edits, the discount, the stock warning and the line
// total; the selected row has its minus and plus buttons.
class OrderRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinHeight = 64;

  explicit OrderRow(QWidget* parent = nullptr);
  void set(const CartLine& line, bool selected, PadMode mode);

  bool selected() const { return selected_; }
  // The texts as drawn, line by line (for tests and accessibility).
  QStringList texts() const;
  QAbstractButton* minusButton() const { return minus_; }
  QAbstractButton* plusButton() const { return plus_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void tapped();
  void qtyChangeAsked(qint64 delta);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Layout;
  // The row laid out at `width`; kept for the few widths in use, since
  // layouts ask for the height of every row again and again.
  const Layout& layoutFor(int width) const;

  CartLine line_;
  bool selected_ = false;
  PadMode mode_ = PadMode::qty;
  QAbstractButton* minus_;
  QAbstractButton* plus_;
  mutable QList<QPair<int, std::shared_ptr<Layout>>> layouts_;
};

// One key of the register keypad: a digit, a mode key or an action with an
// icon. Never takes the keyboard focus.
class PadKey : public QAbstractButton {
  Q_OBJECT
 public:
  struct Face {
    QString label = {};
    QString icon = {};
    QString tooltip = {};
    bool isMode = false;
    bool danger = false;
  };
  explicit PadKey(const Face& face, QWidget* parent = nullptr);

  bool active() const { return active_; }
  void setActive(bool on);
  bool isMode() const { return face_.isMode; }
  QSize sizeHint() const override { return {56, 48}; }
  QSize minimumSizeHint() const override { return {36, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Face face_;
  bool active_ = false;
};
