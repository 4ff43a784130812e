/*
 * Draws the queued operations as cards in a list that is as tall as its content, and signals when
 * "Retry" is chosen by mouse or keyboard. The delegate works out each card's geometry in place(),
 * which serves both painting and the view's hit tests, so what is drawn and what reacts stay
 * together. The view holds the pointer and keyboard state, and the delegate asks for it through
 * the looks callback while painting. Heights depend on the width, so a resize passes the new width
 * to the delegate and lays the items out again, while a change in the model drops the view's
 * remembered heights.
 */
#include "screens/status_screen/operation_list_view.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QtMath>

#include "icons/icons.h"
#include "screens/status_screen/operation_list_model.h"
#include "theme/colors.h"
#include "theme/decor.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/status_pill.h"

namespace {
// The card: padding 14 by 12, an icon tile of 40, a gap of 14 before the
// texts and before "Retry", 4 between the head and the detail line.
constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kTile = 40;
constexpr int kTileIcon = 20;
constexpr int kSpacing = 14;
constexpr int kHeadGap = 4;
constexpr int kPillGap = 10;
constexpr qreal kCardRadius = 12;
const QString kRetry = QStringLiteral("Retry");
// Used for measuring in detailHeight() and for drawing in paint(); the two must wrap alike or the
// text would not fit the height set aside for it.
constexpr int kWrap = Qt::AlignLeft | Qt::TextWordWrap;

QColor rowColor(const OperationRow& row) {
  return row.conflict() ? ZtkColors::danger : ZtkColors::warning;
}
QString rowIcon(const OperationRow& row) {
  return row.conflict() ? QStringLiteral("alert") : QStringLiteral("cloud");
}
}  // namespace

// ---- delegate -----------------------------------------------------------------

OperationRowDelegate::OperationRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  titleFont_ = TextStyle{.size = 14.5, .weight = 700}.font();
  detailFont_ = TextStyle{.size = 13}.font();
  retryFont_ = ZtkText::style(ZtkText::Role::labelLarge).withWeight(600).font();
  // As the design system's tonal button sizes itself.
  retrySize_ = QSize(qMax(80, qCeil(QFontMetricsF(retryFont_).horizontalAdvance(kRetry)) + 32), 50);
  // Title and detail heights are measured once from sample words, in a rectangle large enough not
  // to limit them. The head is as high as the taller of title and pill, so both can share one
  // rectangle height.
  const QFontMetrics title(titleFont_);
  headHeight_ = qMax(
      title.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, QStringLiteral("Sale")).height(),
      StatusPill::sizeFor(QStringLiteral("Pending"), QStringLiteral("cloud")).height());
  // -1 marks a letter not measured yet; roughWidth() fills the table as letters turn up.
  advances_.fill(-1);
  lineHeight_ = QFontMetrics(detailFont_)
                    .boundingRect(QRect(0, 0, 2000, 2000), kWrap, QStringLiteral("Created"))
                    .height();
}

int OperationRowDelegate::titleWidth(const QString& text) const {
  auto it = widths_.constFind(text);
  if (it != widths_.constEnd()) return *it;
  const int w =
      QFontMetrics(titleFont_).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text).width();
  // Keeps the cache bounded: past 64 entries it is emptied whole and fills again from the titles
  // in use.
  if (widths_.size() > 64) widths_.clear();
  widths_.insert(text, w);
  return w;
}

qreal OperationRowDelegate::roughWidth(const QString& text) const {
  // The letters' own advances added up: the text's width give or take its
  // kerning (the caller leaves room for that), and far cheaper to get for
  // thousands of rows than laying the text out.
  qreal w = 0;
  for (const QChar c : text) {
    // A character beyond the table has no stored advance; -1 tells the caller to lay the text out
    // instead.
    if (c.unicode() >= advances_.size()) return -1;
    qreal& a = advances_[c.unicode()];
    if (a < 0) a = QFontMetricsF(detailFont_).horizontalAdvance(c);
    w += a;
  }
  return w;
}

