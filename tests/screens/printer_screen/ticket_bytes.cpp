// Kept apart: the ticket's text styles and the theme's share a name, so a
// file cannot include both headers.
#include "ticket_bytes.h"

#include "receipt/receipt_layout.h"

QByteArray ticketBytes(const ReceiptData& receipt, const QString& paper) {
  return ReceiptLayout::ticket(receipt, paper).bytes();
}
