/*
 * Takes the payment for a sale, from picking a method to handing the outcome to whoever opened the
 * page. Taps and keys reach small handlers that change state_, the record of the payment lines,
 * and then show it with _syncReference() and refresh(). _complete() checks that state and starts a
 * CheckoutRun; its result comes to onRecorded(), which shows a failure on the page or goes on to
 * the done dialog or _finish(). Leaving goes through closeWith(), which reports the outcome once
 * and pops the page. One set of cards serves two layouts, and applyLayout() moves them between the
 * two.
 */
#include "screens/tender_screen/tender_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "screens/tender_screen/done_dialog.h"
#include "screens/tender_screen/sale_summary.h"
#include "screens/tender_screen/tender_parts.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/flow_layout.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/num_pad.h"
#include "ui/page_scaffold.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "util/money.h"

namespace {
// These strings name a method in state_, on the buttons and for the shortcuts, so they must match
// what TenderState expects.
const QString kCash = QStringLiteral("cash");
const QString kMpesa = QStringLiteral("mpesa_manual");
const QString kBank = QStringLiteral("bank");
constexpr int kGap = 12;

// A white card with its content padded.
ZtkCard* card(QWidget* content, const char* name, int padding = 14) {
  auto* c = new ZtkCard;
  c->setObjectName(QString::fromLatin1(name));
  auto* column = new QVBoxLayout(c);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(0);
  column->addWidget(content);
  return c;
}

QLabel* smallHeading(const QString& text) {
  return ZtkText::label(
      text, {.size = 11.5, .weight = 800, .color = ZtkColors::inkSoft, .letterSpacing = 1});
}

QVBoxLayout* column(QWidget* w, int spacing = 0) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

// A frameless vertical scroller over the page's own colours holding a
// column with `spacing`; returns the column.
QVBoxLayout* scroller(QScrollArea* area, const char* name, int spacing) {
  area->setObjectName(QString::fromLatin1(name));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  auto* host = new QWidget;
  QVBoxLayout* col = column(host, spacing);
  area->setWidget(host);
  host->setAutoFillBackground(false);  // setWidget fills it
  return col;
}

// Takes one ASCII digit only; QChar's own digit test would also let in the digits of other
// scripts.
bool isDigit(const QString& text) {
  return text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}
}  // namespace

// The cards are built first without a place, then the two views with empty slots, and
// applyLayout() puts the cards into one of them. state_ reads p_ because params has been moved
// from by then, so p_ must be declared before state_.
TenderScreen::TenderScreen(Params params, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), state_(p_.items, p_.orderDiscount) {
  setObjectName(QStringLiteral("tenderScreen"));
  // The page's key handler: it keeps the keyboard unless the reference field
  // has it.
  setFocusPolicy(Qt::StrongFocus);
  if (!p_.print) p_.print = defaultPrintReceipt();

  totals_ = buildTotals();
  methods_ = buildMethods();
  amountCard_ = buildAmount();
  keypad_ = buildKeypad();
  payments_ = buildPayments();
  complete_ = new CompleteButton;
  complete_->setObjectName(QStringLiteral("completeButton"));
  // The button stays the same widget after a refusal; a click follows the state at that moment, as
  // the label does in refresh().
  connect(complete_, &QAbstractButton::clicked, this, [this] {
    if (state_.rejected())
      _back();
    else
      _complete();
  });
  // The panel has no way to take new figures later, so the sale must be settled before the page
  // opens.
  summary_ = new SaleSummaryPanel({state_.items(), p_.customerName, p_.customerPhone, p_.note,
                                   state_.itemCount(), state_.subtotal(), state_.discount(),
                                   state_.total()});

  // Side by side: the summary at the left; at the right the totals, the
  // method, amount and payment cards beside the keypad, and the button.
  wideView_ = new QWidget;
  wideView_->setObjectName(QStringLiteral("tenderWide"));
  auto* wideRow = new QHBoxLayout(wideView_);
  wideRow->setContentsMargins(0, 0, 0, 0);
  wideRow->setSpacing(kGap);
  // The slots stay empty until applyLayout() fills them. The middle column has the stretch: it
  // gets the width that the summary and the keypad, both of fixed width, leave over.
  wideSide_ = new QVBoxLayout;
  wideRow->addLayout(wideSide_);
  auto* right = new QVBoxLayout;
  right->setSpacing(kGap);
  wideRight_ = new QVBoxLayout;  // the totals
  right->addLayout(wideRight_);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(kGap);
  wideLeft_ = new QVBoxLayout;
  wideLeft_->setSpacing(kGap);
  middle->addLayout(wideLeft_, 1);
  wideKeypad_ = new QVBoxLayout;
  middle->addLayout(wideKeypad_);
  right->addLayout(middle, 1);
  wideRow->addLayout(right, 1);
  completeSlot_ = new QVBoxLayout;
  right->addLayout(completeSlot_);

  // One scrolling column.
  narrowView_ = new QScrollArea;
  narrowColumn_ = scroller(narrowView_, "tenderNarrow", kGap);
  // Room for the scroll bar beside the cards.
  narrowColumn_->setContentsMargins(0, 0, 12, 0);

  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("tenderBody"));
  auto* bodyColumn = column(body_);
  bodyColumn->addWidget(wideView_);
  bodyColumn->addWidget(narrowView_);

  PageScaffold::Params page;
  page.title = QStringLiteral("Take payment");
  // One pass over the pattern: the customer's name is the cashier's typing
  // and may hold "%2" itself.
  page.subtitle =
      QStringLiteral("%1 · %2 %3 · Esc returns to the sale")
          .arg(p_.customerName.isEmpty() ? QStringLiteral("Walk-in customer") : p_.customerName,
               QString::number(state_.itemCount()),
               state_.itemCount() == 1 ? QStringLiteral("item") : QStringLiteral("items"));
  if (p_.offline) {
    offlinePill_ =
        new StatusPill(QStringLiteral("Offline · syncs later"), ZtkColors::warning, "cloud");
    offlinePill_->setObjectName(QStringLiteral("offlinePill"));
    page.actions = {offlinePill_};
  }
  page.body = body_;
  page.onBack = [this] { _back(); };
  page_ = new PageScaffold(std::move(page));
  auto* outer = column(this);
  outer->addWidget(page_);
  // The page body's size decides the layout.
  if (body_->parentWidget()) body_->parentWidget()->installEventFilter(this);
  // The keypad's own resize decides the height of its keys, in eventFilter().
  keypad_->installEventFilter(this);

  // This comes before refresh(), which sizes the payment list by wide_, and wide_ is decided here.
  applyLayout();
  _syncReference();
  refresh();
}

