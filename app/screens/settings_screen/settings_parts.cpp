/*
 * Paints an on/off switch and a three-line text field by hand. The switch leaves its checked state
 * and clicks to QAbstractButton and adds only the drawing and a focus ring for keyboard users. The
 * text field puts a frameless QPlainTextEdit into a box that draws outline and label; changes of
 * text or focus go through refresh(), which keeps hint and label in step.
 */
#include "screens/settings_screen/settings_parts.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/colors.h"
#include "theme/text.h"
#include "ui/field_frame.h"

// ---- ToggleSwitch -------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At the hinted size of 44 x 26 the track is 42 x 22 with end radius 11.
  const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
  const qreal r = track.height() / 2;
  QColor fill = isChecked() ? ZtkColors::brand : ZtkColors::line;
  if (!isEnabled())
    fill = isChecked() ? ZtkColors::withOpacity(ZtkColors::brand, 0.35) : ZtkColors::surfaceHigh;
  // Only a switch that is both disabled and off gets an outline; the other states show by their
  // fill.
  p.setPen(isEnabled() || isChecked() ? Qt::NoPen : QPen(ZtkColors::divider, 1));
  p.setBrush(fill);
  p.drawRoundedRect(track, r, r);
  const qreal d = track.height() - 4;
  // The knob keeps 2 px from the track's edge. At 44 x 26 it is 18 wide and starts at x = 3 when
  // off and at 43 - 2 - 18 = 23 when on.
  const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
  p.setPen(Qt::NoPen);
  p.setBrush(isEnabled() ? ZtkColors::white : ZtkColors::white);
  p.drawEllipse(QRectF(x, track.top() + 2, d, d));
  if (keyboardFocus_) {
    p.setPen(QPen(ZtkColors::withOpacity(ZtkColors::brand, 0.5), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
  }
}

void ToggleSwitch::focusInEvent(QFocusEvent* e) {
  // The ring appears only when focus came by Tab or Shift+Tab, not by a click. The base handler
  // asks for the repaint.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(e);
}

void ToggleSwitch::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(e);
}

// ---- MultiLineField -------------------------------------------------------------

namespace {
constexpr int kLines = 3;
}

// Draws the frame from the field's current state and keeps none of its own. It is created before
// `edit_` is set, which works because painting happens only later.
class MultiLineField::Box : public QWidget {
 public:
  explicit Box(MultiLineField* field) : QWidget(field), field_(field) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF box(0, FieldFrame::kLabelInset, width(), height() - FieldFrame::kLabelInset);
    FieldFrame::State s;
    s.enabled = field_->isEnabled();
    s.focused = field_->edit_->hasFocus();
    // Must match the condition in refresh(), or the hint and the resting label would be drawn over
    // each other.
    s.floating = s.focused || !field_->text().isEmpty();
    FieldFrame::paint(p, box, s, field_->label_, 16, box.top() + FieldFrame::kBoxHeight / 2.0);
  }

 private:
  MultiLineField* field_;
};

MultiLineField::MultiLineField(const QString& label, QWidget* parent)
    : QWidget(parent), label_(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  box_ = new Box(this);
  auto* inner = new QVBoxLayout(box_);
  inner->setContentsMargins(12, FieldFrame::kLabelInset + 12, 8, 8);
  edit_ = new QPlainTextEdit(box_);
  edit_->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next control instead of typing a tab character.
  edit_->setTabChangesFocus(true);
  edit_->viewport()->setAutoFillBackground(false);
  // The box around it is painted here, as for the one-line fields.
  edit_->setStyleSheet(
      QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus, QPlainTextEdit:disabled {"
                     " background: transparent; border: none; padding: 0; }"));
  ZtkText::apply(edit_, ZtkText::style(ZtkText::Role::bodyLarge).withColor(ZtkColors::ink));
  inner->addWidget(edit_);
  // Measured after the text style is applied, since the box height depends on that font.
  const int lineHeight = edit_->fontMetrics().lineSpacing();
  // With a line height of 20 the box is `kLabelInset` + 90 high; the layout margins take
  // `kLabelInset` + 20, which leaves the editor 70: three lines and 10 to spare. Longer text
  // scrolls.
  box_->setFixedHeight(FieldFrame::kLabelInset + 10 + kLines * lineHeight + 12 + 8);
  column->addWidget(box_);

  helper_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  helper_->setObjectName(QStringLiteral("fieldSupport"));
  helper_->setWordWrap(true);
  helper_->setContentsMargins(16, 0, 16, 0);
  helper_->hide();
  column->addWidget(helper_);

  setFocusProxy(edit_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Focus events go to the editor, not to this widget, so they have to be watched from here.
  edit_->installEventFilter(this);
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    refresh();
    Q_EMIT textChanged(text());
  });
  refresh();
}

QString MultiLineField::text() const {
  return edit_->toPlainText();
}

void MultiLineField::setText(const QString& text) {
  // setPlainText() resets cursor and undo history and signals a change even for equal text, so
  // equal text is skipped.
  if (text != this->text()) edit_->setPlainText(text);
}

void MultiLineField::setHint(const QString& hint) {
  hint_ = hint;
  refresh();
}

void MultiLineField::setHelperText(const QString& text) {
  helper_->setText(text);
  helper_->setVisible(!text.isEmpty());
}

// The hint is handed over only while the label floats, so an empty field shows its label at rest
// and the hint once it has focus.
void MultiLineField::refresh() {
  const bool floating = edit_->hasFocus() || !text().isEmpty();
  edit_->setPlaceholderText(floating ? hint_ : QString());
  box_->update();
}

bool MultiLineField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    refresh();
  // The focus events are only observed; passing them on lets the editor handle them as usual.
  return QWidget::eventFilter(watched, event);
}
