#pragma once

#include <functional>

#include "receipt/receipt_data.h"

class PosStore;
class QWidget;
class ZtkDialog;

// The receipt preview: a modal dialog over the page of `context` showing the
// receipt on the stored paper, with "Close" and "Print". Print runs one job on
// a printer of its own (the saved printer, read by the job), closes the
// dialog and shows the result for 4 s at the bottom of the window: "Receipt
// sent to the printer." or the printer's error text in red. A job still
// running when the dialog is closed finishes quietly.
//
// Returns the dialog at once (it never blocks); `closed` runs once when it
// has closed, unless `context` is gone by then.
//
//   showReceiptPreview(this, *_lastReceipt, store_, [this] { _focusSearch(); });
ZtkDialog* showReceiptPreview(QWidget* context, const ReceiptData& receipt, PosStore& store,
                              std::function<void()> closed = {});