TenderScreen::~TenderScreen() = default;

// ---- the parts --------------------------------------------------------------

QWidget* TenderScreen::buildTotals() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(0);
  due_ = new TotalsSegment;
  due_->setObjectName(QStringLiteral("totalDue"));
  received_ = new TotalsSegment;
  received_->setObjectName(QStringLiteral("received"));
  change_ = new TotalsSegment;
  change_->setObjectName(QStringLiteral("changeDue"));
  for (TotalsSegment* s : {due_, received_, change_}) row->addWidget(s, 1);
  return card(bar, "totalsBar", 0);
}

QWidget* TenderScreen::buildMethods() {
  auto* content = new QWidget;
  auto* col = column(content, 12);
  auto* heading = new StepHeading(QStringLiteral("1"), QStringLiteral("Payment method"),
                                  QStringLiteral("Shortcuts F1 · F2 · F3"));
  heading->setObjectName(QStringLiteral("methodHeading"));
  col->addWidget(heading);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  struct Face {
    QString method, label, icon, key;
  };
  // The keys named here are only shown; keyPressEvent() maps F1, F2 and F3 itself, so both places
  // must change together.
  const Face faces[] = {{kCash, "Cash", "cash", "F1"},
                        {kMpesa, "M-Pesa", "phone", "F2"},
                        {kBank, "Bank", "card", "F3"}};
  for (const Face& f : faces) {
    auto* b = new MethodButton(f.method, f.label, f.icon, f.key);
    b->setObjectName(QStringLiteral("method_") + f.method);
    // The method is captured by value, because faces ends with this function.
    connect(b, &QAbstractButton::clicked, this, [this, m = f.method] { _addMethod(m); });
    methodButtons_.append(b);
    row->addWidget(b, 1);
  }
  col->addLayout(row);
  return card(content, "methodCard");
}

