/*
 * Keeps pages in the stacked widget with home at index 0, and one callback in onClosed_ for each
 * page above it, so the page at index 2 owns entry 1. Pushed pages leave through removeTop(),
 * whichever public method asked. Dialogs are tracked apart through guarded pointers. Focus losses,
 * reported by the window or by a dialog's end, lead to one delayed check that may give the top
 * page's frame the keyboard.
 */
#include "ui/navigator.h"

#include <QDialog>
#include <QTimer>
#include <QWindow>

#include "ui/page_scaffold.h"

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

void Navigator::showEvent(QShowEvent* e) {
  QStackedWidget::showEvent(e);
  // The window's own focus, not the application's: without a window manager
  // the window may never count as active, yet it gets the keys.
  QWindow* handle = window()->windowHandle();
  // Showing again in the same window must not connect a second time; after a move to another
  // window the old connection is dropped.
  if (!handle || handle == watched_) return;
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = handle;
  connect(handle, &QWindow::focusObjectChanged, this, [this](QObject* focus) {
    if (focus == window()) scheduleFocusCheck();
  });
}

void Navigator::scheduleFocusCheck() {
  // Several losses within one event share a single check.
  if (focusCheckPending_) return;
  focusCheckPending_ = true;
  QTimer::singleShot(0, this, [this] {
    focusCheckPending_ = false;
    regainFocus();
  });
}

void Navigator::regainFocus() {
  QWidget* win = window();
  if (count() <= 1 || !isVisible() || win->focusWidget()) return;
  // An open dialog holds the keyboard; it is checked again when it closes.
  for (QDialog* d : win->findChildren<QDialog*>())
    if (d->isVisible()) return;
  QWidget* page = top();
  auto* frame = qobject_cast<PageScaffold*>(page);
  if (!frame) frame = page->findChild<PageScaffold*>();
  if (frame && frame->isVisible()) frame->setFocus(Qt::OtherFocusReason);
}

void Navigator::setHome(QWidget* home) {
  QWidget* old = count() ? widget(0) : nullptr;
  // The new page goes in before the old one leaves, so pushed pages stay above it and the current
  // one stays on show.
  insertWidget(0, home);
  if (old) {
    removeWidget(old);
    old->deleteLater();
  }
  if (count() == 1) setCurrentIndex(0);
}

QWidget* Navigator::home() const { return count() ? widget(0) : nullptr; }

void Navigator::push(QWidget* page, std::function<void()> onClosed) {
  addWidget(page);
  // Added even when empty, because removeTop() takes one entry per page.
  onClosed_.append(std::move(onClosed));
  setCurrentWidget(page);
  page->setFocus();
}

void Navigator::removeTop() {
  if (count() <= 1) return;
  QWidget* page = widget(count() - 1);
  // The callback and the page are off the stack before anyone is told, so a listener may push or
  // pop again. Deletion is deferred, which keeps the pointer valid while pageClosed is handled.
  auto done = onClosed_.takeLast();
  removeWidget(page);
  setCurrentIndex(count() - 1);
  page->hide();
  page->deleteLater();
  Q_EMIT pageClosed(page);
  if (done) done();
}

void Navigator::pop() { removeTop(); }

void Navigator::popPage(QWidget* page) {
  const int index = indexOf(page);
  // Covers both home (0) and a widget that is not on this stack (-1).
  if (index <= 0) return;
  while (count() > index) removeTop();
}

void Navigator::openDialog(QDialog* dialog) {
  // The flags are passed along because setParent() without them would turn the dialog into an
  // embedded child.
  if (!dialog->parentWidget()) dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Dialogs drawn inside the window cover it whole instead.
  if (dialog->isWindow()) dialog->setWindowModality(Qt::WindowModal);
  dialogs_.append(dialog);
  // Guarded pointers are already null when destroyed is emitted, so the list can be cleaned by
  // that test.
  connect(dialog, &QObject::destroyed, this, [this] {
    dialogs_.removeIf([](const QPointer<QDialog>& d) { return d.isNull(); });
    scheduleFocusCheck();
  });
  dialog->show();
}

QList<QDialog*> Navigator::openDialogs() const {
  QList<QDialog*> out;
  for (const auto& d : dialogs_)
    if (d && d->isVisible()) out.append(d.data());
  return out;
}

void Navigator::popToFirst() {
  // Dialogs first (newest on top), then pages from the top down.
  const auto dialogs = dialogs_;
  for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
    if (*it) (*it)->reject();
  dialogs_.clear();
  // Dialogs that screens opened on their own, too.
  if (QWidget* root = window()) {
    const auto others = root->findChildren<QDialog*>();
    for (QDialog* d : others)
      if (d->isVisible()) d->reject();
  }
  while (count() > 1) removeTop();
}

Navigator* Navigator::of(QWidget* w) {
  for (QObject* o = w; o; o = o->parent())
    if (auto* nav = qobject_cast<Navigator*>(o)) return nav;
  return nullptr;
}
