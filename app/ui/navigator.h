#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <functional>

class QDialog;
class QWindow;

// The root navigation stack: a home page at the bottom, pages pushed above
// it, and dialogs opened over them. Nothing here blocks: dialogs are shown
// window-modal and report back through their own signals.
//
// A pushed page keeps the keyboard: when the widget that had the focus goes
// (a page drawn afresh after an action, a button disabled while it runs, a
// dialog closed after its own field lost the focus) and nothing else in the
// window has it, the top page's frame takes it, so its Back and Esc still
// work.
class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);

  // Replaces the home page (the first page); the old one is deleted.
  void setHome(QWidget* home);
  QWidget* home() const;

  // Shows `page` on top. `onClosed` runs after the page was taken off the
  // stack (by pop or popToFirst).
  void push(QWidget* page, std::function<void()> onClosed = {});
  // Takes the top page off (never the home page).
  void pop();
  // Closes a given page and everything above it.
  void popPage(QWidget* page);

  // Opens a dialog over the current page without blocking. The navigator
  // deletes it when it is closed.
  void openDialog(QDialog* dialog);

  // Closes every dialog and every page above the first.
  void popToFirst();

  int depth() const { return count(); }
  QWidget* top() const { return count() ? widget(count() - 1) : nullptr; }
  QList<QDialog*> openDialogs() const;

  // The navigator that shows `w` (walks up the parents).
  static Navigator* of(QWidget* w);

 Q_SIGNALS:
  void pageClosed(QWidget* page);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void removeTop();
  // Checks, once the event that lost the focus has run its course, whether
  // the top page should take it back.
  void scheduleFocusCheck();
  void regainFocus();
  QList<std::function<void()>> onClosed_;  // one per page above home
  QList<QPointer<QDialog>> dialogs_;
  QPointer<QWindow> watched_;
  bool focusCheckPending_ = false;
};
