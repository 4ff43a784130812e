#pragma once

#include <QDateTime>
#include <QString>

// ISO-8601 stamps made on the till: "yyyy-MM-ddTHH:mm:ss.zzz"; UTC stamps end
// in "Z", local stamps carry no zone.
QString isoLocal(const QDateTime& t);
QString isoUtc(const QDateTime& t);
