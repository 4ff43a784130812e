/*
 * Lays out the printer settings as cards and keeps them in step with a PrinterSettingsModel that
 * it owns. Control runs in a loop: a widget's signal calls the model, the model changes its state
 * and emits `updated`, and `refresh` copies the whole state back into the widgets. The widgets
 * hold no state of their own that matters, so a new setting needs both a connection in its build
 * method and a line in `refresh`. The status card differs in reading the saved printer from the
 * store. The builders must run before the first `refresh`, which uses the widgets they create.
 */
#include "screens/printer_screen/printer_settings_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/printer_screen/printer_settings_model.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/confirm.h"
#include "ui/inline_alert.h"
#include "ui/section_card.h"
#include "ui/segmented.h"
#include "ui/text_field.h"

namespace {

// The status card: a soft status fill with a faint border of its colour.
class StatusCard : public QWidget {
 public:
  // The colours are plain members, so the repaint has to be requested here.
  void setColors(const QColor& fill, const QColor& color) {
    fill_ = fill;
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill_);
    p.setPen(QPen(ZtkColors::withOpacity(color_, 0.25), 1));
    // The half-pixel inset keeps the 1-pixel border sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  QColor fill_ = ZtkColors::warningSoft;
  QColor color_ = ZtkColors::warning;
};

// One printer of the search's list; a click picks it.
class FoundRow : public QAbstractButton {
 public:
  // Whether the row is picked or last is fixed at construction; a change of either is shown by
  // building a new row.
  FoundRow(const PrinterDevice& device, bool picked, bool last) : last_(last) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    const QString icon = device.kind == PrinterKind::Network ? QStringLiteral("wifi")
                         : device.kind == PrinterKind::Usb   ? QStringLiteral("device")
                                                             : QStringLiteral("phone");
    auto* tile = ZtkIcons::tile(icon, 38, 18);
    tile->setFixedSize(38, 38);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The fallback is for display and for the accessible name. Picking such a printer still puts
    // its empty name into the name field.
    const QString name = device.name.isEmpty() ? QStringLiteral("Unnamed printer") : device.name;
    auto* title = ZtkText::label(name, {.size = 14, .weight = 600});
    title->setObjectName(QStringLiteral("foundName"));
    auto* detail = ZtkText::label(PrinterSettingsModel::_detail(device),
                                  {.size = 12.5, .color = ZtkColors::muted});
    detail->setObjectName(QStringLiteral("foundDetail"));
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    if (picked) {
      auto* check = ZtkIcons::icon(QStringLiteral("check"), 18, {ZtkColors::success});
      check->setObjectName(QStringLiteral("foundPicked"));
      row->addWidget(check, 0, Qt::AlignVCenter);
    } else {
      auto* use = ZtkText::label(QStringLiteral("Use"),
                                 {.size = 13.5, .weight = 700, .color = ZtkColors::brand});
      use->setObjectName(QStringLiteral("foundUse"));
      row->addWidget(use, 0, Qt::AlignVCenter);
    }
    // Mouse events pass through the labels and icons to the button, so a click anywhere on the row
    // counts. This has to follow addLayout: the two text labels become children of the row at that
    // point, and findChildren would miss them earlier.
    for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(name);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Keyboard focus gets the same tint as the mouse, as the row draws no other focus mark.
    if (underMouse() || hasFocus()) p.fillRect(rect(), ZtkColors::hover);
    // The divider takes the bottom pixel row, y 57 in a row 58 high. The last row goes without,
    // because the list's own border follows it.
    if (!last_) p.fillRect(QRect(0, height() - 1, width(), 1), ZtkColors::divider);
  }

 private:
  bool last_;
};

