/*
 * Lays out the receipt section as two cards of shop details and till wording beside or below a
 * sample receipt. The shop profile is read once, when the section is built; the switches, paper
 * size and sample are read from the store again at each redraw. An edit runs one path: the field
 * or switch signals, its handler writes to the store, and redraw() builds a fresh sample from what
 * the store then holds. Resizing takes another path, through applyLayout(), which turns the main
 * layout and ends in the same redraw().
 */
#include "screens/settings_screen/receipt_settings.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include "screens/receipt_preview/receipt_paper.h"
#include "screens/settings_screen/settings_parts.h"
#include "screens/settings_screen/settings_texts.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/section_card.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"

namespace {

// A row with a divider line under it.
class DividedRow : public QWidget {
 protected:
  // Fills the lowest pixel row across the full width; the row's layout keeps one extra pixel at
  // the bottom so that no content stands on the line.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ZtkColors::divider);
  }
};

// The panel behind the sample receipt.
class PreviewPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ZtkColors::surfaceLow);
    p.setPen(QPen(ZtkColors::divider, 1));
    // The half-pixel inset puts the 1 px pen on pixel centres; on the bare edge half of the line
    // would fall outside the widget and the rest would look blurred.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

}  // namespace

// The cards are built before the preview widgets exist, so nothing in shopCard() or tillCard() may
// reach redraw() yet: it uses the caption, column and slot without a null check.
ReceiptSettings::ReceiptSettings(PosStore& store, QWidget* parent)
    : QWidget(parent), store_(store), _shop(SettingsTexts::shopProfile(store)) {
  setObjectName(QStringLiteral("receiptSettings"));
  main_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  main_->setContentsMargins(0, 0, 0, 0);

  auto* cards = new QWidget;
  auto* cardColumn = new QVBoxLayout(cards);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->setSpacing(16);
  cardColumn->addWidget(shopCard());
  cardColumn->addWidget(tillCard());
  cardColumn->addStretch(1);
  // The cards take all spare width (stretch 1) while the preview column, with stretch 0, keeps the
  // width redraw() gives it.
  main_->addWidget(cards, 1);

  previewColumn_ = new QWidget;
  previewColumn_->setObjectName(QStringLiteral("receiptPreviewColumn"));
  auto* previewColumn = new QVBoxLayout(previewColumn_);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  previewColumn->setSpacing(8);
  previewCaption_ = ZtkText::label(
      QString(), {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
  previewCaption_->setObjectName(QStringLiteral("receiptPreviewCaption"));
  previewColumn->addWidget(previewCaption_);
  auto* panel = new PreviewPanel;
  previewSlot_ = new QVBoxLayout(panel);
  previewSlot_->setContentsMargins(8, 20, 8, 20);
  previewColumn->addWidget(panel);
  previewColumn->addStretch(1);
  main_->addWidget(previewColumn_, 0);

  redraw();
  // `wide_` starts true, so the side-by-side arrangement is set up first; the first resize to less
  // than `kWideFrom` turns it.
  applyLayout();
}

QWidget* ReceiptSettings::shopCard() {
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Name and branch are passed without a key and so get no print switch; the details in the loop
  // below each pass theirs.
  column->addWidget(_readOnlyRow(QStringLiteral("Business name"), _shop.businessName));
  column->addWidget(
      _readOnlyRow(QStringLiteral("Branch"), SettingsTexts::shopBranch(store_, _shop)));
  for (const SettingsTexts::ShopDetail& d : SettingsTexts::shopDetails())
    column->addWidget(_readOnlyRow(d.label, SettingsTexts::shopValue(_shop, d.key), d.key));
  auto* card = new SectionCard(QStringLiteral("Shop details"), rows);
  card->setObjectName(QStringLiteral("shopDetailsCard"));
  card->setSubtitle(
      QStringLiteral("Set by the office in Admin \u2192 POS setup \u2192 Receipt "
                     "details. Choose which ones this till prints."));
  card->setTrailing(
      new StatusPill(QStringLiteral("From Admin"), ZtkColors::muted, QStringLiteral("lock")));
  return card;
}

// Makes one label and value line. A non-empty `key` adds the "Print" switch and also goes into the
// object names of row and switch, so it has to be unique among the rows.
QWidget* ReceiptSettings::_readOnlyRow(const QString& label, const QString& value,
                                       const QString& key) {
  auto* row = new DividedRow;
  row->setObjectName(key.isEmpty() ? QStringLiteral("shopRow") : QStringLiteral("shopRow_") + key);
  auto* line = new QHBoxLayout(row);
  // One pixel more below than above, for the divider that DividedRow paints there.
  line->setContentsMargins(0, 8, 0, 9);
  line->setSpacing(12);
  auto* name = ZtkText::label(label, {.size = 13, .weight = 600, .color = ZtkColors::inkSoft});
  name->setFixedWidth(170);
  name->setWordWrap(true);
  line->addWidget(name, 0, Qt::AlignVCenter);
  // A value of spaces alone counts as not set, just like an empty one.
  const bool blank = value.trimmed().isEmpty();
  QLabel* shown = nullptr;
  if (blank) {
    shown = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
    // Our own fixed words, set in italics.
    shown->setTextFormat(Qt::RichText);
    shown->setText(QStringLiteral("<i>") + QString::fromUtf8(SettingsTexts::kNotSet) +
                   QStringLiteral("</i>"));
  } else {
    shown = ZtkText::label(value, {.size = 14, .color = ZtkColors::ink});
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  shown->setObjectName(QStringLiteral("shopValue"));
  shown->setWordWrap(true);
  line->addWidget(shown, 1, Qt::AlignVCenter);
  if (!key.isEmpty()) {
    auto* print =
        ZtkText::label(QStringLiteral("Print"),
                       {.size = 12.5, .color = blank ? ZtkColors::faint : ZtkColors::muted});
    line->addWidget(print, 0, Qt::AlignVCenter);
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("receiptShow_") + key);
    toggle->setAccessibleName(QStringLiteral("Print ") + label);
    // A detail the office has not set cannot be printed.
    toggle->setChecked(!blank && store_.receiptShows(key));
    toggle->setEnabled(!blank);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    // A blank detail is left out of `switches_`, otherwise redraw() would check its switch again
    // from the store. Its stored choice stays untouched, as no handler is connected either.
    if (!blank) {
      switches_.insert(key, toggle);
      // Connected only after the initial setChecked(), so showing the stored choice does not write
      // it back.
      connect(toggle, &QAbstractButton::toggled, this, [this, key](bool on) {
        store_.setReceiptShows(key, on);
        redraw();
      });
    }
  }
  return row;
}

QWidget* ReceiptSettings::tillCard() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  _branch = new ZtkTextField(QStringLiteral("Branch line on receipt"));
  _branch->setObjectName(QStringLiteral("receiptBranchLine"));
  _branch->setHint(_shop.branch.isEmpty() ? QStringLiteral("e.g. Westlands branch") : _shop.branch);
  // The stored text goes in before the signal is connected, here and in the two fields below.
  // Setting the footer does emit textChanged when the text differs from the empty field, and its
  // handler would call redraw() before the preview exists.
  _branch->setText(store_.receiptBranchLabel());
  column->addWidget(_branch);
  connect(_branch, &ZtkTextField::textChanged, this, [this](const QString& text) {
    store_.setReceiptBranchLabel(text);
    redraw();
  });

  _extra = new ZtkTextField(QStringLiteral("Extra header line"));
  _extra->setObjectName(QStringLiteral("receiptExtraLine"));
  _extra->setHint(QStringLiteral("e.g. Open Mon\u2013Sat 9am\u20137pm \u00b7 Till 2"));
  _extra->setText(store_.receiptExtraLine());
  column->addWidget(_extra);
  connect(_extra, &ZtkTextField::textChanged, this, [this](const QString& text) {
    store_.setReceiptExtraLine(text);
    redraw();
  });

  _footer = new MultiLineField(QStringLiteral("Footer"));
  _footer->setObjectName(QStringLiteral("receiptFooter"));
  _footer->setHelperText(QStringLiteral("Thank-you note, return policy, M-Pesa till number\u2026"));
  // The shop's own footer, when there is one, appears only as the hint; it is never put into the
  // field as text and so is not stored as this till's wording.
  _footer->setHint(_shop.footer.isEmpty()
                       ? QStringLiteral("Thank you for shopping with us. Keep this receipt for "
                                        "returns.")
                       : _shop.footer);
  _footer->setText(store_.ownReceiptFooter());
  column->addWidget(_footer);
  connect(_footer, &MultiLineField::textChanged, this, [this](const QString& text) {
    store_.setReceiptFooter(text);
    redraw();
  });

  column->addWidget(
      ZtkText::label(QStringLiteral("Changes save automatically and apply to the next receipt."),
                     {.size = 12.5, .color = ZtkColors::muted}));

  auto* card = new SectionCard(QStringLiteral("This till"), body);
  card->setObjectName(QStringLiteral("receiptTillCard"));
  card->setSubtitle(QStringLiteral("Optional \u2014 leave empty to use the shop wording"));
  return card;
}

// Built from the store, not from the fields, so the handlers must store an edit before they call
// redraw().
ReceiptData ReceiptSettings::_sample() const {
  return ReceiptData::sample(store_);
}

// Safe to call repeatedly: it changes nothing in the store and replaces the sample completely.
void ReceiptSettings::redraw() {
  const QString paper = store_.paperSize();
  previewCaption_->setText(QStringLiteral("PREVIEW \u00b7 ") + paper + QStringLiteral(" MM"));
  if (wide_) {
    // Paper "80" gets 380 px, any other size 320.
    previewColumn_->setFixedWidth(paper == QLatin1String("80") ? 380 : 320);
  } else {
    // setFixedWidth() pins both minimum and maximum, so both are released here; otherwise the
    // column would stay 320 or 380 wide when stacked below the cards.
    previewColumn_->setMinimumWidth(0);
    previewColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  for (auto it = switches_.begin(); it != switches_.end(); ++it) {
    // Without the blocker a changed switch would emit `toggled`, and its handler would write to
    // the store and enter redraw() again in the middle of this loop.
    const QSignalBlocker quiet(it.value());
    it.value()->setChecked(store_.receiptShows(it.key()));
  }
  // Deleted at once rather than later, so the old sample has left the layout before the new one is
  // added. On the first run the pointer is null, which delete accepts.
  delete paper_;
  paper_ = new ReceiptPaper(_sample(), paper);
  previewSlot_->addWidget(paper_, 0, Qt::AlignHCenter);
}

// The widgets stay the same and only the direction and gap change. The closing redraw() is needed
// because the preview column's width depends on `wide_`.
void ReceiptSettings::applyLayout() {
  main_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  main_->setSpacing(wide_ ? 24 : 16);
  redraw();
}

void ReceiptSettings::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The limit itself counts as wide: 900 stands side by side, 899 is stacked. The layout is redone
  // only when the limit is crossed, so ordinary resizing does not rebuild the sample.
  const bool wide = e->size().width() >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    applyLayout();
  }
}
