#pragma once

#include <QComboBox>
#include <QList>
#include <QVariant>
#include <functional>

#include "ui/field_frame.h"

// A labelled drop-down form field in the outlined field look: its label
// floats on the border above the chosen item's text; choosing an item from
// its menu calls `onChanged` with the item's value (setValue does not).
// Callers give it a fixed width.
class ZtkDropdownField : public QComboBox {
  Q_OBJECT
 public:
  struct Item {
    QVariant value;
    QString text;
  };

  ZtkDropdownField(const QString& label, const QList<Item>& items, const QVariant& value,
                   std::function<void(const QVariant&)> onChanged = {}, QWidget* parent = nullptr);

  QVariant value() const { return currentData(); }
  void setValue(const QVariant& value);
  void setItems(const QList<Item>& items, const QVariant& value);
  QString label() const { return label_; }
  void setLabel(const QString& label);

  FieldFrame::State state() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void changed(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void showPopup() override;
  void hidePopup() override;

 private:
  QString label_;
  std::function<void(const QVariant&)> onChanged_;
  bool popupOpen_ = false;
};
