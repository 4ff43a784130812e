#pragma once

// The sale's customer details: name, phone and a note, all optional. Shown
// on the receipt and in sales history. Nothing is checked: any text is kept,
// trimmed. Return in any of the three fields saves.
#include <functional>
#include <optional>

#include "ui/dialog.h"

class ZtkButton;
class ZtkTextField;

struct CustomerDetails {
  QString name;
  QString phone;
  QString note;
  bool operator==(const CustomerDetails&) const = default;
};

class CustomerDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // Called once when the dialog closes: the details to keep (each trimmed;
  // all empty after "Remove"), or nothing after "Cancel".
  using Done = std::function<void(const std::optional<CustomerDetails>&)>;
  CustomerDialog(QWidget* context, const CustomerDetails& current, Done done);

  ZtkTextField* nameField() const { return name_; }
  ZtkTextField* phoneField() const { return phone_; }
  ZtkTextField* noteField() const { return note_; }
  // "Remove": only when something is set.
  ZtkButton* removeButton() const { return remove_; }

 protected:
  void done(int result) override;

 private:
  void save(const CustomerDetails& details);

  Done done_;
  std::optional<CustomerDetails> result_;
  bool closed_ = false;
  ZtkTextField* name_;
  ZtkTextField* phone_;
  ZtkTextField* note_;
  ZtkButton* remove_ = nullptr;
};

// Opens the dialog over the page of `context` without blocking; `done` runs
// unless `context` is gone by then.
CustomerDialog* editCustomer(QWidget* context, const CustomerDetails& current,
                             CustomerDialog::Done done);
