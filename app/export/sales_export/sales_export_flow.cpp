/*
 * Runs one sales export at a time: asks for a path, fetches the sales page by page, then builds
 * and writes the file. Control passes from start through the dialog to begin, loops between fetch
 * and take, and ends in make; a run ends through the written callback, fail or endQuietly, each of
 * which calls finish. The request, time, path and collected sales live in members shared by these
 * steps, which is why a second start is refused meanwhile. After release the object emits nothing
 * more and deletes itself once idle.
 */
#include "export/sales_export/sales_export_flow.h"

#include <QTimer>

#include "export/table_export/export_common.h"
#include "export/table_export/save_dialog.h"
#include "store/pos_store.h"
#include "util/clock.h"
#include "util/format.h"

namespace {

// FormatError carries its own QString; other exceptions only have what(), read here as UTF-8.
QString failureText(const std::exception& e) {
  if (const auto* f = dynamic_cast<const FormatError*>(&e)) return f->text();
  return QString::fromUtf8(e.what());
}

}  // namespace

SalesExportFlow::SalesExportFlow(ApiClient& api, const PosStore& store, SaveDialog& dialog,
                                 QObject* parent)
    : QObject(parent), api_(&api), store_(store), dialog_(&dialog) {}

bool SalesExportFlow::start(const SalesExportRequest& request) {
  // True means only that the dialog was asked; the outcome comes later through the signals. A
  // cancelled dialog emits nothing.
  if (busy_ || asking_ || released_) return false;
  request_ = request;
  // Taken once for the whole run, so the suggested name, the day queried and the report's stamp
  // agree even if the dialog stays open past midnight.
  now_ = Clock::now();
  ext_ = exportExtension(request.format);
  const ExportMeta meta = exportMeta(store_, now_);
  const QString prefix = request.today ? QStringLiteral("daily-report") : QStringLiteral("sales");
  const SaveRequest ask{suggestedExportName(prefix, meta.branch, now_, ext_), exportTypeLabel(ext_),
                        ext_};
  asking_ = true;
  SaveDialog::orTestDialog(*dialog_).ask(ask, this, [this](const std::optional<QString>& path) {
    asking_ = false;
    // A path that comes after the page has closed starts nothing.
    if (!released_ && path && !path->isEmpty()) begin(withExtension(*path, ext_));
  });
  return true;
}

void SalesExportFlow::release() {
  if (released_) return;
  released_ = true;
  dialog_ = nullptr;
  // Without a parent, the object outlives its former owner and can complete a running export. An
  // idle one is deleted right away; a busy one is left to finish().
  setParent(nullptr);
  if (!busy_) deleteLater();
}

void SalesExportFlow::begin(const QString& path) {
  path_ = path;
  setBusy(true);
  setProgress(QStringLiteral("Collecting sales\u2026"));
  // Clears what an earlier run left behind, since take() appends to the list and make() reads the
  // summary.
  sales_.clear();
  summary_ = Json();
  expected_ = 0;

  query_ = SalesQuery{};
  if (request_.today) {
    // Both ends are the same day, that of now_, and the filters of the request are not used.
    query_.from = query_.to = serverDate(now_.date());
    query_.sort = QStringLiteral("oldest");
  } else {
    const SalesQuery& f = request_.filters;
    query_.from = f.from;
    query_.to = f.to;
    query_.search = f.search;
    query_.status = f.status;
    query_.method = f.method;
    query_.cashier = f.cashier;
    query_.minTotal = f.minTotal;
    query_.maxTotal = f.maxTotal;
    query_.sort = f.sort;
  }
  query_.perPage = kPageSize;
  fetch(1);
}

void SalesExportFlow::fetch(int page) {
  if (clientGone()) {
    endQuietly();
    return;
  }
  SalesQuery q = query_;
  q.page = page;
  // The summary is requested with the first page only; take() keeps that reply for make().
  q.summary = page == 1;
  api_->sales(q)->then(
      this, [this, page](const Json& reply) { take(page, reply); },
      [this](const ApiException& e) {
        // Broken off by the register's sign-out, not by the network.
        if (clientGone()) {
          endQuietly();
          return;
        }
        fail(e.statusCode == 0 ? QStringLiteral("No connection \u2014 exports need the internet.")
                               : e.message);
      });
}

