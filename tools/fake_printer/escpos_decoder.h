#pragma once

#include <QByteArray>
#include <QStringList>

// Reads an ESC/POS byte stream back as lines a person can check: each
// printed line after a column of marks for its alignment ("C" centre, "R"
// right), bold ("B") and double size ("2x"); barcodes, cuts and commands it
// does not know as bracketed notes.
//
//   "C B 2x | GLOW BEAUTY"
//   "       | Sale                      S-1042"
//   "C      | [barcode CODE128] S-1042"
//   "       | [cut]"
QStringList decodeEscPos(const QByteArray& bytes);