QWidget* TenderScreen::buildAmount() {
  auto* content = new QWidget;
  auto* col = column(content);
  amountHeading_ = new StepHeading(QStringLiteral("2"), QString(), QString());
  amountHeading_->setObjectName(QStringLiteral("amountHeading"));
  col->addWidget(amountHeading_);
  col->addSpacing(6);
  auto* figure = new QHBoxLayout;
  figure->setSpacing(12);
  amount_ = ZtkText::label(QString(), ZtkText::money(32));
  amount_->setObjectName(QStringLiteral("amountShown"));
  figure->addWidget(amount_, 0, Qt::AlignBaseline);
  autoNote_ = ZtkText::label(QStringLiteral("Exact amount · type to change"),
                             {.size = 12.5, .color = ZtkColors::muted});
  autoNote_->setObjectName(QStringLiteral("autoNote"));
  figure->addWidget(autoNote_, 0, Qt::AlignBaseline);
  figure->addStretch(1);
  col->addLayout(figure);
  col->addSpacing(8);

  // Quick cash, for no line or a cash line; the amounts wrap under the
  // heading when the card is narrow.
  quickRow_ = new QWidget;
  quickRow_->setObjectName(QStringLiteral("quickCash"));
  auto* quick = new FlowLayout(quickRow_, 6, 6);
  quick->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QWidget;
  auto* headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 0, 4, 0);
  headingRow->addWidget(smallHeading(QStringLiteral("QUICK CASH")));
  // A quick cash button is 44 high too, so the heading, the text and the buttons line up in the
  // flow.
  heading->setFixedHeight(44);
  quick->addWidget(heading);
  covered_ = ZtkText::label(QStringLiteral("The sale is fully covered"),
                            {.size = 13, .color = ZtkColors::muted});
  covered_->setObjectName(QStringLiteral("fullyCovered"));
  covered_->setFixedHeight(44);
  // The heading and this text stay first in the flow; refreshQuickCash() adds its buttons after
  // them.
  quick->addWidget(covered_);
  col->addWidget(quickRow_);

  // The reference, for M-Pesa and bank.
  referenceBox_ = new QWidget;
  auto* refColumn = column(referenceBox_, 6);
  reference_ = new ZtkTextField;
  reference_->setObjectName(QStringLiteral("referenceField"));
  reference_->lineEdit()->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
  reference_->lineEdit()->installEventFilter(this);
  connect(reference_, &ZtkTextField::textEdited, this, [this](const QString& text) {
    // Codes are written in capitals; typed in small letters they turn so.
    QLineEdit* edit = reference_->lineEdit();
    if (text != text.toUpper()) {
      // setText() moves the cursor to the end, so its place is put back: an "a" typed after the K
      // of SK4 gives SKa4 with the cursor at 3, then SKA4 with the cursor still at 3.
      // QLineEdit::setText() does not emit textEdited, so the change does not start another round.
      const int at = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(at);
    }
    // Read from the field, because text may still hold the small letters.
    state_.setReference(edit->text());
    refresh();
  });
  refColumn->addWidget(reference_);
  referenceHelp_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::warning});
  referenceHelp_->setObjectName(QStringLiteral("referenceHelp"));
  referenceHelp_->setWordWrap(true);
  refColumn->addWidget(referenceHelp_);
  col->addWidget(referenceBox_);

  // The error and the gap above it take room only while there is an error,
  // leaving it to the payments panel below.
  auto* errorBox = new QWidget;
  auto* errorColumn = column(errorBox);
  errorColumn->setContentsMargins(0, 10, 0, 0);
  error_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  error_->setObjectName(QStringLiteral("tenderError"));
  errorColumn->addWidget(error_);
  col->addWidget(errorBox);
  return card(content, "amountCard");
}

QWidget* TenderScreen::buildKeypad() {
  auto* content = new QWidget;
  auto* col = column(content, 12);
  auto* head = new QHBoxLayout;
  head->addWidget(smallHeading(QStringLiteral("KEYPAD")));
  head->addStretch(1);
  keypadHint_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  keypadHint_->setObjectName(QStringLiteral("keypadHint"));
  head->addWidget(keypadHint_);
  col->addLayout(head);
  // Taps on the pad and digits from the keyboard meet in _padKey(), so both edit the amount by the
  // same rules.
  numPad_ = new NumPad([this](const QString& key) { _padKey(key); }, 56);
  numPad_->setObjectName(QStringLiteral("tenderPad"));
  col->addWidget(numPad_);
  col->addStretch(1);
  return card(content, "keypadPanel", 14);
}

QWidget* TenderScreen::buildPayments() {
  auto* content = new QWidget;
  auto* col = column(content, 8);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(ZtkText::label(QStringLiteral("Payments on this sale"),
                                 ZtkText::style(ZtkText::Role::titleMedium).withWeight(700)));
  paymentsHint_ = headingHint();
  paymentsHint_->setObjectName(QStringLiteral("paymentsHint"));
  head->addWidget(paymentsHint_, 1);
  col->addLayout(head);
  noPayments_ = ZtkText::label(QStringLiteral("No payment yet — pick a payment method above."),
                               {.size = 13, .color = ZtkColors::muted});
  noPayments_->setObjectName(QStringLiteral("noPayments"));
  noPayments_->setWordWrap(true);
  col->addWidget(noPayments_);
  // Compact, so that a split (two lines) shows whole on a 1366 x 768 screen.
  paymentsScroll_ = new QScrollArea;
  paymentRows_ = scroller(paymentsScroll_, "paymentsScroll", 6);
  // Keeps a few rows together at the top instead of spreading them over the panel's height.
  paymentRows_->setAlignment(Qt::AlignTop);
  col->addWidget(paymentsScroll_, 1);
  return card(content, "paymentsPanel", 12);
}

