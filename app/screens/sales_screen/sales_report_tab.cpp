/*
 * Shows the figures of one report reply as tiles, takings and exception rows, and prints that
 * report after a preview. A load sets the loading flag, emits loadingChanged and calls render(),
 * which shows the spinner, an empty state with a retry button, or the page from buildReport(). The
 * report page is built anew from _report when a load ends, so state that must outlast it, such as
 * _printing, lives in the tab and is put onto the new widgets. Printing goes from _printReport()
 * through the dialog's result to print(), which holds _printing until the callback comes.
 */
#include "screens/sales_screen/sales_report_tab.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "screens/sales_screen/panel_parts.h"
#include "screens/sales_screen/report_printing.h"
#include "screens/sales_screen/sales_filters.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/dialog_body.h"
#include "ui/divider.h"
#include "ui/empty_state.h"
#include "ui/flow_layout.h"
#include "ui/metric_card.h"
#include "ui/section_card.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "util/money.h"

namespace {
constexpr int kTileWidth = 230;
constexpr int kTileGap = 12;

// A figure of the report as a whole number; 0 when missing or unreadable.
qint64 n(const Json& map, std::string_view key) {
  // Tested first, as the catch below covers only FormatError; an entry that is null or an array
  // counts as 0.
  if (!map.is_object()) return 0;
  try {
    return json::readInt(map, key);
  } catch (const FormatError&) {
    return 0;
  }
}

// The report preview: monospaced lines at 12 px, 1.4 apart.
class PaperLines : public QWidget {
 public:
  // The split keeps empty parts, so blank lines of the report keep their height in the preview.
  explicit PaperLines(const QString& text) : lines_(text.split(QLatin1Char('\n'))) {
    setObjectName(QStringLiteral("reportPreviewText"));
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPixelSize(12);
    font_.setStyleHint(QFont::Monospace);
    setAccessibleName(text);
  }
  QSize sizeHint() const override {
    // One row for each line plus 16 px above and below: 10 lines give 16 + 170 + 16 = 202.
    // paintEvent() starts at the same 16 px, so the two must change together.
    return QSize(420, 16 + int(lines_.size()) * lineHeight() + 16);
  }
  QStringList lines() const { return lines_; }

 protected:
  // Each line gets a rectangle one row high, set in 16 px from both sides. The rows step by the
  // lineHeight() that sizeHint() counts with, so at that size the last line ends 16 px above the
  // bottom edge.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ZtkColors::surfaceLow);
    p.setPen(ZtkColors::ink);
    p.setFont(font_);
    int y = 16;
    for (const QString& line : lines_) {
      ZtkText::draw(p, QRect(16, y, width() - 32, lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                    line);
      y += lineHeight();
    }
  }

 private:
  // 16.8 rounded up to whole pixels.
  static int lineHeight() { return 17; }  // 12 x 1.4
  QStringList lines_;
  QFont font_;
};

// Only exactly 1 takes the singular, so zero reads "0 transactions".
QString transactions(qint64 count) {
  return QString::number(count) +
         (count == 1 ? QStringLiteral(" transaction") : QStringLiteral(" transactions"));
}

}  // namespace

