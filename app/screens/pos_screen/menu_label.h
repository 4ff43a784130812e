#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;

// The content of one entry of the register's pop-up menus: the icon, the
// label taking the remaining width and, when given, the shortcut on a light
// key cap at the right. Danger entries are red.
class MenuLabel : public QWidget {
  Q_OBJECT
 public:
  MenuLabel(const QString& icon, const QString& label,
            const std::optional<QString>& shortcut = std::nullopt, bool danger = false,
            QWidget* parent = nullptr);

  QString iconName() const { return icon_; }
  QString label() const { return label_; }
  std::optional<QString> shortcut() const { return shortcut_; }
  bool danger() const { return danger_; }

 private:
  QString icon_;
  QString label_;
  std::optional<QString> shortcut_;
  bool danger_;
};

// Adds an entry 48 tall drawn as `label` (the menu owns it) to `menu`. The
// returned action carries the label as its text; triggering it (a click, or
// Enter on the highlighted entry) closes the menu and then runs `onTap`.
QAction* addMenuEntry(QMenu* menu, MenuLabel* label, std::function<void()> onTap,
                      bool enabled = true);
