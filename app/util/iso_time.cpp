/*
 * Both stamps share one millisecond pattern; the UTC one gets its Z appended after conversion.
 */
#include "util/iso_time.h"

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
}

QString isoLocal(const QDateTime& t) { return t.toLocalTime().toString(kFormat); }

QString isoUtc(const QDateTime& t) { return t.toUTC().toString(kFormat) + QLatin1Char('Z'); }
