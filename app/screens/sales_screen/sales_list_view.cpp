/*
 * Turns sale summaries into painted rows, with a header above and a button after the last one. The
 * model formats each sale once into a SaleRowView, the delegate paints from those texts, and
 * SaleColumns::layout() gives rows and header the same column edges. The view creates model and
 * delegate, reports a chosen sale by signal and runs the fade that the delegate reads through a
 * callback. The load-more entry is an extra model row past the sales, so code that indexes the
 * rows must rule it out with isLoadMore() first.
 */
#include "screens/sales_screen/sales_list_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "screens/sales_screen/sales_filters.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/status_pill.h"
#include "util/format.h"
#include "util/money.h"

namespace {
// Joins the parts of a line and also splits the text of formatStamp(), so it has to match the
// separator used there.
const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr int kTimeWidth = 92;
constexpr int kTotalWidth = 110;
constexpr int kStatusWidth = 140;

QString plural(qint64 n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// One or two lines stacked in the middle of `cell`.
// The second line may be given another width (its right edge stays).
void drawStack(QPainter* p, const QRect& cell, const QString& first, const QFont& firstFont,
               const QColor& firstColor, const QString& second, const QFont& secondFont,
               const QColor& secondColor, Qt::Alignment align, int secondWidth = -1) {
  const QFontMetrics fm1(firstFont);
  const int h1 = fm1.height();
  int h2 = 0;
  if (!second.isEmpty()) h2 = QFontMetrics(secondFont).height() + 2;
  // An empty second line counts as height 0, so a single line sits in the middle of the cell.
  int y = cell.y() + (cell.height() - h1 - h2) / 2;
  p->setFont(firstFont);
  p->setPen(firstColor);
  ZtkText::draw(*p, QRect(cell.x(), y, cell.width(), h1), align | Qt::AlignVCenter,
                fm1.elidedText(first, Qt::ElideRight, cell.width()));
  if (second.isEmpty()) return;
  y += h1 + 2;
  const QFontMetrics fm2(secondFont);
  p->setFont(secondFont);
  p->setPen(secondColor);
  QRect line(cell.x(), y, cell.width(), fm2.height());
  // Right-aligned text grows to the left: in a cell from x 100 to 209, a width of 130 moves the
  // left edge to 80. Left-aligned text keeps its left edge and changes its width instead. A
  // negative width means the cell's own.
  if (secondWidth >= 0) {
    if (align & Qt::AlignRight)
      line.setLeft(cell.right() + 1 - secondWidth);
    else
      line.setWidth(secondWidth);
  }
  ZtkText::draw(*p, line, align | Qt::AlignVCenter,
                fm2.elidedText(second, Qt::ElideRight, line.width()));
}
}  // namespace

// ---- rows --------------------------------------------------------------------

SaleRowView SaleRowView::from(const SaleSummary& sale, const QDate& today) {
  // Everything that depends on `today` is fixed here, so rows built before midnight keep their
  // date lines until the model is filled again.
  SaleRowView r;
  r.sale = sale;
  if (const auto at = parseStamp(sale.createdAt)) {
    r.time = formatClock(*at);
    // Keeps only the part before the first separator, which is the date; the clock time already
    // stands on the line above.
    if (at->date() != today) r.dateLine = formatStamp(sale.createdAt).section(kSeparator, 0, 0);
  } else {
    r.time = QStringLiteral("\u2014");
  }
  r.saleNo = sale.saleNo;
  QStringList parts;
  parts << (sale.customerName.isEmpty() ? QStringLiteral("Walk-in") : sale.customerName);
  parts << plural(sale.itemsCount, "item", "items");
  if (!sale.cashier.isEmpty()) parts << sale.cashier;
  r.details = parts.join(kSeparator);
  QStringList methods;
  for (const QString& m : sale.methods) methods << saleMethodLabel(m);
  r.methods = methods.join(QStringLiteral(" + "));
  r.total = money(sale.total);
  if (sale.refunded > 0) r.refunded = QStringLiteral("- ") + money(sale.refunded) + " refunded";
  r.status = saleStatusLabel(sale.status);
  r.statusColor = saleStatusColor(sale.status);
  r.returned = sale.returnsCount > 0;
  r.voided = sale.status == QLatin1String("voided");
  return r;
}

QString SaleRowView::detailLine(bool wide) const {
  if (!wide || methods.isEmpty()) return details;
  return details + kSeparator + methods;
}

// Time, total and status have fixed widths and the receipt column takes the rest, shared 3 to 2
// with payment when narrow. For a row 1000 wide at x 0, the wide layout leaves 968 - 342 - 36 =
// 590 for the receipt; the narrow one leaves 578, split into 346 and 232.
SaleColumns SaleColumns::layout(const QRect& row, bool wide) {
  SaleColumns c;
  const int left = row.x() + kPadding;
  // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge after it.
  const int right = row.right() + 1 - kPadding;
  const int gaps = wide ? 3 : 4;
  // In a row too small for the fixed columns the flexible ones shrink to 0, and the fixed ones run
  // past the right edge.
  const int free = qMax(0, right - left - kTimeWidth - kTotalWidth - kStatusWidth - gaps * kGap);
  const int receipt = wide ? free : free * 3 / 5;
  const int payment = wide ? 0 : free - receipt;
  int x = left;
  // Cuts the next column off at `x` and moves on by its width and one gap, so the calls below must
  // follow the order on screen.
  auto take = [&](int w) {
    QRect r(x, row.y(), w, row.height());
    x += w + kGap;
    return r;
  };
  c.time = take(kTimeWidth);
  c.receipt = take(receipt);
  if (!wide) c.payment = take(payment);
  c.total = take(kTotalWidth);
  c.status = take(kStatusWidth);
  return c;
}

// ---- model -------------------------------------------------------------------

int SalesListModel::rowCount(const QModelIndex& parent) const {
  // A list has no children, so a valid parent gets 0 rows.
  if (parent.isValid()) return 0;
  return int(rows_.size()) + (hasMore_ ? 1 : 0);
}

QVariant SalesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const bool more = isLoadMore(index);
  switch (role) {
    case KindRole:
      return int(more ? Kind::LoadMore : Kind::Sale);
    case SaleIdRole:
      return more ? QVariant() : QVariant(rows_[index.row()].sale.id);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      if (more) return QStringLiteral("Load more sales");
      const SaleRowView& r = rows_[index.row()];
      return QStringList{r.time, r.saleNo, r.details, r.total, r.status}.join(kSeparator);
    }
    default:
      return {};
  }
}

