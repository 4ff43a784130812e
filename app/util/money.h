#pragma once

#include <QString>
#include <QtGlobal>

// Whole Kenyan shillings with a comma between groups of three digits.
QString amount(qint64 n);
// "KES " followed by amount(n).
QString money(qint64 n);
