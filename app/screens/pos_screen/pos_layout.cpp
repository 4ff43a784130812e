// The register's two layouts and their bars; how they follow the state.
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/pos_screen/catalog_panel.h"
#include "screens/pos_screen/connection_pill.h"
#include "screens/pos_screen/menu_label.h"
#include "screens/pos_screen/nav_destination.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_grid.h"
#include "screens/pos_screen/rail_item.h"
#include "screens/pos_screen/register_connection.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/elided_label.h"
#include "ui/inline_alert.h"
#include "ui/key_cap.h"
#include "ui/text_field.h"
#include "util/format.h"
#include "util/money.h"

namespace {
const QColor kRailFill(0x22, 0x1B, 0x1A);
constexpr int kRailExpanded = 212;
// With the rail's side margins of 10 this leaves 48 pixels, just enough for the header's 3-pixel
// left margin and its 42-pixel logo tile; expanded, the same sum leaves 192.
constexpr int kRailCollapsed = 68;
constexpr int kRailAnimationMs = 180;

// A white bar with 1-pixel divider lines on the sides asked for.
class Bar : public QWidget {
 public:
  // The lines take no room by themselves. Child widgets paint over the bar, so a layout inside it
  // must leave a 1-pixel margin on a lined side, as the order slot does with its right margin of
  // 1.
  explicit Bar(Qt::Edges lines) : lines_(lines) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ZtkColors::white);
    if (lines_ & Qt::TopEdge) p.fillRect(QRect(0, 0, width(), 1), ZtkColors::divider);
    // The last visible row is height() - 1; a line drawn at height() would fall outside the
    // widget.
    if (lines_ & Qt::BottomEdge) p.fillRect(QRect(0, height() - 1, width(), 1), ZtkColors::divider);
    if (lines_ & Qt::LeftEdge) p.fillRect(QRect(0, 0, 1, height()), ZtkColors::divider);
    if (lines_ & Qt::RightEdge) p.fillRect(QRect(width() - 1, 0, 1, height()), ZtkColors::divider);
  }

 private:
  Qt::Edges lines_;
};

// The rail's dark column; children are clipped to it while its width moves.
class RailPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kRailFill);
  }
};

// The logo on a small white tile.
class LogoTile : public QWidget {
 public:
  explicit LogoTile(int side, qreal radius) : radius_(radius) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Zentika"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::white);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    const QPixmap logo(QString::fromLatin1(kZtkLogo));
    // A logo that can't be loaded leaves the plain white tile, which keeps its size, so the header
    // and app bar don't shift.
    if (logo.isNull()) return;
    // The picture stays 5 pixels inside the tile and keeps its proportions: on a 42-pixel tile the
    // inner square is 32, so a 200 by 100 logo is drawn 32 by 16, centred.
    const QRectF inner = QRectF(rect()).adjusted(5, 5, -5, -5);
    QSizeF size = logo.size();
    size.scale(inner.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(inner.center() - QPointF(size.width() / 2, size.height() / 2), size), logo,
                 QRectF(logo.rect()));
  }

 private:
  qreal radius_;
};

// The rail's header: the logo tile and, in full form, business and branch.
class RailHeader : public QWidget {
 public:
  // The titles are only pointed at here; they become a child of the header when its row layout
  // takes them, so the pointer stays valid for as long as the header resizes.
  RailHeader(QWidget* titles) : titles_(titles) { setFixedHeight(48); }

 protected:
  // The titles follow the actual width, not the expanded flag, so during the rail's animation they
  // appear or vanish as the width passes the limit. The limit is the one declared by RailItem,
  // which keeps header and items on the same threshold.
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    titles_->setVisible(width() > RailItem::kFullFormAbove);
  }

 private:
  QWidget* titles_;
};

// A small round dot in one colour.
class Dot : public QWidget {
 public:
  explicit Dot(int size) { setFixedSize(size, size); }
  // Storing the colour doesn't repaint by itself; update() schedules the paint that shows it.
  void setColor(const QColor& c) {
    color_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_ = ZtkColors::success;
};

// A piece of the status bar that reacts to a tap.
class TapArea : public QWidget {
 public:
  explicit TapArea(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The action runs on release and only while the pointer is still inside, so a press can be
  // abandoned by sliding off. An empty callback is tolerated and makes the area inert.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// The white, bordered square around the sync button.
class ButtonBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ZtkColors::white);
    p.setPen(QPen(ZtkColors::line, 1));
    // The half-pixel inset puts the centre of the 1-pixel pen inside the widget; on the bare
    // rectangle half of the outline would be cut off at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// The top bar's arrangement: the search box, then Held, the connection pill
// and the sync button. One row while the search box there still shows its
// whole hint: margins and gaps tighten first, then the buttons give up text,
// from the right, for their short form (the pill its queued count, Held its
// word), each keeping its icon or state and its tooltip. When even that
// leaves the hint cut and `oneRowFloor` gives a width, the row stays one,
// with every button whole, while the search box keeps that width: its hint
// is then cut short instead, so that a longer connection label or queued
// count never moves the catalogue down (margins and gaps tighten a little
// further for that). Otherwise the search box gets a row of its own across
// the bar and the buttons follow, whole, on the next row, right-aligned;
// where that row is too narrow the sync button moves up beside the search
// box, and only then do buttons wrap further.
class TopBarLayout : public QLayout {
 public:
  // Both widths are passed as functions because they are asked for again at each planning: they
  // depend on the search box and the window, which can change after the bar is built. A floor of 0
  // means the row need not stay one.
  TopBarLayout(QWidget* bar, std::function<int()> searchComfort, std::function<int()> oneRowFloor)
      : QLayout(bar),
        searchComfort_(std::move(searchComfort)),
        oneRowFloor_(std::move(oneRowFloor)) {}
  // QLayout leaves its items to the subclass, so they are deleted here. The widgets they wrap are
  // not touched; those belong to the bar as its children.
  ~TopBarLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  // The first item is the search box, the others the buttons in order.
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // QList::value gives null for an index out of range, which is how Qt recognises the end when it
  // walks a layout's items.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override {
    // Null past the end is part of the QLayout contract; the destructor's loop stops on it.
    return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // The height comes from the same code that places the items, run without applying, so the room
  // reserved for the bar and the rows really laid out can't disagree.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  // The preferred width is one roomy row with whole buttons and the complete hint. Narrower widths
  // are still handled, and their extra rows are reported through heightForWidth.
  QSize sizeHint() const override {
    return {2 * kRoomy.side + searchComfort_() + kRoomy.gap + width(tools(), kRoomy.gap),
            kTop + searchHeight() + kBottom};
  }
  // Because buttons can wrap to a row each, the bar can shrink to its widest single item, not to
  // the sum. The height here covers the search row alone; further rows are added by
  // heightForWidth.
  QSize minimumSize() const override {
    int widest = kSearchMinimum;
    for (int i : tools()) widest = qMax(widest, size(i).width());
    return {2 * kTight.side + widest, kTop + searchHeight() + kBottom};
  }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    arrange(r, true);
  }

