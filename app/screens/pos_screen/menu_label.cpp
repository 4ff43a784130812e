/*
 * Puts custom-drawn entries into a QMenu. addMenuEntry() places the label in a MenuEntry, which
 * becomes the default widget of a QWidgetAction; the entry passes mouse moves and clicks on to the
 * menu and the action, and paints the highlight. A click and a keyboard choice both end in the
 * action's triggered signal, whose handler hides the menu and runs the callback.
 */
#include "screens/pos_screen/menu_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/key_cap.h"

MenuLabel::MenuLabel(const QString& icon, const QString& label,
                     const std::optional<QString>& shortcut, bool danger, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(label), shortcut_(shortcut), danger_(danger) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(ZtkIcons::icon(icon, 17, {danger ? ZtkColors::danger : ZtkColors::inkSoft}), 0,
                 Qt::AlignVCenter);
  auto* text = ZtkText::label(
      label, {.size = 14, .weight = 500, .color = danger ? ZtkColors::danger : ZtkColors::ink});
  row->addWidget(text, 1, Qt::AlignVCenter);
  if (shortcut) row->addWidget(new KeyCap(*shortcut), 0, Qt::AlignVCenter);
  // Lets the mouse through to the enclosing MenuEntry, which does the hover and click handling.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {
// The entry's frame inside the menu: highlight on hover or while the menu's
// keyboard choice is on it; a click triggers the action.
class MenuEntry : public QWidget {
 public:
  MenuEntry(QMenu* menu, QWidgetAction* action, MenuLabel* label) : menu_(menu), action_(action) {
    setFixedHeight(48);
    setMinimumWidth(240);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 16, 0);
    row->addWidget(label);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(0.4);
    // The effect exists from the start but stays off while the entry is enabled; changeEvent()
    // switches it.
    fade_->setEnabled(false);
    setGraphicsEffect(fade_);
    // The signal comes for the menu's other actions too, so an entry that loses the choice also
    // repaints and drops its highlight.
    connect(menu, &QMenu::hovered, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!isEnabled()) return;
    if (!underMouse() && menu_->activeAction() != action_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::highlight);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moves the menu's own choice along with the mouse, so that the two do not highlight different
    // entries.
    if (isEnabled()) menu_->setActiveAction(action_);
    QWidget::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing after dragging off the entry triggers nothing.
    if (isEnabled() && rect().contains(e->position().toPoint())) action_->trigger();
    // Accepted, so the release does not travel on to the menu as well.
    e->accept();
  }
  void changeEvent(QEvent* e) override {
    // A disabled entry is drawn faded.
    if (e->type() == QEvent::EnabledChange) fade_->setEnabled(!isEnabled());
    QWidget::changeEvent(e);
  }

 private:
  QGraphicsOpacityEffect* fade_;
  QMenu* menu_;
  QWidgetAction* action_;
};
}  // namespace

QAction* addMenuEntry(QMenu* menu, MenuLabel* label, std::function<void()> onTap, bool enabled) {
  auto* action = new QWidgetAction(menu);
  action->setText(label->label());
  action->setEnabled(enabled);
  auto* entry = new MenuEntry(menu, action, label);
  // Set on the widget too, since its painting, mouse handling and fading ask the widget, not the
  // action.
  entry->setEnabled(enabled);
  // The action takes ownership of the entry, which holds the label; the action itself belongs to
  // the menu.
  action->setDefaultWidget(entry);
  QPointer<QMenu> guard(menu);
  QObject::connect(action, &QAction::triggered, menu, [guard, onTap = std::move(onTap)] {
    // Close first, so that what the entry opens is not drawn under the menu.
    if (guard) guard->hide();
    if (onTap) onTap();
  });
  menu->addAction(action);
  return action;
}
