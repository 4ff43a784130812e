/*
 * Keeps QComboBox's list, popup and keyboard handling but paints the closed field itself. Each
 * item's value is stored as its item data, which is how setValue finds an entry and how a choice
 * is reported. Focus and popup changes only request a repaint; state() then works out the look
 * afresh.
 */
#include "ui/dropdown_field.h"

#include <QAbstractItemView>
#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

ZtkDropdownField::ZtkDropdownField(const QString& label, const QList<Item>& items,
                                   const QVariant& value,
                                   std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : QComboBox(parent), label_(label), onChanged_(std::move(onChanged)) {
  setFont(ZtkText::style(ZtkText::Role::bodyLarge).font());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  setItems(items, value);
  // activated comes only from a user's choice, even of the item already current, so setting the
  // value from code stays silent. The callback runs before the signal.
  connect(this, &QComboBox::activated, this, [this](int) {
    const QVariant v = currentData();
    if (onChanged_) onChanged_(v);
    Q_EMIT changed(v);
  });
}

void ZtkDropdownField::setItems(const QList<Item>& items, const QVariant& value) {
  // Refilling moves the current index, as the first item added becomes current; blocked signals
  // hide these steps from listeners.
  const QSignalBlocker block(this);
  clear();
  for (const Item& item : items) addItem(item.text, item.value);
  setValue(value);
}

void ZtkDropdownField::setValue(const QVariant& value) {
  // A value that is not in the list gives -1, which leaves no current item: the text is empty and
  // value() is invalid.
  const int index = findData(value);
  setCurrentIndex(index);
  update();
}

void ZtkDropdownField::setLabel(const QString& label) {
  label_ = label;
  update();
}

FieldFrame::State ZtkDropdownField::state() const {
  FieldFrame::State s;
  s.enabled = isEnabled();
  // The open popup can take the keyboard focus, so it counts as focus here.
  s.focused = hasFocus() || popupOpen_;
  s.floating = true;
  return s;
}

QSize ZtkDropdownField::sizeHint() const {
  return QSize(200, FieldFrame::kLabelInset + FieldFrame::kBoxHeight);
}

QSize ZtkDropdownField::minimumSizeHint() const {
  return QSize(120, FieldFrame::kLabelInset + FieldFrame::kBoxHeight);
}

void ZtkDropdownField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box(0, FieldFrame::kLabelInset, width(), FieldFrame::kBoxHeight);
  const FieldFrame::State s = state();
  FieldFrame::paint(p, box, s, label_, 16, box.center().y());

  const int chevron = 18;
  // The right inset of 40 keeps text clear of the chevron: in a field 200 wide, text ends at 160
  // and the chevron spans 170 to 188.
  const QRectF textRect = box.adjusted(16, 13, -(16 + chevron + 6), -13);
  p.setFont(font());
  p.setPen(s.enabled ? ZtkColors::ink : ZtkColors::faint);
  ZtkText::draw(p, textRect, Qt::AlignLeft | Qt::AlignVCenter,
                ZtkText::elide(font(), currentText(), textRect.width()));

  // The chevron points down: the right-pointing drawing turned a quarter.
  const QPointF c(box.right() - 12 - chevron / 2.0, box.center().y());
  // The rotation is undone before the hover tint, which is drawn in the field's own coordinates.
  p.save();
  p.translate(c);
  p.rotate(popupOpen_ ? -90 : 90);
  ZtkIcons::paint(p, QRectF(-chevron / 2.0, -chevron / 2.0, chevron, chevron),
                  QStringLiteral("chevron-right"), chevron,
                  s.enabled ? ZtkColors::muted : ZtkColors::faint);
  p.restore();
  if (s.enabled && underMouse() && !s.focused) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::hover);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
  }
}

void ZtkDropdownField::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  update();
}

void ZtkDropdownField::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  update();
}

void ZtkDropdownField::showPopup() {
  // Set before the popup opens, so a focus loss during opening still paints the field as focused.
  popupOpen_ = true;
  update();
  QComboBox::showPopup();
}

void ZtkDropdownField::hidePopup() {
  QComboBox::hidePopup();
  popupOpen_ = false;
  update();
}
