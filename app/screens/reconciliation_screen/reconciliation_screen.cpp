/*
 * Builds the page where staff confirm or decline M-Pesa and bank payments. The widgets hold no
 * data of their own: chips, search, date field and dialogs pass the user's choices to a
 * ReconciliationState, whose changed signal leads to one rebuild that copies the state back onto
 * the widgets. Payment tiles are the costly part and are replaced only when the list differs from
 * what is shown. Dialogs and the date picker answer later, so their handlers check that the page
 * still exists, and once the state is closed the rebuild does nothing.
 */
#include "screens/reconciliation_screen/reconciliation_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "export/table_export/export_button.h"
#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/date_range_picker.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"
#include "ui/divider.h"
#include "ui/dropdown_field.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/field_frame.h"
#include "ui/flow_layout.h"
#include "ui/inline_alert.h"
#include "ui/metric_card.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/section_card.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/money.h"

namespace {
constexpr int kMaxWidth = 1320;
constexpr int kMessageMs = 4000;
constexpr qreal kDialogHeight = 0.75;
constexpr int kDialogWidth = 440;
constexpr int kSearchWidth = 390;
constexpr int kDateFieldWidth = 190;
// A fact chip of a payment card at most this wide.
constexpr int kMetaMaxWidth = 320;
// The date field's padding and chevron around its text.
constexpr int kDateFieldChrome = 16 + 18 + 6 + 16 + 4;

// One filter chip: the text on it and the value given to the state when it is clicked.
struct Choice {
  const char* label;
  const char* value;
};
// The chips are made in this order and _rebuild() matches them to these entries by index, so a
// chip added anywhere else would shift the checked marks.
constexpr Choice kStatuses[] = {{"Pending", "pending_verification"},
                                {"Confirmed", "confirmed"},
                                {"Declined", "declined"},
                                {"All", "all"}};
// The empty value stands for both methods; its chip gets the object name "method_any", as an empty
// suffix would name nothing.
constexpr Choice kMethods[] = {{"M-Pesa & bank", ""}, {"M-Pesa", "mpesa_manual"}, {"Bank", "bank"}};

// Declined payments are red, and so is any status not known here.
QColor statusColor(const QString& status) {
  if (status == QLatin1String("pending_verification")) return ZtkColors::warning;
  if (status == QLatin1String("confirmed")) return ZtkColors::success;
  return ZtkColors::danger;
}

// A small box with a fill, a border and rounded corners around its content.
class Box : public QWidget {
 public:
  // An invalid QColor as the border means no outline, which paymentHeadline() uses.
  Box(const QColor& fill, const QColor& border, qreal radius)
      : fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border_.isValid() ? QPen(border_, 1) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  QColor fill_;
  QColor border_;
  qreal radius_;
};

// The method, amount and sale number at the top of the confirm dialog, so the user sees which
// payment the answer is for.
QWidget* paymentHeadline(const PosPayment& p) {
  auto* box = new Box(ZtkColors::surfaceHigh, QColor(), 10);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(2);
  column->addWidget(ZtkText::label(p.methodLabel() + QStringLiteral(" · ") + money(p.amount),
                                   {.size = 18, .weight = 800, .tabular = true}));
  column->addWidget(
      ZtkText::label(QStringLiteral("Sale ") + p.saleNo, {.size = 13, .color = ZtkColors::muted}));
  return box;
}
}  // namespace

