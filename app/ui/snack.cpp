/*
 * Shows short messages through one reusable widget per window, found again by its object name
 * among the window's direct children. show() fills, places and raises it and starts the timer; the
 * timeout, dismiss() or a press on the action only hides it, ready for the next message. The
 * action button is a sibling of the snack, so place(), showEvent() and hideEvent() have to keep
 * its position and visibility in step.
 */
#include "ui/snack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "theme/colors.h"
#include "theme/text.h"
#include "util/shown_text.h"

namespace {
const char* const kName = "ztkSnack";
}

ZtkSnack::ZtkSnack(QWidget* window) : QWidget(window) {
  setObjectName(QString::fromLatin1(kName));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  label_ = ZtkText::label(QString(), {.size = 14, .color = ZtkColors::white});
  label_->setWordWrap(true);
  row->addWidget(label_, 1);
  slot_ = new QWidget(this);
  slot_->hide();
  row->addWidget(slot_, 0, Qt::AlignVCenter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  action_ = new QPushButton(window);
  action_->setObjectName(QStringLiteral("ztkSnackAction"));
  action_->setCursor(Qt::PointingHandCursor);
  action_->setFlat(true);
  action_->setFont(TextStyle{.size = 14, .weight = 700}.font());
  action_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                        "border: none; padding: 4px 8px; }")
                             .arg(ZtkColors::brandSoft.name()));
  action_->hide();
  connect(action_, &QPushButton::clicked, this, [this] {
    // The copy and the early hide let the action show a new snack itself: that call clears
    // onAction_, and a later hide would take the new message away.
    auto run = onAction_;
    hide();
    if (run) run();
  });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
  // A child gets no event of its own when its parent is resized, so the snack watches the window
  // to stay centred at the bottom.
  window->installEventFilter(this);
}

ZtkSnack::~ZtkSnack() {
  // The button belongs to the window, so it would outlive the snack. If the window has already
  // deleted it, the QPointer is null and nothing happens.
  delete action_;
}

ZtkSnack* ZtkSnack::show(QWidget* context, const QString& message, int durationMs,
                         const QColor& background) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* snack =
      window->findChild<ZtkSnack*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
  if (!snack) snack = new ZtkSnack(window);
  snack->label_->setText(shownText(message));
  // Drops the action of the previous message; the overload with an action calls this one first and
  // then sets its own.
  snack->onAction_ = nullptr;
  snack->action_->hide();
  snack->slot_->hide();
  snack->background_ = background;
  snack->update();
  snack->place();
  // Qualified because the static show() overloads hide the one inherited from QWidget.
  snack->QWidget::show();
  snack->raise();
  // Starting a running timer restarts it, so a replacing message gets its full time.
  snack->timer_.start(durationMs);
  return snack;
}

ZtkSnack* ZtkSnack::show(QWidget* context, const QString& message, int durationMs,
                         const QColor& background, const QString& actionLabel,
                         std::function<void()> onAction) {
  ZtkSnack* snack = show(context, message, durationMs, background);
  if (!snack) return nullptr;
  snack->action_->setText(actionLabel);
  // The slot needs its size before place(), which wraps the label in the width left over and
  // copies the slot's rectangle to the button.
  snack->slot_->setFixedSize(snack->action_->sizeHint());
  snack->slot_->show();
  snack->onAction_ = std::move(onAction);
  snack->place();
  snack->action_->show();
  snack->action_->raise();
  return snack;
}

ZtkSnack* ZtkSnack::current(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* snack =
      window->findChild<ZtkSnack*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
  return snack && snack->isVisible() ? snack : nullptr;
}

void ZtkSnack::dismiss(QWidget* context) {
  if (ZtkSnack* snack = current(context)) {
    snack->timer_.stop();
    snack->hide();
  }
}

QString ZtkSnack::text() const {
  return label_->text();
}

QString ZtkSnack::actionText() const {
  // Asks for the slot's own hidden flag, so the answer does not depend on whether the snack is on
  // screen.
  return slot_->isHidden() ? QString() : action_->text();
}

void ZtkSnack::place() {
  QWidget* window = parentWidget();
  // A window 1000 wide gives a snack of 520 at x = 240; one 400 wide gives 368 at x = 16.
  const int w = qMin(520, window->width() - 32);
  // The label wraps, so the height has to be asked for this very width.
  const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : sizeHint().height();
  setGeometry((window->width() - w) / 2, window->height() - 40 - h, w, h);
  // Settles the row at once; otherwise the slot's position read below could still be the old one.
  layout()->activate();
  action_->setGeometry(QRect(slot_->mapTo(window, QPoint(0, 0)), slot_->size()));
}

void ZtkSnack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void ZtkSnack::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // hideEvent() hides the button explicitly, so it would not come back by itself when the window
  // is hidden and shown again.
  if (!slot_->isHidden()) {
    action_->show();
    action_->raise();
  }
}

void ZtkSnack::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  action_->hide();
}

bool ZtkSnack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}