void SalesExportFlow::take(int page, const Json& reply) {
  bool more = false;
  try {
    json::requireObject(reply, "sales list");
    if (page == 1) summary_ = reply;
    for (const Json& item : json::readArray(reply, "items"))
      sales_.append(SaleSummary::fromJson(item));
    // A missing or null count falls back to the number collected so far, which then also serves as
    // the total in the progress text.
    const bool counted = summary_.contains("count") && !summary_.at("count").is_null();
    expected_ = counted ? json::readInt(summary_, "count") : sales_.size();
    more = json::readFlag(reply, "has_more");
  } catch (const std::exception& e) {
    fail(QStringLiteral("Export failed: ") + failureText(e));
    return;
  }
  setProgress(QStringLiteral("Collected %1 of %2 sales\u2026").arg(sales_.size()).arg(expected_));
  // Stops at the page limit even if the server has more. make() then compares the two numbers:
  // 1000 collected of a count of 1200 marks the report as truncated.
  if (more && page < kMaxPages)
    fetch(page + 1);
  else
    make();
}

void SalesExportFlow::make() {
  SalesExportData data;
  try {
    const bool counted = summary_.contains("count") && !summary_.at("count").is_null();
    data.count = counted ? json::readInt(summary_, "count") : sales_.size();
    data.value = json::readInt(summary_, "value");
    data.refunded = json::readInt(summary_, "refunded");
    for (const Json& m : json::readArray(summary_, "by_method")) data.byMethod.append(m);
    for (const Json& s : json::readArray(summary_, "by_status")) data.byStatus.append(s);
  } catch (const std::exception& e) {
    fail(QStringLiteral("Export failed: ") + failureText(e));
    return;
  }
  const ExportMeta meta = exportMeta(store_, now_);
  data.businessName = meta.business;
  data.branch = meta.branch;
  data.exportedBy = meta.user;
  data.generatedAt = now_;
  if (request_.today) {
    data.title = QStringLiteral("Daily sales report");
    data.period = QStringLiteral("Today, ") + niceDate(now_.date());
  } else {
    data.title = QStringLiteral("Sales report");
    data.period = request_.period;
    data.filters = request_.filterLabels;
  }
  data.sales = std::move(sales_);
  sales_.clear();
  data.truncated = data.sales.size() < data.count;
  // Noted now because `data` may be moved into the delayed call below, while the closing message
  // still needs the number.
  const qsizetype listed = data.sales.size();

  const bool pdf = ext_ == QLatin1String("pdf");
  setProgress(pdf ? QStringLiteral("Creating the PDF\u2026")
                  : QStringLiteral("Creating the Excel file\u2026"));
  auto onWritten = [this, listed] {
    // Busy is cleared before the signal, so a receiver of exported() may start the next export.
    // finish() comes last because it may schedule the deletion.
    setBusy(false);
    if (!released_)
      emit exported(exportedMessage(listed, QStringLiteral("sale"), QStringLiteral("sales"), path_),
                    path_);
    finish();
  };
  auto onFailed = [this](const ExportFailure& f) { fail(f.message()); };
  if (pdf) {
    std::shared_ptr<const Pdf::Document> doc;
    try {
      doc = salesPdfDocument(data);
    } catch (const std::exception& e) {
      fail(QStringLiteral("Export failed: ") + failureText(e));
      return;
    }
    writePdfLater(this, std::move(doc), path_, onWritten, onFailed);
    return;
  }
  // A turn of the event loop first, so the progress line is drawn before the
  // workbook is built.
  QTimer::singleShot(0, this, [this, data = std::move(data), onWritten, onFailed] {
    try {
      writeExportFile(path_, salesXlsx(data));
    } catch (const ExportFailure& f) {
      onFailed(f);
      return;
    } catch (const std::exception& e) {
      fail(QStringLiteral("Export failed: ") + failureText(e));
      return;
    }
    onWritten();
  });
}

// The common end of a failed run. It frees the sales and clears busy before telling anyone, in the
// same order as the successful end.
void SalesExportFlow::fail(const QString& message) {
  sales_.clear();
  setBusy(false);
  if (!released_) emit failed(message);
  finish();
}

// Ends the run without failed(), so no error is shown for it; busyChanged still tells an
// unreleased page that the work is over.
void SalesExportFlow::endQuietly() {
  sales_.clear();
  setBusy(false);
  finish();
}

void SalesExportFlow::finish() {
  // Deferred, not immediate, because callbacks and members of this object are still on the call
  // stack.
  if (released_) deleteLater();
}

void SalesExportFlow::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // Cleared without progressChanged; busyChanged marks the end. The next run's first text then
  // differs from the stored one and is emitted again.
  if (!busy) progress_.clear();
  if (!released_) emit busyChanged(busy);
}

void SalesExportFlow::setProgress(const QString& text) {
  if (progress_ == text) return;
  progress_ = text;
  if (!released_) emit progressChanged(text);
}
