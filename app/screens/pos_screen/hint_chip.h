#pragma once

#include <QWidget>

// A key hint: the key on a light key cap, then what it does. As wide as its
// content.
class HintChip : public QWidget {
  Q_OBJECT
 public:
  HintChip(const QString& keyLabel, const QString& label, QWidget* parent = nullptr);

  QString keyLabel() const { return keyLabel_; }
  QString label() const { return label_; }

 private:
  QString keyLabel_;
  QString label_;
};
