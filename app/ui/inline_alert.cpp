/*
 * Builds a banner as one row of icon, wrapping message and optional action, and paints the rounded
 * fill and border behind them. The tone constructor looks up its colours and icon and hands them
 * to the other constructor, so both make the same widgets. Message text passes through shownText()
 * on every way in, so message() returns the shown form, which may differ from the string given.
 */
#include "ui/inline_alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "util/shown_text.h"

namespace {
struct ToneLook {
  QColor color;
  QColor background;
  const char* icon;
};
ToneLook look(InlineAlert::Tone tone) {
  using namespace ZtkColors;
  switch (tone) {
    case InlineAlert::Tone::Error:
      return {danger, dangerSoft, "alert"};
    case InlineAlert::Tone::Warning:
      return {warning, warningSoft, "alert"};
    case InlineAlert::Tone::Success:
      return {success, successSoft, "check"};
    case InlineAlert::Tone::Info:
      return {info, infoSoft, "info"};
  }
  // Reached only by a value outside the enumeration, which then looks like an error.
  return {danger, dangerSoft, "alert"};
}
}  // namespace

InlineAlert::InlineAlert(const QString& message, const QColor& color, const QColor& background,
                         const QString& icon, QWidget* action, QWidget* parent)
    : QWidget(parent), color_(color), background_(background) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  // Gaps are added by hand, so that a banner without an action has no empty gap after the message.
  row->setSpacing(0);
  row->addWidget(ZtkIcons::icon(icon, 17, {color}), 0, Qt::AlignVCenter);
  row->addSpacing(10);
  message_ = ZtkText::label(shownText(message), {.size = 13, .weight = 600, .color = color});
  message_->setWordWrap(true);
  row->addWidget(message_, 1);
  if (action) {
    row->addSpacing(8);
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  // The height hint is also the upper limit, so a taller column does not stretch the banner.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

InlineAlert::InlineAlert(Tone tone, const QString& message, QWidget* action, QWidget* parent)
    : InlineAlert(message, look(tone).color, look(tone).background,
                  QString::fromLatin1(look(tone).icon), action, parent) {}

QString InlineAlert::message() const {
  return message_->text();
}
void InlineAlert::setMessage(const QString& message) {
  message_->setText(shownText(message));
}

void InlineAlert::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(background_);
  p.setPen(QPen(ZtkColors::withOpacity(color_, 0.22), 1));
  // The half-pixel inset keeps the 1-wide border inside the widget and on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}
