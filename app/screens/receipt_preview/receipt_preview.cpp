/*
 * Builds the receipt preview dialog and ties its print job to the dialog's life. The paper size is
 * read once from the store, the receipt is drawn on a strip of that size, and Print hands a copy
 * of the receipt to the printing code. The job's answer arrives through a callback that may run
 * after the dialog has closed, so two shared flags record whether the dialog is open and whether
 * printing has begun. Closing by any button goes through the dialog's finished signal, which
 * clears the open flag and tells the caller.
 */
#include "screens/receipt_preview/receipt_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "icons/icons.h"
#include "printing/receipt_printer.h"
#include "screens/receipt_preview/receipt_paper.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"
#include "ui/snack.h"
#include "ui/status_pill.h"

namespace {
constexpr int kSnackMs = 4000;
}  // namespace

// The print handler keeps a reference to the store, so the store has to outlive the dialog; the
// receipt is copied and may go away once this returns.
ZtkDialog* showReceiptPreview(QWidget* context, const ReceiptData& receipt, PosStore& store,
                              std::function<void()> closed) {
  // Read once, so the pill and the strip name the same paper even if the setting changes while the
  // dialog is open.
  const QString paper = store.paperSize();
  auto* dialog = new ZtkDialog(context);
  dialog->setObjectName(QStringLiteral("receiptPreview"));
  dialog->setWindowTitle(QStringLiteral("Receipt preview"));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(ZtkIcons::tile(QStringLiteral("receipt"), 34, 18));
  auto* title = ZtkText::label(QStringLiteral("Receipt preview"),
                               ZtkText::style(ZtkText::Role::titleLarge).withSize(19));
  head->addWidget(title, 1);
  auto* pill = new StatusPill(paper + QStringLiteral(" mm"), ZtkColors::muted);
  pill->setObjectName(QStringLiteral("previewPaper"));
  head->addWidget(pill, 0, Qt::AlignVCenter);
  column->addLayout(head);

  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* strip = new ReceiptPaper(receipt, paper);
  centre->addWidget(strip, 0, Qt::AlignHCenter | Qt::AlignTop);
  // Room for the scroll bar beside the strip.
  holder->setMinimumWidth(strip->sizeHint().width() + 16);
  column->addWidget(new DialogBody(holder, 0.82, 460));
  dialog->setContent(content);

  auto* close = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("previewClose"));
  auto* print = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Print"));
  print->setObjectName(QStringLiteral("previewPrint"));
  print->setIconName(QStringLiteral("print"), 18);
  dialog->addAction(close);
  dialog->addAction(print);
  dialog->setInitialFocus(print);

  // Whether the dialog is still open; a job that ends later says nothing.
  auto open = std::make_shared<bool>(true);
  // Held through shared pointers because the handlers capture by value: a plain bool would be a
  // separate copy in each. It is not set back, since the end of the job closes the dialog, after a
  // failure too; another try takes a new preview.
  auto printing = std::make_shared<bool>(false);
  QPointer<QWidget> snackPlace(context);
  QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
  QObject::connect(print, &QAbstractButton::clicked, dialog,
                   [dialog, &store, receipt, open, printing, snackPlace] {
                     // One job per preview: a second press does not print twice.
                     if (*printing) return;
                     *printing = true;
                     ReceiptPrinter::printOnce(
                         store, receipt, dialog,
                         [dialog, open, snackPlace](const std::optional<QString>& error) {
                           // Comes before any use of the dialog pointer, which may no longer be
                           // valid once the dialog has closed.
                           if (!*open) return;
                           // Closes first and looks at the page afterwards, because the message is
                           // shown on the page and closing may run code that removes it.
                           dialog->accept();
                           if (!snackPlace) return;
                           if (error)
                             ZtkSnack::show(snackPlace, *error, kSnackMs, ZtkColors::danger);
                           else
                             ZtkSnack::show(snackPlace,
                                            QStringLiteral("Receipt sent to the printer."),
                                            kSnackMs, ZtkColors::success);
                         });
                   });
  // Watches the page, so the caller's function, which often captures that page, is not run after
  // it is gone.
  QPointer<QWidget> guard(context);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [open, guard, closed = std::move(closed)](int) {
                     *open = false;
                     if (guard && closed) closed();
                   });
  // Window modal without an event loop of its own, so the caller carries on at once.
  dialog->open();
  return dialog;
}
