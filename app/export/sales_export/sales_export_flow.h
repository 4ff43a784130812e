#pragma once

// The sales history's export, without widgets: asks where to save, collects
// the matching sales from the server 500 at a time (at most 50 pages), turns
// them with the server's summary into the sales report (PDF or XLSX) and
// writes the file. The page shows `progress()` under its filter bar while
// `busy()`, and the messages it is given.
//
// Once the person has chosen where to save, the export belongs to them, not
// to the page: a page that closes hands the flow over with release(), and
// the file is still written, with nothing more said.
//
//   auto* flow = new SalesExportFlow(api, store, saveDialog, this);
//   connect(flow, &SalesExportFlow::busyChanged, ...);      // button face, progress row
//   connect(flow, &SalesExportFlow::progressChanged, ...);  // progress text
//   connect(flow, &SalesExportFlow::exported, this, [this](auto& message, auto& path) {
//     showExportedSnack(this, message, path);
//   });
//   connect(flow, &SalesExportFlow::failed, this, [this](auto& message) {
//     showExportError(this, message);
//   });
//   flow->start({.format = "pdf", .filters = query, .period = label, .filterLabels = labels});
//   ...
//   flow->release();  // when the page closes, instead of deleting it
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "api/api_client.h"
#include "export/sales_export/sales_export.h"

class PosStore;
class SaveDialog;

struct SalesExportRequest {
  QString format;      // "pdf"; any other value writes XLSX
  bool today = false;  // the daily report: today's sales, no filters, oldest first
  // The sales tab's filters as on screen (ignored for the daily report):
  // from and to (the period's dates, empty for none), search, status,
  // method, cashier, minTotal, maxTotal and sort. Page, perPage and summary
  // are the export's own.
  SalesQuery filters;
  QString period;            // the period label, e.g. "Last 7 days, 1 Mar 2025 – 7 Mar 2025"
  QStringList filterLabels;  // one description per filter in force
};

class SalesExportFlow : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 500;
  static constexpr int kMaxPages = 50;

  // `store` must outlive the flow and `dialog` its page (it is asked only
  // while the page is open). `api` is the register's: once the register has
  // closed it (a sign-out), an export still collecting ends quietly and
  // writes nothing.
  SalesExportFlow(ApiClient& api, const PosStore& store, SaveDialog& dialog,
                  QObject* parent = nullptr);

  // Starts one export. False, and nothing happens, while an export runs or
  // its save dialog is open, or after release().
  bool start(const SalesExportRequest& request);

  // The page is closing. From now on the flow signals nothing. An export
  // whose file was chosen runs to its end (the file is written) and the flow
  // then deletes itself; otherwise it goes now (deleteLater), and a path the
  // save dialog still gives starts nothing. Takes the flow from its parent.
  void release();

  // An export runs (from the chosen path to its message).
  bool busy() const { return busy_; }
  // "Collecting sales…", "Collected 500 of 1,234 sales…", "Creating the PDF…".
  QString progress() const { return progress_; }

 Q_SIGNALS:
  void busyChanged(bool busy);
  void progressChanged(const QString& text);
  // The file was written: show `message` for 8 s with "Open" for `path`.
  void exported(const QString& message, const QString& path);
  // The export failed: show `message` in red for 4 s.
  void failed(const QString& message);

 private:
  void begin(const QString& path);
  void fetch(int page);
  void take(int page, const Json& reply);
  void make();
  void fail(const QString& message);
  // The register closed its client: the export stops without a word.
  void endQuietly();
  // After the message of the end (if any): a released flow goes.
  void finish();
  bool clientGone() const { return !api_ || api_->isClosed(); }
  void setBusy(bool busy);
  void setProgress(const QString& text);

  QPointer<ApiClient> api_;
  const PosStore& store_;
  SaveDialog* dialog_;  // the page's; nullptr once released

  bool asking_ = false;
  bool busy_ = false;
  bool released_ = false;
  QString progress_;

  // The export under way.
  SalesExportRequest request_;
  QDateTime now_;
  QString ext_;
  QString path_;
  SalesQuery query_;
  Json summary_;
  QList<SaleSummary> sales_;
  qint64 expected_ = 0;
};