int OperationRowDelegate::detailHeight(const OperationRow& row, int width) const {
  // The time a waiting sale was made is one short line (cut short at widths
  // no till has).
  if (!row.error) return lineHeight_;
  const QString& text = *row.error;
  const qreal rough = roughWidth(text);
  // The estimate gets 2 % and 2 px of slack before it is compared. A rough width of 300 counts as
  // 308, so it passes at a column of 320 but goes on to the full layout at 305.
  if (rough >= 0 && rough * 1.02 + 2 <= width) return lineHeight_;
  // The width is part of the key because the same text wraps to different heights in different
  // columns.
  const std::pair<int, QString> key(width, text);
  auto it = heights_.constFind(key);
  if (it != heights_.constEnd()) return *it;
  // The very tall rectangle leaves the height free to grow with the lines; the width is raised to
  // at least 1 because columnWidth() can give 0.
  const int h = QFontMetrics(detailFont_)
                    .boundingRect(QRect(0, 0, qMax(1, width), 1 << 20), kWrap, text)
                    .height();
  if (heights_.size() > 4096) heights_.clear();
  heights_.insert(key, h);
  return h;
}

// The width left for the texts. A pending card 600 px wide has 600 - 28 - 40 - 14 = 518; a
// conflict card also gives up the button and its gap, so with an 80 px button it has 424. Very
// narrow cards end at 0, not below.
int OperationRowDelegate::columnWidth(const OperationRow& row, int width) const {
  const int retry = row.conflict() ? retrySize_.width() + kSpacing : 0;
  return qMax(0, width - 2 * kPadX - kTile - kSpacing - retry);
}

// The tallest part decides: at least the 40 px icon tile, and for a conflict at least the 50 px
// button. With the padding added, the smallest cards are therefore 64 and 74 px high.
int OperationRowDelegate::contentHeight(const OperationRow& row, int column) const {
  const int content = qMax(kTile, headHeight_ + kHeadGap + detailHeight(row, column));
  return row.conflict() ? qMax(content, retrySize_.height()) : content;
}

// Lays out one card from its top left corner, in the coordinates of that point. The card's height
// comes from the same contentHeight() as cardHeight(), so the drawn card and the height the list
// reserves agree. For a row without a conflict the retry rectangle stays empty: nothing is painted
// there and no point lies within it.
OperationRowDelegate::Parts OperationRowDelegate::place(const OperationRow& row,
                                                        const QPoint& topLeft, int width) const {
  Parts p;
  const int inner = width - 2 * kPadX;
  const int x = topLeft.x() + kPadX;
  const int y = topLeft.y() + kPadY;
  const int column = columnWidth(row, width);
  const int content = contentHeight(row, column);

  p.card = QRect(topLeft, QSize(width, content + 2 * kPadY));
  p.icon = QRect(x, y, kTile, kTile);
  const int textX = x + kTile + kSpacing;
  const int title = qMin(titleWidth(row.title()), column);
  p.title = QRect(textX, y, title, headHeight_);
  const QSize pill = StatusPill::sizeFor(row.statusLabel(), rowIcon(row));
  // The title takes its width first and the pill gets the rest. In a column of 200 a title of 120
  // leaves the pill at most 70; a title that fills the column would leave -10, which becomes 0.
  p.pill = QRect(textX + title + kPillGap, y,
                 qMax(0, qMin(pill.width(), column - title - kPillGap)), headHeight_);
  // A detail line shorter than "Retry" stands in the middle of what is left.
  p.detail = QRect(textX, y + headHeight_ + kHeadGap, column, content - headHeight_ - kHeadGap);
  if (row.conflict())
    p.retry = QRect(x + inner - retrySize_.width(), y + (content - retrySize_.height()) / 2,
                    retrySize_.width(), retrySize_.height());
  return p;
}

int OperationRowDelegate::cardHeight(const OperationRow& row, int width) const {
  return contentHeight(row, columnWidth(row, width)) + 2 * kPadY;
}

QSize OperationRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // The cast needs the view to sit directly on an OperationListModel; a proxy model between them
  // would break it.
  const auto* model = static_cast<const OperationListModel*>(index.model());
  // Measured at the width last given by setWidth(), not at the option's, so the view has to set it
  // before the items are laid out.
  int h = cardHeight(model->row(index.row()), width_);
  // The gap belongs to the item above it and the last item has none. Three rows make two gaps, the
  // same sum as in OperationListView::heightForWidth().
  if (index.row() + 1 < model->rowCount()) h += kGap;
  return QSize(width_, h);
}

void OperationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  using namespace ZtkColors;
  const auto* model = static_cast<const OperationListModel*>(index.model());
  const OperationRow& row = model->row(index.row());
  const RowLooks looks = looks_ ? looks_(index.row()) : RowLooks{};
  // The item's rectangle may include the gap below, so only its corner and width are used; the
  // card's height is worked out afresh.
  const Parts parts = place(row, option.rect.topLeft(), option.rect.width());
  const QColor color = rowColor(row);

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  ZtkDecor::card({kCardRadius}).paint(*p, QRectF(parts.card));
  if (looks.keyboardFocus) {
    // The keyboard is on this row: the focus ring of the design system.
    p->setPen(QPen(brand, 2));
    p->setBrush(Qt::NoBrush);
    // The 2 px pen is centred on its path, so moving the path in by 1 keeps the ring within the
    // card, and the radius shrinks by the same 1 to follow the corner.
    p->drawRoundedRect(QRectF(parts.card).adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
  }

  p->setPen(Qt::NoPen);
  p->setBrush(withOpacity(color, 0.12));
  p->drawRoundedRect(QRectF(parts.icon), 14, 14);
  ZtkIcons::paint(*p, parts.icon, rowIcon(row), kTileIcon, color);

  p->setFont(titleFont_);
  p->setPen(ink);
  ZtkText::draw(*p, parts.title, Qt::AlignLeft | Qt::AlignVCenter, row.title());
  StatusPill::paint(*p, QRectF(parts.pill), row.statusLabel(), color, rowIcon(row));

  p->setFont(detailFont_);
  p->setPen(muted);
  // These branches match detailHeight(): an error may wrap over several lines, while the creation
  // time was given a single line and is cut with an ellipsis if it is too long.
  if (row.error)
    ZtkText::draw(*p, parts.detail, kWrap | Qt::AlignVCenter, *row.error);
  else
    ZtkText::draw(
        *p, parts.detail, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(detailFont_).elidedText(row.detail(), Qt::ElideRight, parts.detail.width()));

  if (!parts.retry.isEmpty()) paintRetry(*p, parts.retry, looks);
  p->restore();
}

void OperationRowDelegate::paintRetry(QPainter& p, const QRect& rect, const RowLooks& looks) const {
  using namespace ZtkColors;
  // The design system's tonal button: soft brand fill, a brand overlay of
  // 8 % under the pointer and 10 % while held down or on the keyboard.
  const QRectF r(rect);
  p.setPen(Qt::NoPen);
  p.setBrush(brandSoft);
  p.drawRoundedRect(r, 10, 10);
  const qreal overlay =
      looks.retryPressed || looks.keyboardFocus ? 0.10 : (looks.retryHovered ? 0.08 : 0);
  if (overlay > 0) {
    p.setBrush(withOpacity(brand, overlay));
    p.drawRoundedRect(r, 10, 10);
  }
  const QFontMetrics fm(retryFont_);
  // Centred by hand and then drawn from the left: in a button 90 wide, a text of 40 starts 25 px
  // in.
  const qreal x = r.x() + (r.width() - fm.horizontalAdvance(kRetry)) / 2.0;
  p.setFont(retryFont_);
  p.setPen(brand);
  ZtkText::draw(p, QRectF(x, r.y(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                kRetry);
}

// ---- view ---------------------------------------------------------------------

OperationListView::OperationListView(OperationListModel* model, QWidget* parent)
    : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("operationList"));
  delegate_ = new OperationRowDelegate(this);
  // Asked for each row as it is painted, so a change of hover, press or focus needs only a repaint
  // of that row.
  delegate_->setLooks([this](int row) { return looks(row); });
  setModel(model_);
  setItemDelegate(delegate_);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  // The page scrolls, not the list: it is as tall as its cards.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth() and would give the list a height
  // unrelated to its wrapped texts.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Moves have to arrive with no button held down, or "Retry" could not show that the pointer is
  // over it.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(true);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, ZtkColors::white);
  viewport()->setPalette(pal);

  // A redraw keeps the keyboard on the same place in the list.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { keptRow_ = currentIndex().row(); });
  // Runs after the view's own reset, which setModel() connected earlier and which clears the
  // current index; that is why the row was noted before the reset. The place is kept by row
  // number, not by operation: from row 4, with three rows left, the keyboard lands on row 2.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    pressedRetry_ = -1;
    hoveredRetry_ = -1;
    rowsChanged();
    const int n = model_->rowCount();
    if (keptRow_ >= 0 && n > 0) {
      // Making a row current would normally scroll to it; the flag stops scrollTo() from moving
      // the page under the user on a mere redraw.
      stayPut_ = true;
      selectionModel()->setCurrentIndex(model_->index(qMin(keptRow_, n - 1)),
                                        QItemSelectionModel::NoUpdate);
      stayPut_ = false;
    }
    keptRow_ = -1;
  });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model_, signal, this, &OperationListView::rowsChanged);
  connect(model_, &QAbstractItemModel::dataChanged, this, &OperationListView::rowsChanged);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &OperationListView::rowsChanged);
}

