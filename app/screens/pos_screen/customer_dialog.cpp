/*
 * Builds the dialog that edits a sale's name, phone and note and hands the result to a callback.
 * Save, Return in a field and Remove all go through save(), which stores the details before
 * accepting; Cancel rejects and stores nothing. Either way closing runs through done(), which
 * gives the callback the stored details or nothing. editCustomer() wraps the callback so that it
 * is dropped once the context widget is gone.
 */
#include "screens/pos_screen/customer_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/text_field.h"

namespace {
// Names get a capital at the start of each word as they are typed; a name
// pasted or edited in the middle stays as it is.
void capitaliseWords(QLineEdit* edit) {
  // Shared, because the handler outlives this call. It starts at the present text, so a stored
  // name must be set first; otherwise the first key after it would not count as one typed
  // character.
  auto length = std::make_shared<qsizetype>(edit->text().size());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, length](const QString& text) {
    const bool oneTyped = text.size() == *length + 1;
    *length = text.size();
    // The typed character is left of the cursor. Typing "o" after "Jane " gives size 6 and cursor
    // 6, so at is 5; text[4] is a space and the "o" becomes "O".
    const int at = edit->cursorPosition() - 1;
    if (!oneTyped || at < 0 || at >= text.size() || !text[at].isLower()) return;
    if (at > 0 && !text[at - 1].isSpace()) return;
    QString fixed = text;
    fixed[at] = text[at].toUpper();
    // setText() emits no textEdited, so this handler does not run again, but it moves the cursor
    // to the end, hence the next line.
    edit->setText(fixed);
    edit->setCursorPosition(at + 1);
  });
}
}  // namespace

CustomerDialog::CustomerDialog(QWidget* context, const CustomerDetails& current, Done done)
    : ZtkDialog(context, QStringLiteral("Customer")), done_(std::move(done)) {
  setObjectName(QStringLiteral("customerDialog"));

  auto* content = new QWidget;
  content->setMinimumWidth(372);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  QLabel* hint =
      ZtkText::label(QStringLiteral("Optional. Shown on the receipt and in sales history."),
                     {.size = 13, .color = ZtkColors::muted});
  hint->setWordWrap(true);
  column->addWidget(hint);

  name_ = new ZtkTextField(QStringLiteral("Name"));
  name_->setObjectName(QStringLiteral("customerName"));
  name_->setText(current.name);
  capitaliseWords(name_->lineEdit());
  column->addWidget(name_);
  phone_ = new ZtkTextField(QStringLiteral("Phone (e.g. 0712 345 678)"));
  phone_->setObjectName(QStringLiteral("customerPhone"));
  phone_->setText(current.phone);
  phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  column->addWidget(phone_);
  note_ = new ZtkTextField(QStringLiteral("Sale note"));
  note_->setObjectName(QStringLiteral("customerNote"));
  note_->setText(current.note);
  column->addWidget(note_);
  setContent(new DialogBody(content, 0.75, 440));
  setInitialFocus(name_->lineEdit());

  auto typed = [this] {
    return CustomerDetails{name_->text().trimmed(), phone_->text().trimmed(),
                           note_->text().trimmed()};
  };
  if (!current.name.isEmpty() || !current.phone.isEmpty() || !current.note.isEmpty()) {
    remove_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Remove"));
    remove_->setObjectName(QStringLiteral("customerRemove"));
    remove_->setDestructive(true);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
      // Saves three empty strings, which the callback can tell from the empty optional that Cancel
      // gives.
      for (ZtkTextField* f : {name_, phone_, note_}) f->setText(QString());
      save({});
    });
    addAction(remove_);
  }
  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("customerCancel"));
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  addAction(cancel);
  auto* saveButton = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Save"));
  saveButton->setObjectName(QStringLiteral("customerSave"));
  connect(saveButton, &QAbstractButton::clicked, this, [this, typed] { save(typed()); });
  // Return saves from any field: the cashier's next keys (F12, the cash
  // amount) must never land in the name.
  for (ZtkTextField* f : {name_, phone_, note_})
    connect(f, &ZtkTextField::submitted, this, [this, typed] { save(typed()); });
  addAction(saveButton);
}

void CustomerDialog::save(const CustomerDetails& details) {
  // Must come before accept(), which calls done(), where the result is read.
  result_ = details;
  accept();
}

void CustomerDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  const std::optional<CustomerDetails> value = result == QDialog::Accepted ? result_ : std::nullopt;
  ZtkDialog::done(result);
  // The callback is moved out before it runs, so it cannot run twice, and it stays alive for the
  // call even if the dialog is destroyed meanwhile.
  if (done_) std::exchange(done_, {})(value);
}

CustomerDialog* editCustomer(QWidget* context, const CustomerDetails& current,
                             CustomerDialog::Done done) {
  // Becomes null when the widget is destroyed; with a null context the callback never runs.
  QPointer<QWidget> guard(context);
  auto* dialog = new CustomerDialog(
      context, current, [guard, done = std::move(done)](const std::optional<CustomerDetails>& d) {
        if (guard && done) done(d);
      });
  dialog->open();
  return dialog;
}
