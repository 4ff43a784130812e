#pragma once

// Finishing touches that QPdfWriter cannot make itself, applied to its
// output with libqpdf: the document information (QPdfWriter has no author)
// and the exact A4 media box (QPdfWriter rounds the page to whole points).
#include <QByteArray>
#include <QSizeF>

#include "export/pdf/pdf_document.h"

namespace Pdf {

// `pdf` with `info` in its Info dictionary and every page's media box made
// `pageSize` points, keeping the top edge where it was (the writer's page
// content is placed from the top). Throws PdfError.
QByteArray withDocumentInfo(const QByteArray& pdf, const DocumentInfo& info, QSizeF pageSize);

// A PDF date: "D:20250307140500+03'00'".
QString pdfDate(const QDateTime& time);

}  // namespace Pdf
