// Void, return and refund: each dialog with a validation message, a refused
// PIN, the refund offered after a return, and the wait for a manager's
// approval in its states, over a sale's detail against a scripted back
// office.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/sales_screen/action_dialog.h"
#include "screens/sales_screen/approval_wait_dialog.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "store/pos_store.h"
#include "ui/chip.h"
#include "ui/navigator.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

// Shared by the clock in detailPage() and matched by the timestamps in the scripted sales, so that
// these count as today's.
const QDate kToday(2026, 3, 5);
// The numbers at the end are the ids given to detailPage(); a page for any other id would find no
// scripted sale.
const QByteArray kPaidSale = "/api/v1/pos/sales/52";
const QByteArray kUnpaidSale = "/api/v1/pos/sales/53";

// One sold line in the shape the server sends. The total is worked out from quantity and price, 2
// at 1450 giving 2900, and returned says how many of the pieces have already come back.
Json line(int id, const char* name, int qty, int price, int returned = 0) {
  return {{"id", id},
          {"name", name},
          {"qty", qty},
          {"unit_price", price},
          {"line_total", qty * price},
          {"returned_qty", returned}};
}

Json paidSale() {
  return {{"sale",
           {{"id", 52},
            {"sale_no", "WL-2610452"},
            {"status", "completed"},
            {"created_at", "2026-03-05T06:48:00Z"},
            {"cashier", "Amina Wanjiku"},
            {"customer_name", "Achieng Odhiambo"},
            {"customer_phone", "0722 418 903"},
            {"subtotal", 9750},
            {"discount", 500},
            {"total", 9250}}},
          {"items",
           {line(1, "Velvet Matte Lipstick \u2014 Ruby Woo", 2, 1450),
            line(2, "Hydrating Face Mist 100 ml", 1, 980, 1),
            line(3, "Silk Foundation \u2014 Warm Beige", 1, 3900),
            line(4, "Brow Pencil \u2014 Soft Brown", 2, 985)}},
          {"tenders",
           {{{"method", "cash"}, {"amount", 3250}, {"status", "confirmed"}},
            {{"method", "mpesa_manual"},
             {"amount", 6000},
             {"reference", "SC45KD81PQ"},
             {"status", "confirmed"}}}},
          {"returns",
           {{{"return_no", "RT-000214"},
             {"credit_note_no", "CN-000187"},
             {"reason", "Wrong shade"},
             {"subtotal", 930},
             {"restock", 1},
             {"created_at", "2026-03-05T07:30:00Z"}}}},
          {"refunds", Json::array()},
          {"void", nullptr}};
}

// A sale whose only payment still awaits verification, with one line, no discount and no customer
// name. The void page uses it.
Json unpaidSale() {
  return {{"sale",
           {{"id", 53},
            {"sale_no", "WL-2610453"},
            {"status", "pending_verification"},
            {"created_at", "2026-03-05T07:02:00Z"},
            {"cashier", "Brian Otieno"},
            {"customer_name", ""},
            {"subtotal", 1450},
            {"discount", 0},
            {"total", 1450}}},
          {"items", {line(1, "Velvet Matte Lipstick \u2014 Ruby Woo", 1, 1450)}},
          {"tenders",
           {{{"method", "mpesa_manual"},
             {"amount", 1450},
             {"reference", "SC47QW19LA"},
             {"status", "pending_verification"}}}},
          {"returns", Json::array()},
          {"refunds", Json::array()},
          {"void", nullptr}};
}