 private:
  struct Spacing {
    int side;  // left and right margin
    int gap;   // between neighbours
  };
  static constexpr Spacing kRoomy{16, 10};
  static constexpr Spacing kTight{12, 8};
  static constexpr Spacing kSnug{8, 6};  // only to keep one row
  // The search box keeps 8 above its outline for a floating label; beside
  // it the buttons line up with the outline.
  static constexpr int kTop = 4;
  static constexpr int kBottom = 13;
  static constexpr int kRowGap = 10;
  static constexpr int kSearchMinimum = 120;

  // Where everything goes at one width.
  struct Plan {
    Spacing spacing;
    QList<int> besideSearch;  // buttons in the search box's row
    QList<QList<int>> rows;   // rows of buttons under it
    // Holds an item index, so 1 shortens all buttons and 0 would mean the search box. Both -1 and
    // the item count leave every button whole, since no index reaches the count.
    int shortFrom = -1;       // buttons from this index on take their short form
  };

  QSize size(int i) const { return items_[i]->sizeHint(); }
  // A button's size in its short form (its minimum; the whole size when it has none).
  QSize shortSize(int i) const { return items_[i]->minimumSize().boundedTo(size(i)); }
  // Planning and placing must use the same form of a button. That is why arrange passes the plan's
  // shortFrom for the search row; the rows below are planned with whole buttons and measured
  // without it.
  QSize size(int i, int shortFrom) const {
    return shortFrom >= 0 && i >= shortFrom ? shortSize(i) : size(i);
  }
  int searchHeight() const { return items_.isEmpty() ? 0 : size(0).height(); }
  QList<int> tools() const {
    QList<int> out;
    for (int i = 1; i < count(); ++i) out.append(i);
    return out;
  }
  int width(const QList<int>& row, int gap, int shortFrom = -1) const {
    int w = 0;
    // The gap goes in front of a button once something precedes it. Widths 90, 120 and 50 with a
    // gap of 10 give 90 + 130 + 60 = 280. An empty row is 0 wide.
    for (int i : row) w += size(i, shortFrom).width() + (w ? gap : 0);
    return w;
  }

  // Tries arrangements from best to worst and returns the first that fits, so the order of the
  // blocks is the policy. Say the buttons are 90, 120 and 50 wide, the hint needs 400 and the bar
  // is 700: roomy leaves 700 - 32 - 280 - 10 = 378 and tight leaves 392, both too little. Once the
  // middle button shortens to 90, roomy spacing leaves 408, and that plan is taken.
  Plan plan(int barWidth) const {
    const QList<int> all = tools();
    const auto inner = [barWidth](const Spacing& s) { return barWidth - 2 * s.side; };
    const auto fits = [&](const QList<int>& row, const Spacing& s, int room) {
      return width(row, s.gap) <= room;
    };
    // Whole buttons first; then the buttons from the right give up text.
    for (int from = count(); from >= 1; --from)
      for (const Spacing& s : {kRoomy, kTight})
        if (all.isEmpty() || inner(s) - width(all, s.gap, from) - s.gap >= searchComfort_())
          return {s, all, {}, from};
    // Reached when even short buttons leave the hint cut, so they go back to whole and the search
    // box shrinks instead, never below 120. With buttons of 90, 120 and 50, a bar of 480 and a
    // floor of 180, roomy leaves 158, tight 172 and snug 464 - 272 - 6 = 186, so snug is chosen.
    if (const int floor = oneRowFloor_(); floor > 0)
      for (const Spacing& s : {kRoomy, kTight, kSnug})
        if (inner(s) - width(all, s.gap) - s.gap >= qMax(floor, kSearchMinimum))
          return {s, all, {}};
    // Here the search box has its row to itself, so the buttons are measured against the full
    // inner width with nothing subtracted for it.
    for (const Spacing& s : {kRoomy, kTight})
      if (fits(all, s, inner(s))) return {s, {}, {all}};
    // The sync button (the last) beside the search box, the others below.
    QList<int> below = all;
    // takeLast removes the button from `below` as well, so it is placed once. The check guards a
    // bar without buttons, where taking the last one would be invalid.
    const QList<int> beside = below.isEmpty() ? QList<int>{} : QList<int>{below.takeLast()};
    if (fits(below, kTight, inner(kTight))) return {kTight, beside, {below}};
    // As many to a row as fit.
    Plan p{kTight, {}, {}};
    // Fills rows greedily in button order. In a 210 bar the inner width is 186: 90 and 120 need
    // 218, so the second opens a new row, and 120 with 50 needs 178 and shares it. A button wider
    // than the bar still gets a row, because opening one is not conditional on fitting.
    for (int i : all) {
      if (!p.rows.isEmpty() && fits(p.rows.last() + QList<int>{i}, kTight, inner(kTight)))
        p.rows.last().append(i);
      else
        p.rows.append(QList<int>{i});
    }
    return p;
  }