// ---- layout -----------------------------------------------------------------

void TenderScreen::applyLayout() {
  const QWidget* area = body_->parentWidget() ? body_->parentWidget() : this;
  // Both limits must be met: a wide but low page gets the scrolling column as well.
  const bool wide = area->width() >= kWideWidth && area->height() >= kWideHeight;
  // A resize that keeps the view moves no card and only picks the column widths again: 400 and 340
  // when the area is at least 1400 wide, else 340 and 300. laidOut_ lets the first call through
  // whatever wide_ holds.
  if (laidOut_ && wide == wide_) {
    if (wide_) {
      const bool large = area->width() >= 1400;
      summary_->setFixedWidth(large ? 400 : 340);
      keypad_->setFixedWidth(large ? 340 : 300);
    }
    return;
  }
  laidOut_ = true;
  wide_ = wide;
  if (wide_) {
    // addWidget() takes a card out of the layout it was in and gives it a new parent, so the cards
    // keep their contents and connections through the move.
    wideSide_->addWidget(summary_);
    wideRight_->addWidget(totals_);
    wideLeft_->addWidget(methods_);
    wideLeft_->addWidget(amountCard_);
    wideLeft_->addWidget(payments_, 1);
    wideKeypad_->addWidget(keypad_);
    completeSlot_->addWidget(complete_);
    const bool large = area->width() >= 1400;
    summary_->setMinimumWidth(0);
    summary_->setFixedWidth(large ? 400 : 340);
    keypad_->setFixedWidth(large ? 340 : 300);
    summary_->setLinesScroll(true);
    paymentsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lifts the fixed height that refreshPayments() gives the list in the narrow column; if it
    // stayed, the list could not fill the panel.
    paymentsScroll_->setMinimumHeight(0);
    paymentsScroll_->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    for (QWidget* w : {totals_, methods_, amountCard_, keypad_, payments_,
                       static_cast<QWidget*>(complete_), static_cast<QWidget*>(summary_)})
      narrowColumn_->addWidget(w);
    // setFixedWidth() sets the least and the greatest width, so both must be opened again before
    // the cards can fill the column.
    summary_->setMinimumWidth(0);
    summary_->setMaximumWidth(QWIDGETSIZE_MAX);
    keypad_->setMinimumWidth(0);
    keypad_->setMaximumWidth(QWIDGETSIZE_MAX);
    summary_->setLinesScroll(false);
    numPad_->setKeyHeight(56);
    paymentsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // A widget that gets a new parent is hidden until it is shown again.
  for (QWidget* w : {totals_, methods_, amountCard_, keypad_, payments_,
                     static_cast<QWidget*>(complete_), static_cast<QWidget*>(summary_)})
    w->show();
  wideView_->setVisible(wide_);
  narrowView_->setVisible(!wide_);
  // The height of the payment list depends on wide_, which has just been set.
  refreshPayments();
}

bool TenderScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (body_ && watched == body_->parentWidget()) applyLayout();
    if (watched == keypad_ && wide_) {
      // The keys share the panel's height: (height − 4) / 4 − 6, within 40 and 92.
      const int head = keypadHint_->sizeHint().height() + 12 + 28;
      // head is what lies around the keys: the hint's line, 12 of spacing and twice 14 of padding.
      // With a hint 16 high, a panel of 400 gives head 56 and keys of 79; one of 500 gives 104,
      // held to 92, and one of 220 gives 34, raised to 40.
      const int keys = (keypad_->height() - head - 4) / 4 - 6;
      numPad_->setKeyHeight(qBound(40, keys, 92));
    }
  }
  // The filter sees a key before the line edit does. Plain Escape and Enter are used up here; the
  // rest go on into the field, scanned characters too, which are taken back if the Enter after
  // them shows a scan.
  if (reference_ && watched == reference_->lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      _back();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // A repeat is used up without effect, so a held Enter acts once.
      if (key->isAutoRepeat()) return true;
      // A code scanned into the field is not a reference, and completes nothing.
      if (referenceScan_.enter()) {
        _scanned(beforeReference_);
        return true;
      }
      // Enter ends the typing of a reference: the page takes the keyboard back, and the sale goes
      // on to completion only when nothing is left to pay.
      focusKeys();
      if (state_.balance() < 1) _complete();
      return true;
    }
    // A run's first character finds the reference as it was before the run.
    if (referenceScan_.press(key->key(), key->modifiers(), key->text(), key->isAutoRepeat()))
      beforeReference_ = state_.typing();
  }
  return QWidget::eventFilter(watched, event);
}

void TenderScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyLayout();
}

void TenderScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // After the first frame the key handler takes the keyboard.
  QPointer<TenderScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && !self->reference_->lineEdit()->hasFocus()) self->focusKeys();
  });
}

// ---- showing the state ------------------------------------------------------

void TenderScreen::refresh() {
  // Brings the widgets in line with state_ and does not change it. The text of the reference field
  // is left alone, because this also runs on each edit made there and setting the text would
  // disturb the cursor; _syncReference() sets it when the selected line may have changed.
  const Tender* sel = state_.selectedTender();
  // No other method can be picked while the sale is being recorded or after it was refused.
  const bool locked = state_.busy() || state_.rejected();

  due_->set(QStringLiteral("TOTAL DUE"), money(state_.total()), ZtkColors::ink);
  received_->set(QStringLiteral("RECEIVED"), money(state_.tendered()), ZtkColors::ink);
  // The order decides: a change of 200 shows CHANGE DUE on the success fill, no change with
  // nothing remaining shows it as 0 without a fill, and 300 remaining shows STILL TO PAY instead.
  if (state_.change() >= 1)
    change_->set(QStringLiteral("CHANGE DUE"), money(state_.change()), ZtkColors::success,
                 ZtkColors::successSoft);
  else if (state_.remaining() < 1)
    change_->set(QStringLiteral("CHANGE DUE"), money(0), ZtkColors::ink);
  else
    change_->set(QStringLiteral("STILL TO PAY"), money(state_.remaining()), ZtkColors::brandDeep,
                 ZtkColors::brandSoft);

  for (MethodButton* b : methodButtons_) {
    b->setHighlighted(sel && sel->method == b->method());
    b->setEnabled(!locked);
  }

  if (!sel) {
    amountHeading_->setTitle(QStringLiteral("Amount received"));
    amountHeading_->setHint(QStringLiteral("Pick a payment method first"));
    amount_->setText(money(0));
    ZtkText::apply(amount_, ZtkText::money(32, {.color = ZtkColors::faint}));
  } else {
    amountHeading_->setTitle(sel->isCash() ? QStringLiteral("Cash received")
                                           : TenderState::methodLabel(sel->method) +
                                                 QStringLiteral(" amount"));
    amountHeading_->setHint(QStringLiteral("Type it, use the keypad or tap a quick amount"));
    amount_->setText(money(sel->amount));
    ZtkText::apply(amount_, ZtkText::money(32));
  }
  autoNote_->setVisible(sel && sel->autoLine);
  // With no line yet the card is laid out for cash, since typing then starts a cash payment. Where
  // cashPlace is false, sel is not null, so the branch below may use it without a check.
  const bool cashPlace = !sel || sel->isCash();
  quickRow_->setVisible(cashPlace);
  referenceBox_->setVisible(!cashPlace);
  if (cashPlace) {
    refreshQuickCash();
  } else {
    reference_->setLabel(sel->method == kBank ? QStringLiteral("Bank transaction reference")
                                              : QStringLiteral("M-Pesa code (e.g. SKL4ABC123)"));
    referenceHelp_->setText(
        QStringLiteral("Hand over goods only after this %1 payment is confirmed.")
            .arg(state_.selectedMethodLabel()));
  }
  // The parent is errorBox, which also holds the gap; hiding the alert alone would leave an empty
  // strip of 10.
  error_->parentWidget()->setVisible(state_.error().has_value());
  if (state_.error()) error_->setMessage(*state_.error());

  keypadHint_->setText(sel ? QStringLiteral("Edits ") + TenderState::methodLabel(sel->method)
                           : QStringLiteral("Starts a cash payment"));
  refreshPayments();

  // After a refusal the button only leads back. It shows no key cap, though Enter does the same,
  // because _complete() also goes back then.
  if (state_.rejected()) {
    complete_->set(QStringLiteral("Back to order"), QStringLiteral("back"), !state_.busy(), false,
                   false);
  } else {
    QString text;
    if (state_.balance() < 1)
      text = state_.change() < 1
                 ? QStringLiteral("Complete sale")
                 : QStringLiteral("Complete sale  ·  Give change ") + money(state_.change());
    else
      text = QStringLiteral("Still to pay ") + money(state_.balance());
    // balance() chose the words above, while canComplete() decides whether the button can be
    // pressed.
    complete_->set(text, QStringLiteral("check"), state_.canComplete(), state_.busy(), true);
  }
}