ReconciliationScreen::ReconciliationScreen(ApiClient* api, PosStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("reconciliationScreen"));
  // A child of this widget, so Qt deletes it along with the page.
  state_ = new ReconciliationState(api, this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  // Counters.
  metrics_ = new QWidget;
  auto* metricFlow = new FlowLayout(metrics_, 8, 8);
  metricFlow->setContentsMargins(0, 0, 0, 0);
  // Makes a counter, adds it to the flow and returns it, so _rebuild() can fill it in. The "0" is
  // a placeholder, as the whole row stays hidden until a summary has arrived.
  auto metric = [&](const QString& label, const QColor& color, int width, const char* name) {
    auto* card = new MetricCard(label, QStringLiteral("0"), color);
    card->setObjectName(QLatin1String(name));
    card->setFixedWidth(width);
    metricFlow->addWidget(card);
    return card;
  };
  // 220 rather than 200: the label fits whole.
  pendingCard_ =
      metric(QStringLiteral("Pending confirmation"), ZtkColors::warning, 220, "pendingCard");
  confirmedCard_ =
      metric(QStringLiteral("Confirmed today"), ZtkColors::success, 180, "confirmedCard");
  declinedCard_ = metric(QStringLiteral("Declined today"), ZtkColors::danger, 180, "declinedCard");
  column->addWidget(metrics_);

  // Status and method chips.
  auto* chips = new QWidget;
  auto* chipFlow = new FlowLayout(chips, 8, 8);
  chipFlow->setContentsMargins(0, 0, 0, 0);
  for (const Choice& c : kStatuses) {
    auto* chip = new ZtkChip(QString::fromLatin1(c.label));
    chip->setObjectName(QStringLiteral("status_") + QLatin1String(c.value));
    // The value is copied into a QString here, so the handler does not depend on the loop
    // variable. The chip's checked mark is set by _rebuild() from the state.
    connect(chip, &QAbstractButton::clicked, this,
            [this, v = QString::fromLatin1(c.value)] { state_->setStatus(v); });
    chipFlow->addWidget(chip);
    statusChips_.append(chip);
  }
  auto* rule = new ZtkDivider(Qt::Vertical);
  // Takes its height from the first chip, so the status chips have to be in the flow before this
  // line.
  rule->setFixedHeight(chipFlow->itemAt(0)->sizeHint().height());
  chipFlow->addWidget(rule);
  for (const Choice& c : kMethods) {
    auto* chip = new ZtkChip(QString::fromLatin1(c.label));
    chip->setObjectName(QStringLiteral("method_") +
                        (*c.value ? QLatin1String(c.value) : QLatin1String("any")));
    connect(chip, &QAbstractButton::clicked, this,
            [this, v = QString::fromLatin1(c.value)] { state_->setMethod(v); });
    chipFlow->addWidget(chip);
    methodChips_.append(chip);
  }
  column->addWidget(chips);

  // Search, date and export.
  auto* bar = new QWidget;
  auto* barFlow = new FlowLayout(bar, 12, 10);
  barFlow->setContentsMargins(0, 0, 0, 0);
  search_ = new ZtkTextField;
  search_->setObjectName(QStringLiteral("search"));
  search_->setPrefixIcon(QStringLiteral("search"));
  search_->setHint(QStringLiteral("Sale no., reference, customer or phone"));
  // Wide enough for the whole hint in the field's type.
  search_->setFixedWidth(kSearchWidth);
  connect(search_, &ZtkTextField::textChanged, state_, &ReconciliationState::searchChanged);
  barFlow->addWidget(search_);
  dateSlot_ = new QWidget;
  auto* dateLayout = new QVBoxLayout(dateSlot_);
  dateLayout->setContentsMargins(0, 0, 0, 0);
  dateSlot_->setFixedWidth(kDateFieldWidth);
  barFlow->addWidget(dateSlot_);
  // The table is asked for through a function, so an export takes the payments held at that moment
  // and not those at construction.
  exportButton_ = new ExportMenuButton(store_, [this] { return state_->exportTable(); });
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportButton_->setFaceHeight(FieldFrame::kBoxHeight);
  // Level with the fields' boxes, below their floating labels.
  auto* exportSlot = new QWidget;
  auto* exportLayout = new QVBoxLayout(exportSlot);
  const int boxTop = FieldFrame::kLabelInset;
  const int spare = FieldFrame::kBoxHeight - exportButton_->sizeHint().height();
  // Splits the leftover height around the button without losing a pixel to the division: a spare
  // of 5 gives 2 above and 3 below.
  exportLayout->setContentsMargins(0, boxTop + spare / 2, 0, spare - spare / 2);
  exportLayout->addWidget(exportButton_);
  barFlow->addWidget(exportSlot);
  column->addWidget(bar);

  error_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  error_->setObjectName(QStringLiteral("loadError"));
  column->addWidget(error_);

  // The list.
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(10);
  spinner_ = new ZtkSpinner(28);
  spinner_->setObjectName(QStringLiteral("listSpinner"));
  contentColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
  empty_ = new EmptyState(QStringLiteral("card"), QStringLiteral("Nothing to reconcile"),
                          QStringLiteral("Payments in this view will appear here."));
  empty_->setObjectName(QStringLiteral("emptyState"));
  contentColumn->addWidget(empty_);
  tiles_ = new QVBoxLayout;
  tiles_->setSpacing(10);
  contentColumn->addLayout(tiles_);
  listCard_ = new SectionCard(QStringLiteral("Payments"), content);
  listCard_->setObjectName(QStringLiteral("paymentsCard"));
  column->addWidget(listCard_);
  column->addStretch(1);

  refresh_ = ZtkButton::icon(QStringLiteral("refresh"), QStringLiteral("Refresh"), 21);
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QAbstractButton::clicked, state_, &ReconciliationState::load);

  PageScaffold::Params params;
  params.title = QStringLiteral("Payment reconciliation");
  params.subtitle = QStringLiteral("Confirm M-Pesa and bank payments against money received");
  params.actions = {refresh_};
  params.body = body;
  params.scroll = true;
  params.maxWidth = kMaxWidth;
  scaffold_ = new PageScaffold(std::move(params));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scaffold_);
  // Focus given to the page goes on to the scaffold inside it.
  setFocusProxy(scaffold_);

  // Connected before the load below, so a change or message sent while load() is still running is
  // not missed.
  connect(state_, &ReconciliationState::changed, this, &ReconciliationScreen::_rebuild);
  connect(state_, &ReconciliationState::message, this,
          [this](const QString& text) { ZtkSnack::show(this, text, kMessageMs); });
  state_->load();  // opens on the pending payments of any date and method
  // Draws the starting state at once, without waiting for the first reply.
  _rebuild();
}

