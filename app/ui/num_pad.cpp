/*
 * Builds a three-column grid of painted keys and reports each click by the key's label, first to
 * the callback and then through keyPressed. The label serves as a key's identity throughout: it
 * chooses the look, travels with the click and is what key() searches for. No typed value is
 * stored here.
 */
#include "ui/num_pad.h"

#include <QGridLayout>
#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

NumPadKey::NumPadKey(const QString& key, int height, QWidget* parent)
    : QAbstractButton(parent), key_(key) {
  setText(key);
  setAccessibleName(key);
  setFocusPolicy(Qt::NoFocus);
  // Repaints the key when the pointer enters or leaves, which the hover tint in paintEvent()
  // depends on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFont(ZtkText::money(20, {.weight = 600}).font());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setKeyHeight(height);
}

void NumPadKey::setKeyHeight(int height) {
  setFixedHeight(height);
}

void NumPadKey::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This label is never drawn as text; it selects a darker fill and an icon instead.
  const bool back = key_ == QLatin1String("back");
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(back ? surfaceHigh : white);
  p.setPen(QPen(divider, 1));
  p.drawRoundedRect(r, 9.5, 9.5);
  // The tint lies over the fill but under the label. A pressed key takes the stronger tint even
  // while hovered, and a disabled key takes none.
  if (isEnabled() && (isDown() || underMouse())) {
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? withOpacity(ink, 0.10) : withOpacity(ink, 0.04));
    p.drawRoundedRect(r, 9.5, 9.5);
  }
  if (back) {
    ZtkIcons::paint(p, rect(), QStringLiteral("back"), 20, isEnabled() ? inkSoft : faint);
  } else {
    p.setPen(isEnabled() ? ink : faint);
    p.setFont(font());
    ZtkText::draw(p, rect(), Qt::AlignCenter, key_);
  }
}

NumPad::NumPad(std::function<void(const QString&)> onKey, int keyHeight, QWidget* parent)
    : QWidget(parent), onKey_(std::move(onKey)) {
  auto* grid = new QGridLayout(this);
  // 3 around every key: 3 at the edges, 6 between keys.
  grid->setContentsMargins(3, 3, 3, 3);
  grid->setSpacing(6);
  static const char* const labels[] = {"1", "2", "3", "4",  "5", "6",
                                       "7", "8", "9", "00", "0", "back"};
  for (int i = 0; i < 12; ++i) {
    auto* k = new NumPadKey(QString::fromLatin1(labels[i]), keyHeight, this);
    connect(k, &QAbstractButton::clicked, this, [this, k] {
      // An empty callback is allowed, and calling one would throw, so it is tested first; the
      // signal goes out either way.
      if (onKey_) onKey_(k->key());
      Q_EMIT keyPressed(k->key());
    });
    // Fills row by row: index 9 ("00") lands in row 3, column 0, and index 11 ("back") in row 3,
    // column 2.
    grid->addWidget(k, i / 3, i % 3);
    keys_.append(k);
  }
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NumPad::setKeyHeight(int height) {
  for (NumPadKey* k : keys_) k->setKeyHeight(height);
}

// Needs the exact label, so "0" does not find "00".
NumPadKey* NumPad::key(const QString& label) const {
  for (NumPadKey* k : keys_)
    if (k->key() == label) return k;
  return nullptr;
}