void TenderScreen::refreshQuickCash() {
  const QList<qint64> amounts = state_.quickCash();
  covered_->setVisible(amounts.isEmpty());
  // The same amounts keep their buttons, so a digit that does not change the list does not replace
  // them.
  if (amounts == quickShown_ && quickButtons_.size() == amounts.size()) return;
  quickShown_ = amounts;
  qDeleteAll(quickButtons_);
  quickButtons_.clear();
  for (int i = 0; i < amounts.size(); ++i) {
    const qint64 value = amounts[i];
    // Only the first amount is called exact, so quickCash() must list the exact one first: 850,
    // 900 and 1000 give "Exact" on 850 and two plain buttons.
    auto* b =
        new QuickCashButton((i == 0 ? QStringLiteral("Exact ") : QString()) + money(value), value);
    b->setObjectName(QStringLiteral("quickCash%1").arg(i));
    connect(b, &QAbstractButton::clicked, this, [this, value] { _quick(value); });
    quickRow_->layout()->addWidget(b);
    quickButtons_.append(b);
  }
}

void TenderScreen::refreshPayments() {
  const QList<Tender>& tenders = state_.tenders();
  paymentsHint_->setText(
      tenders.size() < 2 ? QStringLiteral("To split: lower the amount, then pick another method")
                         : QStringLiteral("Select a line to edit · Del removes it"));
  noPayments_->setVisible(tenders.isEmpty());
  paymentsScroll_->setVisible(!tenders.isEmpty());
  while (rows_.size() > tenders.size()) delete rows_.takeLast();
  // Rows are added and dropped only at the end and filled again below, so row i shows line i and
  // the index held by its connections stays right. Removing the first of two lines drops the
  // second row and puts the remaining line into the first.
  while (rows_.size() < tenders.size()) {
    auto* row = new PaymentRow;
    const int index = int(rows_.size());
    row->setObjectName(QStringLiteral("paymentRow%1").arg(index));
    connect(row, &QAbstractButton::clicked, this, [this, index] { _select(index); });
    connect(row, &PaymentRow::removeAsked, this, [this, index] { _removeTender(index); });
    paymentRows_->insertWidget(index, row);
    rows_.append(row);
  }
  for (int i = 0; i < tenders.size(); ++i) {
    const Tender& t = tenders[i];
    QString detail;
    QColor color = ZtkColors::muted;
    // Cash needs nothing more. For the other methods a reference of blanks counts as missing and
    // is marked as danger, while one that was given is still shown as pending.
    if (t.isCash()) {
      detail = QStringLiteral("Confirmed when the sale completes");
    } else if (t.reference.trimmed().isEmpty()) {
      detail = QStringLiteral("Reference needed");
      color = ZtkColors::danger;
    } else {
      detail = QStringLiteral("Ref %1 · pending verification").arg(t.sentReference());
      color = ZtkColors::warning;
    }
    // With no line selected, selected() is empty and equals no index, so no row is marked. Removal
    // is off while the sale is being recorded.
    rows_[i]->set(TenderState::iconFor(t.method), TenderState::methodLabel(t.method), detail, color,
                  money(t.amount), state_.selected() == i, !state_.busy());
  }
  // The selected line stays in sight in a short panel.
  // (after the rows are laid out).
  if (const auto selected = state_.selected(); selected && *selected < rows_.size()) {
    // The row may be deleted before the timer fires, so it is held by a guarded pointer.
    QPointer<PaymentRow> row = rows_[*selected];
    QTimer::singleShot(0, this, [this, row] {
      if (row) paymentsScroll_->ensureWidgetVisible(row, 0, 0);
    });
  }
  // In the narrow column the rows take the room they need.
  if (!wide_) {
    // The page scrolls as a whole there, so the list is fixed at the height of its rows and needs
    // no scrolling of its own.
    paymentsScroll_->widget()->adjustSize();
    paymentsScroll_->setFixedHeight(paymentRows_->sizeHint().height());
  }
}

// Puts the selected line's reference into the field, or empties the field for cash or no line.
// Handlers that may change the selection must call it, or the field would go on showing another
// line's reference.
void TenderScreen::_syncReference() {
  const Tender* sel = state_.selectedTender();
  reference_->setText(sel && !sel->isCash() ? sel->reference : QString());
}

// A closing page must not pull the keyboard back from whatever is opened after it.
void TenderScreen::focusKeys() {
  if (!closing_) setFocus(Qt::OtherFocusReason);
}

void TenderScreen::focusReference() {
  if (closing_ || !referenceBox_->isVisible()) return;
  reference_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// ---- operations -------------------------------------------------------------

void TenderScreen::_addMethod(const QString& method) {
  // When state_ turns the method down, nothing is redrawn and the focus stays where it is.
  if (!state_.addMethod(method)) return;
  _syncReference();
  refresh();
  if (method == kCash) {
    focusKeys();
    return;
  }
  // The page takes the keyboard at once and hands it to the field from the event loop. If cash is
  // picked in between, focusReference() finds the box hidden and does nothing.
  focusKeys();
  QPointer<TenderScreen> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->focusReference();
  });
}

