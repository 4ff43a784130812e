#include "ui/page_scaffold.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"

// Holds the body: an even padding, and wider side margins where the body
// reaches its largest width so it stays centred.
class BodyArea : public QWidget {
 public:
  explicit BodyArea(int maxWidth) : maxWidth_(maxWidth) {}
  void setPadding(int padding) {
    padding_ = padding;
    place();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    place();
  }

 private:
  void place() {
    if (!layout()) return;
    const int spare = width() - 2 * padding_ - maxWidth_;
    const int left = spare > 0 ? padding_ + spare / 2 : padding_;
    const int right = spare > 0 ? width() - left - maxWidth_ : padding_;
    layout()->setContentsMargins(left, padding_, right, padding_);
  }

  int maxWidth_;
  int padding_ = 16;
};

namespace {
// The white top bar with its divider line at the bottom.
class TopBar : public QWidget {
 public:
  TopBar() { setFixedHeight(60); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ZtkColors::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), ZtkColors::divider);
  }
};
}  // namespace

PageScaffold::PageScaffold(Params params, QWidget* parent)
    : QWidget(parent), onBack_(std::move(params.onBack)), body_(params.body) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ZtkColors::page);
  setPalette(pal);
  setFocusPolicy(Qt::ClickFocus);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new TopBar;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 0, 16, 1);
  barRow->setSpacing(0);
  back_ = ZtkButton::icon(QStringLiteral("chevron-left"), QStringLiteral("Back (Esc)"), 22);
  back_->setObjectName(QStringLiteral("pageBack"));
  back_->setFocusPolicy(Qt::TabFocus);
  connect(back_, &QAbstractButton::clicked, this, &PageScaffold::goBack);
  barRow->addWidget(back_, 0, Qt::AlignVCenter);
  barRow->addSpacing(64 - 12 - back_->sizeHint().width());

  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addStretch(1);
  title_ = ZtkText::label(params.title, ZtkText::style(ZtkText::Role::titleLarge).withSize(18));
  // The subtitle carries outside text (branch, staff): cut short with an
  // ellipsis rather than pushing the top bar's actions off the window.
  auto* subtitle = new ElidedLabel(params.subtitle);
  ZtkText::apply(subtitle, {.size = 12.5, .color = ZtkColors::muted});
  subtitle_ = subtitle;
  // Hidden before it has a parent: showing it now would open it as a window.
  if (params.subtitle.isEmpty()) subtitle_->hide();
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  titles->addStretch(1);
  barRow->addLayout(titles, 1);
  for (QWidget* a : params.actions) {
    barRow->addSpacing(8);
    barRow->addWidget(a, 0, Qt::AlignVCenter);
  }
  column->addWidget(bar);

  // The padded body area: the body centred, at most maxWidth wide.
  area_ = new BodyArea(params.maxWidth);
  auto* bodyColumn = new QVBoxLayout(area_);
  bodyColumn->setSpacing(0);
  if (body_) {
    body_->setMaximumWidth(params.maxWidth);
    bodyColumn->addWidget(body_);
  }
  if (params.scroll) {
    // Scrolling bodies stand at the top and are as tall as their content.
    bodyColumn->addStretch(1);
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("pageScroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setWidget(area_);
    area_->setAutoFillBackground(false);  // the page's own background shows
    column->addWidget(scroller, 1);
  } else {
    column->addWidget(area_, 1);
  }
  applyPadding();
}

void PageScaffold::setTitle(const QString& title) {
  title_->setText(title);
}

void PageScaffold::setSubtitle(const QString& subtitle) {
  static_cast<ElidedLabel*>(subtitle_)->setFullText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PageScaffold::goBack() {
  if (onBack_) {
    onBack_();
    return;
  }
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  // The page on the navigator is this frame or the screen that holds it.
  QWidget* page = this;
  while (page->parentWidget() && page->parentWidget() != nav) page = page->parentWidget();
  if (page->parentWidget() == nav) nav->popPage(page);
}

void PageScaffold::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    goBack();
    return;
  }
  QWidget::keyPressEvent(e);
}

void PageScaffold::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyPadding();
}

void PageScaffold::applyPadding() {
  padding_ = width() >= kWideFrom ? 28 : 16;
  area_->setPadding(padding_);
}