// The load-more flag is left as it was; setHasMore() changes it separately.
void SalesListModel::setSales(const QList<SaleSummary>& sales, const QDate& today) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(sales.size());
  for (const SaleSummary& s : sales) rows_.append(SaleRowView::from(s, today));
  endResetModel();
}

void SalesListModel::appendSales(const QList<SaleSummary>& sales, const QDate& today) {
  if (sales.isEmpty()) return;
  const int first = int(rows_.size());
  // The new rows go in at the load-more entry's place and push it down. Its button moves along
  // with it, since the view ties index widgets to persistent indexes.
  beginInsertRows({}, first, first + int(sales.size()) - 1);
  for (const SaleSummary& s : sales) rows_.append(SaleRowView::from(s, today));
  endInsertRows();
}

void SalesListModel::setHasMore(bool on) {
  // Announcing an insertion or removal that does not happen would put the view out of step with
  // rowCount().
  if (on == hasMore_) return;
  const int at = int(rows_.size());
  if (on) {
    beginInsertRows({}, at, at);
    // Must be set before endInsertRows(), whose signal runs SalesListView::placeLoadMore(), and
    // that looks the entry up through this flag.
    hasMore_ = true;
    endInsertRows();
  } else {
    beginRemoveRows({}, at, at);
    hasMore_ = false;
    endRemoveRows();
  }
}

