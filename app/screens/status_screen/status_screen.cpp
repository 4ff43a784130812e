/*
 * Builds the sync status page and keeps it in step with a StatusScreenState. The constructor
 * creates the state, lays out the cards around it and draws once. After that control runs in a
 * loop: a click on a filter, a retry or a sync calls the state, the state emits changed, and
 * _rebuild reads a new View and pushes it into the widgets. The first show queues the opening
 * sync. Closing the page or destroying the screen closes the state, after which _rebuild returns
 * without drawing.
 */
#include "screens/status_screen/status_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "export/table_export/export_button.h"
#include "icons/icons.h"
#include "screens/status_screen/operation_list_model.h"
#include "screens/status_screen/operation_list_view.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/empty_state.h"
#include "ui/flow_layout.h"
#include "ui/inline_alert.h"
#include "ui/metric_card.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/section_card.h"
#include "ui/snack.h"
#include "util/format.h"

namespace {
constexpr int kMaxWidth = 1320;
constexpr int kMessageMs = 4000;
// Used twice, and the two must agree: it fixes the width of the metric cards, and _rebuild asks
// for their height at this same width.
constexpr int kMetricWidth = 190;

// `label` is the text on the chip; `value` goes to StatusScreenState::setFilter, where "all"
// passes every operation and another value must equal the operation's status.
struct Filter {
  const char* label;
  const char* value;
};
// The order matters: _rebuild pairs these entries by index with the chips and with its counts
// array, so a new or moved filter needs the same change there.
constexpr Filter kFilters[] = {{"All", "all"}, {"Waiting", "pending"}, {"Conflicts", "conflict"}};
}  // namespace