  // Places the items in `r` (when `apply`) and returns the height it takes.
  int arrange(const QRect& r, bool apply) const {
    // Later steps read item 0 as the search box, so a layout without items must leave here.
    if (items_.isEmpty()) return 0;
    const Plan p = plan(r.width());
    const Spacing& s = p.spacing;
    const int left = r.x() + s.side;
    // QRect::right() is the last pixel inside, one less than x + width. Adding 1 makes `right` an
    // exclusive edge: a 700-wide bar at 0 with a side of 16 gives 684.
    const int right = r.right() + 1 - s.side;
    const int searchTop = r.y() + kTop;
    const int searchBottom = searchTop + searchHeight();
    int x = right;
    // Walks the buttons backwards from the right edge, so they keep their order on screen while
    // the search box takes whatever is left.
    for (auto it = p.besideSearch.crbegin(); it != p.besideSearch.crend(); ++it) {
      const QSize sz = size(*it, p.shortFrom);
      x -= sz.width();
      // Bottoms are aligned because the search box reserves space above its outline; aligning tops
      // would set the buttons higher than the outline.
      if (apply) items_[*it]->setGeometry(QRect(QPoint(x, searchBottom - sz.height()), sz));
      x -= s.gap;
    }
    if (apply) {
      // After the loop x is already one gap to the left of the leftmost button, so it serves as
      // the search box's right edge without further subtraction.
      const int searchRight = p.besideSearch.isEmpty() ? right : x;
      items_[0]->setGeometry(QRect(left, searchTop, searchRight - left, searchHeight()));
    }
    int y = searchBottom;
    for (const QList<int>& row : p.rows) {
      y += kRowGap;
      int rowHeight = 0;
      // Starting at the right edge minus the whole row's width right-aligns the row while the
      // buttons are still placed from left to right.
      x = right - width(row, s.gap);
      for (int i : row) {
        const QSize sz = size(i);
        if (apply) items_[i]->setGeometry(QRect(QPoint(x, y), sz));
        x += sz.width() + s.gap;
        rowHeight = qMax(rowHeight, sz.height());
      }
      y += rowHeight;
    }
    // Subtracting r.y() makes the result a height that doesn't depend on where the bar sits. With
    // a search box 58 high and one row of 50-high buttons it is 4 + 58 + 10 + 50 + 13 = 135;
    // without that row, 75.
    return y + kBottom - r.y();
  }

  // The position carries meaning: index 0 is the search box and the rest are buttons from left to
  // right, which is also the order in which they keep their text.
  QList<QLayoutItem*> items_;
  std::function<int()> searchComfort_;
  std::function<int()> oneRowFloor_;
};

// Gives a slot an empty, gapless column. Widgets are added later, and the slot then needs nothing
// but its layout to receive and hold them.
QVBoxLayout* slotLayout(QWidget* slot, const QMargins& margins = {}) {
  auto* column = new QVBoxLayout(slot);
  column->setContentsMargins(margins);
  column->setSpacing(0);
  return column;
}

RailItem* railItem(const QString& icon, const QString& label, const QString& name) {
  auto* item = new RailItem(icon, label);
  item->setObjectName(name);
  return item;
}
}  // namespace

// ---- search box -------------------------------------------------------------

void PosScreen::_buildSearchField() {
  // There is one search field for both layouts. It starts without a parent and _applyLayout moves
  // it into the slot of the layout in use, so text and cursor survive a switch. It has to exist
  // before the top bar is first laid out, since that bar asks it for widths.
  _searchField = new ZtkTextField;
  _searchField->setObjectName(QStringLiteral("searchField"));
  _searchField->setHint(QStringLiteral("Scan a barcode or search products"));
  _searchField->setPrefixIcon(QStringLiteral("scan"));
  // The same figure as the top bar layout's own minimum for the search box; the two should change
  // together, or the plan would count on a width the field refuses.
  _searchField->setMinimumWidth(120);

  searchSuffix_ = new QWidget;
  auto* row = new QHBoxLayout(searchSuffix_);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(0);
  searchKeyCap_ = new KeyCap(QStringLiteral("F2"));
  row->addWidget(searchKeyCap_, 0, Qt::AlignVCenter);
  searchClear_ = ZtkButton::icon(QStringLiteral("minus"), QStringLiteral("Clear (Esc)"), 18);
  searchClear_->setObjectName(QStringLiteral("searchClear"));
  // Reachable with Tab, but a click doesn't take the focus from the text field, so typing or
  // scanning can go on. The other small buttons of the bars follow the same rule.
  searchClear_->setFocusPolicy(Qt::TabFocus);
  // Matches the empty field at the start; from then on the textChanged handler shows either the
  // key cap or this button, not both.
  searchClear_->hide();
  row->addWidget(searchClear_, 0, Qt::AlignVCenter);
  // As wide with the key cap as with the clear button, so that the box (and
  // the top bar's arrangement) keeps still while the cashier types.
  searchSuffix_->setFixedWidth(
      qMax(searchKeyCap_->sizeHint().width(), searchClear_->sizeHint().width()) + 8);
  _searchField->setSuffixWidget(searchSuffix_);

  connect(searchClear_, &QAbstractButton::clicked, this, [this] {
    _searchField->setText(QString());
    // Clearing the text hides this button, and if it was reached by keyboard it had the focus.
    // Sending the focus back explicitly keeps it from landing on whichever widget is next.
    _focusSearch();
  });
  connect(_searchField, &ZtkTextField::textChanged, this, [this](const QString& text) {
    searchClear_->setVisible(!text.isEmpty());
    searchKeyCap_->setVisible(text.isEmpty());
    // The product grid follows every keystroke.
    _rebuildCatalog();
  });
  connect(_searchField, &ZtkTextField::submitted, this,
          [this] { _submitSearch(_searchField->text()); });
}

// ---- wide layout ------------------------------------------------------------

