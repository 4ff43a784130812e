#pragma once

// The dialog after a recorded sale that needs the cashier's attention: a
// payment still waiting for verification, or a receipt that did not print
// (with "Retry print"). Shows the sale number, the change to give and
// whether the sale waits on this till to be synced. A tap outside does not
// close it; "New sale" does.
#include <functional>
#include <optional>

#include "receipt/receipt_data.h"
#include "screens/tender_screen/checkout.h"
#include "ui/dialog.h"

class InlineAlert;
class PosStore;
class ZtkButton;

class DoneDialog : public ZtkDialog {
  Q_OBJECT
 public:
  struct Params {
    PosStore* store = nullptr;
    ReceiptData receipt = {};
    std::optional<QString> printError = {};
    bool savedOffline = false;
    PrintReceipt print = {};  // for "Retry print"; defaultPrintReceipt() when empty
  };
  // `printed` runs when a retried print went through (the dialog then
  // closes); `closed` runs once when the dialog has closed.
  DoneDialog(QWidget* context, Params params, std::function<void()> printed,
             std::function<void()> closed);

  bool printing() const { return printing_; }
  const std::optional<QString>& printError() const { return p_.printError; }
  ZtkButton* retryButton() const { return retry_; }
  ZtkButton* newSaleButton() const { return newSale_; }

  // Prints the receipt again; nothing while a print runs.
  void retryPrint();

 protected:
  void done(int result) override;

 private:
  void refresh();

  Params p_;
  std::function<void()> printed_;
  std::function<void()> closed_;
  bool printing_ = false;
  bool finished_ = false;
  InlineAlert* printAlert_;
  ZtkButton* retry_;
  ZtkButton* newSale_;
};

// Opens the dialog over the page of `context` without blocking.
DoneDialog* showDoneDialog(QWidget* context, DoneDialog::Params params,
                           std::function<void()> printed, std::function<void()> closed);