SalesReportTab::SalesReportTab(ApiClient* api, PosStore& store,
                               std::function<QWidget*()> exportButton, QWidget* parent)
    : QWidget(parent), api_(api), store_(store), exportButton_(std::move(exportButton)) {
  setObjectName(QStringLiteral("salesReportTab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  column->addWidget(stack_);
  // Made once and kept in the stack for the life of the tab, unlike page_, which render()
  // replaces.
  progress_ = centredSpinner(QStringLiteral("reportLoading"));
  stack_->addWidget(progress_);
  // Nothing is loading yet, so this shows the empty state with its "Reconnect" text until
  // _loadReport() is called.
  render();
}

QString SalesReportTab::cashierName() const {
  const auto boot = store_.boot();
  // Without boot data there is no staff name to print, so a general word stands in.
  return boot ? boot->staff.name : QStringLiteral("Cashier");
}

QString SalesReportTab::tillName() const {
  const QString name = store_.deviceName();
  return name.isEmpty() ? QStringLiteral("ZTK POS") : name;
}

QString SalesReportTab::paper() const {
  const QString mm = store_.paperSize();
  return mm.isEmpty() ? QStringLiteral("58") : mm;
}

// Starts a load and returns at once; the reply or the failure arrives later through done(). An
// earlier error is dropped at the start, so the empty state shows only the outcome of the latest
// attempts.
void SalesReportTab::_loadReport() {
  _reportLoading = true;
  _reportError.reset();
  // Emitted after the flag is set, because the listener in SalesScreen reads reportLoading()
  // rather than the signal's argument. done() keeps the same order when it clears the flag.
  Q_EMIT loadingChanged(true);
  render();
  auto done = [this] {
    _reportLoading = false;
    Q_EMIT loadingChanged(false);
    render();
  };
  // Overlapping loads each apply their own reply, in the order they come.
  api_->report()->then(
      this,
      [this, done](const Json& reply) {
        try {
          // fromJson() throws before the assignment takes place, so an unreadable reply leaves the
          // report already held as it was.
          _report = SalesReport::fromJson(reply);
        } catch (const FormatError&) {
          _reportError = QStringLiteral("Unexpected response from server.");
        }
        done();
      },
      [this, done](const ApiException& e) {
        // Status code 0 is taken to mean that no answer came from the server; other failures show
        // the message they carry.
        _reportError = e.statusCode == 0
                           ? QStringLiteral("No connection \u2014 the report needs the internet.")
                           : e.message;
        done();
      });
}

// Keeps the flag and the button in step. The button exists only while a report page does, so the
// flag is stored before the null test and buildReport() applies it to the next button.
void SalesReportTab::setPrinting(bool on) {
  _printing = on;
  if (!printButton_) return;
  printButton_->setEnabled(!on);
  printButton_->setBusy(on);
  printButton_->setText(on ? QStringLiteral("Printing\u2026") : QStringLiteral("Print report"));
}

void SalesReportTab::_printReport() {
  if (!_report || _printing) return;
  // A reload can replace _report while the dialog is open. The preview and the print both use this
  // copy and the names read below, so the paper carries the figures that were shown.
  const SalesReport report = *_report;  // the one held now
  const QString cashier = cashierName();
  const QString till = tillName();

  auto* dialog = new ZtkDialog(this, QStringLiteral("Print till report"));
  dialog->setObjectName(QStringLiteral("reportPreviewDialog"));
  dialog->setContent(
      new DialogBody(new PaperLines(tillReportPreview(report, cashier, paper(), till)), 0.75, 420));
  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("reportPreviewCancel"));
  auto* print = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Print"));
  print->setObjectName(QStringLiteral("reportPreviewPrint"));
  dialog->addAction(cancel);
  dialog->addAction(print);
  dialog->setInitialFocus(print);
  connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
  connect(print, &QAbstractButton::clicked, dialog, &QDialog::accept);
  // The connection belongs to the dialog, not to the tab, so the handler has to check that the tab
  // still exists before it prints.
  QPointer<SalesReportTab> self(this);
  connect(dialog, &QDialog::finished, dialog, [self, report, cashier, till](int result) {
    if (result == QDialog::Accepted && self) self->print(report, cashier, till);
  });
  dialog->open();
}

void SalesReportTab::print(const SalesReport& report, const QString& cashier, const QString& till) {
  // Tested again because _printReport() tested it when the preview opened, and the answer comes
  // later.
  if (_printing) return;
  setPrinting(true);
  printTillReport(store_, report, cashier, till, this, [this](std::optional<QString> error) {
    // Released before either message, on success as on failure; otherwise the button would stay
    // disabled and _printReport() would keep returning early.
    setPrinting(false);
    if (error)
      ZtkSnack::show(this, *error, 4000, ZtkColors::danger);
    else
      ZtkSnack::show(this, QStringLiteral("Till report sent to the printer."), 4000);
  });
}

// Chooses the page from _report, _reportLoading and _reportError. A held report wins over an
// error, so the error text appears only when there are no figures to show.
void SalesReportTab::render() {
  if (!_report) {
    if (_reportLoading) {
      stack_->setCurrentWidget(progress_);
      return;
    }
    // deleteLater() leaves the old page alive until control returns to the event loop, so a signal
    // handler of one of its children can still finish.
    if (page_) page_->deleteLater();
    auto* retry = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("reportRetry"));
    connect(retry, &QAbstractButton::clicked, this, &SalesReportTab::_loadReport);
    page_ = new EmptyState(
        QStringLiteral("chart"), QStringLiteral("No report available"),
        _reportError.value_or(QStringLiteral("Reconnect to load today\u2019s figures.")), retry);
    page_->setObjectName(QStringLiteral("reportEmpty"));
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    return;
  }
  // A reload keeps the figures on screen until the new ones come.
  if (_reportLoading && page_ && page_->objectName() == QLatin1String("reportPage")) return;
  // Once the load has ended the page is rebuilt even if the load failed, then from the report
  // still held.
  if (page_) page_->deleteLater();
  page_ = buildReport(*_report);
  stack_->addWidget(page_);
  stack_->setCurrentWidget(page_);
}