// The remembered heights go first, because updateGeometry() makes the layout ask for the height
// again.
void OperationListView::rowsChanged() {
  heights_.clear();
  updateGeometry();
  viewport()->update();
}

int OperationListView::heightForWidth(int width) const {
  // Layouts ask again and again, at a few widths: remember each answer
  // until the rows change.
  auto it = heights_.constFind(width);
  if (it != heights_.constEnd()) return *it;
  const int n = model_->rowCount();
  // Has to add up to the same total as the delegate's size hints. With the scroll bars off, a
  // smaller sum would cut off the last card and a larger one would leave a blank strip.
  int h = n > 1 ? (n - 1) * OperationRowDelegate::kGap : 0;
  for (int i = 0; i < n; ++i) h += delegate_->cardHeight(model_->row(i), width);
  if (heights_.size() > 32) heights_.clear();
  heights_.insert(width, h);
  return h;
}

QSize OperationListView::sizeHint() const {
  return QSize(400, heightForWidth(width()));
}

// Lets the surrounding layout make the list as narrow as it needs; the height still comes from
// heightForWidth().
QSize OperationListView::minimumSizeHint() const {
  return QSize(0, 0);
}

// The item's rectangle without the gap below it; empty for a row out of range.
QRect OperationListView::cardRect(int row) const {
  if (row < 0 || row >= model_->rowCount()) return {};
  const QRect item = visualRect(model_->index(row));
  return QRect(item.topLeft(),
               QSize(item.width(), delegate_->cardHeight(model_->row(row), item.width())));
}

QRect OperationListView::retryRect(int row) const {
  if (row < 0 || row >= model_->rowCount()) return {};
  const QRect item = visualRect(model_->index(row));
  return delegate_->place(model_->row(row), item.topLeft(), item.width()).retry;
}

OperationRowDelegate::RowLooks OperationListView::looks(int row) const {
  OperationRowDelegate::RowLooks l;
  l.retryHovered = row == hoveredRetry_;
  // The pressed look needs the pointer to be on the button still: dragging off lifts it and coming
  // back restores it, while pressedRetry_ stays set until the release.
  l.retryPressed = row == pressedRetry_ && row == hoveredRetry_;
  l.keyboardFocus = keyboardFocus_ && hasFocus() && currentIndex().row() == row;
  return l;
}

// Callers pass -1 for "no row", or a row that has gone since; both are ignored here.
void OperationListView::updateRow(int row) {
  if (row >= 0 && row < model_->rowCount()) update(model_->index(row));
}

void OperationListView::setHovered(int row) {
  if (row != hoveredRetry_) {
    // Both rows are repainted, the one that loses the highlight and the one that gains it.
    const int old = hoveredRetry_;
    hoveredRetry_ = row;
    updateRow(old);
    updateRow(row);
  }
  if (row >= 0)
    viewport()->setCursor(Qt::PointingHandCursor);
  else
    viewport()->unsetCursor();
}

// Finds the nearest scroll area around the list, or null when the list stands outside one; callers
// then leave the page alone.
QScrollArea* OperationListView::page() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  return nullptr;
}

void OperationListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QListView::scrollTo(index, hint);
  if (stayPut_ || !index.isValid()) return;
  QScrollArea* area = page();
  if (!area || !area->widget()) return;
  // The card the keyboard moved to comes into view, with a little room.
  const QRect card = cardRect(index.row());
  const QPoint centre = viewport()->mapTo(area->widget(), card.center());
  // The margin is measured from the card's centre, so half its height plus 16 brings the whole
  // card into view: for a card of 74 it is 37 + 16 = 53.
  area->ensureVisible(centre.x(), centre.y(), 0, card.height() / 2 + 16);
}

