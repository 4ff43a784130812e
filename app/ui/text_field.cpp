/*
 * Builds a text field from a frameless line edit inside a box that paints the outline and label,
 * with a support line below. Nothing stores the visual state: state() works it out from focus,
 * text, error and enabled flag whenever it is asked. Each change to one of these must therefore
 * lead to refresh(), which updates the hint and prefix and repaints the box. Error and helper text
 * share the support line through updateSupport().
 */
#include "ui/text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "theme/colors.h"

// The outlined box with the editor inside; paints outline and label.
class FieldBox : public QWidget {
 public:
  explicit FieldBox(ZtkTextField* field) : QWidget(field), field_(field) {
    setFixedHeight(FieldFrame::kLabelInset + FieldFrame::kBoxHeight);
    row_ = new QHBoxLayout(this);
    row_->setSpacing(0);
  }
  QHBoxLayout* row() const { return row_; }
  // The label starts where the row's content starts: 4 of margin plus the 44 wide icon holder make
  // 48, and without an icon the margin alone is 16. Keep this in step with the margins set in
  // setPrefixIcon().
  qreal labelX() const { return field_->prefixIcon_ ? 48 : 16; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF box(0, FieldFrame::kLabelInset, width(), FieldFrame::kBoxHeight);
    FieldFrame::paint(p, box, field_->state(), field_->label_, labelX(), box.center().y());
  }

 private:
  ZtkTextField* field_;
  QHBoxLayout* row_;
};

ZtkTextField::ZtkTextField(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  box_ = new FieldBox(this);
  column->addWidget(box_);

  edit_ = new QLineEdit(box_);
  edit_->setProperty("ztkBare", true);
  edit_->setFrame(false);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  prefixText_ = new QLabel(box_);
  prefixText_->setTextFormat(Qt::PlainText);
  prefixText_->hide();

  // The top margin equals the strip above the outline, so the editor is centred on the outlined
  // box and not on the whole widget.
  box_->row()->setContentsMargins(16, FieldFrame::kLabelInset, 12, 0);
  box_->row()->addWidget(prefixText_, 0, Qt::AlignVCenter);
  box_->row()->addWidget(edit_, 1, Qt::AlignVCenter);
  setTextStyle(ZtkText::style(ZtkText::Role::bodyLarge).withColor(ZtkColors::ink));

  support_ = new QLabel(this);
  support_->setObjectName(QStringLiteral("fieldSupport"));
  support_->setTextFormat(Qt::PlainText);
  support_->setWordWrap(true);
  support_->setContentsMargins(16, 0, 16, 0);
  support_->hide();
  column->addWidget(support_);

  // Focus given to the field goes to the editor, so callers need not reach inside.
  setFocusProxy(edit_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // QLineEdit has no signal for gaining or losing focus, so the field watches the editor's events.
  edit_->installEventFilter(this);
  // textChanged also fires for setText(), so text set from code lifts the label too; textEdited
  // reports only edits by the user. The refresh comes first, so slots find the field up to date.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    refresh();
    Q_EMIT textChanged(t);
  });
  connect(edit_, &QLineEdit::textEdited, this, &ZtkTextField::textEdited);
  connect(edit_, &QLineEdit::returnPressed, this, &ZtkTextField::submitted);
  refresh();
}

void ZtkTextField::setText(const QString& text) {
  edit_->setText(text);
}

void ZtkTextField::setLabel(const QString& label) {
  label_ = label;
  refresh();
}

void ZtkTextField::setHint(const QString& hint) {
  hint_ = hint;
  refresh();
}

void ZtkTextField::setHelperText(const QString& text) {
  helper_ = text;
  updateSupport();
}

void ZtkTextField::setErrorText(const QString& text) {
  error_ = text;
  updateSupport();
  // The error also changes the state the outline is painted from, so the support line alone is not
  // enough.
  refresh();
}