void TenderScreen::_select(int index) {
  state_.select(index);
  _syncReference();
  refresh();
  const Tender* sel = state_.selectedTender();
  // A cash line leaves the keyboard with the page, where digits edit the amount; the other methods
  // put the cursor into the reference field.
  if (!sel || sel->isCash())
    focusKeys();
  else
    focusReference();
}

void TenderScreen::_removeTender(int index) {
  if (!state_.removeTender(index)) return;
  _syncReference();
  refresh();
  focusKeys();
}

void TenderScreen::_padKey(const QString& key) {
  if (!state_.padKey(key)) return;
  // A digit with no line selected starts a cash payment, so the field is brought in line too.
  // Unlike _quick(), this leaves the focus alone.
  _syncReference();
  refresh();
}

void TenderScreen::_quick(qint64 amount) {
  if (!state_.quick(amount)) return;
  _syncReference();
  refresh();
  focusKeys();
}

// The order of the steps matters: Escape works even from the reference field, a focused field
// keeps its other keys, and the scan guard sees a key before a digit changes the amount.
void TenderScreen::keyPressEvent(QKeyEvent* e) {
  // Keys of the number pad carry a modifier of their own; with it removed they count as plain
  // keys.
  const auto mods = e->modifiers() & ~Qt::KeypadModifier;
  if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
    e->accept();
    _back();
    return;
  }
  // The reference field keeps what is typed into it.
  if (reference_->lineEdit()->hasFocus()) {
    e->ignore();
    return;
  }
  const bool repeat = e->isAutoRepeat();
  const bool digit = mods == Qt::NoModifier && isDigit(e->text());
  // A printable key (a letter too, though the page takes only digits)
  // extends the scanner's run or starts one; Shift alone and a held key's
  // repeats leave it as it is; any other key ends it.
  if (keysScan_.press(e->key(), e->modifiers(), e->text(), repeat)) beforeKeys_ = state_.typing();
  // The digit changes the amount at once, before it is known whether a scanner is typing.
  // beforeKeys_, saved above at the first key of a run, lets _scanned() take it back. A held digit
  // repeats.
  if (digit) {
    e->accept();
    _padKey(e->text());
    return;
  }
  if (e->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
    e->accept();
    _padKey(QStringLiteral("back"));
    return;
  }
  // Past this point only a first press without modifiers acts. Holding Del removes one line, not
  // one per repeat, and a held Enter does not act again. The repeats of the page's own keys are
  // accepted so that no parent sees them.
  if (repeat || mods != Qt::NoModifier) {
    // Held keys repeat only digits and Backspace.
    const bool ours = e->key() == Qt::Key_Delete || e->key() == Qt::Key_Return ||
                      e->key() == Qt::Key_Enter || e->key() == Qt::Key_F1 ||
                      e->key() == Qt::Key_F2 || e->key() == Qt::Key_F3;
    if (ours && repeat && mods == Qt::NoModifier)
      e->accept();
    else
      e->ignore();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Delete:
      if (state_.selected()) _removeTender(*state_.selected());
      break;
    case Qt::Key_Return:
    // press() left the run as it was for Enter, so enter() can still judge it. Eight digits 10 ms
    // apart with Enter 10 ms later bring back the amount from before the first digit; the same
    // digits typed slowly go to _complete().
    case Qt::Key_Enter:
      // The digits before it were a barcode, not the cash received.
      if (keysScan_.enter())
        _scanned(beforeKeys_);
      else
        _complete();
      break;
    case Qt::Key_F1:
      _addMethod(kCash);
      break;
    case Qt::Key_F2:
      _addMethod(kMpesa);
      break;
    case Qt::Key_F3:
      _addMethod(kBank);
      break;
    default:
      e->ignore();
      return;
  }
  e->accept();
}

// Puts back what was there before the scan, the amount or the reference, and completes nothing.
// _syncReference() is needed because the scan may have been typed into the field.
void TenderScreen::_scanned(const TenderState::Typing& before) {
  state_.undoScan(before);
  _syncReference();
  refresh();
}

// ---- completing -------------------------------------------------------------

