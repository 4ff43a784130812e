/*
 * Shows the settings page with one section at a time, chosen from a list at the left when wide or
 * from tabs when narrow. Both selectors report a section id to select(), which records it and has
 * showSection() update the headings, mark the choice in both and replace the body widget. Width is
 * handled apart from that: an event filter on the inner frame calls applyWidth(), which only shows
 * one selector and hides the other, so crossing the limit keeps the open section as it is.
 */
#include "screens/settings_screen/settings_screen.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/printer_screen/printer_settings_panel.h"
#include "screens/settings_screen/receipt_settings.h"
#include "screens/settings_screen/settings_texts.h"
#include "screens/settings_screen/till_settings.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/page_scaffold.h"
#include "ui/segmented.h"

// One entry of the wide section list.
class SettingsNavItem : public QAbstractButton {
 public:
  explicit SettingsNavItem(const SettingsTexts::Section& section) : id_(section.id) {
    setObjectName(QStringLiteral("settingsNav_") + section.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the item as the pointer enters and leaves; the hover fill in paintEvent()
    // depends on that.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(section.label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    icon_ = ZtkIcons::icon(section.icon, 20);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    label_ = ZtkText::label(section.label, {.size = 14.5, .weight = 700});
    // The column is narrow: a description that does not fit goes on to a
    // second line rather than losing its end.
    description_ = ZtkText::label(section.description, {.size = 12.5, .color = ZtkColors::muted});
    description_->setObjectName(QStringLiteral("description"));
    description_->setWordWrap(true);
    texts->addWidget(label_);
    texts->addWidget(description_);
    row->addLayout(texts, 1);
    // Lets clicks on the icon and texts reach the button itself. This has to come after
    // addLayout(), because the two labels become children of the item only when their layout is
    // added to the row.
    for (QWidget* w : findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSelected(false);
  }

  QString id() const { return id_; }
  bool selected() const { return selected_; }
  // Changes the look only and emits nothing, so showSection() can call it on every item without
  // starting another selection.
  void setSelected(bool on) {
    selected_ = on;
    icon_->setColor(on ? ZtkColors::brand : ZtkColors::inkSoft);
    ZtkText::apply(
        label_, {.size = 14.5, .weight = 700, .color = on ? ZtkColors::brandDeep : ZtkColors::ink});
    update();
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // Selection wins over hover and focus. An item with none of the three paints no background and
  // lets the page show through.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (selected_)
      p.setBrush(ZtkColors::brandSoft);
    else if (underMouse() || hasFocus())
      p.setBrush(ZtkColors::hover);
    else
      return;
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  QString id_;
  bool selected_ = false;
  IconView* icon_;
  QLabel* label_;
  QLabel* description_;
};

// Builds both selectors from the same section list, whatever the width, and leaves it to
// applyWidth() to show one of them. The body comes last, as showSection() uses the titles, tabs,
// items, slot and scroll area.
SettingsScreen::SettingsScreen(PosStore& store, const QString& section, QWidget* parent)
    : QWidget(parent), store_(store), section_(section) {
  setObjectName(QStringLiteral("settingsScreen"));

  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("settingsFrame"));
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  QList<ZtkSegmented::Segment> segments;
  for (const SettingsTexts::Section& s : SettingsTexts::sections())
    segments.append({s.id, s.label});
  tabs_ = new ZtkSegmented(segments, SettingsTexts::section(section_).id);
  tabs_->setObjectName(QStringLiteral("settingsTabs"));
  column->addWidget(tabs_, 0, Qt::AlignLeft);
  // The gap is a widget rather than layout spacing so that it can be hidden together with the
  // tabs.
  tabsGap_ = new QWidget;
  tabsGap_->setFixedHeight(16);
  column->addWidget(tabsGap_);
  connect(tabs_, &ZtkSegmented::changed, this, [this](const QVariant& v) { select(v.toString()); });

  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  nav_ = new QWidget;
  nav_->setObjectName(QStringLiteral("settingsNav"));
  nav_->setFixedWidth(250);
  auto* navColumn = new QVBoxLayout(nav_);
  navColumn->setContentsMargins(0, 0, 0, 0);
  navColumn->setSpacing(4);
  for (const SettingsTexts::Section& s : SettingsTexts::sections()) {
    auto* item = new SettingsNavItem(s);
    navItems_.append(item);
    navColumn->addWidget(item);
    // The id is copied into the handler, which outlives the loop variable.
    connect(item, &QAbstractButton::clicked, this, [this, id = s.id] { select(id); });
  }
  navColumn->addStretch(1);
  row->addWidget(nav_);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("settingsScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The host widget follows the width of the viewport, so sections adapt to the space; with the
  // horizontal bar switched off, anything wider would be cut.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  auto* hostColumn = new QVBoxLayout(host);
  // Clear of the scroll bar on the right.
  hostColumn->setContentsMargins(0, 0, 14, 32);
  hostColumn->setSpacing(0);
  title_ = ZtkText::label(QString(), {.size = 20, .weight = 700, .color = ZtkColors::ink});
  title_->setObjectName(QStringLiteral("settingsSectionTitle"));
  description_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  description_->setObjectName(QStringLiteral("settingsSectionDescription"));
  hostColumn->addWidget(title_);
  hostColumn->addSpacing(2);
  hostColumn->addWidget(description_);
  hostColumn->addSpacing(16);
  // A slot of its own between heading and stretch, so each new body lands in the same place.
  bodySlot_ = new QVBoxLayout;
  bodySlot_->setContentsMargins(0, 0, 0, 0);
  hostColumn->addLayout(bodySlot_);
  hostColumn->addStretch(1);
  scroll_->setWidget(host);
  row->addWidget(scroll_, 1);
  column->addLayout(row, 1);
  // The width of the frame, not of the whole page, decides between list and tabs, hence a filter
  // here instead of a resizeEvent() of the screen.
  frame_->installEventFilter(this);

  PageScaffold::Params params;
  params.title = QStringLiteral("Settings");
  params.subtitle = SettingsTexts::pageSubtitle(store_);
  params.body = frame_;
  params.maxWidth = 1480;
  scaffold_ = new PageScaffold(std::move(params));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold_);
  // Keys (Esc) reach the page's frame, which closes the page.
  setFocusProxy(scaffold_);

  // Gives a first state before the page has been laid out; the frame's resize events then correct
  // it.
  applyWidth(frame_->width());
  showSection();
}

// Choosing the section already open does nothing, so its widget and scroll position survive a
// second click. `section_` is set before showSection(), which reads it.
void SettingsScreen::select(const QString& id) {
  if (id == section_ && body_) return;
  section_ = id;
  showSection();
}

// Always builds a new body, even for the same id; select() is what filters out repeats. State that
// a section keeps only in its widgets is lost on a switch.
void SettingsScreen::showSection() {
  const SettingsTexts::Section& s = SettingsTexts::section(section_);
  title_->setText(s.label);
  description_->setText(s.description);
  for (SettingsNavItem* item : navItems_) item->setSelected(item->id() == s.id);
  tabs_->setSelected(s.id);
  if (body_) {
    // deleteLater() leaves the old body alive until control returns to the event loop. Hiding it
    // takes it out of sight and out of the layout's space meanwhile, so it does not stand above
    // the new one.
    body_->hide();
    body_->deleteLater();
  }
  if (s.id == QLatin1String("receipt")) {
    body_ = new ReceiptSettings(store_);
  } else if (s.id == QLatin1String("till")) {
    // The callback lets the till section have the page's subtitle composed again from the store
    // while it stays open.
    body_ = new TillSettings(
        store_, [this] { scaffold_->setSubtitle(SettingsTexts::pageSubtitle(store_)); });
  } else {
    // Any id other than "receipt" and "till" ends up here, so a section added to the list needs a
    // branch of its own above.
    body_ = new PrinterSettingsPanel(store_);
  }
  bodySlot_->addWidget(body_);
  // Another section opens at its top, whatever was scrolled before. (A
  // section redrawing itself comes not through here and keeps its place.)
  scroll_->verticalScrollBar()->setValue(0);
}

// Exactly one selector is visible after this, with the gap following the tabs. Both have been kept
// on the current id by showSection(), so neither needs updating when it appears.
void SettingsScreen::applyWidth(int width) {
  const bool wide = width >= kWideFrom;
  wide_ = wide;
  nav_->setVisible(wide);
  tabs_->setVisible(!wide);
  tabsGap_->setVisible(!wide);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::Resize)
    applyWidth(static_cast<QResizeEvent*>(event)->size().width());
  // The resize is only observed here and still reaches the frame.
  return QWidget::eventFilter(watched, event);
}