QWidget* PosScreen::_buildWide() {
  // Builds the frame only: the order panel, the search field and the catalogue are shared with the
  // narrow layout and arrive through _applyLayout, while texts and colours arrive through
  // _rebuild.
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("wideLayout"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(_buildRail());

  orderSlot_ = new Bar(Qt::RightEdge);
  orderSlot_->setObjectName(QStringLiteral("orderSlot"));
  // The right margin of 1 keeps the order panel off the divider line; _rebuild adds the same pixel
  // to the slot's width so that the panel doesn't lose it.
  slotLayout(orderSlot_, {0, 0, 1, 0});
  row->addWidget(orderSlot_);

  auto* main = new QVBoxLayout;
  main->setSpacing(0);
  main->addWidget(_buildTopBar());
  wideBanner_ = new QWidget;
  wideBanner_->setObjectName(QStringLiteral("wideBannerSlot"));
  // The slot needs its layout from the start because _rebuildBanner swaps the banner in and out
  // through slot->layout(). The margins belong to the slot, so hiding it removes them too.
  slotLayout(wideBanner_, {16, 14, 16, 0});
  // Without a banner the slot takes no room, from the start.
  wideBanner_->hide();
  main->addWidget(wideBanner_);
  auto* catalogSlot = new QWidget;
  wideCatalogSlot_ = slotLayout(catalogSlot);
  // The catalogue is the part that stretches, so it gives up or gains the height when the banner
  // or a second button row comes and goes.
  main->addWidget(catalogSlot, 1);
  row->addLayout(main, 1);

  column->addLayout(row, 1);
  column->addWidget(_buildStatusBar());
  return view;
}

QWidget* PosScreen::_buildRail() {
  rail_ = new RailPanel;
  rail_->setObjectName(QStringLiteral("rail"));
  auto* column = new QVBoxLayout(rail_);
  column->setContentsMargins(10, 14, 10, 12);
  column->setSpacing(4);

  railTitles_ = new QWidget;
  auto* titles = new QVBoxLayout(railTitles_);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(1);
  // With the matching stretch at the end this centres the two lines vertically next to the logo.
  titles->addStretch(1);
  railBusiness_ = new ElidedLabel;
  railBusiness_->setObjectName(QStringLiteral("railBusiness"));
  ZtkText::apply(railBusiness_, {.size = 14, .weight = 700, .color = ZtkColors::white});
  railBranch_ = new ElidedLabel;
  railBranch_->setObjectName(QStringLiteral("railBranch"));
  ZtkText::apply(railBranch_,
                 {.size = 11.5, .color = ZtkColors::withOpacity(ZtkColors::white, 0.60)});
  titles->addWidget(railBusiness_);
  titles->addWidget(railBranch_);
  titles->addStretch(1);

  auto* header = new RailHeader(railTitles_);
  header->setObjectName(QStringLiteral("railHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(3, 0, 0, 0);
  headerRow->setSpacing(12);
  headerRow->addWidget(new LogoTile(42, 10), 0, Qt::AlignVCenter);
  headerRow->addWidget(railTitles_, 1);
  column->addWidget(header);
  column->addSpacing(18);

  railRegister_ =
      railItem(QStringLiteral("grid"), QStringLiteral("Register"), QStringLiteral("railRegister"));
  // Register stands for this screen itself, so it is marked once here and the rail's refresh
  // leaves the mark alone.
  railRegister_->setActive(true);
  railSales_ =
      railItem(QStringLiteral("receipt"), QStringLiteral("Sales"), QStringLiteral("railSales"));
  // Manager and Payments are built for everyone; _rebuildRail shows or hides them according to
  // what the signed-in person may do, so a change of rights needs no new rail.
  railManager_ =
      railItem(QStringLiteral("shield"), QStringLiteral("Manager"), QStringLiteral("railManager"));
  railPayments_ =
      railItem(QStringLiteral("card"), QStringLiteral("Payments"), QStringLiteral("railPayments"));
  railSync_ = railItem(QStringLiteral("cloud"), QStringLiteral("Sync"), QStringLiteral("railSync"));
  railSettings_ = railItem(QStringLiteral("settings"), QStringLiteral("Settings"),
                           QStringLiteral("railSettings"));
  for (RailItem* item :
       {railRegister_, railSales_, railManager_, railPayments_, railSync_, railSettings_})
    column->addWidget(item);
  column->addStretch(1);
  railSignOut_ =
      railItem(QStringLiteral("logout"), QStringLiteral("Sign out"), QStringLiteral("railSignOut"));
  column->addWidget(railSignOut_);
  auto* separator = new QWidget;
  separator->setFixedHeight(1);
  // A plain QWidget doesn't paint its background unless asked to; without this the palette colour
  // set below would have no effect.
  separator->setAutoFillBackground(true);
  QPalette pal = separator->palette();
  pal.setColor(QPalette::Window, ZtkColors::blend(kRailFill, ZtkColors::white, 0.08));
  separator->setPalette(pal);
  column->addSpacing(6);
  column->addWidget(separator);
  column->addSpacing(6);
  // Starts without a label because _rebuildRail sets both label and arrow from the current rail
  // state.
  railCollapse_ =
      railItem(QStringLiteral("chevron-left"), QString(), QStringLiteral("railCollapse"));
  railCollapse_->setCompact(true);
  column->addWidget(railCollapse_);

  connect(railRegister_, &QAbstractButton::clicked, this, &PosScreen::_selectSearch);
  connect(railSales_, &QAbstractButton::clicked, this, &PosScreen::_openSales);
  connect(railManager_, &QAbstractButton::clicked, this, &PosScreen::_openManager);
  connect(railPayments_, &QAbstractButton::clicked, this, &PosScreen::_openReconcile);
  connect(railSync_, &QAbstractButton::clicked, this, &PosScreen::_syncAndOpenStatus);
  connect(railSettings_, &QAbstractButton::clicked, this, &PosScreen::_openSettings);
  // The clicked signal carries a checked flag. The lambda drops it and passes a fixed false, so
  // the argument of _signOut can't depend on the button's state.
  connect(railSignOut_, &QAbstractButton::clicked, this, [this] { _signOut(false); });
  connect(railCollapse_, &QAbstractButton::clicked, this, &PosScreen::_toggleRail);

  railAnimation_.setDuration(kRailAnimationMs);
  railAnimation_.setEasingCurve(QEasingCurve::OutCubic);
  // A fixed width at every step makes the row lay itself out again, so the order panel and
  // catalogue slide along with the rail. With rail_ as context the connection ends when the rail
  // is destroyed.
  connect(&railAnimation_, &QVariantAnimation::valueChanged, rail_,
          [this](const QVariant& v) { rail_->setFixedWidth(v.toInt()); });
  // The first width is set directly, so the rail opens at its final size instead of animating on
  // start.
  rail_->setFixedWidth(_railExpandedNow() ? kRailExpanded : kRailCollapsed);
  return rail_;
}

QWidget* PosScreen::_buildTopBar() {
  auto* bar = new Bar(Qt::BottomEdge);
  bar->setObjectName(QStringLiteral("topBar"));
  // The functions run whenever the bar is laid out, so they see the present hint and window width.
  // The width tested against kTopBarOneRowFrom is that of the whole screen, not of the bar, so
  // collapsing the rail doesn't change whether one row is kept.
  auto* row = new TopBarLayout(
      bar, [this] { return _searchField->widthForWholeHint(); },
      // Room to see a scanned code as it arrives.
      [this] { return width() >= kTopBarOneRowFrom ? _searchField->widthForEditor(100) : 0; });
  auto* searchSlot = new QWidget;
  wideSearchSlot_ = slotLayout(searchSlot);
  // Must be added first: the layout treats item 0 as the search box and what follows as buttons.
  // The slot is added, not the field, so the item stays in place while the field moves between
  // layouts.
  row->addWidget(searchSlot);

  heldButton_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Held"));
  heldButton_->setObjectName(QStringLiteral("heldButton"));
  heldButton_->setIconName(QStringLiteral("clock"), 18);
  heldButton_->setToolTip(QStringLiteral("Held sales (F9)"));
  heldButton_->setAccessibleName(QStringLiteral("Held sales"));
  // An empty short label leaves the icon alone in a tight bar; _rebuild replaces it with the count
  // once sales are held.
  heldButton_->setShortLabel(QString());
  heldButton_->setFocusPolicy(Qt::TabFocus);
  // In a tight bar it keeps its icon and count.
  heldButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(heldButton_, &QAbstractButton::clicked, this, &PosScreen::_openHeld);
  row->addWidget(heldButton_);

  wideConnection_ = new ConnectionPill;
  wideConnection_->setObjectName(QStringLiteral("connectionPill"));
  // The menu is built at each click, so its queued count and offline wording are those of that
  // moment.
  connect(wideConnection_, &QAbstractButton::clicked, this,
          [this] { _popupBelow(_connectionMenu(), wideConnection_); });
  row->addWidget(wideConnection_);

  auto* box = new ButtonBox;
  // A fixed size makes the short form equal to the whole one, so shortening this last button gains
  // nothing and the plan goes on to the connection pill.
  box->setFixedSize(50, 50);
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(0, 0, 0, 0);
  syncButton_ = ZtkButton::icon(QStringLiteral("refresh"),
                                QStringLiteral("Sync catalogue & sales (Ctrl+S)"), 20);
  syncButton_->setObjectName(QStringLiteral("syncButton"));
  syncButton_->setIconColor(ZtkColors::inkSoft);
  syncButton_->setFixedSize(50, 50);
  syncButton_->setFocusPolicy(Qt::TabFocus);
  connect(syncButton_, &QAbstractButton::clicked, this, [this] { _refresh(false); });
  boxRow->addWidget(syncButton_);
  row->addWidget(box);
  return bar;
}

QWidget* PosScreen::_buildStatusBar() {
  auto* bar = new Bar(Qt::TopEdge);
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setFixedHeight(30);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 1, 16, 0);
  row->setSpacing(18);
  const TextStyle text{.size = 12, .weight = 500, .color = ZtkColors::muted};

  auto* connection = new QHBoxLayout;
  connection->setSpacing(6);
  auto* dot = new Dot(7);
  // Kept under a more general type because Dot is local to this file. _rebuild casts it back
  // without a check, so nothing but a Dot may be stored here.
  statusDot_ = dot;
  statusConnection_ = ZtkText::label(QString(), text.withWeight(700));
  statusConnection_->setObjectName(QStringLiteral("statusConnection"));
  connection->addWidget(dot, 0, Qt::AlignVCenter);
  connection->addWidget(statusConnection_, 0, Qt::AlignVCenter);
  row->addLayout(connection);

  statusOutbox_ = ZtkText::label(QString(), text);
  statusOutbox_->setObjectName(QStringLiteral("statusOutbox"));
  row->addWidget(statusOutbox_);

  statusPrinter_ = new TapArea([this] { _openPrinter(); });
  statusPrinter_->setObjectName(QStringLiteral("statusPrinter"));
  auto* printer = new QHBoxLayout(statusPrinter_);
  printer->setContentsMargins(0, 0, 0, 0);
  printer->setSpacing(5);
  statusPrinterIcon_ = ZtkIcons::icon(QStringLiteral("print"), 13, {ZtkColors::muted});
  statusPrinterText_ = ZtkText::label(QString(), text);
  statusPrinterText_->setObjectName(QStringLiteral("statusPrinterText"));
  printer->addWidget(statusPrinterIcon_, 0, Qt::AlignVCenter);
  printer->addWidget(statusPrinterText_, 0, Qt::AlignVCenter);
  row->addWidget(statusPrinter_);

  // Separates the device's state on the left from staff, till and clock on the right, and absorbs
  // the spare width between them.
  row->addStretch(1);
  statusStaff_ = ZtkText::label(QString(), text);
  statusStaff_->setObjectName(QStringLiteral("statusStaff"));
  // A long till name gives way first, ending with an ellipsis.
  statusTill_ = new ElidedLabel;
  ZtkText::apply(statusTill_, text);
  // Allows the label to shrink below its preferred width, which the plain labels beside it are not
  // set up to do.
  statusTill_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  statusTill_->setObjectName(QStringLiteral("statusTill"));
  // Digits of equal width keep the clock from changing size, and so from nudging its neighbours,
  // as the minutes change.
  statusClock_ = ZtkText::label(
      QString(),
      TextStyle{.size = 12, .weight = 700, .color = ZtkColors::inkSoft, .tabular = true});
  statusClock_->setObjectName(QStringLiteral("statusClock"));
  row->addWidget(statusStaff_);
  row->addWidget(statusTill_);
  row->addWidget(statusClock_);
  return bar;
}

// ---- narrow layout ----------------------------------------------------------

QWidget* PosScreen::_buildNarrow() {
  // The counterpart of the wide frame, with its own banner slot and connection pill. Only the
  // search field and the two panels are shared between the views.
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("narrowLayout"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(_buildAppBar());
  auto* searchSlot = new QWidget;
  narrowSearchSlot_ = slotLayout(searchSlot, {12, 4, 12, 0});
  column->addWidget(searchSlot);
  narrowBanner_ = new QWidget;
  narrowBanner_->setObjectName(QStringLiteral("narrowBannerSlot"));
  slotLayout(narrowBanner_, {12, 10, 12, 0});
  narrowBanner_->hide();
  column->addWidget(narrowBanner_);
  auto* content = new QWidget;
  // Takes both the catalogue and the order panel. They share this one column because _rebuild
  // shows just the one that belongs to the current tab.
  narrowContent_ = slotLayout(content, {0, 10, 0, 0});
  column->addWidget(content, 1);
  column->addWidget(_buildBottomNav());
  return view;
}

QWidget* PosScreen::_buildAppBar() {
  auto* bar = new Bar(Qt::BottomEdge);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setFixedHeight(60);
  auto* row = new QHBoxLayout(bar);
  // Centred above the 1-pixel line at the bottom.
  row->setContentsMargins(12, 0, 12, 1);
  row->setSpacing(10);
  row->addWidget(new LogoTile(38, 9), 0, Qt::AlignVCenter);
  appBarTitle_ = new ElidedLabel;
  appBarTitle_->setObjectName(QStringLiteral("appBarTitle"));
  ZtkText::apply(appBarTitle_, ZtkText::style(ZtkText::Role::titleLarge).withSize(18));
  // The title takes the spare width and, being elided, is what shortens when the connection pill
  // grows.
  row->addWidget(appBarTitle_, 1);
  narrowConnection_ = new ConnectionPill;
  narrowConnection_->setObjectName(QStringLiteral("narrowConnectionPill"));
  connect(narrowConnection_, &QAbstractButton::clicked, this,
          [this] { _popupBelow(_connectionMenu(), narrowConnection_); });
  row->addWidget(narrowConnection_, 0, Qt::AlignVCenter);
  moreButton_ = ZtkButton::icon(QStringLiteral("more"), QStringLiteral("More"), 22);
  moreButton_->setObjectName(QStringLiteral("moreButton"));
  moreButton_->setFocusPolicy(Qt::TabFocus);
  connect(moreButton_, &QAbstractButton::clicked, this,
          [this] { _popupBelow(_moreMenu(), moreButton_); });
  row->addWidget(moreButton_, 0, Qt::AlignVCenter);
  return bar;
}

QWidget* PosScreen::_buildBottomNav() {
  auto* bar = new Bar(Qt::TopEdge);
  bar->setObjectName(QStringLiteral("bottomNav"));
  bar->setFixedHeight(68);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 1, 8, 4);
  row->setSpacing(8);
  navProducts_ = new NavDestination(QStringLiteral("grid"), QStringLiteral("Products"));
  navProducts_->setObjectName(QStringLiteral("navProducts"));
  navOrder_ = new NavDestination(QStringLiteral("cart"), QStringLiteral("Order"));
  navOrder_->setObjectName(QStringLiteral("navOrder"));
  row->addWidget(navProducts_);
  row->addWidget(navOrder_);
  // A tap only records the tab; _rebuild then sets panels and check marks together, so tapping the
  // tab already shown can't leave the bar without a checked entry.
  connect(navProducts_, &QAbstractButton::clicked, this, [this] {
    _tab = 0;
    _rebuild();
  });
  connect(navOrder_, &QAbstractButton::clicked, this, [this] {
    _tab = 1;
    _rebuild();
  });
  return bar;
}

// ---- following the state ----------------------------------------------------

void PosScreen::_applyLayout() {
  // Read before anything moves, because a widget that gets a new parent is hidden and loses the
  // focus. The answer is used at the end, when the field is visible again.
  const bool searchHadFocus = _searchField->lineEdit()->hasFocus();
  if (wide_) {
    // Adding a widget to another layout takes it out of its old one and gives it the new slot as
    // parent, so no explicit removal is needed. wide_ must already hold the new mode.
    wideSearchSlot_->addWidget(_searchField);
    orderSlot_->layout()->addWidget(orderPanel_);
    wideCatalogSlot_->addWidget(catalogPanel_);
  } else {
    narrowSearchSlot_->addWidget(_searchField);
    narrowContent_->addWidget(catalogPanel_);
    narrowContent_->addWidget(orderPanel_);
  }
  wideView_->setVisible(wide_);
  narrowView_->setVisible(!wide_);
  // Moved widgets would only show on the next turn of the event loop; the
  // focus must be able to land in the search box now.
  _searchField->show();
  // Tells _rebuildBanner not to preserve the grid's place: the grid has just moved to another
  // slot, so comparing its position before and after would measure the switch, not the banner.
  switchingLayout_ = true;
  _rebuild();
  switchingLayout_ = false;
  // Comes last because the field can take the focus only once its new view and the field itself
  // are shown.
  if (searchHadFocus) _focusSearch();
}

// Refreshes just the layout on screen; the other one goes stale meanwhile. That is why
// _applyLayout calls this after each switch. Calling it repeatedly is harmless, since it sets
// everything from the current state.
void PosScreen::_rebuild() {
  if (closed_) return;
  const int pending = pendingCount();
  const Connection connection = _connection();

  if (wide_) {
    // The extra pixel is the divider, so the slot is 461 wide in windows from 1400 up and 411
    // below, leaving the panel a full 460 or 410.
    orderSlot_->setFixedWidth((width() >= 1400 ? 460 : 410) + 1);
    // Both panels are shown explicitly because the narrow layout may have hidden one of them for
    // the tab then in use.
    catalogPanel_->show();
    orderPanel_->show();
    _rebuildRail(false);

    const int held = int(store_.parkedCount());
    heldButton_->setText(held > 0 ? QStringLiteral("Held · %1").arg(held) : QStringLiteral("Held"));
    // Text and short label are set as a pair so that the tight form agrees with the whole one:
    // with 3 held sales \"Held · 3\" shortens to \"3\", with none \"Held\" shortens to the icon.
    heldButton_->setShortLabel(held > 0 ? QString::number(held) : QString());
    wideConnection_->set(connection.color, connection.label, pending);
    syncButton_->setIconName(QStringLiteral("refresh"), connection_->_busy ? 18 : 20);
    syncButton_->setBusy(connection_->_busy);
    // Disabled while a sync runs, so a second click can't ask for another one.
    syncButton_->setEnabled(!connection_->_busy);
    _rebuildBanner(wideBanner_);

    static_cast<Dot*>(statusDot_)->setColor(connection.color);
    statusConnection_->setText(connection.label);
    ZtkText::apply(statusConnection_, {.size = 12, .weight = 700, .color = connection.color});
    statusOutbox_->setText(pending > 0 ? QStringLiteral("%1 waiting to sync").arg(pending)
                                       : QStringLiteral("All sales synced"));
    // A missing printer is the only case in warning colour. One that is set up but has no name
    // still counts as ready.
    const bool printer = store_.hasPrinter();
    const QColor printerColor = printer ? ZtkColors::muted : ZtkColors::warning;
    const QString printerName = store_.printerName();
    statusPrinterText_->setText(!printer                ? QStringLiteral("No printer")
                                : printerName.isEmpty() ? QStringLiteral("Printer ready")
                                                        : printerName);
    ZtkText::apply(statusPrinterText_, {.size = 12, .weight = 500, .color = printerColor});
    statusPrinterIcon_->setColor(printerColor);
    // Tests _boot before reading it, since there may be no loaded data yet. A name of blanks
    // counts as no name, and the label is then hidden rather than cleared, so an older text
    // doesn't show.
    const bool named = _boot && !_boot->staff.name.trimmed().isEmpty();
    if (named) {
      const QString role = _boot->staff.roleLabel;
      statusStaff_->setText(role.isEmpty() ? _boot->staff.name
                                           : _boot->staff.name + QStringLiteral(" · ") + role);
    }
    statusStaff_->setVisible(named);
    statusTill_->setFullText(store_.deviceName());
    // Shows the stored _now, not the system time, so the clock moves on only when _now is updated
    // and this runs again.
    statusClock_->setText(formatClock(_now));
  } else {
    const QString location = _boot ? _boot->locationName() : QString();
    appBarTitle_->setFullText(location.isEmpty() ? QStringLiteral("Till") : location);
    narrowConnection_->set(connection.color, connection.label, pending);
    _rebuildBanner(narrowBanner_);
    // Tab 0 is the catalogue and tab 1 the order; panels and navigation marks derive from the same
    // number and so can't drift apart.
    catalogPanel_->setVisible(_tab == 0);
    orderPanel_->setVisible(_tab == 1);
    navProducts_->setChecked(_tab == 0);
    navOrder_->setChecked(_tab == 1);
  }
  // The order is common to both layouts, so it is refreshed whichever branch ran.
  _rebuildOrder();
}

void PosScreen::_rebuildNavOrder() {
  // The total appears only with something in the order, so an empty one reads \"Order\" and not a
  // zero amount. The badge carries the count separately.
  navOrder_->setText(_order.isEmpty() ? QStringLiteral("Order")
                                      : QStringLiteral("Order · ") + money(cartTotal()));
  navOrder_->setAccessibleName(navOrder_->text());
  navOrder_->setBadge(cartCount());
}

void PosScreen::_rebuildRail(bool animate) {
  const bool expanded = _railExpandedNow();
  // Before the start-up data is there, fixed names fill the header so that it isn't blank; the
  // branch line also falls back when the location has no name.
  railBusiness_->setFullText(_boot ? _boot->receipt.businessName : QStringLiteral("Zentika"));
  const QString location = _boot ? _boot->locationName() : QString();
  railBranch_->setFullText(location.isEmpty() ? QStringLiteral("Point of sale") : location);
  railManager_->setVisible(_isManager());
  railPayments_->setVisible(_canReconcile());
  // One conflict is enough to turn the badge to the danger colour, but the number stays that of
  // the pending sales, not of the conflicts.
  railSync_->setBadge(pendingCount(),
                      conflictCount() >= 1 ? ZtkColors::danger : ZtkColors::warning);
  railCollapse_->setIconName(expanded ? QStringLiteral("chevron-left")
                                      : QStringLiteral("chevron-right"));
  railCollapse_->setLabel(expanded ? QStringLiteral("Collapse  ·  Ctrl+B")
                                   : QStringLiteral("Expand sidebar (Ctrl+B)"));

  const int target = expanded ? kRailExpanded : kRailCollapsed;
  if (!animate) {
    // A plain refresh can arrive while the rail is moving. It leaves a running animation alone,
    // which would otherwise jump to the target and back again at the next step.
    if (railAnimation_.state() != QAbstractAnimation::Running) rail_->setFixedWidth(target);
    return;
  }
  // Starts from the width the rail has now, so a toggle halfway turns round smoothly: stopped at
  // 140 on the way to 212, it goes from 140 down to 68.
  railAnimation_.stop();
  railAnimation_.setStartValue(rail_->width());
  railAnimation_.setEndValue(target);
  railAnimation_.start();
}

void PosScreen::_rebuildBanner(QWidget* slot) {
  // Rejected sales come before any offline notice because they need someone to act. There is one
  // banner at a time, so while conflicts exist the offline text isn't shown.
  const int conflicts = conflictCount();
  QString text;
  bool conflict = false;
  if (conflicts >= 1) {
    conflict = true;
    // Singular and plural are chosen for noun and verb together: 1 gives \"1 queued sale was
    // rejected\", 3 gives \"3 queued sales were rejected\".
    text = QStringLiteral("%1 queued %2 rejected by the server and need review.")
               .arg(conflicts)
               .arg(conflicts == 1 ? QStringLiteral("sale was") : QStringLiteral("sales were"));
  } else if (_offlineNow()) {
    // Tells offline mode chosen on the till from a lost connection: the first ends when the user
    // goes back online, the second when the connection returns.
    text = store_.offline()
               ? QStringLiteral(
                     "Offline mode — sales are saved on this till and sync when you go "
                     "back online. Don’t clear the app data.")
               : QStringLiteral(
                     "No connection — selling from the saved catalogue. Sales will "
                     "sync automatically when the connection returns.");
  }
  // The text last shown is kept on the slot itself, so each layout's slot remembers its own. An
  // unchanged text leaves the banner standing. At first the property is unset and reads as empty,
  // so a start without a banner returns here, which is why the slots are hidden when built.
  if (slot->property("bannerText").toString() == text) return;
  slot->setProperty("bannerText", text);
  // The tiles in view keep their place on screen while the banner comes or
  // goes above them (see ProductGridView::followTopEdge).
  ProductGridView* grid = catalogView_ ? catalogView_->grid() : nullptr;
  // The place is held only for a grid that is on screen; a hidden one has no position worth
  // keeping.
  const bool hold = grid && grid->isVisible() && !switchingLayout_;
  // Position and scroll offset must both be read before the banner changes, as they are the
  // reference for the shift worked out at the end.
  const int gridTop = hold ? grid->viewport()->mapTo(this, QPoint()).y() : 0;
  const int gridScroll = hold ? grid->scrollOffset() : 0;
  while (QLayoutItem* item = slot->layout()->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Deleted later, not at once, because the click being handled may come from the banner's own
      // Review button. Hiding it first takes it off the screen immediately.
      w->deleteLater();
    }
    // takeAt hands the item over to the caller. Deleting it frees only the layout's wrapper, not
    // the widget.
    delete item;
  }
  slot->setVisible(!text.isEmpty());
  if (!text.isEmpty()) {
    InlineAlert* banner = _banner(text, conflict);
    slot->layout()->addWidget(banner);
    banner->show();  // now, not on the next turn of the event loop
  }
  if (!hold) return;
  // Laid out now, so that the grid moves in the same frame as the banner.
  slot->layout()->activate();
  // The slot is laid out first, then the view around it, since the grid's new position depends on
  // the height the slot asks for.
  slot->parentWidget()->layout()->activate();
  // The difference is positive when the grid moved down: from 90 to 158 it is 68. The earlier
  // scroll offset goes along because the new layout may already have altered the current one.
  grid->followTopEdge(grid->viewport()->mapTo(this, QPoint()).y() - gridTop, gridScroll);
}

InlineAlert* PosScreen::_banner(const QString& text, bool conflict) {
  InlineAlert* banner;
  if (conflict) {
    // Only rejected sales get a button, as they are what the status screen lets the user look
    // into; the offline notices are for information.
    auto* review = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Review"));
    review->setObjectName(QStringLiteral("bannerReview"));
    review->setFocusPolicy(Qt::TabFocus);
    connect(review, &QAbstractButton::clicked, this, &PosScreen::_openStatus);
    banner = new InlineAlert(text, ZtkColors::danger, ZtkColors::dangerSoft,
                             QStringLiteral("alert"), review);
  } else {
    banner =
        new InlineAlert(text, ZtkColors::warning, ZtkColors::warningSoft, QStringLiteral("alert"));
  }
  banner->setObjectName(QStringLiteral("attentionBanner"));
  return banner;
}

// ---- menus ------------------------------------------------------------------

QMenu* PosScreen::_moreMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("moreMenu"));
  // Each opening builds a new menu, so it deletes itself on closing; otherwise the menus would
  // pile up as children of the screen.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto entry = [menu](const QString& icon, const QString& label, std::function<void()> onTap) {
    addMenuEntry(menu, new MenuLabel(icon, label), std::move(onTap));
  };
  // Held sales have an entry here because the narrow layout has no Held button of its own.
  entry(QStringLiteral("clock"), QStringLiteral("Held sales"), [this] { _openHeld(); });
  entry(QStringLiteral("receipt"), QStringLiteral("Sales & returns"), [this] { _openSales(); });
  // Entries the person may not use are left out, not disabled. As the menu is rebuilt each time,
  // it needs no updating when the rights change.
  if (_isManager())
    entry(QStringLiteral("shield"), QStringLiteral("Manager"), [this] { _openManager(); });
  if (_canReconcile())
    entry(QStringLiteral("card"), QStringLiteral("Payments"), [this] { _openReconcile(); });
  entry(QStringLiteral("cloud"), QStringLiteral("Sync status"), [this] { _openStatus(); });
  entry(QStringLiteral("settings"), QStringLiteral("Settings"), [this] { _openSettings(); });
  entry(QStringLiteral("logout"), QStringLiteral("Sign out"), [this] { _signOut(false); });
  return menu;
}

