#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

// A single-choice segmented control: equal-width segments in one outlined
// row with rounded ends; the chosen one is filled and marked with a check.
// Exactly one segment is always chosen. Arrow keys move the choice.
class ZtkSegmented : public QWidget {
  Q_OBJECT
 public:
  struct Segment {
    QVariant value;
    QString label;
    QString icon = {};  // optional icon name before the label
  };

  ZtkSegmented(const QList<Segment>& segments, const QVariant& selected, QWidget* parent = nullptr);

  QVariant selected() const;
  int selectedIndex() const { return selected_; }
  // Chooses the segment with `value` without emitting `changed`.
  void setSelected(const QVariant& value);
  void setSegmentLabel(int index, const QString& label);
  int count() const { return int(segments_.size()); }
  // The rectangle of a segment (for tests and hit testing).
  QRect segmentRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void changed(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void choose(int index);
  int segmentWidth() const;

  QList<Segment> segments_;
  int selected_ = 0;
  int hovered_ = -1;
  bool keyboardFocus_ = false;
};