// Builds a complete new page and gives it to the caller without a parent; render() hands it to the
// stack. It also points printButton_ at the new page's button.
QWidget* SalesReportTab::buildReport(const SalesReport& report) {
  using namespace ZtkColors;
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("reportPage"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* title = ZtkText::label(QStringLiteral("Today at ") + report.branch,
                               {.size = 20, .weight = 700, .color = ink});
  title->setObjectName(QStringLiteral("reportTitle"));
  header->addWidget(title, 1);
  if (exportButton_) {
    // Asked for on each build, since the previous export button goes away with the page that held
    // it.
    if (QWidget* button = exportButton_()) header->addWidget(button);
  }
  printButton_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Print report"));
  printButton_->setObjectName(QStringLiteral("printReport"));
  printButton_->setIconName(QStringLiteral("print"));
  connect(printButton_, &QAbstractButton::clicked, this, &SalesReportTab::_printReport);
  header->addWidget(printButton_);
  // A page built while a print is running must start with its button busy and disabled.
  setPrinting(_printing);
  column->addLayout(header);

  auto* tiles = new QWidget;
  tiles->setObjectName(QStringLiteral("reportTiles"));
  auto* flow = new FlowLayout(tiles, kTileGap, kTileGap);
  // A label too long for the tile goes on to a second line rather than
  // losing its end ("(all days)" tells the owner it is not today's figure);
  // the tiles beside it grow with it.
  flow->setRowsOfOneHeight(true);
  // Missing or unreadable figures show as 0 through n(). The object name takes the label's first
  // word, so "Awaiting confirmation (all days)" becomes tileAwaiting; first words must therefore
  // stay distinct.
  auto tile = [&](const QString& label, const Json& map, const QColor& colour) {
    auto* card =
        new MetricCard(label, money(n(map, "value")), colour, transactions(n(map, "count")), 2);
    card->setObjectName(QStringLiteral("tile") + label.section(QLatin1Char(' '), 0, 0));
    card->setFixedWidth(kTileWidth);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    flow->addWidget(card);
  };
  tile(QStringLiteral("Sales"), report.salesToday, success);
  tile(QStringLiteral("Returns"), report.returns, info);
  tile(QStringLiteral("Refunds"), report.refunds, danger);
  tile(QStringLiteral("Voids"), report.voids, muted);
  tile(QStringLiteral("Awaiting confirmation (all days)"), report.pendingPayments, warning);
  column->addWidget(tiles);

  // With no takings the whole card is left out, rather than shown with a total of 0.
  if (!report.byMethod.isEmpty()) {
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    // Added up from the rows themselves, so the total agrees with the lines above it: 1500 and 700
    // give 2200. An entry without a readable value adds 0.
    qint64 sum = 0;
    for (const Json& entry : report.byMethod) {
      // An entry that is not an object gets an empty method name here and zeros from n(), so it
      // still takes a row.
      const QString method =
          entry.is_object() ? json::textForm(entry.value("method", Json())) : QString();
      const qint64 value = n(entry, "value");
      sum += value;
      list->addWidget(new AmountRow(
          saleMethodLabel(method) + QStringLiteral(" \u00B7 ") + QString::number(n(entry, "count")),
          QStringLiteral("KES ") + amount(value), false, 14));
    }
    list->addSpacing(4);
    list->addWidget(new ZtkDivider);
    list->addSpacing(4);
    auto* total = new AmountRow(QStringLiteral("Total taken"), money(sum), true, 14);
    total->setObjectName(QStringLiteral("totalTaken"));
    list->addWidget(total);
    auto* card = new SectionCard(QStringLiteral("Takings by payment method"), rows);
    card->setObjectName(QStringLiteral("takingsCard"));
    card->setSubtitle(
        QStringLiteral("Today, excluding voided sales. Cash is net of change given."));
    column->addWidget(card);
  }

  auto* exceptions = new QWidget;
  auto* list = new QVBoxLayout(exceptions);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(2);
  // A count of 1 or more is drawn in the warning colour; 0 passes an invalid QColor, which names
  // no colour.
  auto count = [&](const QString& label, qint64 value, const char* name) {
    auto* row =
        new AmountRow(label, QString::number(value), false, 14, value >= 1 ? warning : QColor());
    row->setObjectName(QString::fromLatin1(name));
    list->addWidget(row);
  };
  count(QStringLiteral("Oversold sale lines (all days)"), report.oversoldLines, "oversoldLines");
  count(QStringLiteral("Low-stock lines at this branch"), report.lowStockLines, "lowStockLines");
  auto* card = new SectionCard(QStringLiteral("Exceptions"), exceptions);
  card->setObjectName(QStringLiteral("exceptionsCard"));
  column->addWidget(card);
  // Takes up the spare height, so the cards stay at the top when the viewport is taller than they
  // are.
  column->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}
