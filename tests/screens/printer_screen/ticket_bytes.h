#pragma once

#include <QByteArray>

#include "receipt/receipt_data.h"

// The bytes of the receipt's ticket on that paper.
QByteArray ticketBytes(const ReceiptData& receipt, const QString& paper);
