#include "ui/snack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "theme/colors.h"
#include "theme/text.h"

namespace {
const char* const kName = "ztkSnack";
}

ZtkSnack::ZtkSnack(QWidget* window) : QWidget(window) {
  setObjectName(QString::fromLatin1(kName));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  label_ = ZtkText::label(QString(), {.size = 14, .color = ZtkColors::white});
  label_->setWordWrap(true);
  row->addWidget(label_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
  window->installEventFilter(this);
  setCursor(Qt::PointingHandCursor);
}

ZtkSnack* ZtkSnack::show(QWidget* context, const QString& message, int durationMs,
                         const QColor& background) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* snack =
      window->findChild<ZtkSnack*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
  if (!snack) snack = new ZtkSnack(window);
  snack->label_->setText(message);
  snack->background_ = background;
  snack->update();
  snack->place();
  snack->QWidget::show();
  snack->raise();
  snack->timer_.start(durationMs);
  return snack;
}

ZtkSnack* ZtkSnack::current(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* snack =
      window->findChild<ZtkSnack*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
  return snack && snack->isVisible() ? snack : nullptr;
}

QString ZtkSnack::text() const {
  return label_->text();
}

void ZtkSnack::place() {
  QWidget* window = parentWidget();
  const int w = qMin(520, window->width() - 32);
  const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : sizeHint().height();
  setGeometry((window->width() - w) / 2, window->height() - 40 - h, w, h);
}

void ZtkSnack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ZtkSnack::mousePressEvent(QMouseEvent*) {
  hide();
}

bool ZtkSnack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}