QModelIndex OperationListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  QScrollArea* area = page();
  if ((action == MovePageUp || action == MovePageDown) && area && current.isValid()) {
    // A page is what the page shows, not the whole list.
    const int step = qMax(1, area->viewport()->height());
    const QRect card = visualRect(current);
    // Steps from the middle of the current item by one page height. With 600 px showing, Page Down
    // from y = 100 looks for the item at 700; a point past either end finds none and goes to the
    // last or first row.
    const int y = card.center().y() + (action == MovePageDown ? step : -step);
    const QModelIndex to = indexAt(QPoint(card.center().x(), y));
    if (to.isValid()) return to;
    return model_->index(action == MovePageDown ? model_->rowCount() - 1 : 0);
  }
  return QListView::moveCursor(action, modifiers);
}

void OperationListView::keyPressEvent(QKeyEvent* e) {
  const QModelIndex current = currentIndex();
  const int key = e->key();
  const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  // Enter on the number pad carries the keypad modifier, so that one is masked out; with Ctrl,
  // Shift or Alt held the key goes to the base class.
  if (press && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid()) {
    keyboardFocus_ = true;
    const OperationRow& row = model_->row(current.row());
    // Only a conflict can be retried; on a pending row the key falls through to the usual
    // handling.
    if (row.conflict()) {
      e->accept();
      Q_EMIT retryRequested(row.clientId);
      return;
    }
  }
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // Set before the base class moves the current row, so that currentChanged() repaints the new
      // row with its focus ring.
      keyboardFocus_ = true;
      updateRow(current.row());
      break;
    default:
      break;
  }
  QListView::keyPressEvent(e);
}

void OperationListView::mousePressEvent(QMouseEvent* e) {
  keyboardFocus_ = false;
  const QPoint at = e->position().toPoint();
  const QModelIndex index = indexAt(at);
  // Remembers a left press on "Retry" only; a press elsewhere on the card, or with another button,
  // leaves -1 and the release then does nothing.
  pressedRetry_ =
      e->button() == Qt::LeftButton && index.isValid() && retryRect(index.row()).contains(at)
          ? index.row()
          : -1;
  // A press can come without a move before it, and looks() shows a row as pressed only when it is
  // also the hovered one.
  setHovered(pressedRetry_ >= 0 ? pressedRetry_ : hoveredRetry_);
  // (The item view does not scroll to a row made current by a click.)
  QListView::mousePressEvent(e);
  // The base class may have changed the current row; repainting it takes away a ring left from the
  // keyboard.
  updateRow(currentIndex().row());
  updateRow(pressedRetry_);
}

void OperationListView::mouseMoveEvent(QMouseEvent* e) {
  QListView::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  const QModelIndex index = indexAt(at);
  setHovered(index.isValid() && retryRect(index.row()).contains(at) ? index.row() : -1);
}

void OperationListView::mouseReleaseEvent(QMouseEvent* e) {
  // The press is over whatever happens next, so the row is copied and the member cleared before
  // the base class runs.
  const int row = pressedRetry_;
  pressedRetry_ = -1;
  QListView::mouseReleaseEvent(e);
  if (row < 0) return;
  updateRow(row);
  // A retry needs press and release on the same row's button: pressed on row 2 and released on row
  // 3, nothing is sent.
  if (e->button() == Qt::LeftButton && row < model_->rowCount() &&
      retryRect(row).contains(e->position().toPoint()))
    Q_EMIT retryRequested(model_->row(row).clientId);
}

bool OperationListView::viewportEvent(QEvent* e) {
  // No further mouse move arrives once the pointer has left, so the highlight and the hand cursor
  // are cleared here.
  if (e->type() == QEvent::Leave || e->type() == QEvent::HoverLeave) setHovered(-1);
  return QListView::viewportEvent(e);
}

void OperationListView::focusInEvent(QFocusEvent* e) {
  // Only focus that came from the keyboard (or the program) is shown.
  const Qt::FocusReason r = e->reason();
  keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                   r == Qt::ShortcutFocusReason || r == Qt::OtherFocusReason;
  QListView::focusInEvent(e);
  updateRow(currentIndex().row());
}

void OperationListView::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  QListView::focusOutEvent(e);
  updateRow(currentIndex().row());
}

// Moves the focus ring: the old row is redrawn without it and the new one with it. Either index
// may be invalid, which gives row -1.
void OperationListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  updateRow(previous.row());
  updateRow(current.row());
}

void OperationListView::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  const int width = viewport()->width();
  // A change of height alone leaves the cards as they are, so it does not start another layout of
  // the items.
  if (width == delegateWidth_) return;
  delegateWidth_ = width;
  // The cards' heights follow the width.
  delegate_->setWidth(width);
  scheduleDelayedItemsLayout();
}
