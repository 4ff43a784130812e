#pragma once

// The payment screen's summary of the sale: the customer, every line with
// its unit price, quantity and total, the subtotal, the sale discount, the
// grand total and the note. It shows the sale as charged and never changes.
#include <QList>
#include <QString>
#include <QWidget>

#include "models/order.h"
#include "ui/clamped_text.h"

class QScrollArea;

struct SaleSummaryData {
  QList<CartLine> items;
  QString customerName;
  QString customerPhone;
  QString note;
  qint64 itemCount = 0;
  qint64 subtotal = 0;
  qint64 discount = 0;
  qint64 total = 0;
};

class SaleSummaryPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SaleSummaryPanel(const SaleSummaryData& data, QWidget* parent = nullptr);
  // Wide pages give the panel a fixed height and the lines scroll inside it;
  // in the narrow column the panel is as tall as its content.
  void setLinesScroll(bool on);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fitLines();

  bool scroll_ = true;
  QScrollArea* lines_;
  QWidget* linesHost_;
};