QMenu* PosScreen::_connectionMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("connectionMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Read once so that icon and label agree with each other; the action itself is a toggle and
  // works from the state at the moment of the tap.
  const bool offline = store_.offline();
  addMenuEntry(menu, new MenuLabel(QStringLiteral("refresh"), QStringLiteral("Sync now")),
               [this] { _refresh(false); });
  addMenuEntry(menu,
               new MenuLabel(QStringLiteral("cloud"),
                             QStringLiteral("Sync status (%1 queued)").arg(pendingCount())),
               [this] { _openStatus(); });
  addMenuEntry(
      menu,
      new MenuLabel(offline ? QStringLiteral("wifi") : QStringLiteral("wifi_off"),
                    offline ? QStringLiteral("Go back online") : QStringLiteral("Work offline")),
      [this] { _toggleOffline(); });
  return menu;
}

// Takes charge of the menu: it is either shown, and then deletes itself on closing, or deleted
// here.
void PosScreen::_popupBelow(QMenu* menu, QWidget* anchor) {
  if (!_front()) {
    // A menu that was never shown never closes, so its delete-on-close setting wouldn't free it.
    delete menu;
    return;
  }
  // The menu hasn't been shown yet, so its actual size isn't settled; the size hint stands in for
  // it.
  const QSize size = menu->sizeHint();
  // Right-aligned with the anchor when it sits at the right of the window.
  const bool rightSide = anchor->mapTo(this, QPoint(0, 0)).x() + size.width() > width();
  // Right-aligning uses a negative offset: a 200-wide menu under a 40-wide button at x 900 in a
  // 1000-wide window would end at 1100, so it starts at 40 - 200 = -160, running from 740 to 940.
  // The 6 is the gap below the anchor.
  const QPoint at = anchor->mapToGlobal(
      QPoint(rightSide ? anchor->width() - size.width() : 0, anchor->height() + 6));
  // popup returns at once, unlike exec, so the register keeps running while the menu is open and
  // the chosen entry acts through its callback.
  menu->popup(at);
}