bool SalesListModel::isLoadMore(const QModelIndex& index) const {
  // Sales have rows 0 to size - 1, so the entry's row equals the number of sales.
  return hasMore_ && index.isValid() && index.row() == rows_.size();
}

QModelIndex SalesListModel::loadMoreIndex() const {
  return hasMore_ ? index(int(rows_.size())) : QModelIndex();
}

// ---- delegate ----------------------------------------------------------------

SaleRowDelegate::SaleRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  timeFont_ = ZtkText::money(14).font();
  smallFont_ = ZtkText::font(11.5);
  saleNoFont_ = ZtkText::font(14, 700);
  detailFont_ = ZtkText::font(12.5);
  paymentFont_ = ZtkText::font(13);
  totalFont_ = ZtkText::money(14.5).font();
}

// One fixed height for all rows is what allows the view to turn on uniform item sizes.
QSize SaleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void SaleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  using namespace ZtkColors;
  // This cast needs the view to use a SalesListModel directly; a proxy model in between would
  // break it.
  const auto* model = static_cast<const SalesListModel*>(index.model());
  const QRect rect = option.rect;
  p->save();
  p->fillRect(rect, white);
  // A divider between rows.
  if (index.row() > 0) p->fillRect(QRect(rect.x(), rect.y(), rect.width(), 1), divider);
  if (model->isLoadMore(index)) {
    p->restore();
    return;  // the button sits on this row
  }
  const SaleRowView& r = model->row(index.row());

  // The selection mark shows only in the wide layout; when narrow, a selected row is painted like
  // the others.
  const qreal mark = wide_ && highlight_ ? highlight_(r.sale.id) : 0.0;
  // Leaves out the divider's pixel, so the mark and the hover colour do not paint over it.
  const QRect body = rect.adjusted(0, index.row() > 0 ? 1 : 0, 0, 0);
  if (mark > 0) {
    p->fillRect(body, blend(white, brandSoft, mark));
    p->fillRect(QRect(body.x(), body.y(), 3, body.height()), withOpacity(brand, mark));
  } else if (option.state & QStyle::State_MouseOver) {
    p->fillRect(body, hover);
  }

  const SaleColumns c = SaleColumns::layout(body, wide_);
  // A refund line wider than the total column reaches to the left; the
  // column before it (receipt when wide, payment when narrow) then stops
  // short of it.
  int refundWidth = c.total.width();
  int beforeTotal = (wide_ ? c.receipt : c.payment).right();
  if (!r.refunded.isEmpty()) {
    // Never less than the column's width, so a short refund text changes nothing; the 4 pixels are
    // slack against eliding.
    refundWidth = qMax(refundWidth, QFontMetrics(smallFont_).horizontalAdvance(r.refunded) + 4);
    beforeTotal = qMin(beforeTotal, c.total.right() - refundWidth - SaleColumns::kGap);
  }
  drawStack(p, c.time, r.time, timeFont_, ink, r.dateLine, smallFont_, muted, Qt::AlignLeft);
  // When narrow, the payment column lies between receipt and total, so the receipt line keeps its
  // full width and the payment text is cut instead.
  const int receiptSecond = wide_ ? beforeTotal - c.receipt.left() + 1 : c.receipt.width();
  // The width is held at 0 or more because drawStack() takes a negative one as "not given" and
  // would draw the line at full width, under the refund text.
  drawStack(p, c.receipt, r.saleNo, saleNoFont_, ink, r.detailLine(wide_), detailFont_, muted,
            Qt::AlignLeft, qMax(0, receiptSecond));
  if (!wide_) {
    const QFontMetrics fm(paymentFont_);
    p->setFont(paymentFont_);
    p->setPen(inkSoft);
    const QString text = r.methods.isEmpty() ? QStringLiteral("\u2014") : r.methods;
    const int width = qMax(0, beforeTotal - c.payment.left() + 1);
    ZtkText::draw(*p, QRect(c.payment.left(), c.payment.top(), width, c.payment.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, width));
  }
  drawStack(p, c.total, r.total, totalFont_, r.voided ? faint : ink, r.refunded, smallFont_, danger,
            Qt::AlignRight, refundWidth);

  // Status pills, the second ("Returned") under the first.
  p->setRenderHint(QPainter::Antialiasing);
  const QSize first = StatusPill::sizeFor(r.status);
  const QSize second = r.returned ? StatusPill::sizeFor(QStringLiteral("Returned")) : QSize();
  // The pills are centred as one block with 4 pixels between them: two of height 22 make 48, which
  // starts 7 pixels down in a body 63 high.
  const int total = first.height() + (r.returned ? 4 + second.height() : 0);
  int y = c.status.y() + (c.status.height() - total) / 2;
  StatusPill::paint(*p,
                    QRectF(c.status.x(), y, qMin(first.width(), c.status.width()), first.height()),
                    r.status, r.statusColor);
  if (r.returned) {
    y += first.height() + 4;
    StatusPill::paint(*p, QRectF(c.status.x(), y, second.width(), second.height()),
                      QStringLiteral("Returned"), info);
  }
  p->restore();
}