// The state is a child and is deleted only after this body, when the page's own members are
// already gone. Closing it first keeps a late change from reaching them.
ReconciliationScreen::~ReconciliationScreen() {
  state_->close();
}

// The navigator is looked up on the first show and not in the constructor, where the page has not
// yet been placed in a window. The flag keeps later shows from connecting again.
void ReconciliationScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (watching_) return;
  watching_ = true;
  // Once the page is taken off the stack, replies and pauses change nothing.
  if (Navigator* nav = Navigator::of(this))
    connect(nav, &Navigator::pageClosed, state_, [this](QWidget* page) {
      if (page == this) state_->close();
    });
}

// Makes a new field instead of changing the old one, because a picked range alters both the text
// of the "custom" entry and the width the field needs.
void ReconciliationScreen::_rebuildDateField() {
  const QDate start = state_->custom() ? state_->custom()->start : QDate();
  if (dateField_ && dateFieldRange_ == state_->range() && dateFieldStart_ == start) return;
  dateFieldRange_ = state_->range();
  dateFieldStart_ = start;
  // The range text is used only when the custom choice is in force and a range exists; otherwise
  // the entry invites the user to pick one.
  const bool custom = state_->range() == QLatin1String("custom") && state_->custom();
  const QList<ZtkDropdownField::Item> items = {
      {QStringLiteral("all"), QStringLiteral("Any date")},
      {QStringLiteral("today"), QStringLiteral("Today")},
      {QStringLiteral("7d"), QStringLiteral("Last 7 days")},
      {QStringLiteral("30d"), QStringLiteral("Last 30 days")},
      {QStringLiteral("custom"), custom ? state_->rangeLabel() : QStringLiteral("Custom dates…")}};
  // "Custom dates…" does not touch the state yet: it opens the picker, and the state changes once
  // a range has been chosen.
  auto* field = new ZtkDropdownField(QStringLiteral("Date"), items, state_->range(),
                                     [this](const QVariant& value) {
                                       const QString v = value.toString();
                                       if (v == QLatin1String("custom"))
                                         _pickRange();
                                       else
                                         state_->setRange(v);
                                     });
  field->setObjectName(QStringLiteral("dateField"));
  // 190 wide, wider when a picked range would not fit whole.
  const int needed =
      QFontMetrics(field->font()).horizontalAdvance(field->currentText()) + kDateFieldChrome;
  // The padding and chevron add 60 px: a text of 120 px needs 180 and keeps the usual 190, while
  // one of 150 px widens the field to 210. The slot follows, so the flow places its neighbours
  // correctly.
  field->setFixedWidth(qMax(kDateFieldWidth, needed));
  dateSlot_->setFixedWidth(field->width());
  if (dateField_) {
    // The old field may be the one whose choice is running now.
    dateField_->hide();
    dateField_->deleteLater();
  }
  dateField_ = field;
  dateSlot_->layout()->addWidget(field);
}