void ZtkTextField::setPrefixIcon(const QString& iconName) {
  delete prefixIcon_;
  // With an empty name the pointer stays null, which the margins, labelX() and widthForEditor()
  // read as no icon.
  prefixIcon_ = nullptr;
  if (!iconName.isEmpty()) {
    // A 44 x 44 box at the start of the field.
    auto* holder = new QWidget(box_);
    holder->setFixedSize(44, 44);
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ZtkIcons::icon(iconName, 20, {ZtkColors::muted}), 0, Qt::AlignCenter);
    // Index 0 keeps the icon ahead of the prefix text and the editor, whenever it is set.
    box_->row()->insertWidget(0, holder, 0, Qt::AlignVCenter);
    prefixIcon_ = holder;
  }
  box_->row()->setContentsMargins(prefixIcon_ ? 4 : 16, FieldFrame::kLabelInset, 12, 0);
  refresh();
}

void ZtkTextField::setPrefixText(const QString& text) {
  prefixText_->setText(text);
  refresh();
}

void ZtkTextField::setSuffixWidget(QWidget* w) {
  // The field owns its suffix: a replaced widget is deleted, which also removes it from the row.
  delete suffix_;
  suffix_ = w;
  if (w) {
    w->setParent(box_);
    box_->row()->addWidget(w, 0, Qt::AlignVCenter);
  }
  box_->row()->setContentsMargins(prefixIcon_ ? 4 : 16, FieldFrame::kLabelInset, w ? 4 : 12, 0);
}

void ZtkTextField::setTextStyle(const TextStyle& style) {
  ZtkText::apply(edit_, style);
  ZtkText::apply(prefixText_, style.withColor(ZtkColors::muted));
}

// A hint 120 wide asks for an editor of 125; with the plain margins of 16 and 12 and nothing else
// in the row, the result is 153.
int ZtkTextField::widthForWholeHint() const {
  // The editor draws its placeholder 2 pixels in from each side.
  return widthForEditor(edit_->fontMetrics().horizontalAdvance(hint_) + 4 + 1);
}

int ZtkTextField::widthForEditor(int editorWidth) const {
  const QMargins m = box_->row()->contentsMargins();
  int w = m.left() + m.right();
  if (prefixIcon_) w += prefixIcon_->width();
  // isHidden() looks at the widget's own flag, so the sum is also right before the field is first
  // shown. A prefix text that refresh() has hidden takes no room here.
  if (!prefixText_->isHidden()) w += prefixText_->sizeHint().width();
  if (suffix_ && !suffix_->isHidden())
    w += qMax(suffix_->minimumWidth(), suffix_->sizeHint().width());
  return w + editorWidth;
}

FieldFrame::State ZtkTextField::state() const {
  FieldFrame::State s;
  s.enabled = isEnabled();
  s.focused = edit_->hasFocus();
  s.error = hasError();
  // Without a label there is nothing in the way, so the hint may show at once; with one, it waits
  // for focus, and any text keeps the label up.
  s.floating = label_.isEmpty() || s.focused || !edit_->text().isEmpty();
  return s;
}

void ZtkTextField::refresh() {
  const FieldFrame::State s = state();
  // The hint and the prefix show only once the label is out of the way.
  edit_->setPlaceholderText(s.floating ? hint_ : QString());
  prefixText_->setVisible(s.floating && !prefixText_->text().isEmpty());
  box_->update();
}

void ZtkTextField::updateSupport() {
  // The error takes the helper's place while it lasts; helper_ is kept, so it returns once the
  // error is cleared.
  const QString text = hasError() ? error_ : helper_;
  support_->setText(text);
  support_->setVisible(!text.isEmpty());
  ZtkText::apply(support_, TextStyle{.size = 12.5,
                                     .color = hasError() ? ZtkColors::danger : ZtkColors::muted});
}

bool ZtkTextField::eventFilter(QObject* watched, QEvent* event) {
  // Qt moves the focus before it sends these events, so hasFocus() in state() already gives the
  // new answer. The event is only observed and still reaches the editor.
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    refresh();
  return QWidget::eventFilter(watched, event);
}

void ZtkTextField::changeEvent(QEvent* e) {
  // This event also arrives when a parent is enabled or disabled, so the frame follows that as
  // well.
  if (e->type() == QEvent::EnabledChange) refresh();
  QWidget::changeEvent(e);
}