// ---- header ------------------------------------------------------------------

SalesListHeader::SalesListHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("salesListHeader"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFont(ZtkText::font(11.5, 700));
  QFont f = font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  setFont(f);
}

void SalesListHeader::setWide(bool wide) {
  wide_ = wide;
  update();
}

// paintEvent() draws its own copies of these texts, so a title has to be changed in both places.
QStringList SalesListHeader::titles() const {
  QStringList t{QStringLiteral("TIME"), QStringLiteral("RECEIPT / CUSTOMER")};
  if (!wide_) t << QStringLiteral("PAYMENT");
  t << QStringLiteral("TOTAL") << QStringLiteral("STATUS");
  return t;
}

void SalesListHeader::setRowWidth(int width) {
  rowWidth_ = width;
  update();
}

QSize SalesListHeader::sizeHint() const {
  return QSize(400, 38);
}

void SalesListHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ZtkColors::surfaceLow);
  p.setPen(ZtkColors::muted);
  p.setFont(font());
  // Until setRowWidth() has been called the width is -1, and the header lays its columns out over
  // its own width.
  const QRect row(0, 0, rowWidth_ >= 0 ? rowWidth_ : width(), height());
  const SaleColumns c = SaleColumns::layout(row, wide_);
  ZtkText::draw(p, c.time, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TIME"));
  ZtkText::draw(p, c.receipt, Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("RECEIPT / CUSTOMER"));
  if (!wide_)
    ZtkText::draw(p, c.payment, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PAYMENT"));
  ZtkText::draw(p, c.total, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("TOTAL"));
  ZtkText::draw(p, c.status, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("STATUS"));
}

// ---- view --------------------------------------------------------------------

SalesListView::SalesListView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("salesList"));
  model_ = new SalesListModel(this);
  delegate_ = new SaleRowDelegate(this);
  // The delegate asks back for each row it paints, so the fade needs no data in the model and no
  // model signals.
  delegate_->setHighlight([this](qint64 id) { return highlight(id); });
  setModel(model_);
  setItemDelegate(delegate_);
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  // Tracking and the hover attribute let paint() see the row under the mouse while no button is
  // pressed.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setCursor(Qt::PointingHandCursor);
  viewport()->setAutoFillBackground(true);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, ZtkColors::white);
  viewport()->setPalette(pal);

  fade_.setDuration(200);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });

  // A click beside the button still lands on the load-more row; it is ignored here, so only the
  // button itself asks for more.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && !model_->isLoadMore(index))
      Q_EMIT saleChosen(model_->row(index.row()).sale);
  });
  // The entry is recreated whenever the model brings it back.
  connect(model_, &QAbstractItemModel::rowsInserted, this, &SalesListView::placeLoadMore);
  // A reset makes the view delete its index widgets. setModel() has connected that handling
  // earlier, so it runs first and the new button is not deleted with the old one.
  connect(model_, &QAbstractItemModel::modelReset, this, &SalesListView::placeLoadMore);
}