// Opens the picker on the range last chosen, if there is one, and allows days up to today by the
// app's clock. The answer comes in a callback, after this has returned.
void ReconciliationScreen::_pickRange() {
  const QDate today = Clock::now().date();
  DateRangePickerOptions options;
  options.first = ReconciliationState::firstPickableDay();
  options.last = today;
  options.initial = state_->custom();
  // The picker can outlive the page, so the callback holds a guarded pointer instead of "this".
  QPointer<ReconciliationScreen> self(this);
  pickDateRange(this, options, [self](std::optional<DateRange> range) {
    // Two separate cases: the page has been deleted, or it still exists but has left the stack and
    // its state is closed.
    if (!self || self->state_->closed()) return;
    if (range) {
      self->state_->setCustom(*range);
      return;
    }
    // Cancelled: the field shows the choice in force again.
    if (self->dateField_) self->dateField_->setValue(self->state_->range());
  });
}

// Brings all the widgets in line with the state. It keeps no record of what changed, so it can be
// run at any time and as often as needed.
void ReconciliationScreen::_rebuild() {
  if (state_->closed()) return;
  const bool loading = state_->loading();
  const bool busy = state_->busy();
  // No second load can be started from here while a load or a decision is under way.
  refresh_->setEnabled(!busy);

  const auto& summary = state_->summary();
  // Without a summary the counters are hidden, so no zeros are shown that nobody has counted.
  metrics_->setVisible(summary.has_value());
  if (summary) {
    pendingCard_->setValue(QString::number(summary->pendingCount));
    pendingCard_->setCaption(money(summary->pendingValue));
    confirmedCard_->setValue(QString::number(summary->confirmedTodayCount));
    declinedCard_->setValue(QString::number(summary->declinedTodayCount));
    // The cards share the height of the tallest, also when they wrap.
    int height = 0;
    for (MetricCard* card : {pendingCard_, confirmedCard_, declinedCard_})
      height = qMax(height, card->heightForWidth(card->width()));
    for (MetricCard* card : {pendingCard_, confirmedCard_, declinedCard_})
      card->setFixedHeight(height);
  }
  // Exactly the chip whose value equals the state's is checked; a click changes the state first
  // and the mark follows from here.
  for (int i = 0; i < statusChips_.size(); ++i)
    statusChips_[i]->setChecked(state_->status() == QLatin1String(kStatuses[i].value));
  for (int i = 0; i < methodChips_.size(); ++i)
    methodChips_[i]->setChecked(state_->method() == QLatin1String(kMethods[i].value));
  _rebuildDateField();

  const QList<PosPayment>& items = state_->items();
  // Nothing to export while the list is empty.
  exportButton_->setAvailable(!items.isEmpty());
  error_->setMessage(state_->error().value_or(QString()));
  error_->setVisible(state_->error().has_value());
  listCard_->setSubtitle(state_->subtitle());
  // During a reload with payments on screen the tiles stay and no spinner shows. With an empty
  // list, a running load shows the spinner and a finished one the empty notice.
  spinner_->setVisible(loading && items.isEmpty());
  empty_->setVisible(!loading && items.isEmpty());

  // Tiles are made again only when the payments change; otherwise only
  // their buttons follow the busy state (a load or a decision).
  QList<PosPayment> shown;
  // Each tile carries its payment as a property, set in _tile(), so the tiles themselves tell what
  // is on screen and no second list has to be kept in step.
  for (int i = 0; i < tiles_->count(); ++i)
    shown.append(tiles_->itemAt(i)->widget()->property("payment").value<PosPayment>());
  // The comparison covers order as well as content, so payments that merely change places also
  // lead to new tiles.
  if (shown != items) {
    // takeAt() hands over the layout item, which is deleted here, but not the widget inside it.
    // The widget is hidden at once, as it would otherwise stay visible until the event loop
    // deletes it.
    while (QLayoutItem* item = tiles_->takeAt(0)) {
      item->widget()->hide();
      item->widget()->deleteLater();  // its button may be what runs now
      delete item;
    }
    for (const PosPayment& p : items) tiles_->addWidget(_tile(p));
  }
  // Runs for kept and new tiles alike, so tiles made during a load start with their buttons
  // disabled. Tiles of settled payments have no decision buttons.
  for (int i = 0; i < tiles_->count(); ++i)
    for (auto* button : tiles_->itemAt(i)->widget()->findChildren<ZtkButton*>())
      button->setEnabled(!busy);
}

