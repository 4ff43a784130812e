#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class ZtkButton;
class BodyArea;

// The frame of every pushed page: a white top bar (back button, title,
// optional subtitle, actions) over the page's body. The body stands at the
// top centre, at most `maxWidth` wide, padded 28 on all sides when the page
// is 1100 wide or more and 16 when narrower; with `scroll` the padded body
// scrolls vertically as a whole.
//
// Back (the button, or Esc while the focus is inside the page) runs `onBack`
// when given; otherwise it closes the page on the navigator that shows it.
class PageScaffold : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QString title;
    QString subtitle;
    QList<QWidget*> actions;
    QWidget* body = nullptr;
    bool scroll = false;
    int maxWidth = QWIDGETSIZE_MAX;
    std::function<void()> onBack = {};
  };

  explicit PageScaffold(Params params, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);  // empty hides it
  QWidget* body() const { return body_; }
  ZtkButton* backButton() const { return back_; }
  // The padding around the body now (28 or 16).
  int bodyPadding() const { return padding_; }

  // What the back button and Esc do.
  void goBack();

  static constexpr int kWideFrom = 1100;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void applyPadding();

  std::function<void()> onBack_;
  QWidget* body_;
  ZtkButton* back_;
  QLabel* title_;
  QLabel* subtitle_;
  BodyArea* area_;
  int padding_ = 0;
};
