#pragma once

#include <QLabel>

// A one-line plain-text label that cuts its text with an ellipsis when it
// does not fit instead of growing; the whole text is then its tooltip. It
// asks for the room of its whole text and can shrink to nothing; by default
// it takes the width it is given. Outside text is welcome: it is shown as
// shownText() gives it, and the tooltip shows it as plain text too.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  QString fullText() const { return full_; }
  void setFullText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void elide();
  QString full_;
};
