#include "ui/dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "theme/colors.h"
#include "theme/text.h"

namespace {
// The white card; painted here so it keeps its rounded corners on the scrim.
class DialogCard : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::white);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

// The window the dialog covers.
QWidget* hostOf(QWidget* context) {
  return context ? context->window() : nullptr;
}
}  // namespace

ZtkDialog::ZtkDialog(QWidget* context, const QString& title)
    : QDialog(hostOf(context), Qt::Dialog | Qt::FramelessWindowHint), context_(context) {
  if (parentWidget()) {
    // Drawn inside the till's own window, over everything in it: a separate
    // translucent window would show black where no compositor blends it (a
    // plain X11 session, many till PCs). As a sub-window it also keeps Tab
    // among its own fields.
    setWindowFlags(Qt::SubWindow);
    setAttribute(Qt::WA_NoSystemBackground);
  } else {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);
  }
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(title);

  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  card_ = new DialogCard;
  card_->setObjectName(QStringLiteral("dialogCard"));
  outer->addWidget(card_, 0, 0, Qt::AlignCenter);

  cardColumn_ = new QVBoxLayout(card_);
  cardColumn_->setContentsMargins(24, 22, 24, 20);
  cardColumn_->setSpacing(0);
  title_ = ZtkText::label(title, ZtkText::style(ZtkText::Role::titleLarge).withSize(19));
  title_->setWordWrap(true);
  title_->setVisible(!title.isEmpty());
  cardColumn_->addWidget(title_);
  cardColumn_->addSpacing(14);

  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  actions_->addStretch(1);
  cardColumn_->addSpacing(20);
  cardColumn_->addLayout(actions_);
}

void ZtkDialog::setTitle(const QString& title) {
  title_->setText(title);
  title_->setVisible(!title.isEmpty());
  setWindowTitle(title);
}

QString ZtkDialog::title() const {
  return title_->text();
}

void ZtkDialog::setContent(QWidget* content) {
  if (content_) {
    cardColumn_->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  // Under the title and its gap, above the gap before the actions.
  if (content) cardColumn_->insertWidget(2, content);
}

void ZtkDialog::addAction(QWidget* button) {
  actions_->addWidget(button);
}

QRect ZtkDialog::cardRect() const {
  return card_->geometry();
}

void ZtkDialog::open() {
  Navigator* nav = context_ ? Navigator::of(context_) : nullptr;
  followHost();  // placed before it shows, so it never appears elsewhere
  if (nav)
    nav->openDialog(this);
  else
    show();
}

QWidget* ZtkDialog::host() const {
  return parentWidget() ? parentWidget()->window() : nullptr;
}

void ZtkDialog::followHost() {
  QWidget* h = host();
  if (!h) return;
  // Cover the host window exactly: the scrim dims it and the card centres on it.
  if (isWindow())
    setGeometry(QRect(h->mapToGlobal(QPoint(0, 0)), h->size()));
  else
    setGeometry(QRect(parentWidget()->mapFrom(h, QPoint(0, 0)), h->size()));
}

void ZtkDialog::showEvent(QShowEvent* e) {
  if (QWidget* h = host()) {
    h->installEventFilter(this);
    followHost();
  }
  QDialog::showEvent(e);
  if (!isWindow()) {
    raise();
    // The focus goes back where it was when the dialog closes. The window's
    // own focus widget: without a window manager the window may never count
    // as active, so the application has none.
    QWidget* before = window()->focusWidget();
    if (before && !isAncestorOf(before)) focusBefore_ = before;
  }
  QPointer<QWidget> focus = initialFocus_;
  activateWindow();
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  // Some platforms activate the window a moment later; focus again then.
  QTimer::singleShot(0, this, [this, focus] {
    if (focus && isVisible() && !focus->hasFocus()) focus->setFocus(Qt::OtherFocusReason);
  });
}

void ZtkDialog::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Before Qt moves a focus left inside to the next widget it finds.
  const QWidget* focus = window()->focusWidget();
  if (focusBefore_ && focus && isAncestorOf(focus) && focusBefore_->isVisible())
    focusBefore_->setFocus(Qt::OtherFocusReason);
}

bool ZtkDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    followHost();
  return QDialog::eventFilter(watched, event);
}

void ZtkDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ZtkColors::withOpacity(ZtkColors::ink, 0.36));
}

void ZtkDialog::mousePressEvent(QMouseEvent* e) {
  if (!card_->geometry().contains(e->position().toPoint())) {
    if (dismissible_) reject();
    e->accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void ZtkDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (dismissible_) reject();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void ZtkDialog::closeEvent(QCloseEvent* e) {
  if (!dismissible_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