// The connection card: brand-deep to brand, white text, the cloud on the left.
class StatusConnectionCard : public QWidget {
 public:
  // The labels start empty and get their texts from set(), which the screen's first _rebuild
  // calls.
  StatusConnectionCard() {
    setObjectName(QStringLiteral("connectionCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 20, 22, 20);
    row->setSpacing(18);
    icon_ = ZtkIcons::tile(
        QStringLiteral("cloud"), 56, 28,
        {.background = ZtkColors::withOpacity(ZtkColors::white, 0.16), .color = ZtkColors::white});
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    label_ = ZtkText::label(QString(), {.size = 11.5,
                                        .weight = 700,
                                        .color = ZtkColors::withOpacity(ZtkColors::white, 0.78),
                                        .letterSpacing = 1.4});
    label_->setObjectName(QStringLiteral("connectionLabel"));
    headline_ = ZtkText::label(QString(), {.size = 22, .weight = 800, .color = ZtkColors::white});
    headline_->setObjectName(QStringLiteral("connectionHeadline"));
    headline_->setWordWrap(true);
    lastSync_ = ZtkText::label(
        QString(),
        {.size = 13, .weight = 500, .color = ZtkColors::withOpacity(ZtkColors::white, 0.85)});
    lastSync_->setObjectName(QStringLiteral("lastSync"));
    column->addWidget(label_);
    column->addWidget(headline_);
    column->addSpacing(4);
    column->addWidget(lastSync_);
    row->addLayout(column, 1);
  }

  // The icon name is also kept in cloud_, from which iconName() answers.
  void set(bool cloud, const QString& label, const QString& headline, const QString& lastSync) {
    cloud_ = cloud ? QStringLiteral("cloud") : QStringLiteral("cloud_off");
    icon_->setName(cloud_);
    label_->setText(label);
    headline_->setText(headline);
    lastSync_->setText(lastSync);
  }
  QString label() const { return label_->text(); }
  QString iconName() const { return cloud_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from corner to corner of the current rect, so it is worked out again at
    // each paint and follows a resize.
    QLinearGradient fill(rect().topLeft(), rect().bottomRight());
    fill.setColorAt(0, ZtkColors::brandDeep);
    fill.setColorAt(1, ZtkColors::brand);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }

 private:
  IconTile* icon_;
  QLabel* label_;
  QLabel* headline_;
  QLabel* lastSync_;
  QString cloud_;
};

// state_ has to exist before the widgets, because the list takes its model from
// state_->operations(). The signals are connected last, and since nothing has emitted changed by
// then, _rebuild is called by hand for the first drawing.
StatusScreen::StatusScreen(PosStore& store, ApiClient* api, StatusCallback onSynced, bool online,
                           StatusCallback onSessionExpired, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("statusScreen"));
  state_ = new StatusScreenState(store, api, std::move(onSynced), online,
                                 std::move(onSessionExpired), this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  connection_ = new StatusConnectionCard;
  column->addWidget(connection_);

  // Both alerts are built without a message; _rebuild fills them and shows one only while its
  // optional value is set.
  unreadableAlert_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  unreadableAlert_->setObjectName(QStringLiteral("unreadableAlert"));
  column->addWidget(unreadableAlert_);
  errorAlert_ = new InlineAlert(QString(), ZtkColors::warning, ZtkColors::warningSoft,
                                QStringLiteral("alert"));
  errorAlert_->setObjectName(QStringLiteral("lastSyncError"));
  column->addWidget(errorAlert_);

  auto* metricsRow = new QWidget;
  auto* metrics = new FlowLayout(metricsRow, 8, 8);
  metrics->setContentsMargins(0, 0, 0, 0);
  // Makes one fixed-width card in the wrapping row. The "0" stands only until the first _rebuild.
  auto metric = [&](const QString& label, const QColor& color, const char* name) {
    auto* card = new MetricCard(label, QStringLiteral("0"), color);
    card->setObjectName(QLatin1String(name));
    card->setFixedWidth(kMetricWidth);
    metrics->addWidget(card);
    return card;
  };
  waitingCard_ = metric(QStringLiteral("Waiting to sync"), ZtkColors::warning, "waitingCard");
  conflictsCard_ = metric(QStringLiteral("Conflicts"), ZtkColors::danger, "conflictsCard");
  heldCard_ = metric(QStringLiteral("Held sales"), ZtkColors::info, "heldCard");
  heldCard_->setCaption(QStringLiteral("Parked on this till"));
  column->addWidget(metricsRow);

  // The operations card: its controls, the empty state or the list.
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  // Holds the empty state, which _rebuild creates when it is needed. This holder and listHolder_
  // are never meant to show together: one is visible exactly when the other is not.
  emptyHolder_ = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyHolder_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  contentColumn->addWidget(emptyHolder_);

  listHolder_ = new QWidget;
  auto* list = new QVBoxLayout(listHolder_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(12);
  auto* note = new QHBoxLayout;
  note->setSpacing(8);
  note->addWidget(ZtkIcons::icon(QStringLiteral("info"), 16, {.color = ZtkColors::muted}), 0,
                  Qt::AlignTop);
  auto* noteText = ZtkText::label(
      QStringLiteral("Operations stay on this device until the server confirms them. Retries are "
                     "safe."),
      {.size = 13, .color = ZtkColors::muted});
  noteText->setWordWrap(true);
  note->addWidget(noteText, 1);
  list->addLayout(note);
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  for (const Filter& f : kFilters) {
    auto* chip = new ZtkChip(QString::fromLatin1(f.label));
    chip->setObjectName(QStringLiteral("chip_") + QLatin1String(f.value));
    chip->setProperty("filter", QString::fromLatin1(f.value));
    // The value is captured as its own QString. The click does not settle which chip looks
    // checked: setFilter emits changed, and _rebuild checks the chip that matches the state's
    // filter.
    connect(chip, &QAbstractButton::clicked, this,
            [this, value = QString::fromLatin1(f.value)] { state_->setFilter(value); });
    chipRow->addWidget(chip);
    chips_.append(chip);
  }
  chipRow->addStretch(1);
  list->addLayout(chipRow);
  list_ = new OperationListView(state_->operations());
  // Stays usable while a sync runs: the retry starts one of its own.
  connect(list_, &OperationListView::retryRequested, this,
          [this](const QString& clientId) { state_->retry(clientId); });
  list->addWidget(list_);
  contentColumn->addWidget(listHolder_);

  opsCard_ = new SectionCard(QStringLiteral("Sync operations"), content);
  opsCard_->setObjectName(QStringLiteral("operationsCard"));
  opsCard_->setSubtitle(QStringLiteral("Each sale is kept here until the server confirms it"));
  auto* controls = new QWidget;
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(8);
  // The table is built from the store's outbox and the current filter when the lambda runs, so an
  // export follows the selected chip.
  exportButton_ = new ExportMenuButton(store_, [this] { return state_->opsExport(); });
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  controlRow->addWidget(exportButton_);
  retryAll_ = new ZtkButton(ZtkButton::Kind::Tonal, QStringLiteral("Retry all"));
  retryAll_->setObjectName(QStringLiteral("retryAll"));
  connect(retryAll_, &QAbstractButton::clicked, this, [this] { state_->retryAllConflicts(); });
  controlRow->addWidget(retryAll_);
  syncNow_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Sync now"));
  syncNow_->setObjectName(QStringLiteral("syncNow"));
  connect(syncNow_, &QAbstractButton::clicked, this, [this] { state_->sync(); });
  controlRow->addWidget(syncNow_);
  opsCard_->setTrailing(controls);
  column->addWidget(opsCard_);
  // Takes up the spare height, so that the cards stay at the top of a tall page.
  column->addStretch(1);

  // Unlike syncNow_, this button stays enabled when nothing is waiting, so a sync can still be
  // asked for with an empty queue.
  headerSync_ = ZtkButton::icon(QStringLiteral("refresh"), QStringLiteral("Sync now"), 21);
  headerSync_->setObjectName(QStringLiteral("headerSync"));
  connect(headerSync_, &QAbstractButton::clicked, this, [this] { state_->sync(); });

  PageScaffold::Params params;
  params.title = QStringLiteral("Sync status");
  params.subtitle = QStringLiteral("Queued sales sync automatically when this till reconnects");
  params.actions = {headerSync_};
  params.body = body;
  params.scroll = true;
  params.maxWidth = kMaxWidth;
  scaffold_ = new PageScaffold(std::move(params));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold_);
  // Focus given to the screen goes on to the scaffold.
  setFocusProxy(scaffold_);

  connect(state_, &StatusScreenState::changed, this, &StatusScreen::_rebuild);
  connect(state_, &StatusScreenState::message, this,
          [this](const QString& text) { ZtkSnack::show(this, text, kMessageMs); });
  _rebuild();
}

// state_ is a child and outlives this destructor body, as QWidget deletes its children later.
// Closing it first makes a late sync or retry callback return before it can signal a
// half-destroyed screen.
StatusScreen::~StatusScreen() {
  state_->close();
}

// A widget can be shown many times; shownOnce_ keeps the navigator connection and the opening sync
// to the first.
void StatusScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  // Once the page is taken off the stack, nothing more is shown or called.
  if (Navigator* nav = Navigator::of(this))
    connect(nav, &Navigator::pageClosed, state_, [this](QWidget* page) {
      if (page == this) state_->close();
    });
  // After the first frame: the opening sync.
  QTimer::singleShot(0, state_, [this] { state_->sync(); });
}

// Runs on every changed signal, several times in one sync, so it must give the same result when
// repeated. The figures come from a single read() and the buttons from a single syncing() value,
// so the parts of one drawing agree.
void StatusScreen::_rebuild() {
  if (state_->closed()) return;
  const StatusScreenState::View v = state_->read();
  const bool syncing = state_->syncing();

  headerSync_->setEnabled(!syncing);
  connection_->set(v.cloud, v.label, v.headline,
                   QStringLiteral("Last sync: ") + formatStamp(v.lastSync));
  unreadableAlert_->setMessage(v.unreadable.value_or(QString()));
  unreadableAlert_->setVisible(v.unreadable.has_value());
  errorAlert_->setMessage(v.lastSyncError.value_or(QString()));
  errorAlert_->setVisible(v.lastSyncError.has_value());

  waitingCard_->setValue(QString::number(v.waiting));
  waitingCard_->setCaption(v.waitingCaption);
  conflictsCard_->setValue(QString::number(v.conflicts));
  conflictsCard_->setCaption(v.conflictsCaption);
  heldCard_->setValue(QString::number(v.held));
  // The cards share the height of the tallest, also when they wrap.
  int height = 0;
  // This has to follow the captions above, since a longer caption may wrap and need more height.
  // With heights of 90, 90 and 108, for example, the three cards are set to 108.
  for (MetricCard* card : {waitingCard_, conflictsCard_, heldCard_})
    height = qMax(height, card->heightForWidth(kMetricWidth));
  for (MetricCard* card : {waitingCard_, conflictsCard_, heldCard_}) card->setFixedHeight(height);

  exportButton_->setAvailable(v.total > 0);
  // With 0 waiting and 3 conflicts, "Retry all" shows while "Sync now" is disabled: conflicts are
  // not pending, so they must be queued again before a sync would send them.
  retryAll_->setVisible(v.conflicts > 0);
  retryAll_->setEnabled(!syncing);
  syncNow_->setEnabled(!syncing && v.waiting > 0);
  syncNow_->setBusy(syncing);
  syncNow_->setText(syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync now"));
  syncNow_->setIconName(syncing ? QString() : QStringLiteral("refresh"));

  // The rows change only where the outbox did; the keyboard stays on the
  // page when the list it was on goes away.
  state_->reloadOperations();
  const bool empty = v.total == 0;
  // Read after reloadOperations, so the row count is the new one. It can be 0 while the outbox is
  // not empty: with 5 waiting, no conflicts and the "Conflicts" filter, the list goes but the
  // chips stay.
  const bool listGoes = empty || state_->operations()->rowCount() == 0;
  // Must come before the hiding below, because Qt takes the focus from a widget that is hidden and
  // hasFocus() would then be false.
  if (listGoes && list_->hasFocus()) scaffold_->setFocus();
  emptyHolder_->setVisible(empty);
  listHolder_->setVisible(!empty);
  if (empty) {
    auto* current = emptyHolder_->findChild<EmptyState*>();
    // The title stands for the whole empty state, since read() switches icon, title and message
    // together. An unchanged title keeps the widget; a new one replaces it.
    if (!current || current->titleLabel()->text() != v.emptyTitle) {
      delete current;
      auto* state = new EmptyState(v.emptyIcon, v.emptyTitle, v.emptyMessage);
      state->setObjectName(QStringLiteral("emptyState"));
      emptyHolder_->layout()->addWidget(state);
    }
    // The chips and the list keep their old contents here, unseen inside the hidden listHolder_,
    // and are brought up to date once the outbox has operations again.
    return;
  }

  // In the order of kFilters, and counted over the whole outbox whatever filter is chosen: 7
  // operations with 5 waiting and 2 conflicts give "All · 7", "Waiting · 5" and "Conflicts · 2".
  const int counts[] = {v.total, v.waiting, v.conflicts};
  for (int i = 0; i < chips_.size(); ++i) {
    chips_[i]->setText(QString::fromLatin1(kFilters[i].label) + QStringLiteral(" · ") +
                       QString::number(counts[i]));
    chips_[i]->setAccessibleName(chips_[i]->text());
    chips_[i]->setChecked(state_->filter() == QLatin1String(kFilters[i].value));
    chips_[i]->updateGeometry();
  }
  // Hides only the list when no row passes the filter; the chips above it remain, so another
  // filter can be picked.
  list_->setVisible(list_->model()->rowCount() > 0);
}
