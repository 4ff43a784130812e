#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

// The till's dialog: a white card (corner radius 14) with a title, the
// content (a DialogBody) and a row of actions at the right, centred over a
// dimmed copy of the window it belongs to. Never blocks: open() shows it and
// the answer comes through QDialog's signals (finished, accepted, rejected).
// A tap outside the card or Esc rejects it while it is dismissible.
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

  // Shows the dialog over its context: on the navigator that shows the
  // context when there is one, else as a window-modal dialog of its own.
  void open() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followHost();

  QWidget* card_;
  QVBoxLayout* cardColumn_;
  QLabel* title_;
  QWidget* content_ = nullptr;
  QHBoxLayout* actions_;
  QPointer<QWidget> context_;
  QPointer<QWidget> initialFocus_;
  bool dismissible_ = true;
};
