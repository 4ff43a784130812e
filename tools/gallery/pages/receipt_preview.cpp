// The receipt preview on 58 mm and 80 mm paper, with a pending payment and
// with a void and credit note, over a plain till-sized window.
#include <QVBoxLayout>

#include "fixtures.h"
#include "gallery.h"
#include "screens/receipt_preview/receipt_paper.h"
#include "screens/receipt_preview/receipt_preview.h"
#include "store/pos_store.h"
#include "theme/colors.h"

namespace {

// The amounts agree and should stay so: 2900 + 980 + 1500 = 5380, less 380 is 5000. The pending
// version pays that as 2000 + 3000, the other as 6000 in cash with 1000 change.
ReceiptData galleryReceipt(bool pending) {
  ReceiptData r;
  r.brand = QStringLiteral("Zentika Beauty");
  r.branch = QStringLiteral("Westlands Mall");
  r.headerLines = {QStringLiteral("Westlands Mall, Ground floor, Nairobi"),
                   QStringLiteral("Tel: 0712 345 678"), QStringLiteral("PIN: P051234567X")};
  r.saleNo = QStringLiteral("WL-000417");
  r.createdAt = QStringLiteral("2026-03-05T10:24:13");
  r.cashier = QStringLiteral("Amina Wanjiku");
  r.customerName = QStringLiteral("Grace Otieno");
  r.items = {
      {QStringLiteral("Velvet Matte Lipstick \u2014 Ruby Red"), 2, 1450, 2900},
      {QStringLiteral("Hydrating Face Mist 100 ml"), 1, 980, 980},
      {QStringLiteral("Setting powder"), 1, 1500, 1500},
  };
  r.subtotal = 5380;
  r.discount = 380;
  r.total = 5000;
  if (pending) {
    r.tenders = {{QStringLiteral("cash"), 2000, std::nullopt, QStringLiteral("confirmed")},
                 {QStringLiteral("mpesa_manual"), 3000, QStringLiteral("QK7H2M9PLD"),
                  QStringLiteral("pending_verification")}};
  } else {
    r.tenders = {{QStringLiteral("cash"), 6000, std::nullopt, QStringLiteral("confirmed")}};
    r.change = 1000;
  }
  r.footer = QStringLiteral(
      "Thank you for shopping with us.\nGoods once sold are exchanged "
      "within 7 days with this receipt.");
  return r;
}

// Qt paints a child widget's own background only when auto-fill is on, so the palette colour alone
// would not be enough if this widget is placed inside another.
QWidget* window() {
  auto* w = new QWidget;
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ZtkColors::page);
  w->setPalette(pal);
  return w;
}

// The returned function runs later, after the arguments are gone, so paper and pending are
// captured by value. The paper size is stored before the preview opens.
std::function<void(QWidget*)> preview(const QString& paper, bool pending) {
  return [paper, pending](QWidget* w) {
    PosStore& store = newGalleryStore();
    store.setPaperSize(paper);
    showReceiptPreview(w, galleryReceipt(pending), store);
  };
}

QWidget* strips() {
  auto* sheet = new GallerySheet(QStringLiteral("Receipt paper"),
                                 QStringLiteral("58 mm and 80 mm strips; a voided sale with a "
                                                "credit note, queued offline."));
  QHBoxLayout* row = sheet->row(QStringLiteral("58 mm · 80 mm"));
  // Only this copy gets the void and credit note numbers and the offline mark. The 80 mm strip is
  // built from a separate, pending receipt.
  ReceiptData r = galleryReceipt(false);
  r.voidNo = QStringLiteral("VD-0031");
  r.creditNoteNo = QStringLiteral("CN-0107");
  r.offline = true;
  // Top alignment keeps each strip at its own height instead of stretching it to the taller one,
  // and the trailing stretch takes up the spare width.
  row->addWidget(new ReceiptPaper(r, QStringLiteral("58")), 0, Qt::AlignTop);
  row->addWidget(new ReceiptPaper(galleryReceipt(true), QStringLiteral("80")), 0, Qt::AlignTop);
  row->addStretch(1);
  sheet->column()->addStretch(1);
  return sheet;
}

}  // namespace

ZTK_GALLERY_PAGE({"receipt/preview-58", window, preview(QStringLiteral("58"), false)});
ZTK_GALLERY_PAGE({"receipt/preview-80-pending", window, preview(QStringLiteral("80"), true)});
// Unlike receipt/preview-58, this page uses the pending receipt, so two tenders have to fit into a
// window 600 pixels high.
ZTK_GALLERY_PAGE(
    {"receipt/preview-58-small-window", window, preview(QStringLiteral("58"), true), {1000, 600}});
ZTK_GALLERY_PAGE({"receipt/paper-strips", strips, {}, {900, 1200}});
