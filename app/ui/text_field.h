#pragma once

#include <QLineEdit>
#include <QWidget>

#include "theme/text.h"
#include "ui/field_frame.h"

class QLabel;
class FieldBox;

// The outlined text field: a label that rests inside and floats onto the
// border when the field has focus or text, an optional hint, helper or error
// text below, a prefix icon or text and a suffix widget (e.g. "Show").
// Error colours win over focus colours.
class ZtkTextField : public QWidget {
  Q_OBJECT
 public:
  explicit ZtkTextField(const QString& label = {}, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text);

  QString label() const { return label_; }
  void setLabel(const QString& label);
  // Shown while the field is empty and its label floats.
  void setHint(const QString& hint);
  void setHelperText(const QString& text);
  // A non-empty text puts the field in error and shows the text below it.
  void setErrorText(const QString& text);
  QString errorText() const { return error_; }
  bool hasError() const { return !error_.isEmpty(); }

  void setPrefixIcon(const QString& iconName);
  // Text before the input while the label floats (e.g. "KES  ").
  void setPrefixText(const QString& text);
  // A widget at the right end inside the box; the field takes ownership.
  void setSuffixWidget(QWidget* w);
  // The style of the typed text (body large unless told).
  void setTextStyle(const TextStyle& style);
  void setEchoMode(QLineEdit::EchoMode mode) { edit_->setEchoMode(mode); }

  // The width at which the field shows its whole hint (with its prefix and
  // suffix as they are now).
  int widthForWholeHint() const;
  // The width at which the editor itself is `editorWidth` wide.
  int widthForEditor(int editorWidth) const;

  // The look in the current state.
  FieldFrame::State state() const;
  bool labelFloats() const { return state().floating; }
  QColor outlineColor() const { return FieldFrame::outlineColor(state()); }
  int outlineWidth() const { return FieldFrame::outlineWidth(state()); }
  QColor floatingLabelColor() const { return FieldFrame::floatingLabelColor(state()); }

 Q_SIGNALS:
  void textChanged(const QString& text);
  void textEdited(const QString& text);
  // Enter was pressed in the field.
  void submitted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class FieldBox;
  void refresh();
  void updateSupport();

  QString label_;
  QString hint_;
  QString helper_;
  QString error_;
  FieldBox* box_;
  QLineEdit* edit_;
  QLabel* prefixText_;
  QWidget* prefixIcon_ = nullptr;
  QWidget* suffix_ = nullptr;
  QLabel* support_;
};