// An approval request for a refund on sale 52, open for 15 minutes from 07:40 to 07:55 UTC. Its
// id, 17, is part of the polling and execute paths below, so they must change together.
Json request(const char* status, Json extra = Json::object()) {
  Json r{{"id", 17},
         {"action", "refund"},
         {"action_label", "Refund"},
         {"sale_id", 52},
         {"sale_no", "WL-2610452"},
         {"sale_total", 9250},
         {"location", "Westlands"},
         {"requester", "Amina Wanjiku"},
         {"detail", "Refund KES 2,900 by M-Pesa \u00B7 Overcharged \u2014 price tag was wrong"},
         {"status", status},
         {"created_at", "2026-03-05T07:40:00Z"},
         {"expires_at", "2026-03-05T07:55:00Z"}};
  // Copied after the base fields, so an extra value adds a field or replaces one of the same name.
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Runs the event loop until the condition holds or about 2 seconds have passed; server answers and
// dialogs need that loop to get through. The condition is tested first, so one that already holds
// costs nothing. A timeout is not reported: the caller simply goes on.
void waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A sale's detail as a page of its own, over a navigator.
QWidget* detailPage(qint64 id) {
  // A fixed time, so that times and the approval's remaining minutes come out the same on every
  // run.
  Clock::setSourceForTests([] { return QDateTime(kToday, QTime(10, 42)); });
  FakeBackOffice& server = galleryServer();
  // Both sales are registered for every page. This also puts back the usual answer for sale 52
  // after refundOffered() has replaced it.
  server.on("GET", kPaidSale, Response::json(200, paidSale()));
  server.on("GET", kUnpaidSale, Response::json(200, unpaidSale()));
  PosStore& store = newGalleryStore();
  store.setToken(QStringLiteral("gallery-token"));
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(w);
  layout->addWidget(nav);
  // An empty page under the detail, so the detail is a pushed page that can be left and not the
  // navigator's home.
  nav->setHome(new QWidget);
  // Owned by the window, so it lives as long as the screen that uses it; waitIn() and
  // waitDropped() find it there. It gets its own token besides the store's.
  auto* api = new ApiClient(w);
  api->setToken(QStringLiteral("gallery-token"));
  nav->push(new SaleDetailScreen(api, store, id));
  return w;
}

// Returns once the sale has arrived and the view is idle. The scripts dereference detail()
// straight after this call, which holds only if the load finished within waitFor()'s limit.
SaleDetailView* viewIn(QWidget* w) {
  auto* view = w->findChild<SaleDetailView*>();
  waitFor([view] { return view->detail().has_value() && !view->busy(); });
  return view;
}

ActionDialog* dialogIn(QWidget* w) {
  ActionDialog* dialog = nullptr;
  // The search result is stored as it is tested, so the dialog that ended the wait is the one
  // returned. It is null if none appeared in time.
  waitFor([&] { return (dialog = w->findChild<ActionDialog*>()) != nullptr; });
  return dialog;
}

// Finds a text field by its object name, anywhere below the given widget. The callers use the
// result unchecked, so the field must be present in the dialog's current state; choose the method
// or approval that shows it first.
ZtkTextField* field(QWidget* in, const char* name) {
  return in->findChild<ZtkTextField*>(QString::fromLatin1(name));
}

void choose(QWidget* in, const char* name, const QVariant& value) {
  auto* segmented = in->findChild<ZtkSegmented*>(QString::fromLatin1(name));
  segmented->setSelected(value);
  // Emitted by hand so that the dialog reacts as it would to a click on the segment.
  Q_EMIT segmented->changed(value);
}

// Clicks the chips with exactly this text. A label that matches none does nothing, which would
// leave the reason empty.
void chip(QWidget* in, const QString& label) {
  for (ZtkChip* c : in->findChildren<ZtkChip*>())
    if (c->text() == label) c->click();
}

// Line is the stepper's place counted from 0, not the line's id, and must be below the number of
// steppers. Clicking plus, instead of setting a number, keeps the dialog's own limits in play.
void stepUp(ActionDialog* dialog, int line, int times) {
  auto steppers = dialog->findChildren<ActionStepper*>();
  for (int i = 0; i < times; ++i) steppers[line]->plus()->click();
}

// The manager's e-mail and PIN are filled in so that the reason is the one thing left out.
void voidNoReason(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_void(*view->detail());
  ActionDialog* dialog = dialogIn(w);
  field(dialog, "actionEmail")->setText(QStringLiteral("otieno.manager@zentika.co.ke"));
  field(dialog, "actionPin")->setText(QStringLiteral("2468"));
  dialog->submit();
}

// Fills in a valid return but leaves out the manager and does not submit, so that its callers can
// each finish it their own way.
ActionDialog* returnChosen(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_return(*view->detail());
  ActionDialog* dialog = dialogIn(w);
  // Both lipsticks, the whole of that line, and then one of the two brow pencils: a full and a
  // partial return together. refundOffered() repeats these numbers in the sale it serves
  // afterwards.
  stepUp(dialog, 0, 2);
  stepUp(dialog, 3, 1);
  chip(dialog, QStringLiteral("Wrong shade"));
  field(dialog, "actionReason")->setText(QStringLiteral("customer wanted Velvet Rose"));
  return dialog;
}

void returnNoManager(QWidget* w) {
  returnChosen(w)->submit();
}

// Submits the dialog untouched, so no quantity, reason or manager is given.
void returnNothingChosen(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_return(*view->detail());
  dialogIn(w)->submit();
}

// Method, amount and reason are given but not the payment's reference.
void refundNoReference(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_refund(*view->detail());
  ActionDialog* dialog = dialogIn(w);
  choose(dialog, "refundMethod", QStringLiteral("mpesa_manual"));
  field(dialog, "refundAmount")->setText(QStringLiteral("2900"));
  chip(dialog, QStringLiteral("Overcharged"));
  dialog->submit();
}

void refundTooMuch(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_refund(*view->detail());
  ActionDialog* dialog = dialogIn(w);
  // 50 more than the sale's total of 9250.
  field(dialog, "refundAmount")->setText(QStringLiteral("9300"));
  chip(dialog, QStringLiteral("Goodwill"));
  dialog->submit();
}

// Fills in a refund completely and asks for the approval online instead of by PIN. It does not
// submit: this is a page of its own, and waitDeclined() sends it from here.
void refundOnline(QWidget* w) {
  SaleDetailView* view = viewIn(w);
  view->_refund(*view->detail());
  ActionDialog* dialog = dialogIn(w);
  choose(dialog, "refundMethod", QStringLiteral("bank"));
  field(dialog, "refundAmount")->setText(QStringLiteral("2900"));
  field(dialog, "refundReference")->setText(QStringLiteral("FT26064XQ2"));
  chip(dialog, QStringLiteral("Overcharged"));
  choose(dialog, "actionApproval", true);
}

void wrongPin(QWidget* w) {
  // The server refuses the return whatever PIN is typed. The answer must be in place before
  // submit() sends the request.
  galleryServer().on("POST", "/api/v1/pos/returns",
                     Response::json(403, {{"error", "Wrong manager e-mail or PIN."}}));
  ActionDialog* dialog = returnChosen(w);
  field(dialog, "actionEmail")->setText(QStringLiteral("otieno.manager@zentika.co.ke"));
  field(dialog, "actionPin")->setText(QStringLiteral("1357"));
  dialog->submit();
  // The refusal is shown only after the answer has come, so the page waits until nothing is being
  // sent.
  waitFor([dialog] { return !dialog->sending(); });
}

void refundOffered(QWidget* w) {
  FakeBackOffice& server = galleryServer();
  server.on(
      "POST", "/api/v1/pos/returns",
      Response::json(
          200,
          {{"result",
            {{"return_no", "RT-000215"}, {"credit_note_no", "CN-000188"}, {"subtotal", 3190}}}}));
  ActionDialog* dialog = returnChosen(w);
  field(dialog, "actionEmail")->setText(QStringLiteral("otieno.manager@zentika.co.ke"));
  field(dialog, "actionPin")->setText(QStringLiteral("2468"));
  // The sale as it stands after the return: 2 lipsticks and 1 brow pencil back, as chosen in
  // returnChosen().
  Json after = paidSale();
  after["items"][0]["returned_qty"] = 2;
  after["items"][3]["returned_qty"] = 1;
  // Replaced only now. returnChosen() has already loaded the sale with those pieces still
  // returnable; served earlier, this version would leave none of the lipsticks to choose. It must
  // still come before submit(), so that a reload after the return finds it.
  server.on("GET", kPaidSale, Response::json(200, after));
  dialog->submit();
  // The offer is recognised as any visible dialog other than the return dialog, which may still
  // exist at this point.
  waitFor([w] {
    for (QDialog* d : w->findChildren<QDialog*>())
      if (d->isVisible() && !qobject_cast<ActionDialog*>(d)) return true;
    return false;
  });
}

// The wait for a manager, opened over the sale, ticking only when told.
void waitIn(QWidget* w, const Json& polled, bool slowExecute = false) {
  // Must be set before the dialog is created. With a manual ticker no time passes by itself, so
  // the page holds still after the first poll.
  ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
  FakeBackOffice& server = galleryServer();
  server.on("GET", "/api/v1/pos/approvals/17", Response::json(200, {{"request", polled}}));
  Response execute = Response::json(200, {{"result", {{"refund_no", "RF-000094"}}}});
  // 10 seconds, far beyond the 2 that waitFor() allows, so the dialog is still waiting for the
  // refund to be carried out when the page is shown.
  if (slowExecute) execute.headDelayMs = 10000;
  server.on("POST", "/api/v1/pos/approvals/17/execute", execute);
  SaleDetailView* view = viewIn(w);
  auto* api = w->findChild<ApiClient*>();
  // The dialog starts as pending in every case; the state a page wants to show comes from the
  // first poll's answer.
  auto* dialog = new ApprovalWaitDialog(view, api, ApprovalRequest::fromJson(request("pending")),
                                        [](const auto&) {});
  dialog->open();
  waitFor([dialog] { return !dialog->wait().polling(); });
  // Back to the normal ticker, so that pages opened later are not affected.
  ApprovalWaitDialog::setTickerFactoryForTests({});
}

void waitPending(QWidget* w) {
  waitIn(w, request("pending"));
}

void waitDropped(QWidget* w) {
  ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
  // The poll's connection is lost instead of answered, which waitIn() cannot script, so the steps
  // are repeated here.
  galleryServer().on("GET", "/api/v1/pos/approvals/17", Response::lost());
  SaleDetailView* view = viewIn(w);
  auto* dialog =
      new ApprovalWaitDialog(view, w->findChild<ApiClient*>(),
                             ApprovalRequest::fromJson(request("pending")), [](const auto&) {});
  dialog->open();
  // Waits for the notice about the failed poll, since that is what the page is to show.
  waitFor([dialog] { return dialog->wait().notice().has_value(); });
  ApprovalWaitDialog::setTickerFactoryForTests({});
}

void waitApproved(QWidget* w) {
  // The last argument delays the execute answer; without it the dialog could move past the
  // approved state before it is seen.
  waitIn(w, request("approved", {{"approver", "Otieno Manager"}}), true);
}

void waitExecuting(QWidget* w) {
  waitIn(w, request("executing", {{"approver", "Otieno Manager"}}));
}

void waitOtherStatus(QWidget* w) {
  // A status that none of the other pages use, to show how the dialog takes one outside the usual
  // flow.
  waitIn(w, request("on_hold"));
}

// Through the whole flow: the request is sent, the first poll finds it
// declined, and the sale's detail says so.
void waitDeclined(QWidget* w) {
  // Set before anything else because here the sale's screen creates the waiting dialog itself,
  // after the refund is sent.
  ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
  FakeBackOffice& server = galleryServer();
  // Sending the refund yields a pending request with id 17, and polling that id gives the declined
  // one below.
  server.on("POST", "/api/v1/pos/approvals/request",
            Response::json(200, {{"status", "created"}, {"request", request("pending")}}));
  server.on(
      "GET", "/api/v1/pos/approvals/17",
      Response::json(
          200, {{"request",
                 request("declined", {{"approver", "Otieno Manager"},
                                      {"approver_note", "Price tag was right; no refund."}})}}));
  refundOnline(w);
  dialogIn(w)->submit();
  // The flow has ended when both the refund dialog and the waiting dialog are gone, leaving the
  // detail with its message.
  waitFor([w] { return !w->findChild<ActionDialog*>() && !w->findChild<ApprovalWaitDialog*>(); });
  ApprovalWaitDialog::setTickerFactoryForTests({});
}
}  // namespace

