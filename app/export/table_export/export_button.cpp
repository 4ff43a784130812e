/*
 * Draws the export button, opens its format menu and, for table exports, carries a picked format
 * through to the closing message. A picked item emits formatChosen; ExportMenuButton answers it
 * with go(), which turns busy on, builds the table and passes it to exportTable with two callbacks
 * that turn busy off again. The bare button leaves setBusy() to its owner. Busy and available are
 * separate flags joined in syncEnabled(), so changing one never loses the other.
 */
#include "export/table_export/export_button.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include "export/table_export/save_dialog.h"
#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/spinner.h"

namespace {

constexpr int kSavedSnackMs = 8000;
constexpr int kErrorSnackMs = 4000;

QFont faceFont() {
  return TextStyle{.size = 14, .weight = 600}.font();
}

// Whether `w` is still on a page of its navigator: a page taken off the
// stack lingers until its deletion, and an export that ends meanwhile says
// nothing. Outside a navigator it counts as shown.
bool stillShown(QWidget* w) {
  // Climbs to the ancestor whose direct parent is a Navigator, which is the page itself; a
  // negative index means the stack no longer holds it.
  for (QWidget* page = w; page; page = page->parentWidget())
    if (auto* nav = qobject_cast<Navigator*>(page->parentWidget())) return nav->indexOf(page) >= 0;
  return true;
}

}  // namespace

const QList<ExportFormatItem>& exportFormatItems() {
  static const QList<ExportFormatItem> items = {
      {QStringLiteral("Excel workbook (.xlsx)"), QStringLiteral("xlsx"),
       QStringLiteral("file_excel")},
      {QStringLiteral("PDF report"), QStringLiteral("pdf"), QStringLiteral("file_pdf")},
  };
  return items;
}