// The bordered list around the found printers.
class FoundList : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ZtkColors::white);
    p.setPen(QPen(ZtkColors::line, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// Any type other than "usb" and "network" reads as Bluetooth, the same fallback as the model's
// choice of what to search for.
QString findLabel(const QString& type) {
  const QString what = type == QLatin1String("usb")       ? QStringLiteral("USB / installed")
                       : type == QLatin1String("network") ? QStringLiteral("network")
                                                          : QStringLiteral("Bluetooth");
  return QStringLiteral("Find ") + what + QStringLiteral(" printers");
}

QString scanHint(const QString& type) {
  if (type == QLatin1String("bluetooth"))
    return QStringLiteral("Pair the printer in Windows Bluetooth settings first.");
  if (type == QLatin1String("network"))
    return QStringLiteral("The printer and this till must be on the same network.");
  // USB has no hint; `refresh` hides the label when the text is empty.
  return {};
}

struct AddressField {
  QString label;
  QString hint;
};

// One field serves the three types, so its label and hint change with the type while its text
// stays. Switching from network to USB leaves a typed IP address in place.
AddressField addressField(const QString& type) {
  if (type == QLatin1String("network"))
    return {QStringLiteral("Printer IP address"), QStringLiteral("192.168.1.50")};
  if (type == QLatin1String("bluetooth"))
    return {QStringLiteral("Bluetooth address"), QStringLiteral("00:11:22:33:44:55")};
  return {QStringLiteral("Printer or port"),
          QStringLiteral("Use Scan, or type the port (e.g. USB001, COM3)")};
}

// Puts `text` into the field unless it already holds it (keeps the cursor).
void setFieldText(ZtkTextField* field, const QString& text) {
  // Typing comes back here: the edit goes to the model, `updated` fires and `refresh` offers the
  // same text again. Setting it anyway would move the cursor to the end in the middle of a word.
  // It also relies on the model keeping the text untrimmed until it is saved; a trimmed copy would
  // differ and remove a space just typed.
  if (field->text() != text) field->setText(text);
}

}  // namespace

PrinterSettingsPanel::PrinterSettingsPanel(PosStore& store, QWidget* parent)
    : QWidget(parent), store_(store), model_(new PrinterSettingsModel(store, this)) {
  setObjectName(QStringLiteral("printerSettingsPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The build methods read the model's type and paper, so the model has to exist already; it is
  // created in the initialiser list.
  column->addWidget(buildStatusCard());

  // The alert sits in a wrapper that carries the 12-pixel gap above it. Hiding the wrapper removes
  // the gap too, so no empty space is left between the cards. The error below works the same way.
  messageSlot_ = new QWidget;
  auto* messageColumn = new QVBoxLayout(messageSlot_);
  messageColumn->setContentsMargins(0, 12, 0, 0);
  message_ = new InlineAlert(QString(), ZtkColors::success, ZtkColors::successSoft,
                             QStringLiteral("check"));
  message_->setObjectName(QStringLiteral("printerMessage"));
  messageColumn->addWidget(message_);
  column->addWidget(messageSlot_);

  errorSlot_ = new QWidget;
  auto* errorColumn = new QVBoxLayout(errorSlot_);
  errorColumn->setContentsMargins(0, 12, 0, 0);
  error_ =
      new InlineAlert(QString(), ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
  error_->setObjectName(QStringLiteral("printerError"));
  errorColumn->addWidget(error_);
  column->addWidget(errorSlot_);

  column->addSpacing(16);
  column->addWidget(buildConnectionCard());
  column->addSpacing(16);
  column->addWidget(buildPaperCard());
  column->addSpacing(16);
  column->addWidget(buildBottomRow());

  connect(model_, &PrinterSettingsModel::updated, this, &PrinterSettingsPanel::refresh);
  // The model emitted `updated` while it was being constructed, before this connection existed, so
  // the first fill has to be asked for.
  refresh();
}

PrinterSettingsPanel::~PrinterSettingsPanel() = default;

QWidget* PrinterSettingsPanel::buildStatusCard() {
  auto* card = new StatusCard;
  card->setObjectName(QStringLiteral("printerStatus"));
  status_ = card;
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(18, 16, 18, 16);
  row->setSpacing(14);
  statusTile_ = ZtkIcons::tile(QStringLiteral("print"), 48, 24,
                               {.background = ZtkColors::white, .color = ZtkColors::warning});
  statusTile_->setFixedSize(48, 48);
  row->addWidget(statusTile_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  statusTitle_ = ZtkText::label(QString(), {.size = 17, .weight = 700});
  statusTitle_->setObjectName(QStringLiteral("printerStatusTitle"));
  statusTitle_->setWordWrap(true);
  statusText_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  statusText_->setObjectName(QStringLiteral("printerStatusText"));
  statusText_->setWordWrap(true);
  texts->addWidget(statusTitle_);
  texts->addWidget(statusText_);
  row->addLayout(texts, 1);

  // A holder for both buttons, so that `refreshStatus` can hide them together when no printer is
  // set up.
  statusActions_ = new QWidget;
  auto* actions = new QHBoxLayout(statusActions_);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(8);
  remove_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Remove"));
  remove_->setObjectName(QStringLiteral("printerRemove"));
  printTest_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Print test"));
  printTest_->setObjectName(QStringLiteral("printerPrintTest"));
  printTest_->setIconName(QStringLiteral("print"), 18);
  actions->addWidget(remove_);
  actions->addWidget(printTest_);
  row->addWidget(statusActions_, 0, Qt::AlignVCenter);
  // Goes through the panel for a confirmation first; the test button beside it calls the model
  // directly.
  connect(remove_, &QAbstractButton::clicked, this, &PrinterSettingsPanel::_forget);
  // `_test` saves before printing, so this button also stores entries that were edited but not yet
  // saved.
  connect(printTest_, &QAbstractButton::clicked, model_, &PrinterSettingsModel::_test);
  return card;
}

QWidget* PrinterSettingsPanel::buildConnectionCard() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  QList<ZtkSegmented::Segment> segments;
  // The segments carry the model's type ids, so the value that comes back from a click can be
  // passed to setType as it is.
  for (const auto& t : PrinterSettingsModel::connectionTypes())
    segments.append({t.id, t.label, t.icon});
  types_ = new ZtkSegmented(segments, model_->_type);
  types_->setObjectName(QStringLiteral("printerTypes"));
  column->addWidget(types_, 0, Qt::AlignLeft);
  connect(types_, &ZtkSegmented::changed, model_,
          [this](const QVariant& v) { model_->setType(v.toString()); });

  auto* addressRow = new QHBoxLayout;
  addressRow->setSpacing(12);
  address_ = new ZtkTextField;
  address_->setObjectName(QStringLiteral("printerAddress"));
  port_ = new ZtkTextField(QStringLiteral("Port"));
  port_->setObjectName(QStringLiteral("printerPort"));
  // A placeholder and not a value: with a network address entered, an empty port is refused when
  // saving.
  port_->setHint(QStringLiteral("9100"));
  port_->setFixedWidth(120);
  port_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Affects on-screen keyboards; a hardware keyboard can still enter letters, which the model
  // rejects on saving.
  port_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  addressRow->addWidget(address_, 1, Qt::AlignTop);
  addressRow->addWidget(port_, 0, Qt::AlignTop);
  column->addLayout(addressRow);
  connect(address_, &ZtkTextField::textEdited, model_, &PrinterSettingsModel::setAddress);
  connect(port_, &ZtkTextField::textEdited, model_, &PrinterSettingsModel::setPort);

  name_ = new ZtkTextField(QStringLiteral("Printer name (optional)"));
  name_->setObjectName(QStringLiteral("printerName"));
  name_->setHint(QStringLiteral("e.g. Front counter printer"));
  column->addWidget(name_);
  connect(name_, &ZtkTextField::textEdited, model_, &PrinterSettingsModel::setName);

  auto* scanRow = new QHBoxLayout;
  scanRow->setSpacing(12);
  // Created without a text, because `refresh` sets it from the type and from whether a search is
  // running.
  scan_ = new ZtkButton(ZtkButton::Kind::Outlined, QString());
  scan_->setObjectName(QStringLiteral("printerScan"));
  scan_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  scanRow->addWidget(scan_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  scanHint_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  scanHint_->setObjectName(QStringLiteral("printerScanHint"));
  scanHint_->setWordWrap(true);
  scanRow->addWidget(scanHint_, 1, Qt::AlignVCenter);
  column->addLayout(scanRow);
  connect(scan_, &QAbstractButton::clicked, model_, &PrinterSettingsModel::_scan);

  foundList_ = new FoundList;
  foundList_->setObjectName(QStringLiteral("printerFound"));
  foundRows_ = new QVBoxLayout(foundList_);
  // One pixel on each side keeps the rows, which fill their full rectangle on hover, off the
  // list's border.
  foundRows_->setContentsMargins(1, 1, 1, 1);
  foundRows_->setSpacing(0);
  column->addWidget(foundList_);

  auto* card = new SectionCard(QStringLiteral("Connection"), body);
  card->setObjectName(QStringLiteral("printerConnectionCard"));
  card->setSubtitle(QStringLiteral("How this till reaches its receipt printer"));
  return card;
}

QWidget* PrinterSettingsPanel::buildPaperCard() {
  // The segment values are the very strings the model keeps and stores as the paper size, so they
  // must stay "58" and "80".
  paper_ = new ZtkSegmented({{QStringLiteral("58"), QStringLiteral("58 mm (most common)")},
                             {QStringLiteral("80"), QStringLiteral("80 mm (wide)")}},
                            model_->_paper);
  paper_->setObjectName(QStringLiteral("printerPaper"));
  connect(paper_, &ZtkSegmented::changed, model_,
          [this](const QVariant& v) { model_->setPaper(v.toString()); });
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(paper_);
  // The stretch takes the spare width, so the selector keeps its own size at the left.
  row->addStretch(1);
  auto* card = new SectionCard(QStringLiteral("Paper"), holder);
  card->setSubtitle(QStringLiteral("Match the roll in the printer"));
  return card;
}

QWidget* PrinterSettingsPanel::buildBottomRow() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  unsaved_ = ZtkText::label(QStringLiteral("You have unsaved printer changes."),
                            {.size = 13.5, .weight = 600, .color = ZtkColors::warning});
  unsaved_->setObjectName(QStringLiteral("printerUnsaved"));
  row->addWidget(unsaved_);
  row->addStretch(1);
  saveAndTest_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Save & print test"));
  saveAndTest_->setObjectName(QStringLiteral("printerSaveAndTest"));
  saveAndTest_->setIconName(QStringLiteral("print"), 18);
  save_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Save printer"));
  save_->setObjectName(QStringLiteral("printerSave"));
  row->addWidget(saveAndTest_);
  row->addWidget(save_);
  // Usable without unsaved changes too: the model then writes the same values again and prints.
  connect(saveAndTest_, &QAbstractButton::clicked, model_, &PrinterSettingsModel::_test);
  // The lambda drops the bool that `clicked` sends. Connected directly, it would arrive as the
  // `quiet` argument of `_save`.
  connect(save_, &QAbstractButton::clicked, model_, [this] { model_->_save(); });
  return bar;
}

void PrinterSettingsPanel::_forget() {
  confirmAction(this, QStringLiteral("Remove this printer?"),
                QStringLiteral("Receipts will stop printing on this till until a printer is set "
                               "up again."),
                QStringLiteral("Remove printer"), [this](bool confirmed) {
                  // Cancelling changes nothing. After a removal, or a failed one, the model emits
                  // `updated` and the panel redraws from that.
                  if (confirmed) model_->forget();
                });
}

// Runs after each change the model reports, keystrokes included, so it must tolerate being called
// with nothing new and must not edit the model.
void PrinterSettingsPanel::refresh() {
  const PrinterSettingsModel& m = *model_;
  refreshStatus();

  // The text is set even when there is none, so a hidden alert does not keep an old message.
  message_->setMessage(m.message.value_or(QString()));
  messageSlot_->setVisible(m.message.has_value());
  error_->setMessage(m.error.value_or(QString()));
  errorSlot_->setVisible(m.error.has_value());

  types_->setSelected(m._type);
  const AddressField field = addressField(m._type);
  address_->setLabel(field.label);
  address_->setHint(field.hint);
  setFieldText(address_, m._address);
  // The field is hidden and not cleared, so the port typed earlier is there again when the user
  // returns to the network type.
  port_->setVisible(m._type == QLatin1String("network"));
  setFieldText(port_, m._port);
  setFieldText(name_, m._name);

  // Disabled during a search, so a second one cannot be started from here. Changing the type does
  // not end the running search: the button stays disabled until that search answers.
  scan_->setEnabled(!m.scanning);
  scan_->setBusy(m.scanning);
  scan_->setIconName(QStringLiteral("search"), 18);
  scan_->setText(m.scanning ? QStringLiteral("Scanning\u2026") : findLabel(m._type));
  const QString hint = scanHint(m._type);
  scanHint_->setText(hint);
  scanHint_->setVisible(!hint.isEmpty());
  refreshFound();

  paper_->setSelected(m._paper);
  unsaved_->setVisible(m.dirty);
  saveAndTest_->setEnabled(!m.printing);
  // Needs something to save, and waits for a running test print. After a successful save `dirty`
  // is false and the button turns off.
  save_->setEnabled(m.dirty && !m.printing);
}

void PrinterSettingsPanel::refreshStatus() {
  // Presence, name, address, port and paper size come from the store, so typing in the fields
  // below does not change them here until a save succeeds.
  const bool has = store_.hasPrinter();
  // The cast holds because `buildStatusCard` puts a StatusCard into `status_`, and it has to stay
  // that way: static_cast does not check.
  static_cast<StatusCard*>(status_)->setColors(
      has ? ZtkColors::successSoft : ZtkColors::warningSoft,
      has ? ZtkColors::success : ZtkColors::warning);
  statusTile_->setColors(ZtkColors::white, has ? ZtkColors::success : ZtkColors::warning);
  if (has) {
    const QString name = store_.printerName();
    // The name is optional, so a printer saved without one gets a general title.
    statusTitle_->setText(name.isEmpty() ? QStringLiteral("Printer ready") : name);
    QString where = store_.printerAddress();
    if (model_->_type == QLatin1String("network"))
      where += QLatin1Char(':') + QString::number(store_.printerPort());
    statusText_->setText(model_->_typeLabel() + QStringLiteral(" \u00b7 ") + where +
                         QStringLiteral(" \u00b7 ") + store_.paperSize() +
                         QStringLiteral(" mm paper \u00b7 prints after every sale"));
  } else {
    statusTitle_->setText(QStringLiteral("No printer set up"));
    statusText_->setText(
        QStringLiteral("Sales still complete normally \u2014 receipts just are "
                       "not printed. Set up a printer below."));
  }
  statusActions_->setVisible(has);
  // While a test receipt is printing, the printer can be neither removed nor tested again from
  // this card.
  remove_->setEnabled(!model_->printing);
  printTest_->setEnabled(!model_->printing);
  printTest_->setText(model_->printing ? QStringLiteral("Printing\u2026")
                                       : QStringLiteral("Print test"));
}

void PrinterSettingsPanel::refreshFound() {
  // takeAt hands over the layout item, which is deleted here, but the item does not own its
  // widget; that is released separately. The loop ends when the layout is empty and takeAt returns
  // null.
  while (QLayoutItem* item = foundRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater waits for the event loop, so without hiding, the old row could still show
      // beside the new ones until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QList<PrinterDevice>& found = model_->found;
  for (int i = 0; i < found.size(); ++i) {
    // A copy for the click handler below: a new search or a change of type replaces `found` while
    // the handler may still be waiting to run.
    const PrinterDevice device = found[i];
    // The picked mark is worked out on each rebuild from the address field. Typing the address of
    // a listed printer therefore turns its "Use" into a tick, and changing one character turns it
    // back.
    auto* row = new FoundRow(device, model_->isPicked(device), i == found.size() - 1);
    row->setObjectName(QStringLiteral("foundPrinter"));
    connect(row, &QAbstractButton::clicked, this, [this, device] {
      // After the click has been handled: picking rebuilds the list.
      QMetaObject::invokeMethod(
          this, [this, device] { model_->pick(device); }, Qt::QueuedConnection);
    });
    foundRows_->addWidget(row);
  }
  // An empty list would otherwise remain as a thin bordered strip.
  foundList_->setVisible(!found.isEmpty());
}
