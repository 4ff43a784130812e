// The design system: tokens, type, icons, buttons, fields, the shared widgets
// and dialogs, in their states.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "gallery.h"
#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/decor.h"
#include "theme/text.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/confirm.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"
#include "ui/divider.h"
#include "ui/dropdown_field.h"
#include "ui/empty_state.h"
#include "ui/inline_alert.h"
#include "ui/key_cap.h"
#include "ui/metric_card.h"
#include "ui/num_pad.h"
#include "ui/page_scaffold.h"
#include "ui/section_card.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "util/money.h"

namespace {

using B = ZtkButton::Kind;

// A filled box in one colour with its name and value.
class Swatch : public QWidget {
 public:
  // The fixed size is the frame for the pixel offsets in paintEvent: the band ends at y 36, the
  // name runs from 40 to 56 and the value from 55 to 69, inside a height of 74. Change the size
  // and the offsets together.
  Swatch(const QString& name, const QColor& color) : name_(name), color_(color) {
    setFixedSize(136, 74);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ZtkDecor::card({ZtkDecor::md}).paint(p, QRectF(rect()));
    // Without a pen the band gets no outline and shows the bare token colour. drawText draws with
    // the pen, so one has to be set again before the name is drawn.
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(6, 6, width() - 12, 30), 6, 6);
    p.setPen(ZtkColors::ink);
    p.setFont(ZtkText::font(11.5, 700));
    p.drawText(QRectF(10, 40, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, name_);
    p.setPen(ZtkColors::muted);
    p.setFont(ZtkText::font(11, 400, true));
    // QColor::name() gives #rrggbb without alpha, so a half-transparent token would read like an
    // opaque one. For example, rgb(18, 52, 86) is shown as #123456.
    p.drawText(QRectF(10, 55, width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
               color_.name().toUpper());
  }

 private:
  QString name_;
  QColor color_;
};

QWidget* colours() {
  auto* sheet = new GallerySheet(QStringLiteral("Colours and type"),
                                 QStringLiteral("Tokens every screen draws with; status colours "
                                                "pair a strong colour with its soft fill."));
  using namespace ZtkColors;
  // List order is display order. The status colours stand at an even index with their soft fill
  // right after them, so rows of eight do not split a pair.
  const QList<QPair<QString, QColor>> tokens = {
      {"brand", brand},         {"brandSoft", brandSoft},
      {"brandDeep", brandDeep}, {"ink", ink},
      {"inkSoft", inkSoft},     {"muted", muted},
      {"faint", faint},         {"line", line},
      {"divider", divider},     {"surfaceHigh", surfaceHigh},
      {"page", page},           {"surfaceLow", surfaceLow},
      {"danger", danger},       {"dangerSoft", dangerSoft},
      {"warning", warning},     {"warningSoft", warningSoft},
      {"success", success},     {"successSoft", successSoft},
      {"info", info},           {"infoSoft", infoSoft}};
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  // Fills left to right, eight to a row: the 20 tokens make rows of 8, 8 and 4. Counting from
  // zero, danger at index 12 lands in row 1, column 4, with dangerSoft next to it.
  for (int i = 0; i < tokens.size(); ++i)
    grid->addWidget(new Swatch(tokens[i].first, tokens[i].second), i / 8, i % 8);
  sheet->column()->addLayout(grid);
  sheet->column()->addSpacing(12);

  using R = ZtkText::Role;
  auto* type = new QGridLayout;
  type->setHorizontalSpacing(32);
  type->setVerticalSpacing(6);
  const QList<QPair<QString, R>> roles = {
      {"Headline small", R::headlineSmall}, {"Title large", R::titleLarge},
      {"Title medium", R::titleMedium},     {"Title small", R::titleSmall},
      {"Body large", R::bodyLarge},         {"Body medium", R::bodyMedium},
      {"Body small", R::bodySmall},         {"Label large", R::labelLarge},
      {"Label medium", R::labelMedium},     {"Label small", R::labelSmall}};
  // Remainder and quotient swap places compared with the swatches, so this grid fills downwards:
  // ten roles make two columns of five, and Body medium at index 5 opens the second column at row
  // 0.
  for (int i = 0; i < roles.size(); ++i)
    type->addWidget(ZtkText::label(roles[i].first + QStringLiteral(" — Lipstick & liner set"),
                                   ZtkText::style(roles[i].second)),
                    i % 5, i / 5);
  // From here on this local name hides the money function, which is why the calls below are
  // written ::money.
  auto* money = new QVBoxLayout;
  money->setSpacing(2);
  // Seven ones stand above seven eights: if the digits differed in width, the two amounts would
  // come out at different lengths.
  money->addWidget(ZtkText::label(::money(1111111), ZtkText::money(26, {.weight = 800})));
  money->addWidget(ZtkText::label(::money(8888888), ZtkText::money(26, {.weight = 800})));
  money->addWidget(ZtkText::label(::money(-250), ZtkText::money(18, {.color = danger})));
  money->addStretch(1);
  // Starts at row 0, column 2, and spans five rows and one column, to the right of the two role
  // columns. The span spreads the height of the amounts over the five rows instead of stretching
  // one of them.
  type->addLayout(money, 0, 2, 5, 1);
  sheet->column()->addLayout(type);
  sheet->column()->addStretch(1);
  return sheet;
}

// The grid follows ZtkIcons::names(), so a newly listed icon gets a cell without a change here.
// The 38 in the subtitle is plain text and has to be kept in step by hand.
QWidget* icons() {
  auto* sheet =
      new GallerySheet(QStringLiteral("Icons"),
                       QStringLiteral("38 drawings on a 24-unit grid, tinted to one colour."));
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  const QStringList names = ZtkIcons::names();
  for (int i = 0; i < names.size(); ++i) {
    auto* cell = new QWidget;
    // A fixed cell keeps the columns even whatever the length of the name. The margins take 12 of
    // the 70 pixels of height, which leaves 58 for the icon, the gap of 6 and the label.
    cell->setFixedSize(140, 70);
    auto* c = new QVBoxLayout(cell);
    c->setContentsMargins(4, 8, 4, 4);
    c->setSpacing(6);
    // The alignment keeps the icon at its own size; without it the layout would offer it the full
    // width of the cell.
    c->addWidget(ZtkIcons::icon(names[i], 26), 0, Qt::AlignHCenter);
    auto* l = ZtkText::label(names[i], {.size = 11.5, .weight = 600, .color = ZtkColors::muted});
    l->setAlignment(Qt::AlignHCenter);
    c->addWidget(l);
    grid->addWidget(cell, i / 8, i % 8);
  }
  sheet->column()->addLayout(grid);
  auto* tiles = sheet->row(QStringLiteral("Tiles, colours, sizes and an unknown name (empty box)"));
  tiles->addWidget(ZtkIcons::tile("cart", 48, 24));
  // The colour pair is given as soft fill first, strong colour second. The cart tile above leaves
  // the pair out and gets the defaults.
  tiles->addWidget(ZtkIcons::tile("receipt", 48, 24, {ZtkColors::successSoft, ZtkColors::success}));
  tiles->addWidget(ZtkIcons::tile("alert", 48, 24, {ZtkColors::dangerSoft, ZtkColors::danger}));
  tiles->addWidget(ZtkIcons::tile("clock", 48, 24, {ZtkColors::warningSoft, ZtkColors::warning}));
  tiles->addWidget(ZtkIcons::tile("users", 48, 24, {ZtkColors::infoSoft, ZtkColors::info}));
  tiles->addSpacing(16);
  for (int size : {12, 16, 20, 24, 32})
    tiles->addWidget(ZtkIcons::icon("check", size), 0, Qt::AlignVCenter);
  tiles->addSpacing(16);
  // A name that is not in the set keeps the fallback on view, so a change in how failed lookups
  // are drawn shows up here.
  tiles->addWidget(ZtkIcons::tile("no-such-icon", 48, 24));
  tiles->addStretch(1);
  sheet->column()->addStretch(1);
  return sheet;
}

// An empty icon name means no icon, and setIconName is skipped. The button is returned without a
// parent, so the caller has to put it in a layout that belongs to a widget, which then owns it.
ZtkButton* button(B kind, const QString& text, const QString& icon = {}) {
  auto* b = new ZtkButton(kind, text);
  if (!icon.isEmpty()) b->setIconName(icon);
  return b;
}

QWidget* controls() {
  auto* sheet = new GallerySheet(
      QStringLiteral("Buttons and controls"),
      QStringLiteral(
          "Filled for the main action, outlined for secondary ones, text for quiet ones."));
  auto* filled = sheet->row(QStringLiteral("Filled"));
  filled->addWidget(button(B::Filled, "Charge KES 4,850"));
  filled->addWidget(button(B::Filled, "Print receipt", "print"));
  auto* danger = button(B::Filled, "Void sale");
  // Destructive is a flag on top of the kind, so the same call works for the filled button here
  // and the outlined one in the next row.
  danger->setDestructive(true);
  filled->addWidget(danger);
  auto* disabled = button(B::Filled, "Charge");
  disabled->setEnabled(false);
  filled->addWidget(disabled);
  auto* focused = button(B::Filled, "Confirm");
  // focusNamed finds the widget by this name after the page is built. Use the name once per page,
  // because findChild returns a single match.
  focused->setObjectName("focusMe");
  filled->addWidget(focused);
  filled->addStretch(1);

  auto* outlined = sheet->row(QStringLiteral("Outlined and text"));
  outlined->addWidget(button(B::Outlined, "Hold sale"));
  outlined->addWidget(button(B::Outlined, "Export", "download"));
  auto* busy = button(B::Outlined, "Printing\u2026", "print");
  // Busy and disabled are separate settings, and this sample turns on both.
  busy->setBusy(true);
  busy->setEnabled(false);
  outlined->addWidget(busy);
  auto* od = button(B::Outlined, "Remove printer");
  od->setDestructive(true);
  outlined->addWidget(od);
  outlined->addWidget(button(B::Text, "Cancel"));
  outlined->addWidget(button(B::Text, "Forgot password?"));
  auto* td = button(B::Text, "Disabled");
  td->setEnabled(false);
  outlined->addWidget(td);
  outlined->addStretch(1);

  auto* iconsRow = sheet->row(QStringLiteral("Icon buttons, spinner, key caps"));
  iconsRow->addWidget(ZtkButton::icon("refresh", "Refresh"));
  iconsRow->addWidget(ZtkButton::icon("print", "Print"));
  iconsRow->addWidget(ZtkButton::icon("more", "More"));
  auto* id = ZtkButton::icon("settings", "Settings");
  id->setEnabled(false);
  iconsRow->addWidget(id);
  iconsRow->addSpacing(16);
  iconsRow->addWidget(new ZtkSpinner(18));
  iconsRow->addWidget(new ZtkSpinner(28));
  iconsRow->addSpacing(16);
  for (const char* k : {"F2", "F12", "Enter", "Esc", "Ctrl+B"})
    iconsRow->addWidget(new KeyCap(k), 0, Qt::AlignVCenter);
  auto* dark = new QWidget;
  // A plain child QWidget does not paint the Window colour of its palette unless auto-fill is on,
  // so without this line the brand background would not appear.
  dark->setAutoFillBackground(true);
  // palette() returns a const reference, so the colour is changed in a copy, which then has to be
  // set on the widget to take effect.
  QPalette pal = dark->palette();
  pal.setColor(QPalette::Window, ZtkColors::brand);
  dark->setPalette(pal);
  auto* darkRow = new QHBoxLayout(dark);
  darkRow->setContentsMargins(12, 10, 12, 10);
  darkRow->addWidget(
      ZtkText::label("Charge", {.size = 14, .weight = 700, .color = ZtkColors::white}));
  // The extra flag is left out for the key caps above; this one sits on the brand colour instead
  // of the sheet.
  darkRow->addWidget(new KeyCap("F12", true));
  iconsRow->addWidget(dark);
  iconsRow->addStretch(1);

  auto* pills = sheet->row(QStringLiteral("Status pills"));
  pills->addWidget(new StatusPill("Online", ZtkColors::success));
  pills->addWidget(new StatusPill("Offline mode", ZtkColors::warning));
  pills->addWidget(new StatusPill("No connection", ZtkColors::danger, "wifi_off"));
  pills->addWidget(new StatusPill("Completed", ZtkColors::success, "check"));
  pills->addWidget(new StatusPill("Returned", ZtkColors::info, "return"));
  pills->addWidget(new StatusPill("Voided", ZtkColors::muted));
  pills->addStretch(1);

  auto* seg = sheet->row(QStringLiteral("Segmented buttons"));
  // The last argument is an id, not a label: "cash" matches the first half of {"cash", "Cash"}.
  // Changing an id in the list means changing it here too.
  seg->addWidget(
      new ZtkSegmented(
          {{"", "Any"}, {"cash", "Cash"}, {"mpesa_manual", "M-Pesa"}, {"bank", "Bank"}}, "cash"),
      0, Qt::AlignVCenter);
  seg->addWidget(new ZtkSegmented({{"58", "58 mm (most common)"}, {"80", "80 mm (wide)"}}, "58"), 0,
                 Qt::AlignVCenter);
  seg->addStretch(1);
  auto* chips = sheet->row(QStringLiteral("Chips"));
  chips->setSpacing(8);
  chips->addWidget(new ZtkChip("Wrong item", true), 0, Qt::AlignVCenter);
  chips->addWidget(new ZtkChip("Damaged"), 0, Qt::AlignVCenter);
  chips->addWidget(new ZtkChip("Customer changed mind"), 0, Qt::AlignVCenter);
  auto* cd = new ZtkChip("Other");
  cd->setEnabled(false);
  chips->addWidget(cd, 0, Qt::AlignVCenter);
  chips->addStretch(1);

  auto* checks = sheet->row(QStringLiteral("Check boxes"));
  auto* c1 = new QCheckBox("Remember me on this till");
  c1->setChecked(true);
  checks->addWidget(c1);
  checks->addWidget(new QCheckBox("Put the items back into stock"));
  auto* c3 = new QCheckBox("Disabled");
  c3->setEnabled(false);
  checks->addWidget(c3);
  checks->addStretch(1);
  // The closing stretch takes the spare height, so the rows stay together at the top instead of
  // spreading over the sheet.
  sheet->column()->addStretch(1);
  return sheet;
}

// One width for the text fields keeps the rows regular whatever the label or text: four of them
// take 1,120 pixels before spacing. Without a second argument the field starts empty.
ZtkTextField* field(const QString& label, const QString& text = {}) {
  auto* f = new ZtkTextField(label);
  f->setText(text);
  f->setFixedWidth(280);
  return f;
}

QWidget* fields() {
  auto* sheet = new GallerySheet(
      QStringLiteral("Fields"),
      QStringLiteral(
          "Outlined fields: the label floats onto the border; error colours win over focus."));
  auto* r1 = sheet->row(QStringLiteral("Empty, focused with hint, filled, helper"));
  // Helper and error texts make some fields taller than others. Top alignment keeps their outlines
  // level, where the default would stretch them to the height of the row.
  r1->addWidget(field("Email"), 0, Qt::AlignTop);
  auto* hinted = field("Search products");
  hinted->setHint("Name, SKU or barcode");
  hinted->setPrefixIcon("search");
  // Marks the field for focusNamed. It is left without text, since a hint shows in an empty field.
  hinted->setObjectName("focusMe");
  r1->addWidget(hinted, 0, Qt::AlignTop);
  r1->addWidget(field("Customer name", "Wanjiru Kamau"), 0, Qt::AlignTop);
  auto* helper = field("Phone", "0712 345 678");
  helper->setPrefixIcon("phone");
  helper->setHelperText("Used for the M-Pesa receipt");
  r1->addWidget(helper, 0, Qt::AlignTop);
  r1->addStretch(1);

  auto* r2 = sheet->row(QStringLiteral("Error, prefix, suffix, disabled"));
  // The sample agrees with its message, as 9000 is more than 4,850. The error is set by hand
  // further down and no comparison runs here, so keep the two in step.
  auto* err = field("Refund amount", "9000");
  err->setPrefixText("KES  ");
  err->setTextStyle(ZtkText::money(18));
  err->setErrorText("More than the amount paid (KES 4,850)");
  r2->addWidget(err, 0, Qt::AlignTop);
  auto* pw = field("Password", "secret-password");
  pw->setEchoMode(QLineEdit::Password);
  pw->setPrefixIcon("lock");
  pw->setSuffixWidget(new ZtkButton(B::Text, "Show"));
  r2->addWidget(pw, 0, Qt::AlignTop);
  auto* off = field("Till name", "Front counter");
  off->setEnabled(false);
  r2->addWidget(off, 0, Qt::AlignTop);
  // The same error state without text or focus, to compare where the label sits with the filled
  // field at the start of the row.
  auto* empty = field("Reason");
  empty->setErrorText("Enter a reason");
  r2->addWidget(empty, 0, Qt::AlignTop);
  r2->addStretch(1);

  auto* r3 = sheet->row(QStringLiteral("Drop-downs"));
  // Items pair an id with a label, and the drop-down below is given the id: "7d" stands for "Last
  // 7 days".
  const QList<ZtkDropdownField::Item> periods = {
      {"today", "Today"}, {"7d", "Last 7 days"}, {"30d", "Last 30 days"}};
  auto* d1 = new ZtkDropdownField("Period", periods, "7d");
  d1->setFixedWidth(200);
  r3->addWidget(d1);
  auto* d2 = new ZtkDropdownField("Cashier", {{"", "All cashiers"}, {"7", "Achieng Otieno"}}, "7");
  d2->setFixedWidth(200);
  r3->addWidget(d2);
  auto* d3 = new ZtkDropdownField("Status", {{"", "Any status"}}, "");
  d3->setFixedWidth(190);
  d3->setEnabled(false);
  r3->addWidget(d3);
  r3->addStretch(1);
  sheet->column()->addStretch(1);
  return sheet;
}

// findChild searches the whole tree below the window and returns null when the name is absent, in
// which case nothing happens. The Tab reason marks the focus as coming from the keyboard, which a
// widget can tell from a mouse click.
void focusNamed(QWidget* window) {
  if (auto* w = window->findChild<QWidget*>("focusMe")) w->setFocus(Qt::TabFocusReason);
}

// The amounts are typed in and have to add up: 5,350 less 500 is 4,850, and 5,000 paid less 4,850
// leaves 150. Two pages use this card, and a widget can have one parent, so a new one is built per
// call.
QWidget* totalsCard() {
  auto* box = new QWidget;
  auto* c = new QVBoxLayout(box);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(0);
  c->addWidget(new AmountRow("Subtotal", money(5350), false, 14));
  // The minus sign is put in front of a formatted positive amount, so money() does not see a
  // negative number here.
  c->addWidget(new AmountRow("Discount", "-" + money(500), false, 14, ZtkColors::success));
  c->addSpacing(6);
  c->addWidget(new ZtkDivider);
  c->addSpacing(6);
  c->addWidget(new AmountRow("Total", money(4850), true, 16));
  c->addWidget(new AmountRow("Paid", money(5000), false, 14));
  c->addWidget(new AmountRow("Change", money(150), true, 16, ZtkColors::brand));
  return box;
}

// Serves as its own page and as the backdrop for the snack and the three dialog pages, so a change
// here shows in five places. openConfirm finds the returned PageScaffold by its type.
QWidget* scaffoldPage() {
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  col->addWidget(new InlineAlert(
      InlineAlert::Tone::Warning,
      "Offline mode \u2014 sales are saved on this till and sync when you go back online."));
  auto* metrics = new QHBoxLayout;
  metrics->setSpacing(16);
  // The sample figures agree with one another: 96,100 + 71,650 + 16,500 = 184,250 and 23 + 16 + 3
  // = 42 sales, while 184,250 / 42 is 4,386.9, written as 4,387. Change them as a set.
  metrics->addWidget(new MetricCard("Net sales", money(184250), ZtkColors::brand,
                                    "42 sales \u00B7 avg KES 4,387"));
  metrics->addWidget(new MetricCard("Cash", money(96100), ZtkColors::success, "23 payments"));
  metrics->addWidget(new MetricCard("M-Pesa", money(71650), ZtkColors::info, "16 payments"));
  metrics->addWidget(new MetricCard("Refunds and voids awaiting a manager", money(16500),
                                    ZtkColors::warning, "3 open"));
  col->addLayout(metrics);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* totals = new SectionCard("Totals", totalsCard());
  totals->setSubtitle("Sale ZTK-000184 \u00B7 5 Mar 2026 \u00B7 10:04");
  totals->setTrailing(new StatusPill("Completed", ZtkColors::success, "check"));
  // Equal stretch factors share the width evenly between the two cards, while top alignment lets
  // them keep their own heights.
  row->addWidget(totals, 1, Qt::AlignTop);
  auto* empty = new SectionCard("Held sales",
                                new EmptyState("receipt", "No held sales",
                                               "Sales you hold appear here until you resume them.",
                                               new ZtkButton(B::Outlined, "Start a sale")));
  empty->child()->setMinimumHeight(230);
  row->addWidget(empty, 1, Qt::AlignTop);
  col->addLayout(row);
  col->addStretch(1);

  QWidget* refresh = ZtkButton::icon("refresh", "Refresh");
  QWidget* exportButton = button(B::Outlined, "Export", "download");
  // Designated initialisers have to follow the order in which the struct declares its fields, so a
  // new one must go in at its declared place.
  return new PageScaffold({.title = "Manager console",
                           .subtitle = "Westlands branch \u00B7 updated 10:04",
                           .actions = {refresh, exportButton},
                           .body = body,
                           .scroll = true,
                           .maxWidth = 1200});
}

QWidget* alertsPage() {
  auto* sheet = new GallerySheet(QStringLiteral("Alerts and empty states"));
  auto* alerts = new QVBoxLayout;
  alerts->setSpacing(10);
  auto* review = new ZtkButton(B::Text, "Review");
  alerts->addWidget(new InlineAlert(
      InlineAlert::Tone::Error,
      "1 queued sale was refused by the server. Review it before the end of the day.", review));
  alerts->addWidget(new InlineAlert(InlineAlert::Tone::Warning,
                                    "No connection \u2014 selling from the saved catalogue. Sales "
                                    "will sync automatically when the connection returns."));
  alerts->addWidget(new InlineAlert(InlineAlert::Tone::Success, "Payment confirmed."));
  alerts->addWidget(
      new InlineAlert(InlineAlert::Tone::Info, "2 approval requests are waiting for a manager."));
  sheet->column()->addLayout(alerts);
  auto* row = sheet->row(QStringLiteral("Empty states"));
  // Wraps a sample in a card of fixed height, so the three line up although their texts differ and
  // one has a button. The layout belongs to the card, so addWidget also makes the card the owner
  // of the content.
  auto card = [](QWidget* content) {
    auto* c = new ZtkCard(nullptr, 14);
    auto* l = new QVBoxLayout(c);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    c->setFixedHeight(300);
    return c;
  };
  // The three samples cover the optional parts: a title alone, then a title with text and a
  // button, then a title with text.
  row->addWidget(card(new EmptyState("search", "No products match \u201Cxyz\u201D")));
  row->addWidget(
      card(new EmptyState("cloud_off", "Could not load sales",
                          "The server did not answer in time. Check the connection and try again.",
                          new ZtkButton(B::Outlined, "Try again"))));
  row->addWidget(card(new EmptyState("check", "Nothing waiting",
                                     "Every sale on this till has reached the server.")));
  sheet->column()->addStretch(1);
  return sheet;
}

QWidget* numpadPage() {
  auto* sheet = new GallerySheet(
      QStringLiteral("Keypad"),
      QStringLiteral(
          "Keys report \"0\"\u2013\"9\", \"00\" and \"back\"; the caller keeps the value."));
  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  // The card is created without content, because the field and the pad go straight into its own
  // layout further down.
  auto* panel = new SectionCard("Cash received", nullptr);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(12);
  auto* amount = new ZtkTextField("Amount");
  amount->setPrefixText("KES  ");
  // Fixed text: nothing here links the pad to this field. It matches the 5,000 paid in the totals
  // card beside it.
  amount->setText("5,000");
  amount->setTextStyle(ZtkText::money(22));
  inner->addWidget(amount);
  inner->addWidget(new NumPad({}, 56));
  // QLayout offers no public addLayout, hence the cast. It relies on SectionCard using a
  // QVBoxLayout; with another layout type the behaviour would be undefined.
  static_cast<QVBoxLayout*>(panel->layout())->addLayout(inner);
  panel->setFixedWidth(380);
  row->addWidget(panel, 0, Qt::AlignTop);
  auto* totals = new SectionCard("Summary", totalsCard());
  totals->setFixedWidth(380);
  row->addWidget(totals, 0, Qt::AlignTop);
  row->addStretch(1);
  sheet->column()->addLayout(row);
  sheet->column()->addStretch(1);
  return sheet;
}

// Looks for the page inside the window and falls back to the window itself. findChild does not
// test the window, so the fallback also covers a window that is the scaffold.
void openConfirm(QWidget* window, bool destructive) {
  auto* target = window->findChild<PageScaffold*>();
  // Both callbacks ignore the answer, so nothing is voided or signed out. The destructive form
  // passes its options between the button text and the callback.
  if (destructive)
    confirmAction(target ? static_cast<QWidget*>(target) : window, "Void this sale?",
                  "Sale ZTK-000184 of KES 4,850 will be voided and its items put back into stock. "
                  "This cannot be undone.",
                  "Void sale", {.destructive = true}, [](bool) {});
  else
    confirmAction(target ? static_cast<QWidget*>(target) : window, "Sign out?",
                  "The open order is held so you can resume it after signing in again.", "Sign out",
                  [](bool) {});
}

void openLongDialog(QWidget* window) {
  auto* dialog = new ZtkDialog(window, "Receipt wording");
  auto* content = new QWidget;
  auto* c = new QVBoxLayout(content);
  c->setContentsMargins(0, 6, 0, 0);
  c->setSpacing(14);
  // The 75 % in this text repeats the 0.75 given to DialogBody below; change both together. In a
  // window 800 pixels high that limit is 600.
  c->addWidget(new InlineAlert(InlineAlert::Tone::Info,
                               "The body scrolls when it is taller than 75 % of the window."));
  for (const char* label :
       {"Business name", "Header line 1", "Header line 2", "Footer line 1", "Footer line 2",
        "Footer line 3", "Thank-you line", "Returns policy", "Tax PIN", "Phone"})
    c->addWidget(new ZtkTextField(label));
  dialog->setContent(new DialogBody(content, 0.75, 520));
  auto* cancel = new ZtkButton(B::Text, "Cancel");
  auto* save = new ZtkButton(B::Filled, "Save");
  // With the dialog as receiver, Qt drops the connection when the dialog is deleted.
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  dialog->addAction(cancel);
  dialog->addAction(save);
  // open() returns at once and leaves the dialog showing, where exec() would hold this function
  // until the dialog closed.
  dialog->open();
}

// An entry gives the page path, the function that builds the page and, where needed, a step that
// is handed the window to bring it into the wanted state.
ZTK_GALLERY_PAGE({"design/colours-and-type", colours});
ZTK_GALLERY_PAGE({"design/icons", icons});
ZTK_GALLERY_PAGE({"design/buttons-and-controls", controls, focusNamed});
ZTK_GALLERY_PAGE({"design/fields", fields, focusNamed});
ZTK_GALLERY_PAGE({"widgets/page-scaffold-with-cards", scaffoldPage});
ZTK_GALLERY_PAGE({"widgets/alerts-and-empty-states", alertsPage});
ZTK_GALLERY_PAGE({"widgets/keypad-and-totals", numpadPage});
ZTK_GALLERY_PAGE({"widgets/snack", scaffoldPage, [](QWidget* w) {
                    ZtkSnack::show(w, "Sale held \u2014 resume it from Held sales.");
                  }});
// The step takes just the window, so a lambda fixes the destructive flag.
ZTK_GALLERY_PAGE({"dialogs/confirm", scaffoldPage, [](QWidget* w) { openConfirm(w, false); }});
ZTK_GALLERY_PAGE({"dialogs/confirm-destructive", scaffoldPage,
                  [](QWidget* w) { openConfirm(w, true); }});
ZTK_GALLERY_PAGE({"dialogs/scrolling-body", scaffoldPage, openLongDialog});

}  // namespace