ExportFormatButton::ExportFormatButton(Face face, QWidget* parent)
    : QAbstractButton(parent), face_(face), menu_(new QMenu(this)) {
  setText(QStringLiteral("Export"));
  setToolTip(QStringLiteral("Export"));
  setAccessibleName(QStringLiteral("Export"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFont(faceFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (const ExportFormatItem& item : exportFormatItems()) {
    QAction* action = menu_->addAction(ZtkIcons::qicon(item.icon, 18), item.label);
    action->setData(item.value);
    connect(action, &QAction::triggered, this,
            [this, value = item.value] { emit formatChosen(value); });
  }
  connect(this, &QAbstractButton::clicked, this, &ExportFormatButton::openMenu);
  spin_.setInterval(16);
  connect(&spin_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 1000;
    update();
  });
}

// Repeated calls with the same value change nothing. An open menu is hidden, so no second format
// can be picked from it during an export. Availability set meanwhile takes effect when busy ends.
void ExportFormatButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  setText(busy ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export"));
  if (busy) {
    spin_.start();
    menu_->hide();
  } else {
    spin_.stop();
  }
  syncEnabled();
  updateGeometry();
  update();
}

void ExportFormatButton::setFaceHeight(int height) {
  faceHeight_ = height;
  updateGeometry();
  update();
}

void ExportFormatButton::setAvailable(bool available) {
  available_ = available;
  syncEnabled();
}

void ExportFormatButton::syncEnabled() {
  setEnabled(available_ && !busy_);
}

// popup() returns at once, so the choice arrives later through the actions' triggered signals. The
// menu starts 4 px below the button's bottom edge.
void ExportFormatButton::openMenu() {
  if (busy_ || !available_) return;
  menu_->popup(mapToGlobal(QPoint(0, height() + 4)));
}

// QAbstractButton presses on Space by itself; Return and Enter are added here. click() does
// nothing on a disabled button.
void ExportFormatButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

QSize ExportFormatButton::sizeHint() const {
  const QFontMetrics fm(font());
  // Wide enough for "Exporting…" so the button keeps its size.
  const int label = qMax(fm.horizontalAdvance(QStringLiteral("Export")),
                         fm.horizontalAdvance(QStringLiteral("Exporting\u2026")));
  const int chevron = face_ == Face::Field ? 6 + 14 : 0;
  const int height = faceHeight_ > 0 ? faceHeight_ : face_ == Face::Field ? 50 : 40;
  // Left margin, icon, gap, label, optional chevron with its gap, right margin: a 60 px label
  // gives 118 px in Compact and 138 px in Field. paintEvent() repeats these numbers, so change
  // both together.
  return {16 + 18 + 8 + label + chevron + 16, height};
}

void ExportFormatButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Busy also disables the widget, yet the face keeps its normal colours then; the faint ones are
  // for a button that is disabled without being busy.
  const bool active = isEnabled() || busy_;
  // Half a pixel inwards on each side, so the 1 px outline falls on whole pixels and is not cut
  // off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(ZtkColors::line, 1));
  p.setBrush(ZtkColors::white);
  p.drawRoundedRect(box, 10, 10);
  if (underMouse() && isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::hover);
    p.drawRoundedRect(box, 10, 10);
  }
  if (hasFocus()) {
    p.setPen(QPen(ZtkColors::brand, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
  }

  const int mid = height() / 2;
  double x = 16;
  const QRectF iconBox(x, mid - 9, 18, 18);
  if (busy_)
    ZtkSpinner::paintArc(p, QRectF(x + 1, mid - 8, 16, 16), ZtkColors::inkSoft, 2, phase_);
  else
    ZtkIcons::paint(p, iconBox, QStringLiteral("download"), 18,
                    active ? ZtkColors::inkSoft : ZtkColors::faint);
  x += 18 + 8;

  p.setFont(font());
  p.setPen(active ? ZtkColors::ink : ZtkColors::faint);
  const QFontMetrics fm(font());
  ZtkText::draw(p, QRectF(x, 0, fm.horizontalAdvance(text()) + 2, height()), Qt::AlignVCenter,
                text());
  if (face_ == Face::Field) {
    // With a 60 px label the Field face is 138 px wide, so the chevron starts at 108: 6 px after
    // the label, which runs from 42 to 102.
    const double cx = width() - 16 - 14;
    ZtkIcons::paint(p, QRectF(cx, mid - 7, 14, 14), QStringLiteral("chevron-right"), 14,
                    active ? ZtkColors::muted : ZtkColors::faint);
  }
}

ExportMenuButton::ExportMenuButton(const PosStore& store, std::function<ExportTable()> buildTable,
                                   QWidget* parent)
    : ExportFormatButton(Face::Compact, parent),
      store_(store),
      buildTable_(std::move(buildTable)),
      native_(std::make_unique<NativeSaveDialog>(this)) {
  connect(this, &ExportFormatButton::formatChosen, this, &ExportMenuButton::go);
}

// Defined here, where NativeSaveDialog is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ExportMenuButton::~ExportMenuButton() = default;

void ExportMenuButton::go(const QString& kind) {
  if (busy()) return;
  setBusy(true);
  ExportTable table;
  // Busy is already on, so a builder that throws must turn it off before the error is shown, or
  // the button would stay locked.
  try {
    table = buildTable_();
  } catch (const std::exception& e) {
    setBusy(false);
    showExportError(this, QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
    return;
  }
  // Counted before the table is moved into exportTable; the success message needs the number
  // afterwards.
  const qsizetype rows = table.rows.size();
  // The callbacks can run after the button is destroyed; the guarded pointer is then null and they
  // return without touching it.
  QPointer<ExportMenuButton> self(this);
  exportTable(
      this, store_, dialog_ ? *dialog_ : *native_, std::move(table), kind,
      [self, rows](const std::optional<QString>& path) {
        if (!self) return;
        self->setBusy(false);
        // Busy is cleared even when the page has left the stack; only the message depends on that.
        // No path means nothing to announce.
        if (path && stillShown(self))
          showExportedSnack(
              self, exportedMessage(rows, QStringLiteral("row"), QStringLiteral("rows"), *path),
              *path);
      },
      [self](const ExportFailure& failure) {
        if (!self) return;
        self->setBusy(false);
        if (stillShown(self)) showExportError(self, failure.message());
      });
}

void showExportedSnack(QWidget* context, const QString& message, const QString& path) {
  // The path is captured by value because "Open" may be pressed long after this call has returned.
  ZtkSnack::show(context, message, kSavedSnackMs, ZtkColors::ink, QStringLiteral("Open"),
                 [path] { openExportedFile(path); });
}

void showExportError(QWidget* context, const QString& message) {
  ZtkSnack::show(context, message, kErrorSnackMs, ZtkColors::danger);
}
