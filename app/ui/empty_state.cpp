#include "ui/empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"

namespace {
// The white circle of 56 with a divider border around the icon.
class IconCircle : public QWidget {
 public:
  explicit IconCircle(const QString& icon) : icon_(icon) {
    setFixedSize(56, 56);
    setAccessibleName(icon);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ZtkColors::white);
    p.setPen(QPen(ZtkColors::divider, 1));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    ZtkIcons::paint(p, rect(), icon_, 24, ZtkColors::faint);
  }

 private:
  QString icon_;
};
}  // namespace

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& message,
                       QWidget* action, QWidget* parent)
    : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new IconCircle(icon), 0, Qt::AlignHCenter);
  column->addSpacing(14);
  title_ = ZtkText::label(title, {.size = 15, .weight = 700, .color = ZtkColors::ink});
  title_->setAlignment(Qt::AlignHCenter);
  title_->setWordWrap(true);
  column->addWidget(title_);
  if (!message.isEmpty()) {
    column->addSpacing(4);
    message_ = ZtkText::label(message, {.size = 13, .color = ZtkColors::muted});
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    // In a row of its own so its height is measured at its own width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(message_);
    row->addStretch(1);
    column->addLayout(row);
  }
  if (action) {
    column->addSpacing(16);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  setWidget(content);
  content->setAutoFillBackground(false);  // whatever is behind shows through
}

void EmptyState::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // The message is at most 320 wide; a fixed width keeps its wrapping and
  // height in step.
  if (message_) message_->setFixedWidth(qMin(320, qMax(0, viewport()->width() - 48)));
}
