/*
 * Parses a finished PDF in memory with libqpdf, edits its object tree and serialises the result to
 * memory again. withDocumentInfo makes the whole pass: Info dictionary first, then the page boxes,
 * then the write; it calls pdfDate for the creation date. Nothing is kept between calls, and a
 * standard exception on the way leaves as a PdfError.
 */
#include "export/pdf/pdf_info.h"

// Only the current qpdf interface (std::shared_ptr, no PointerHolder).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QTimeZone>
#include <exception>

namespace Pdf {

QString pdfDate(const QDateTime& time) {
  // Seconds east of UTC. The sign is written on its own and the division works on the magnitude:
  // -12600 gives 210 minutes, so the text ends in -03'30'.
  const int offset = time.offsetFromUtc();
  const int minutes = qAbs(offset) / 60;
  return QStringLiteral("D:") + time.toString(QStringLiteral("yyyyMMddHHmmss")) +
         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1'%2'")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray withDocumentInfo(const QByteArray& pdf, const DocumentInfo& info, QSizeF pageSize) {
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    // qpdf reads from these bytes without copying them, so `pdf` has to stay alive and unchanged
    // until the write is done.
    doc.processMemoryFile("export", pdf.constData(), size_t(pdf.size()));

    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle dict = trailer.getKey("/Info");
    if (!dict.isDictionary()) {
      dict = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
      trailer.replaceKey("/Info", dict);
    }
    auto text = [](const QString& s) {
      return QPDFObjectHandle::newUnicodeString(s.toUtf8().toStdString());
    };
    dict.replaceKey("/Title", text(info.title));
    dict.replaceKey("/Author", text(info.author));
    dict.replaceKey("/Creator", text(info.creator));
    if (info.created.isValid())
      dict.replaceKey("/CreationDate",
                      QPDFObjectHandle::newString(pdfDate(info.created).toStdString()));

    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
      QPDFObjectHandle object = page.getObjectHandle();
      QPDFObjectHandle box = object.getKey("/MediaBox");
      // With a top edge of 842 and a height of 841.89, the new box runs from 0.11 to 842.
      const double top = box.isRectangle() ? box.getArrayAsRectangle().ury : pageSize.height();
      object.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                         0, top - pageSize.height(), pageSize.width(), top)));
    }

    QPDFWriter writer(doc);
    writer.setOutputMemory();
    // Page contents and fonts are copied as the writer made them.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    // A deep copy, because the buffer is freed when `out` goes out of scope.
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
  } catch (const std::exception& e) {
    throw PdfError(
        QStringLiteral("the PDF could not be finished (%1)").arg(QString::fromLocal8Bit(e.what())));
  }
}

}  // namespace Pdf
