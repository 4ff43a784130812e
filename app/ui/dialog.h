#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// The till's dialog: a white card (corner radius 14) with a title, the
// content (a DialogBody) and a row of actions at the right, centred over the
// dimmed window it belongs to. It lives inside that window, covering all of
// it, so nothing beneath can be reached while it is open; Tab stays among its
// own fields, and the focus goes back where it was when it closes. Never
// blocks: open() shows it and the answer comes through QDialog's signals
// (finished, accepted, rejected). A tap outside the card or Esc rejects it
// while it is dismissible.
class ZtkDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ZtkDialog(QWidget* context, const QString& title = {});

  void setTitle(const QString& title);
  QString title() const;
  // The content under the title (normally a DialogBody); the dialog owns it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // Adds an action button at the right end of the action row.
  void addAction(QWidget* button);
  // Whether a tap outside or Esc closes the dialog (rejecting it).
  void setDismissible(bool on) { dismissible_ = on; }
  bool dismissible() const { return dismissible_; }
  // The widget that takes the keyboard focus when the dialog opens.
  void setInitialFocus(QWidget* w) { initialFocus_ = w; }
  // The card in dialog coordinates.
  QRect cardRect() const;

  // Shows the dialog over its context's window, through the navigator that
  // shows the context when there is one. Without a context it is a
  // window-modal window of its own.
  void open() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window the dialog covers.
  QWidget* host() const;
  void followHost();

  QWidget* card_;
  QVBoxLayout* cardColumn_;
  QLabel* title_;
  QWidget* content_ = nullptr;
  QHBoxLayout* actions_;
  QPointer<QWidget> context_;
  QPointer<QWidget> initialFocus_;
  QPointer<QWidget> focusBefore_;
  bool dismissible_ = true;
};