void TenderScreen::_complete() {
  // A second Enter or tap while the sale is being recorded ends here, so it does not start another
  // run.
  if (closing_ || state_.busy() || state_.done()) return;
  if (state_.rejected()) {
    _back();
    return;
  }
  // On a failure the page shows the state again, with the error it holds, and the cursor goes to
  // the field if a reference is what is missing. Nothing has been started by then.
  if (const auto failure = state_.check()) {
    _syncReference();
    refresh();
    if (failure->needsReference) focusReference();
    return;
  }
  // Busy is set and shown before the run starts: the button turns into the progress circle, the
  // methods are locked and _complete() refuses a second call.
  state_.start();
  refresh();
  SaleDraft sale;
  sale.items = state_.items();
  sale.paid = state_.paid();
  sale.subtotal = state_.subtotal();
  sale.discount = state_.discount();
  sale.total = state_.total();
  sale.customerName = p_.customerName;
  sale.customerPhone = p_.customerPhone;
  sale.note = p_.note;
  sale.offline = p_.offline;
  sale.approval = p_.approval;
  // The run may outlast the page, so its callbacks hold a guarded pointer and do nothing once the
  // page is destroyed.
  QPointer<TenderScreen> self(this);
  CheckoutRun::start({.store = p_.store,
                      .api = p_.api,
                      .sale = std::move(sale),
                      .saleRef = p_.saleRef,
                      .print = p_.print},
                     this,
                     {.queued =
                          [self](bool queued) {
                            if (self && self->queued_) self->queued_(queued);
                          },
                      .done =
                          [self](const CheckoutRun::Result& result) {
                            if (self) self->onRecorded(result);
                          }});
}

// True once the page is closing or its navigator no longer holds it. A page without a navigator is
// gone only when it is closing.
bool TenderScreen::gone() const {
  if (closing_) return true;
  Navigator* nav = Navigator::of(const_cast<TenderScreen*>(this));
  return nav && nav->indexOf(const_cast<TenderScreen*>(this)) < 0;
}

void TenderScreen::onRecorded(const CheckoutRun::Result& result) {
  if (gone()) return;
  switch (result.kind) {
    case CheckoutRun::Result::Kind::notSaved:
      // The page stays open with the reason shown; a full disk gets a text of its own.
      state_.failed(
          QString::fromLatin1(p_.store->lastWriteFailure() == KeyValueStore::WriteFailure::DiskFull
                                  ? CheckoutRun::kDiskFullText
                                  : CheckoutRun::kNotSavedText));
      refresh();
      focusKeys();
      return;
    case CheckoutRun::Result::Kind::refused:
      state_.refused(QStringLiteral("The server did not accept this sale: %1. Go back to the order "
                                    "to fix it and try again.")
                         .arg(result.refusal));
      refresh();
      focusKeys();
      return;
    case CheckoutRun::Result::Kind::recorded:
      break;
  }
  // These are kept before finished(): from then on _back() may see done() and go to _finish(),
  // which needs the receipt. A recorded result must carry one, as it is used below without a
  // check.
  _receipt = result.receipt;
  _savedOffline = !result.accepted;
  _printed = result.printed;
  state_.finished();
  refresh();
  // The dialog opens only for a failed print or a payment still pending; otherwise the page closes
  // at once.
  if (result.printError || _receipt->hasPendingPayment())
    _showDoneDialog(*_receipt, result.printError);
  else
    _finish();
}

void TenderScreen::_showDoneDialog(const ReceiptData& receipt,
                                   const std::optional<QString>& printError) {
  QPointer<TenderScreen> self(this);
  // The first callback notes that the receipt was printed, which _finish() passes on to the
  // closing message. The second finishes the page unless it is already gone.
  doneDialog_ = showDoneDialog(
      this,
      {.store = p_.store,
       .receipt = receipt,
       .printError = printError,
       .savedOffline = _savedOffline,
       .print = p_.print},
      [self] {
        if (self) self->_printed = true;
      },
      [self] {
        if (self && !self->gone()) self->_finish();
      });
}

void TenderScreen::_finish() {
  if (!_receipt) return;
  closeWith({.completed = true,
             .receipt = _receipt,
             .rejected = false,
             .message = doneMessage(*_receipt, _printed, p_.store->hasPrinter(), _savedOffline)});
}

void TenderScreen::_back() {
  // Leaving does not undo a recorded sale: it is reported as completed. While the sale is being
  // recorded, leaving is refused, because the outcome is not known yet.
  if (state_.done()) {
    _finish();
    return;
  }
  if (state_.busy()) return;
  closeWith({.completed = false, .receipt = std::nullopt, .rejected = state_.rejected()});
}

void TenderScreen::closeWith(const CheckoutOutcome& outcome) {
  if (closing_) return;
  // Set before the calls below, which may lead back here: rejecting the dialog can run its closing
  // callback, and gone() and the check above then stop a second outcome.
  closing_ = true;
  if (doneDialog_) doneDialog_->reject();
  // closed_ is emptied before it is called, so the outcome is reported once even if the call leads
  // back to this page.
  if (closed_) std::exchange(closed_, {})(outcome);
  // This stays last, because the page may not outlive being popped and no member may be used after
  // it.
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}