// The one page here on the unpaid sale, 53; the others use the paid sale, 52.
ZTK_GALLERY_PAGE({"sale-actions/void-no-reason", [] { return detailPage(53); }, voidNoReason});
ZTK_GALLERY_PAGE({"sale-actions/return-no-manager",
                  [] { return detailPage(52); },
                  returnNoManager,
                  {1366, 900}});
ZTK_GALLERY_PAGE({"sale-actions/return-nothing-chosen",
                  [] { return detailPage(52); },
                  returnNothingChosen,
                  {1366, 900}});
ZTK_GALLERY_PAGE(
    {"sale-actions/return-wrong-pin", [] { return detailPage(52); }, wrongPin, {1366, 900}});
// The same steps as return-no-manager in a lower and narrower window, to show how the long dialog
// fits.
ZTK_GALLERY_PAGE({"sale-actions/return-small-window",
                  [] { return detailPage(52); },
                  returnNoManager,
                  {1024, 640}});
ZTK_GALLERY_PAGE({"sale-actions/refund-offered", [] { return detailPage(52); }, refundOffered});
ZTK_GALLERY_PAGE({"sale-actions/refund-no-reference", [] { return detailPage(52); },
                  refundNoReference});
ZTK_GALLERY_PAGE({"sale-actions/refund-too-much", [] { return detailPage(52); }, refundTooMuch});
ZTK_GALLERY_PAGE({"sale-actions/refund-online", [] { return detailPage(52); }, refundOnline});
ZTK_GALLERY_PAGE({"sale-actions/wait-pending", [] { return detailPage(52); }, waitPending});
ZTK_GALLERY_PAGE({"sale-actions/wait-connection-dropped", [] { return detailPage(52); },
                  waitDropped});
ZTK_GALLERY_PAGE({"sale-actions/wait-approved", [] { return detailPage(52); }, waitApproved});
ZTK_GALLERY_PAGE({"sale-actions/wait-executing", [] { return detailPage(52); }, waitExecuting});
ZTK_GALLERY_PAGE({"sale-actions/wait-other-status", [] { return detailPage(52); },
                  waitOtherStatus});
ZTK_GALLERY_PAGE({"sale-actions/wait-declined", [] { return detailPage(52); }, waitDeclined});