// A chip with one fact about a payment, as "label: value".
QWidget* ReconciliationScreen::_meta(const QString& label, const QString& value) {
  auto* box = new Box(ZtkColors::page, ZtkColors::divider, 6);
  box->setObjectName(QStringLiteral("meta"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(8, 4, 8, 4);
  // Values come from outside and can be of any length: a chip is cut short
  // (the whole text in its tooltip) rather than widening the card past the
  // window.
  auto* text = new ElidedLabel(label + QStringLiteral(": ") + value);
  ZtkText::apply(text, {.size = 12.5, .color = ZtkColors::muted});
  text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // asks for its text
  row->addWidget(text);
  // Fixed makes the chip as wide as its text asks for and no wider, up to the maximum below; past
  // that the label shortens itself.
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  box->setMaximumWidth(kMetaMaxWidth);
  return box;
}

// Builds the card for one payment: a head with icon, amount and status, then the facts, then the
// decision buttons if it is still pending. A tile is not updated later; _rebuild() replaces it
// when the payments change.
QWidget* ReconciliationScreen::_tile(const PosPayment& p) {
  // One colour for the icon and the status pill, so the two agree.
  const QColor color = statusColor(p.status);
  auto* tile = new ZtkCard(nullptr, 12);
  tile->setObjectName(QStringLiteral("paymentTile"));
  // Needed by _rebuild(), which reads it back to tell whether the tiles are still current. Without
  // it the lists would differ and the tiles would be made again on each change.
  tile->setProperty("payment", QVariant::fromValue(p));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  // Any method other than "bank" gets the phone icon.
  const bool bank = p.method == QLatin1String("bank");
  head->addWidget(
      ZtkIcons::tile(bank ? QStringLiteral("card") : QStringLiteral("phone"), 40, 19,
                     {.background = ZtkColors::withOpacity(color, 0.12), .color = color}),
      0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = ZtkText::label(p.methodLabel() + QStringLiteral(" · ") + money(p.amount),
                               {.size = 14, .weight = 700, .tabular = true});
  title->setObjectName(QStringLiteral("paymentTitle"));
  titles->addWidget(title);
  auto* sale = new ElidedLabel(QStringLiteral("Sale ") + p.saleNo);
  ZtkText::apply(sale, {.size = 13, .color = ZtkColors::muted});
  titles->addWidget(sale);
  // The stretch gives the titles the free width, which pushes the pill to the right edge and
  // leaves the sale number room before it is shortened.
  head->addLayout(titles, 1);
  auto* pill = new StatusPill(humanize(p.status), color);
  pill->setObjectName(QStringLiteral("paymentStatus"));
  head->addWidget(pill, 0, Qt::AlignVCenter);
  column->addLayout(head);

  auto* facts = new QWidget;
  auto* flow = new FlowLayout(facts, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  // A missing reference and an empty one both end up as a dash.
  const QString reference = p.reference.value_or(QString());
  flow->addWidget(
      _meta(QStringLiteral("Reference"), reference.isEmpty() ? QStringLiteral("—") : reference));
  flow->addWidget(
      _meta(QStringLiteral("Customer"), p.customerName.value_or(QStringLiteral("Not recorded"))));
  flow->addWidget(_meta(QStringLiteral("Cashier"), p.cashier.value_or(QStringLiteral("—"))));
  flow->addWidget(_meta(QStringLiteral("Location"), p.location.value_or(QStringLiteral("—"))));
  flow->addWidget(_meta(QStringLiteral("Date"), formatStamp(p.createdAt)));
  column->addWidget(facts);

  // Only a payment still waiting for a decision gets buttons.
  if (p.pending()) {
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* decline = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Decline"));
    decline->setObjectName(QStringLiteral("decline"));
    // The handler copies the payment, because the reference points into the state's list, which
    // may have been replaced by the time of the click.
    connect(decline, &QAbstractButton::clicked, this, [this, p] { _decline(p); });
    auto* confirm = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("confirm"));
    connect(confirm, &QAbstractButton::clicked, this, [this, p] { _confirm(p); });
    actions->addWidget(decline);
    actions->addWidget(confirm);
    column->addLayout(actions);
  }
  return tile;
}

// Asks before confirming and lets the user add or correct the reference. It returns while the
// dialog is still open; the state is told once the dialog has been accepted.
ZtkDialog* ReconciliationScreen::_confirm(const PosPayment& payment) {
  auto* dialog = new ZtkDialog(this, QStringLiteral("Confirm payment received"));
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  auto* child = new QWidget;
  auto* column = new QVBoxLayout(child);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(paymentHeadline(payment));
  auto* field = new ZtkTextField(QStringLiteral("M-Pesa / bank reference (optional)"));
  field->setObjectName(QStringLiteral("reference"));
  // Starts with the reference already recorded, if any, so accepting without an edit passes the
  // same text on.
  field->setText(payment.reference.value_or(QString()));
  column->addWidget(field);
  dialog->setContent(new DialogBody(child, kDialogHeight, kDialogWidth));

  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* accept = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Confirm received"));
  accept->setObjectName(QStringLiteral("accept"));
  dialog->addAction(cancel);
  dialog->addAction(accept);
  dialog->setInitialFocus(field->lineEdit());
  connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  connect(accept, &QAbstractButton::clicked, dialog, &QDialog::accept);
  // Enter in the field does the same as the "Confirm received" button.
  connect(field, &ZtkTextField::submitted, dialog, &QDialog::accept);
  QPointer<ReconciliationScreen> self(this);
  // Accepting by button or by Enter ends here, so the state is called from one place. The field
  // belongs to the dialog and can still be read while finished is being sent.
  connect(dialog, &QDialog::finished, dialog, [self, payment, field](int result) {
    // Cancelling, or losing the page while the dialog was open, leaves the payment as it was.
    if (!self || result != QDialog::Accepted) return;
    // The reference is optional, so an empty text is passed on as it is.
    self->state_->confirm(payment, field->text());
  });
  dialog->open();
  return dialog;
}

// Asks for a reason before declining. It follows the same steps as _confirm(), except that the
// accept button and Enter go through a check of the reason first.
ZtkDialog* ReconciliationScreen::_decline(const PosPayment& payment) {
  auto* dialog = new ZtkDialog(this, QStringLiteral("Decline payment"));
  dialog->setObjectName(QStringLiteral("declineDialog"));
  auto* child = new QWidget;
  auto* column = new QVBoxLayout(child);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* what =
      ZtkText::label(payment.methodLabel() + QStringLiteral(" · ") + money(payment.amount) +
                         QStringLiteral("  ·  Sale ") + payment.saleNo,
                     {.size = 14, .weight = 700, .tabular = true});
  // The line joins method, amount and sale number and can be wider than the dialog, so it may
  // wrap.
  what->setWordWrap(true);
  column->addWidget(what);
  auto* field = new ZtkTextField(QStringLiteral("Reason (required)"));
  field->setObjectName(QStringLiteral("reason"));
  column->addWidget(field);
  column->addWidget(new InlineAlert(
      InlineAlert::Tone::Warning,
      QStringLiteral(
          "Declining does not return stock. Handle the sale through the returns process.")));
  dialog->setContent(new DialogBody(child, kDialogHeight, kDialogWidth));

  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* accept = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Decline"));
  accept->setObjectName(QStringLiteral("accept"));
  dialog->addAction(cancel);
  dialog->addAction(accept);
  dialog->setInitialFocus(field->lineEdit());
  // Without a reason, "Decline" only closes the dialog.
  auto answer = [dialog, field] {
    // Trimmed for the test, so a reason made of spaces counts as none.
    if (field->text().trimmed().isEmpty())
      dialog->reject();
    else
      dialog->accept();
  };
  connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  connect(accept, &QAbstractButton::clicked, dialog, answer);
  // Enter runs the same check as the button; connected straight to accept, it would let an empty
  // reason through.
  connect(field, &ZtkTextField::submitted, dialog, answer);
  QPointer<ReconciliationScreen> self(this);
  connect(dialog, &QDialog::finished, dialog, [self, payment, field](int result) {
    // Being accepted also means that the reason is not blank, since the check above is the way
    // these controls accept the dialog.
    if (!self || result != QDialog::Accepted) return;
    // Passes the reason as typed, including any spaces around it.
    self->state_->decline(payment, field->text());
  });
  dialog->open();
  return dialog;
}