void SalesListView::setWide(bool wide) {
  if (wide == wide_) return;
  wide_ = wide;
  // The delegate keeps its own copy of the flag, which must change together with the view's for
  // the rows to follow.
  delegate_->setWide(wide);
  viewport()->update();
}

// Gives the strength of a row's mark. A quarter into the fade the new sale has 0.25 and the one
// before it 0.75; once the fade has ended they have 1 and 0.
qreal SalesListView::highlight(qint64 id) const {
  const qreal t =
      fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toReal() : 1.0;
  if (selected_ && *selected_ == id) return t;
  if (previous_ && *previous_ == id) return 1.0 - t;
  return 0;
}

void SalesListView::setSelectedId(std::optional<qint64> id) {
  // Setting the same sale again must not restart the fade, or its row would flash.
  if (id == selected_) return;
  previous_ = selected_;
  selected_ = id;
  // start() does nothing on a running animation, so it is stopped first to begin again at 0. Only
  // one earlier sale is remembered, so a third choice during a fade drops the first one's mark at
  // once.
  fade_.stop();
  fade_.start();
  viewport()->update();
}

void SalesListView::setLoadingMore(bool loading, bool enabled) {
  // Kept even while there is no button, so that placeLoadMore() can give the state to the next one
  // it creates.
  loadingMore_ = loading;
  loadMoreEnabled_ = enabled;
  if (!loadMore_) return;
  loadMore_->setText(loading ? QStringLiteral("Loading\u2026") : QStringLiteral("Load more sales"));
  loadMore_->setEnabled(enabled);
}

void SalesListView::placeLoadMore() {
  const QModelIndex at = model_->loadMoreIndex();
  // Runs after every insertion and reset, so it leaves when there is no entry or when the entry
  // already has its button.
  if (!at.isValid() || indexWidget(at)) return;
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 8, 0, 8);
  loadMore_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Load more sales"));
  loadMore_->setObjectName(QStringLiteral("loadMoreSales"));
  row->addStretch(1);
  row->addWidget(loadMore_);
  row->addStretch(1);
  connect(loadMore_, &QAbstractButton::clicked, this, &SalesListView::loadMoreRequested);
  // The view takes ownership of the holder and deletes it with its row; `loadMore_` is a QPointer
  // and then becomes null by itself.
  setIndexWidget(at, holder);
  setLoadingMore(loadingMore_, loadMoreEnabled_);
}

bool SalesListView::viewportEvent(QEvent* e) {
  // The viewport is also resized when the scroll bar comes or goes, which a resize of the whole
  // list would not show.
  if (e->type() == QEvent::Resize) Q_EMIT rowWidthChanged(viewport()->width());
  return QListView::viewportEvent(e);
}

// The rectangle is in viewport coordinates, so it shifts as the list scrolls.
QRect SalesListView::rowRect(int row) const {
  return visualRect(model_->index(row));
}

void SalesListView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    // Nothing is ever selected in this view, so the keys act on the current index, which the arrow
    // keys still move. On the load-more row, or without a current row, the key goes on to
    // QListView.
    const QModelIndex current = currentIndex();
    if (current.isValid() && !model_->isLoadMore(current)) {
      Q_EMIT saleChosen(model_->row(current.row()).sale);
      e->accept();
      return;
    }
  }
  QListView::keyPressEvent(e);
}
