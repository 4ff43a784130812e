// Void, return and refund from a sale's detail, driven through the dialogs
// with clicks and keys against a scripted back office: what is sent, what
// the person is told, the refund offered after a return, a repeat after a
// lost reply, and the online approval with its wait.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <ctime>

#include "sales_fixture.h"
#include "screens/sales_screen/action_dialog.h"
#include "screens/sales_screen/action_holds.h"
#include "screens/sales_screen/approval_wait_dialog.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "ui/amount_row.h"
#include "ui/chip.h"
#include "ui/confirm.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/uuid.h"

using namespace salesfx;

Q_DECLARE_METATYPE(Json)

namespace {
const QByteArray kSale = "/api/v1/pos/sales/1";

Json line(int id, const char* name, int qty, int price, int returned = 0) {
  return {{"id", id},
          {"name", name},
          {"qty", qty},
          {"unit_price", price},
          {"line_total", qty * price},
          {"returned_qty", returned}};
}

// A paid sale: two lines (one already returned), cash and M-Pesa.
Json paid() {
  return {{"sale",
           {{"id", 1},
            {"sale_no", "WL-1001"},
            {"status", "completed"},
            {"created_at", "2025-03-07T07:15:00Z"},
            {"subtotal", 3900},
            {"discount", 390},
            {"total", 3510}}},
          {"items", {line(21, "Lipstick", 3, 900), line(22, "Face Mist", 1, 1200, 1)}},
          {"tenders",
           {{{"method", "cash"}, {"amount", 1510}, {"status", "confirmed"}},
            {{"method", "mpesa_manual"},
             {"amount", 2000},
             {"reference", "QK1"},
             {"status", "confirmed"}}}},
          {"returns", Json::array()},
          {"refunds", Json::array()},
          {"void", nullptr}};
}

// A sale of 6,650 paid with 7,000 in cash: 350 went back as change.
Json paidWithChange(qint64 refundedBefore) {
  Json d{{"sale",
          {{"id", 1},
           {"sale_no", "WL-1001"},
           {"status", "completed"},
           {"created_at", "2025-03-07T07:15:00Z"},
           {"subtotal", 6650},
           {"discount", 0},
           {"total", 6650},
           {"change_amount", 350}}},
         {"items", {line(21, "Foundation", 1, 6650)}},
         {"tenders", {{{"method", "cash"}, {"amount", 7000}, {"status", "confirmed"}}}},
         {"returns", Json::array()},
         {"refunds", Json::array()},
         {"void", nullptr}};
  if (refundedBefore > 0)
    d["refunds"] = {{{"refund_no", "RF-1"}, {"amount", refundedBefore}, {"method", "cash"}}};
  return d;
}

// A sale of 2,400 paid with cash and an M-Pesa payment that is pending (or
// was declined): the change came out of the cash all the same.
Json paidSplit(qint64 cash, qint64 mpesa, const char* mpesaStatus, bool changeAmount = true) {
  Json d = paidWithChange(0);
  d["sale"]["subtotal"] = 2400;
  d["sale"]["total"] = 2400;
  d["sale"]["status"] = "pending_verification";
  if (changeAmount)
    d["sale"]["change_amount"] = cash + mpesa - 2400;
  else
    d["sale"].erase("change_amount");
  d["items"] = {line(21, "Foundation", 1, 2400)};
  d["tenders"] = {{{"method", "cash"}, {"amount", cash}, {"status", "confirmed"}},
                  {{"method", "mpesa_manual"},
                   {"amount", mpesa},
                   {"reference", "QK1"},
                   {"status", mpesaStatus}}};
  return d;
}

// A sale of 2,400 paid with exactly 2,400 in cash.
Json paidExactCash() {
  Json d = paidSplit(2400, 0, "confirmed");
  d["sale"]["status"] = "completed";
  d["sale"]["change_amount"] = 0;
  d["tenders"] = {{{"method", "cash"}, {"amount", 2400}, {"status", "confirmed"}}};
  return d;
}

// paidExactCash() with refunds of the given amounts already made.
Json paidExactCashRefunded(const QList<qint64>& amounts) {
  Json d = paidExactCash();
  d["refunds"] = Json::array();
  for (qint64 a : amounts)
    d["refunds"].push_back({{"refund_no", "RF-" + std::to_string(d["refunds"].size() + 1)},
                            {"amount", a},
                            {"method", "cash"}});
  return d;
}

Json unpaid() {
  Json d = paid();
  d["sale"]["status"] = "pending_verification";
  d["tenders"] = {
      {{"method", "mpesa_manual"}, {"amount", 3510}, {"status", "pending_verification"}}};
  return d;
}

Json pendingRequest(Json extra = Json::object()) {
  Json r{{"id", 17},
         {"action", "refund"},
         {"action_label", "Refund"},
         {"sale_id", 1},
         {"sale_no", "WL-1001"},
         {"requester", "Amina"},
         {"status", "pending"},
         {"expires_at", "2025-03-07T07:45:00Z"}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

struct Till {
  Host host;
  QPointer<SaleDetailView> view;
  int changed = 0;
  int n = 0;

  explicit Till(const Json& sale = paid()) {
    Uuid::setSourceForTests([this] { return QStringLiteral("cid-%1").arg(++n); });
    host.server.on("GET", kSale, Response::json(200, sale));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    view = new SaleDetailView(host.api.get(), host.store.store(), 1, [this] { ++changed; });
    layout->addWidget(view);
    host.nav->push(page);
    if (!QTest::qWaitFor([this] { return view->detail().has_value() && !view->busy(); }))
      qWarning("the sale did not load");
  }
  ~Till() { Uuid::setSourceForTests({}); }

  void press(const char* button) {
    view->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
  }
  ActionDialog* dialog() const { return host.window.findChild<ActionDialog*>(); }
  ApprovalWaitDialog* waitDialog() const { return host.window.findChild<ApprovalWaitDialog*>(); }
  ZtkTextField* field(const char* name) const {
    return dialog()->findChild<ZtkTextField*>(QString::fromLatin1(name));
  }
  void type(const char* name, const QString& text) {
    QLineEdit* edit = field(name)->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void chip(const QString& label) {
    for (ZtkChip* c : dialog()->findChildren<ZtkChip*>())
      if (c->text() == label) QTest::mouseClick(c, Qt::LeftButton);
  }
  void segment(const char* name, int index) {
    auto* s = dialog()->findChild<ZtkSegmented*>(QString::fromLatin1(name));
    QTest::mouseClick(s, Qt::LeftButton, {}, s->segmentRect(index).center());
  }
  void manager(const QString& email = "boss@shop.test", const QString& pin = "2468") {
    type("actionEmail", email);
    type("actionPin", pin);
  }
  void submitWithEnter() { QTest::keyClick(field("actionPin")->lineEdit(), Qt::Key_Return); }
  void submit() {
    QTest::mouseClick(dialog()->findChild<QAbstractButton*>("actionSubmit"), Qt::LeftButton);
  }
  QString error() const {
    if (!dialog()) return QStringLiteral("(no dialog)");
    auto* alert = dialog()->findChild<InlineAlert*>("actionError");
    return alert->isVisibleTo(dialog()) ? alert->message() : QString();
  }
  QList<FakeBackOffice::Request> posts(const QByteArray& path) const {
    QList<FakeBackOffice::Request> out;
    for (const auto& r : host.server.requests())
      if (r.method == "POST" && r.path() == path) out << r;
    return out;
  }
  int loads() const { return int(host.targets(kSale).size()); }
  // The detail closed, then opened again as a page of its own with the same
  // server client; waits until its load has ended.
  void reopen() {
    host.nav->pop();
    QTRY_VERIFY(!view);
    auto* page = new SaleDetailScreen(host.api.get(), host.store.store(), 1);
    view = page->view();
    host.nav->push(page);
    QTRY_VERIFY(!view->busy());
  }
  bool noticeShown() const {
    auto* notice = view->findChild<InlineAlert*>("heldNotice");
    return notice && notice->isVisibleTo(view);
  }
  // The sale's notice under its figures; empty when none is shown.
  QString notice() const {
    return noticeShown() ? view->findChild<InlineAlert*>("heldNotice")->message() : QString();
  }
  bool enabled(const char* button) const {
    auto* b = view->findChild<QAbstractButton*>(QString::fromLatin1(button));
    return b && b->isEnabled();
  }
  // Fills a cash refund of `amount` with the manager's PIN.
  void fillRefund(qint64 amount) {
    segment("refundMethod", 0);
    type("refundAmount", QString::number(amount));
    chip("Goodwill");
    manager();
  }
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(view);
    return s ? s->text() : QString();
  }
};
}  // namespace

class TestSaleActions : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    installZtkTheme();
  }
  void cleanup() {
    setConfirmAnswerForTests({});
    ApprovalWaitDialog::setTickerFactoryForTests({});
  }

  void cancelSendsNothing() {
    Till t;
    t.press("saleReturn");
    QVERIFY(t.dialog());
    QCOMPARE(t.dialog()->title(), QString("Return items \u00B7 WL-1001"));
    QTest::mouseClick(t.dialog()->findChild<QAbstractButton*>("actionCancel"), Qt::LeftButton);
    QTRY_VERIFY(!t.dialog());
    // A tap outside the card closes it too.
    t.press("saleRefund");
    QTest::mouseClick(t.dialog(), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(!t.dialog());
    QTest::qWait(50);
    for (const auto& r : t.host.server.requests()) QCOMPARE(r.method, QByteArray("GET"));
    QVERIFY(!t.view->busy());
  }

  void voidWithPin() {
    Till t(unpaid());
    t.host.server.on("POST", "/api/v1/pos/void",
                     Response::json(200, {{"result", {{"void_no", "VD-9"}}}}));
    t.press("saleVoid");
    QCOMPARE(t.dialog()->title(), QString("Void sale WL-1001"));
    t.chip("Duplicate sale");
    QCOMPARE(t.field("actionReason")->label(), QString("Details (optional)"));
    t.dialog()->findChild<QCheckBox*>("actionRestock")->click();  // untick
    t.manager("  Boss@Shop.TEST ", " 24 68");
    Json after = unpaid();
    after["sale"]["status"] = "voided";
    t.host.server.on("GET", kSale, Response::json(200, after));
    t.submitWithEnter();
    QTRY_COMPARE(t.changed, 1);
    QCOMPARE(t.posts("/api/v1/pos/void").size(), 1);
    QCOMPARE(
        QString::fromUtf8(t.posts("/api/v1/pos/void")[0].body),
        QString(
            R"({"client_id":"cid-1","payload":{"sale_id":1,"approver_email":"boss@shop.test","approver_pin":" 24 68","reason":"Duplicate sale","restock":false}})"));
    QCOMPARE(t.snack(), QString("Sale voided VD-9"));
    QTRY_VERIFY(!t.dialog());
    QCOMPARE(t.view->detail()->status(), QString("voided"));
  }

  void returnThenRefundOffered() {
    Till t;
    t.press("saleReturn");
    auto steppers = t.dialog()->findChildren<ActionStepper*>();
    QCOMPARE(steppers.size(), 2);
    // The fully returned line can do nothing.
    QVERIFY(!steppers[1]->minus()->isEnabled() && !steppers[1]->plus()->isEnabled());
    QVERIFY(!steppers[0]->minus()->isEnabled());
    t.submit();
    QCOMPARE(t.error(), QString("Choose at least one item to return."));
    QTest::mouseClick(steppers[0]->plus(), Qt::LeftButton);
    QVERIFY(t.error().isEmpty());
    QTest::mouseClick(steppers[0]->plus(), Qt::LeftButton);
    QCOMPARE(steppers[0]->value(), 2);
    // 2 x 2700 / 3 = 1800, less 390 x 1800 / 3900 = 180.
    QCOMPARE(t.dialog()->findChild<AmountRow*>("returnEstimate")->valueWidget()->text(),
             QString("KES 1,620"));
    t.chip("Wrong shade");
    t.manager();

    t.host.server.on(
        "POST", "/api/v1/pos/returns",
        Response::json(200, {{"result", {{"return_no", "RT-4"}, {"credit_note_no", "CN-2"}}}}));
    Json after = paid();
    after["items"][0]["returned_qty"] = 2;
    t.host.server.on("GET", kSale, Response::json(200, after));
    ConfirmRequest asked;
    setConfirmAnswerForTests([&](const ConfirmRequest& r) {
      asked = r;
      return true;
    });
    t.submit();
    QTRY_VERIFY(!asked.title.isEmpty());
    QCOMPARE(
        QString::fromUtf8(t.posts("/api/v1/pos/returns")[0].body),
        QString(
            R"({"client_id":"cid-1","payload":{"sale_id":1,"approver_email":"boss@shop.test","approver_pin":"2468","items":[{"sale_item_id":21,"qty":2}],"reason":"Wrong shade","restock":true}})"));
    QCOMPARE(t.changed, 1);
    // No subtotal in the reply: the estimate is offered.
    QCOMPARE(asked.title, QString("Refund KES 1,620 now?"));
    QCOMPARE(
        asked.message,
        QString("The return is recorded. Do you want to give the money back to the customer now?"));
    QCOMPARE(asked.confirmLabel, QString("Refund now"));
    QTRY_VERIFY(t.dialog() && t.dialog()->title().startsWith("Refund"));
    QCOMPARE(t.field("refundAmount")->text(), QString("1620"));
    QCOMPARE(t.field("actionReason")->text(), QString("Return: Wrong shade"));
    QVERIFY(!t.dialog()->form().preset());
    // The largest confirmed method comes first.
    QCOMPARE(t.dialog()->form().method(), QString("mpesa_manual"));
  }

  void noRefundOfferedWhenNothingIsRefundable() {
    Json sale = paid();
    sale["refunds"] = {{{"refund_no", "RF-1"}, {"amount", 3510}, {"method", "cash"}}};
    Till t(sale);
    bool asked = false;
    setConfirmAnswerForTests([&](const ConfirmRequest&) { return asked = true; });
    t.host.server.on("POST", "/api/v1/pos/returns",
                     Response::json(200, {{"return_no", "RT-4"}, {"subtotal", 900}}));
    t.press("saleReturn");
    QTest::mouseClick(t.dialog()->findChildren<ActionStepper*>()[0]->plus(), Qt::LeftButton);
    t.type("actionReason", "Torn box");
    t.manager();
    t.submit();
    QTRY_COMPARE(t.changed, 1);
    QCOMPARE(t.snack(), QString("Credit note RT-4 created"));
    QTest::qWait(50);
    QVERIFY(!asked);
  }

  void refundFields() {
    Till t;
    t.press("saleRefund");
    QCOMPARE(t.field("refundAmount")->text(), QString("3510"));
    t.segment("refundMethod", 0);  // cash
    QVERIFY(!t.field("refundReference")->isVisibleTo(t.dialog()));
    t.segment("refundMethod", 1);  // M-Pesa
    QVERIFY(t.field("refundReference")->isVisibleTo(t.dialog()));
    t.chip("Overcharged");
    t.manager();
    t.type("refundAmount", "3511");
    t.submit();
    QCOMPARE(t.error(), QString("Enter a refund between KES 1 and KES 3,510."));
    t.type("refundAmount", "500");
    t.submit();
    QCOMPARE(t.error(), QString("Enter the M-Pesa or bank reference for this refund."));
    // Letters go in as capitals.
    t.type("refundReference", "qk7 ab");
    QCOMPARE(t.field("refundReference")->text(), QString("QK7 AB"));
    t.host.server.on("POST", "/api/v1/pos/refunds",
                     Response::json(200, {{"result", {{"refund_no", "RF-5"}}}}));
    t.submit();
    QTRY_COMPARE(t.changed, 1);
    QCOMPARE(t.snack(), QString("Refund RF-5 of KES 500 recorded"));
    QCOMPARE(
        QString::fromUtf8(t.posts("/api/v1/pos/refunds")[0].body),
        QString(
            R"({"client_id":"cid-1","payload":{"sale_id":1,"approver_email":"boss@shop.test","approver_pin":"2468","amount":500,"method":"mpesa_manual","reference":"QK7 AB","reason":"Overcharged"}})"));
  }

  // Only what the shop kept can go back: the change handed out is not
  // offered, typed or sent.
  void refundStopsAtTheTotal_data() {
    QTest::addColumn<Json>("sale");
    QTest::addColumn<qint64>("most");
    QTest::addColumn<QString>("mostText");
    QTest::newRow("nothing refunded yet") << paidWithChange(0) << qint64(6650) << "KES 6,650";
    QTest::newRow("1,000 refunded before") << paidWithChange(1000) << qint64(5650) << "KES 5,650";
    QTest::newRow("M-Pesa 1,000 pending + cash 2,000 on 2,400")
        << paidSplit(2000, 1000, "pending_verification") << qint64(1400) << "KES 1,400";
    QTest::newRow("cash 1,000 + M-Pesa 2,000 declined, no change_amount")
        << paidSplit(1000, 2000, "declined", false) << qint64(400) << "KES 400";
  }
  void refundStopsAtTheTotal() {
    QFETCH(Json, sale);
    QFETCH(qint64, most);
    QFETCH(QString, mostText);
    Till t(sale);
    auto* button = t.view->findChild<QAbstractButton*>("saleRefund");
    QCOMPARE(button->toolTip(), "Refund up to " + mostText);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(t.dialog());
    QCOMPARE(t.dialog()->findChild<QLabel*>("actionIntro")->text(),
             "Up to " + mostText + " can be refunded on this sale.");
    QCOMPARE(t.field("refundAmount")->text(), QString::number(most));
    t.chip("Goodwill");
    t.manager();
    // The change (or anything above the limit) is refused in the dialog.
    t.type("refundAmount", QString::number(most + 1));
    t.submit();
    QCOMPARE(t.error(), "Enter a refund between KES 1 and " + mostText + ".");
    QVERIFY(t.posts("/api/v1/pos/refunds").isEmpty());
    t.host.server.on("POST", "/api/v1/pos/refunds",
                     Response::json(200, {{"result", {{"refund_no", "RF-2"}}}}));
    t.type("refundAmount", QString::number(most));
    t.submit();
    QTRY_COMPARE(t.changed, 1);
    const auto sent = t.posts("/api/v1/pos/refunds");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].json()["payload"]["amount"], Json(most));
    QCOMPARE(t.snack(), "Refund RF-2 of " + mostText + " recorded");
  }

  // The refund offered after a return stops at what the shop kept too, even
  // when the credit is worth more.
  void refundOfferedAfterAReturnStopsAtTheTotal_data() {
    QTest::addColumn<Json>("sale");
    QTest::addColumn<qint64>("most");
    QTest::addColumn<QString>("mostText");
    QTest::newRow("change given, 1,000 refunded before")
        << paidWithChange(1000) << qint64(5650) << "KES 5,650";
    QTest::newRow("cash 1,000 + M-Pesa 2,000 pending on 2,400")
        << paidSplit(1000, 2000, "pending_verification") << qint64(400) << "KES 400";
  }
  void refundOfferedAfterAReturnStopsAtTheTotal() {
    QFETCH(Json, sale);
    QFETCH(qint64, most);
    QFETCH(QString, mostText);
    Till t(sale);
    t.host.server.on(
        "POST", "/api/v1/pos/returns",
        Response::json(200, {{"result", {{"return_no", "RT-4"}, {"subtotal", 6650}}}}));
    Json after = sale;
    after["items"][0]["returned_qty"] = 1;
    t.host.server.on("GET", kSale, Response::json(200, after));
    ConfirmRequest asked;
    setConfirmAnswerForTests([&](const ConfirmRequest& r) {
      asked = r;
      return true;
    });
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("saleReturn"), Qt::LeftButton);
    QTRY_VERIFY(t.dialog());
    QTest::mouseClick(t.dialog()->findChildren<ActionStepper*>()[0]->plus(), Qt::LeftButton);
    t.chip("Changed mind");
    t.manager();
    t.submit();
    QTRY_VERIFY(!asked.title.isEmpty());
    QCOMPARE(asked.title, "Refund " + mostText + " now?");
    QTRY_VERIFY(t.dialog() && t.dialog()->title().startsWith("Refund"));
    QCOMPARE(t.field("refundAmount")->text(), QString::number(most));
    QCOMPARE(t.dialog()->findChild<QLabel*>("actionIntro")->text(),
             "Up to " + mostText + " can be refunded on this sale.");
    t.manager();
    t.type("refundAmount", QString::number(most + 1));
    t.submit();
    QCOMPARE(t.error(), "Enter a refund between KES 1 and " + mostText + ".");
  }

  // A refund whose reply is lost may have been carried out: the repeat goes
  // under the same client id, the back office answers it with the first
  // result, and the money goes back once.
  void repeatAfterLostReplyIsCarriedOutOnce() {
    Till t;
    QHash<QByteArray, Json> carriedOut;
    int lost = 0;
    t.host.server.setHandler([&](const FakeBackOffice::Request& r) {
      const Json body = r.json();
      const QByteArray id = QByteArray::fromStdString(body["client_id"].get<std::string>());
      if (carriedOut.contains(id)) return Response::json(200, carriedOut[id]);
      carriedOut.insert(
          id, {{"result", {{"refund_no", "RF-" + std::to_string(carriedOut.size() + 1)}}}});
      if (lost++ == 0) return Response::lost();
      return Response::json(200, carriedOut[id]);
    });
    // The reload after the loss fails: the dialog stays for the repeat.
    t.host.server.on("GET", kSale, Response::json(503, {{"error", "Back office is restarting."}}));
    t.press("saleRefund");
    t.type("refundAmount", "500");
    t.chip("Goodwill");
    t.segment("refundMethod", 0);
    t.manager();
    const int loadsBefore = t.loads();
    t.submit();
    QVERIFY(t.view->busy());
    QTRY_COMPARE(t.error(), ActionText::sentMaybe("refund", false));
    // Still open, PIN kept for the repeat; the sale is read again.
    QVERIFY(t.dialog());
    QCOMPARE(t.field("actionPin")->text(), QString("2468"));
    QTRY_COMPARE(t.loads(), loadsBefore + 1);
    QTRY_VERIFY(!t.view->busy());

    t.submit();
    QTRY_COMPARE(t.changed, 1);
    const auto sent = t.posts("/api/v1/pos/refunds");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].json()["client_id"], sent[1].json()["client_id"]);
    QCOMPARE(carriedOut.size(), 1);
    QCOMPARE(t.snack(), QString("Refund RF-1 of KES 500 recorded"));
  }

  // The reload after a lost reply is slow; the repeat succeeds and its own
  // reload shows the refund. The slow reload landing last must not bring
  // the refund back on offer.
  void lateReloadAfterALostReplyIsNotShown() {
    Till t;
    Json refunded = paid();
    refunded["refunds"] = {{{"refund_no", "RF-1"}, {"amount", 500}, {"method", "cash"}}};
    Response slowBefore = Response::json(200, paid());
    slowBefore.headDelayMs = 3000;
    t.host.server.on("GET", kSale, slowBefore);
    t.host.server.on("POST", "/api/v1/pos/refunds", Response::lost());
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("saleRefund"), Qt::LeftButton);
    QTRY_VERIFY(t.dialog());
    t.segment("refundMethod", 0);
    t.type("refundAmount", "500");
    t.chip("Goodwill");
    t.manager();
    t.submit();
    QTRY_COMPARE(t.error(), ActionText::sentMaybe("refund", false));
    QTRY_COMPARE(t.loads(), 2);  // the slow reload is on its way
    t.host.server.on("GET", kSale, Response::json(200, refunded));
    t.host.server.on("POST", "/api/v1/pos/refunds",
                     Response::json(200, {{"result", {{"refund_no", "RF-1"}}}}));
    t.submit();  // at once
    QTRY_COMPARE(t.changed, 1);
    QVERIFY(!t.view->busy());
    auto* refund = t.view->findChild<QAbstractButton*>("saleRefund");
    QCOMPARE(refund->toolTip(), QString("Refund up to KES 3,010"));
    QTest::qWait(3200);  // the slow reload has landed by now
    QCOMPARE(t.view->detail()->refunded(), 500);
    refund = t.view->findChild<QAbstractButton*>("saleRefund");
    QCOMPARE(refund->toolTip(), QString("Refund up to KES 3,010"));
    QCOMPARE(t.changed, 1);
    QVERIFY(!t.view->busy());
  }

  // A gateway's 502, 503 or 504 tells as little as a lost reply whether the
  // server acted: the sale is read again, so it shows whether the action
  // happened; the dialog, filled in from the figures before, gives way and
  // the detail says what the sale now shows. Other failures are refusals:
  // the message stays in the dialog, the PIN is typed again and the sale is
  // not reloaded.
  void outcomeUnknownReloadsTheSale_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("html");  // a proxy's page rather than the server's JSON
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloads");
    const QString gatewayTimeout = "Server returned an error (504).";
    QTest::newRow("void, 504") << "void" << 504 << true << gatewayTimeout << true;
    QTest::newRow("return, 504") << "return" << 504 << true << gatewayTimeout << true;
    QTest::newRow("refund, 504") << "refund" << 504 << true << gatewayTimeout << true;
    QTest::newRow("refund, 502") << "refund" << 502 << true << "Server returned an error (502)."
                                 << true;
    QTest::newRow("refund, 503") << "refund" << 503 << false << "Back office is restarting."
                                 << true;
    QTest::newRow("refund, 500") << "refund" << 500 << false << "Could not record the refund."
                                 << false;
  }
  void outcomeUnknownReloadsTheSale() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, html);
    QFETCH(QString, message);
    QFETCH(bool, reloads);
    const Json before = action == "void" ? unpaid() : paid();
    Till t(before);
    // What the server holds if the action went through after all.
    Json after = before;
    if (action == "void") after["sale"]["status"] = "voided";
    if (action == "return") after["items"][0]["returned_qty"] = 1;
    if (action == "refund")
      after["refunds"] = {{{"refund_no", "RF-1"}, {"amount", 3510}, {"method", "cash"}}};
    t.host.server.on("GET", kSale, Response::json(200, after));
    const QByteArray path = action == "void"     ? "/api/v1/pos/void"
                            : action == "return" ? "/api/v1/pos/returns"
                                                 : "/api/v1/pos/refunds";
    t.host.server.on("POST", path,
                     html ? Response::raw(status, "text/html", "<html>Gateway</html>")
                          : Response::json(status, {{"error", message.toStdString()}}));

    const char* button = action == "void"     ? "saleVoid"
                         : action == "return" ? "saleReturn"
                                              : "saleRefund";
    QTest::mouseClick(t.view->findChild<QAbstractButton*>(button), Qt::LeftButton);
    QTRY_VERIFY(t.dialog());
    if (action == "return")
      QTest::mouseClick(t.dialog()->findChildren<ActionStepper*>()[0]->plus(), Qt::LeftButton);
    if (action == "refund") t.segment("refundMethod", 0);
    t.chip(action == "void" ? "Duplicate sale" : action == "return" ? "Wrong shade" : "Goodwill");
    t.manager();
    t.submit();
    if (reloads) {
      QTRY_COMPARE(t.loads(), 2);
      QTRY_VERIFY(!t.dialog());
      QTRY_VERIFY(!t.view->busy());
      QCOMPARE(t.notice(), ActionText::nowShows(action, SaleDetail::fromJson(after)));
    } else {
      QTRY_COMPARE(t.error(), message);
      QVERIFY(t.dialog());
      QCOMPARE(t.field("actionPin")->text(), QString());
      QTRY_VERIFY(!t.view->busy());
      QVERIFY(t.notice().isEmpty());
    }
    QCOMPARE(t.posts(path).size(), 1);
    QTest::qWait(50);
    QCOMPARE(t.loads(), reloads ? 2 : 1);
    QVERIFY(*t.view->detail() == SaleDetail::fromJson(reloads ? after : before));
    QCOMPARE(t.changed, 0);
  }

  // A refund of 1,000 is carried out by the back office but its reply is
  // lost at a gateway (504), and the reload after it fails too (503). Until
  // a load of the sale succeeds nothing else goes out on it: not from the
  // buttons, not from another dialog, not from a detail closed and opened
  // again. Then the sale shows as it stands and the next refund goes under
  // a new client id, for at most what is left.
  void anUnknownOutcomeIsSettledBeforeAnotherActionGoesOut() {
    const Json before = paidExactCash();
    Till t(before);
    Json after = before;
    after["refunds"] = {{{"refund_no", "RF-1"}, {"amount", 1000}, {"method", "cash"}}};
    QHash<QByteArray, Json> carriedOut;
    t.host.server.setHandler([&](const FakeBackOffice::Request& r) {
      const QByteArray id = QByteArray::fromStdString(r.json()["client_id"].get<std::string>());
      if (!carriedOut.contains(id))
        carriedOut.insert(
            id, {{"result", {{"refund_no", "RF-" + std::to_string(carriedOut.size() + 1)}}}});
      // The first reply never reaches the till.
      if (carriedOut.size() == 1) return Response::raw(504, "text/html", "<html>Gateway</html>");
      return Response::json(200, carriedOut[id]);
    });
    t.host.server.on("GET", kSale, Response::json(503, {{"error", "Back office is restarting."}}));
    auto& holds = *ActionHolds::of(t.host.api.get());

    t.press("saleRefund");
    QCOMPARE(t.field("refundAmount")->text(), QString("2400"));
    t.fillRefund(1000);
    t.submit();
    QTRY_COMPARE(t.error(), ActionText::sentMaybe("refund", false));
    QTRY_COMPARE(t.loads(), 2);
    QTRY_VERIFY(!t.view->busy());
    // The detail still shows nothing refunded, but its actions are held and
    // the notice says why.
    QCOMPARE(t.view->detail()->refunded(), 0);
    QCOMPARE(t.view->findChild<QAbstractButton*>("saleRefund")->toolTip(),
             QString("Refund up to KES 2,400"));
    QVERIFY(t.noticeShown());
    QCOMPARE(t.view->findChild<InlineAlert*>("heldNotice")->message(),
             ActionText::mayHaveGoneThrough());
    // Wrapped in a narrow side pane, the notice is as tall as its text.
    t.host.window.resize(478, 800);
    auto* notice = t.view->findChild<InlineAlert*>("heldNotice");
    QTRY_COMPARE(notice->height(), notice->heightForWidth(notice->width()));
    t.host.window.resize(1280, 800);
    QVERIFY(!t.enabled("saleRefund") && !t.enabled("saleReturn"));
    QVERIFY(t.enabled("saleRefresh") && t.enabled("heldReload"));

    // Cancelled, and Refund again: the button does nothing.
    QTest::mouseClick(t.dialog()->findChild<QAbstractButton*>("actionCancel"), Qt::LeftButton);
    QTRY_VERIFY(!t.dialog());
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("saleRefund"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(!t.dialog());
    // Another dialog on the sale is held as well.
    auto heldFromANewDialog = [&] {
      t.view->_refund(SaleDetail::fromJson(before));
      QTRY_VERIFY(t.dialog());
      t.fillRefund(1000);
      t.submit();
      QTRY_COMPARE(t.error(), ActionText::held());
      QVERIFY(!t.dialog()->sending());
      QCOMPARE(t.posts("/api/v1/pos/refunds").size(), 1);
      QTest::mouseClick(t.dialog()->findChild<QAbstractButton*>("actionCancel"), Qt::LeftButton);
      QTRY_VERIFY(!t.dialog());
    };
    heldFromANewDialog();
    if (QTest::currentTestFailed()) return;

    // The notice's reload fails as well: still held.
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("heldReload"), Qt::LeftButton);
    QTRY_COMPARE(t.loads(), 3);
    QTRY_VERIFY(!t.view->busy());
    QVERIFY(t.noticeShown() && !t.enabled("saleRefund"));

    // Closed and opened again, without a connection to load it: held still.
    t.reopen();
    QCOMPARE(t.loads(), 4);
    QVERIFY(!t.view->detail());
    QVERIFY(holds.unknown(1));
    heldFromANewDialog();
    if (QTest::currentTestFailed()) return;

    // The load succeeds: the sale as it stands, the hold is over.
    t.host.server.on("GET", kSale, Response::json(200, after));
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("saleRetry"), Qt::LeftButton);
    QTRY_VERIFY(t.view->detail().has_value() && !t.view->busy());
    QCOMPARE(t.view->detail()->refunded(), 1000);
    QVERIFY(!holds.held(1));
    QVERIFY(!t.noticeShown());
    QVERIFY(t.enabled("saleRefund"));
    QCOMPARE(t.view->findChild<QAbstractButton*>("saleRefund")->toolTip(),
             QString("Refund up to KES 1,400"));
    t.press("saleRefund");
    QTRY_VERIFY(t.dialog());
    QCOMPARE(t.dialog()->findChild<QLabel*>("actionIntro")->text(),
             QString("Up to KES 1,400 can be refunded on this sale."));
    QCOMPARE(t.field("refundAmount")->text(), QString("1400"));
    t.fillRefund(1000);
    t.submit();
    QTRY_COMPARE(t.posts("/api/v1/pos/refunds").size(), 2);
    QTRY_VERIFY(!t.dialog());
    const auto sent = t.posts("/api/v1/pos/refunds");
    QVERIFY(sent[0].json()["client_id"] != sent[1].json()["client_id"]);
    QCOMPARE(carriedOut.size(), 2);
  }

  // In the open dialog after a lost reply, only the unchanged submission
  // goes again, under its client id; any change, and asking a manager
  // online instead (a 504 may have raised that request too), is held.
  void onlyTheUnchangedSubmissionGoesAgain_data() {
    QTest::addColumn<bool>("online");  // the first submission asked a manager online
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sent");
    QTest::newRow("unchanged") << false << "" << true;
    QTest::newRow("another PIN typed") << false << "pin" << true;
    QTest::newRow("amount changed") << false << "amount" << false;
    QTest::newRow("reason changed") << false << "reason" << false;
    QTest::newRow("method changed") << false << "method" << false;
    QTest::newRow("asked online instead") << false << "online" << false;
    QTest::newRow("online, unchanged") << true << "" << true;
    QTest::newRow("online, then the PIN on this till") << true << "online" << false;
    QTest::newRow("online, amount changed") << true << "amount" << false;
  }
  void onlyTheUnchangedSubmissionGoesAgain() {
    QFETCH(bool, online);
    QFETCH(QString, change);
    QFETCH(bool, sent);
    ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
    Till t;
    const QByteArray direct = "/api/v1/pos/refunds";
    const QByteArray asked = "/api/v1/pos/approvals/request";
    const Response gateway = Response::raw(504, "text/html", "<html>Gateway</html>");
    t.host.server.on("POST", direct, gateway);
    t.host.server.on("POST", asked, gateway);
    t.host.server.on("GET", kSale, Response::json(503, {{"error", "Back office is restarting."}}));
    t.press("saleRefund");
    t.fillRefund(500);
    if (online) t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.error(), ActionText::sentMaybe("refund", online));
    QTRY_COMPARE(t.loads(), 2);
    QTRY_VERIFY(!t.view->busy());

    t.host.server.on("POST", direct, Response::json(200, {{"result", {{"refund_no", "RF-1"}}}}));
    t.host.server.on("POST", asked,
                     Response::json(200, {{"status", "created"}, {"request", pendingRequest()}}));
    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest()}}));
    if (change == "pin") t.type("actionPin", "1357");
    if (change == "amount") t.type("refundAmount", "400");
    if (change == "reason") t.type("actionReason", "Scratched case");
    if (change == "method") {
      t.segment("refundMethod", 1);
      t.type("refundReference", "QK7AB");
    }
    if (change == "online") t.segment("actionApproval", online ? 0 : 1);
    if (online && change == "online") t.manager();
    t.submit();
    const QByteArray path = online ? asked : direct;
    if (sent) {
      QTRY_COMPARE(t.posts(path).size(), 2);
      QCOMPARE(t.posts(path)[1].json()["client_id"], t.posts(path)[0].json()["client_id"]);
      if (online)
        QTRY_VERIFY(t.waitDialog());
      else
        QTRY_COMPARE(t.changed, 1);
      return;
    }
    QCOMPARE(t.error(), ActionText::held());
    QTest::qWait(50);
    QCOMPARE(t.posts(direct).size() + t.posts(asked).size(), 1);
    QVERIFY(t.dialog() && !t.dialog()->sending());
    QVERIFY(t.noticeShown());
  }

  // After a failed send the keyboard is back in the PIN field: kept after a
  // lost reply, so Enter repeats the unchanged submission; cleared after a
  // refusal, so the PIN is typed again and Enter sends it.
  void afterAFailedSendTheKeyboardIsInThePin_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("pin");  // what is left in the field
    QTest::newRow("reply lost at a gateway") << 504 << "2468";
    QTest::newRow("no reply at all") << 0 << "2468";
    QTest::newRow("wrong PIN") << 403 << "";
  }
  void afterAFailedSendTheKeyboardIsInThePin() {
    QFETCH(int, status);
    QFETCH(QString, pin);
    Till t;
    const QByteArray path = "/api/v1/pos/refunds";
    Response failure = Response::raw(status, "text/html", "<html>Gateway</html>");
    if (status == 0) failure = Response::lost();
    if (status == 403) failure = Response::json(403, {{"error", "Wrong manager e-mail or PIN."}});
    t.host.server.on("POST", path, failure);
    // A reload that shows the sale would close the dialog: it fails here.
    t.host.server.on("GET", kSale, Response::json(503, {{"error", "Back office is restarting."}}));
    t.press("saleRefund");
    t.fillRefund(500);
    t.submitWithEnter();
    QTRY_VERIFY(!t.error().isEmpty());
    QTRY_VERIFY(!t.view->busy());
    QCOMPARE(t.field("actionPin")->text(), pin);
    QTRY_VERIFY(t.field("actionPin")->lineEdit()->hasFocus());
    t.host.server.on("POST", path, Response::json(200, {{"result", {{"refund_no", "RF-1"}}}}));
    if (pin.isEmpty()) QTest::keyClicks(QApplication::focusWidget(), "2468");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(t.changed, 1);
    const auto sent = t.posts(path);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].json()["client_id"], sent[0].json()["client_id"]);
    QCOMPARE(sent[1].json()["payload"]["approver_pin"], Json("2468"));
  }

  void refusedThenChangedDrawsANewClientId() {
    Till t;
    t.host.server.on("POST", "/api/v1/pos/refunds",
                     Response::json(403, {{"error", "Wrong manager e-mail or PIN."}}));
    t.press("saleRefund");
    t.type("refundAmount", "500");
    t.segment("refundMethod", 0);
    t.chip("Goodwill");
    t.manager("boss@shop.test", "1111");
    t.submit();
    QTRY_COMPARE(t.error(), QString("Wrong manager e-mail or PIN."));
    // The PIN is typed again; the e-mail stays. The sale is not reloaded.
    QCOMPARE(t.field("actionPin")->text(), QString());
    QCOMPARE(t.field("actionEmail")->text(), QString("boss@shop.test"));
    QCOMPARE(t.loads(), 1);
    t.type("actionPin", "2468");
    t.submit();
    QTRY_COMPARE(t.posts("/api/v1/pos/refunds").size(), 2);
    QTRY_VERIFY(!t.dialog()->sending());
    t.type("refundAmount", "400");
    t.type("actionPin", "2468");
    t.submit();
    QTRY_COMPARE(t.posts("/api/v1/pos/refunds").size(), 3);
    const auto sent = t.posts("/api/v1/pos/refunds");
    QCOMPARE(sent[0].json()["client_id"], Json("cid-1"));
    QCOMPARE(sent[1].json()["client_id"], Json("cid-1"));
    QCOMPARE(sent[2].json()["client_id"], Json("cid-2"));
  }

  void onlineApprovalIsWaitedOnAndCarriedOut() {
    auto* ticker = new ManualTicker;  // owned by the wait dialog
    ApprovalWaitDialog::setTickerFactoryForTests(
        [ticker] { return std::unique_ptr<Ticker>(ticker); });
    Till t;
    t.host.server.on("POST", "/api/v1/pos/approvals/request",
                     Response::json(200, {{"status", "created"}, {"request", pendingRequest()}}));
    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest()}}));
    t.press("saleRefund");
    t.segment("refundMethod", 0);
    t.type("refundAmount", "500");
    t.chip("Goodwill");
    t.segment("actionApproval", 1);
    QVERIFY(!t.dialog()->findChild<QWidget*>("actionEmail")->isVisibleTo(t.dialog()));
    QVERIFY(t.dialog()->findChild<InlineAlert*>("actionOnlineNote")->isVisibleTo(t.dialog()));
    t.submit();
    QTRY_VERIFY(t.waitDialog());
    QTRY_VERIFY(!t.dialog());
    QVERIFY(!t.view->busy());  // the view is free while the manager decides
    QCOMPARE(
        QString::fromUtf8(t.posts("/api/v1/pos/approvals/request")[0].body),
        QString(
            R"({"action":"refund","client_id":"cid-1","payload":{"sale_id":1,"amount":500,"method":"cash","reference":"","reason":"Goodwill"}})"));
    QTRY_COMPARE(t.host.targets("/api/v1/pos/approvals/17").size(), 1);
    QTRY_VERIFY(!t.waitDialog()->wait().polling());
    QCOMPARE(t.waitDialog()->findChild<QLabel*>("waitTitle")->text(),
             QString("Waiting for a manager"));

    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest({{"status", "approved"}})}}));
    t.host.server.on("POST", "/api/v1/pos/approvals/17/execute",
                     Response::json(200, {{"result", {{"refund_no", "RF-9"}}}}));
    ticker->fire();
    QTRY_COMPARE(t.changed, 1);
    QVERIFY(!t.waitDialog());
    QCOMPARE(t.snack(), QString("Refund RF-9 of KES 500 recorded"));
    QCOMPARE(t.posts("/api/v1/pos/approvals/17/execute").size(), 1);
  }

  void waitFoundExecutedStillReloads() {
    ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
    Till t(unpaid());
    t.host.server.on("POST", "/api/v1/pos/approvals/request",
                     Response::json(200, {{"status", "created"}, {"request", pendingRequest()}}));
    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest({{"status", "executed"}})}}));
    t.press("saleVoid");
    t.chip("Duplicate sale");
    t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.changed, 1);
    QCOMPARE(t.snack(), QString("Sale voided "));
    QCOMPARE(t.loads(), 2);
  }

  void waitEndingInAnErrorIsReported() {
    ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
    Till t(unpaid());
    t.host.server.on("POST", "/api/v1/pos/approvals/request",
                     Response::json(200, {{"status", "created"}, {"request", pendingRequest()}}));
    t.host.server.on(
        "GET", "/api/v1/pos/approvals/17",
        Response::json(
            200,
            {{"request", pendingRequest({{"status", "declined"}, {"approver_note", "No."}})}}));
    t.press("saleVoid");
    t.chip("Duplicate sale");
    t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.snack(), QString("The manager declined: No."));
    QCOMPARE(ZtkSnack::current(t.view)->background(), ZtkColors::danger);
    QVERIFY(!t.waitDialog());
    QCOMPARE(t.changed, 0);
    QCOMPARE(t.loads(), 1);
  }

  // A refund of 200 on a sale of 2,400 with 1,000 refunded: the back office
  // carries it out (or, asked online, raises the request) and a proxy
  // answers 502. The load after it shows the sale as it stands; the open
  // dialog, with its old maximum, gives way, and the detail names the
  // refunded total. An edited Issue refund sends nothing new: the dialog
  // sends only the unchanged submission again, also once another detail's
  // load has lifted the sale's hold before its own load came back.
  void anEditedRefundAfterAnUnknownOutcomeIsNotSent_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("otherView");
    QTest::newRow("PIN, its own load shows the sale") << false << false;
    QTest::newRow("PIN, another detail loads the sale first") << false << true;
    QTest::newRow("online, its own load shows the sale") << true << false;
    QTest::newRow("online, another detail loads the sale first") << true << true;
  }
  void anEditedRefundAfterAnUnknownOutcomeIsNotSent() {
    QFETCH(bool, online);
    QFETCH(bool, otherView);
    Till t(paidExactCashRefunded({1000}));
    const Json after =
        paidExactCashRefunded(online ? QList<qint64>{1000} : QList<qint64>{1000, 200});
    const QByteArray path = online ? "/api/v1/pos/approvals/request" : "/api/v1/pos/refunds";
    t.host.server.on("POST", path, Response::raw(502, "text/html", "<html>Bad gateway</html>"));
    t.host.server.on("GET", kSale,
                     otherView ? Response::json(503, {{"error", "Back office is restarting."}})
                               : Response::json(200, after));
    t.press("saleRefund");
    QTRY_VERIFY(t.dialog());
    QCOMPARE(t.dialog()->findChild<QLabel*>("actionIntro")->text(),
             QString("Up to KES 1,400 can be refunded on this sale."));
    t.fillRefund(200);
    if (online) t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.posts(path).size(), 1);
    QTRY_COMPARE(t.loads(), 2);
    QTRY_VERIFY(!t.view->busy());

    ActionHolds* holds = ActionHolds::of(t.host.api.get());
    if (otherView) {
      // Its own load failed: the dialog is open, held to the unchanged
      // submission. Another detail of the sale loads it; this detail's own
      // load, started when the hold was lifted, is slow.
      QVERIFY(t.dialog());
      QCOMPARE(t.error(), ActionText::sentMaybe("refund", online));
      t.host.server.on("GET", kSale, Response::json(200, after));
      Response slow = Response::json(200, after);
      slow.headDelayMs = 4000;
      QObject guard;
      QObject::connect(holds, &ActionHolds::changed, &guard,
                       [&] { t.host.server.on("GET", kSale, slow); });
      std::unique_ptr<SaleDetailView> other(
          new SaleDetailView(t.host.api.get(), t.host.store.store(), 1));
      QTRY_VERIFY(!holds->held(1));
      QVERIFY(t.dialog());
      QVERIFY(t.view->busy());
    }
    // The cashier adds to the details and presses Issue refund, if the
    // dialog is still there.
    if (t.dialog()) {
      t.type("actionReason", "cash back");
      t.submit();
      QTest::qWait(100);
      if (otherView) QCOMPARE(t.error(), ActionText::held());
    }
    QCOMPARE(
        t.posts("/api/v1/pos/refunds").size() + t.posts("/api/v1/pos/approvals/request").size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!t.dialog(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!t.view->busy(), 15000);
    QCOMPARE(t.notice(), online ? QString("The sale now shows KES 1,000 refunded. Check it before "
                                          "issuing another refund.")
                                : QString("The sale now shows KES 1,200 refunded. Check it before "
                                          "issuing another refund."));
    QVERIFY(!holds->held(1));
    QVERIFY(t.enabled("saleRefund"));
    // A new dialog starts from the sale as it stands.
    t.press("saleRefund");
    QTRY_VERIFY(t.dialog());
    QCOMPARE(t.dialog()->findChild<QLabel*>("actionIntro")->text(),
             online ? QString("Up to KES 1,400 can be refunded on this sale.")
                    : QString("Up to KES 1,200 can be refunded on this sale."));
    QCOMPARE(
        t.posts("/api/v1/pos/refunds").size() + t.posts("/api/v1/pos/approvals/request").size(), 1);
  }

  // After an unknown outcome the dialog itself says that the action may
  // have gone through and that the unchanged repeat is safe, instead of the
  // raw failure.
  void theDialogSaysTheActionMayHaveGoneThrough_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("status");
    QTest::newRow("refund, no reply") << "refund" << false << 0;
    QTest::newRow("refund, 502") << "refund" << false << 502;
    QTest::newRow("refund, 504") << "refund" << false << 504;
    QTest::newRow("void, 502") << "void" << false << 502;
    QTest::newRow("return, no reply") << "return" << false << 0;
    QTest::newRow("refund asked online, 504") << "refund" << true << 504;
    QTest::newRow("void asked online, no reply") << "void" << true << 0;
  }
  void theDialogSaysTheActionMayHaveGoneThrough() {
    QFETCH(QString, action);
    QFETCH(bool, online);
    QFETCH(int, status);
    Till t(action == "void" ? unpaid() : paid());
    const QByteArray path = online               ? "/api/v1/pos/approvals/request"
                            : action == "void"   ? "/api/v1/pos/void"
                            : action == "return" ? "/api/v1/pos/returns"
                                                 : "/api/v1/pos/refunds";
    t.host.server.on("POST", path,
                     status == 0 ? Response::lost()
                                 : Response::raw(status, "text/html", "<html>Gateway</html>"));
    // The load after it fails, so the dialog stays.
    t.host.server.on("GET", kSale, Response::json(503, {{"error", "Back office is restarting."}}));
    t.press(action == "void" ? "saleVoid" : action == "return" ? "saleReturn" : "saleRefund");
    QTRY_VERIFY(t.dialog());
    if (action == "return")
      QTest::mouseClick(t.dialog()->findChildren<ActionStepper*>()[0]->plus(), Qt::LeftButton);
    if (action == "refund") t.segment("refundMethod", 0);
    t.chip(action == "void" ? "Duplicate sale" : action == "return" ? "Wrong shade" : "Goodwill");
    t.manager();
    if (online) t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.loads(), 2);
    QTRY_VERIFY(!t.view->busy());
    QVERIFY(t.dialog() && !t.dialog()->sending());
    const QString noun = online ? "request to a manager" : action;
    QCOMPARE(t.error(), "No answer came back, so this " + noun +
                            " may have gone through. Sending it again unchanged is safe: it is " +
                            (online ? "made" : "carried out") + " at most once.");
    QCOMPARE(t.posts(path).size(), 1);
  }

  // A refund of 1,000 is carried out, and the load after it gets 502: the
  // sale still shows nothing refunded. Its actions are held, as after an
  // unknown outcome, and the notice says the figures are not up to date;
  // a load that succeeds lifts the hold.
  void aCarriedOutActionWhoseReloadFailsHoldsTheSale_data() {
    QTest::addColumn<bool>("online");
    QTest::newRow("PIN on this till") << false;
    QTest::newRow("asked a manager online") << true;
  }
  void aCarriedOutActionWhoseReloadFailsHoldsTheSale() {
    QFETCH(bool, online);
    ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
    Till t(paidExactCash());
    t.host.server.on("POST", "/api/v1/pos/refunds",
                     Response::json(200, {{"result", {{"refund_no", "RF-1"}}}}));
    t.host.server.on("POST", "/api/v1/pos/approvals/request",
                     Response::json(200, {{"status", "created"}, {"request", pendingRequest()}}));
    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest({{"status", "approved"}})}}));
    t.host.server.on("POST", "/api/v1/pos/approvals/17/execute",
                     Response::json(200, {{"result", {{"refund_no", "RF-1"}}}}));
    t.host.server.on("GET", kSale, Response::raw(502, "text/html", "<html>Bad gateway</html>"));
    t.press("saleRefund");
    t.fillRefund(1000);
    if (online) t.segment("actionApproval", 1);
    t.submit();
    QTRY_COMPARE(t.changed, 1);
    QTRY_VERIFY(!t.view->busy());
    QCOMPARE(t.snack(), QString("Refund RF-1 of KES 1,000 recorded"));
    QCOMPARE(t.loads(), 2);
    QCOMPARE(t.view->detail()->refunded(), 0);
    QCOMPARE(t.notice(), ActionText::notUpToDate());
    QVERIFY(!t.enabled("saleRefund") && !t.enabled("saleReturn"));
    QVERIFY(t.enabled("heldReload"));
    // Nor does a dialog opened on the old figures send anything.
    t.view->_refund(*t.view->detail());
    QTRY_VERIFY(t.dialog());
    QCOMPARE(t.field("refundAmount")->text(), QString("2400"));
    t.fillRefund(1400);
    t.submit();
    QTRY_COMPARE(t.error(), ActionText::held());
    QCOMPARE(t.posts("/api/v1/pos/refunds").size(), online ? 0 : 1);
    QCOMPARE(t.posts("/api/v1/pos/approvals/request").size(), online ? 1 : 0);
    QTest::mouseClick(t.dialog()->findChild<QAbstractButton*>("actionCancel"), Qt::LeftButton);
    QTRY_VERIFY(!t.dialog());

    // The reload succeeds: the sale as it stands, nothing held.
    t.host.server.on("GET", kSale, Response::json(200, paidExactCashRefunded({1000})));
    QTest::mouseClick(t.view->findChild<QAbstractButton*>("heldReload"), Qt::LeftButton);
    QTRY_COMPARE(t.loads(), 3);
    QTRY_VERIFY(!t.view->busy());
    QCOMPARE(t.view->detail()->refunded(), 1000);
    QVERIFY(t.notice().isEmpty());
    QVERIFY(t.enabled("saleRefund"));
    QCOMPARE(t.view->findChild<QAbstractButton*>("saleRefund")->toolTip(),
             QString("Refund up to KES 1,400"));
  }

  // The error line appearing in the refund dialog leaves Issue refund under
  // the pointer; a window of another size centres the dialog again.
  void issueRefundStaysPutWhenTheErrorLineAppears_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }
  void issueRefundStaysPutWhenTheErrorLineAppears() {
    QFETCH(QSize, size);
    Till t;
    t.host.window.resize(size);
    t.press("saleRefund");
    QTRY_VERIFY(t.dialog() && t.dialog()->isVisible());
    t.type("refundAmount", "999999");
    QTest::qWait(50);
    auto* submit = t.dialog()->findChild<QWidget*>("actionSubmit");
    const QPoint before = submit->mapToGlobal(QPoint(0, 0));
    const int cardBefore = t.dialog()->cardRect().height();
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_COMPARE(t.error(), QString("Enter a refund between KES 1 and KES 3,510."));
    QTest::qWait(50);
    QCOMPARE(submit->mapToGlobal(QPoint(0, 0)), before);
    // The line took room where there was room for it.
    if (size.height() >= 1080) QVERIFY(t.dialog()->cardRect().height() > cardBefore);
    // The line goes again: the buttons still stay.
    t.type("refundAmount", "500");
    QTest::qWait(50);
    QVERIFY(t.error().isEmpty());
    QCOMPARE(submit->mapToGlobal(QPoint(0, 0)), before);
    // Another window size: centred again.
    t.host.window.resize(size + QSize(100, 60));
    QTRY_VERIFY(qAbs(t.dialog()->cardRect().center().y() - t.dialog()->height() / 2) <= 1);
  }

  void duplicateRequest_data() {
    QTest::addColumn<QByteArray>("requestClientId");
    QTest::addColumn<bool>("waits");
    QTest::newRow("another till's") << QByteArray("someone-else") << false;
    // Its first reply was lost: the server has this dialog's own request.
    QTest::newRow("our own") << QByteArray("cid-1") << true;
  }
  void duplicateRequest() {
    QFETCH(QByteArray, requestClientId);
    QFETCH(bool, waits);
    ApprovalWaitDialog::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
    Till t(unpaid());
    t.host.server.on(
        "POST", "/api/v1/pos/approvals/request",
        Response::json(
            200, {{"status", "duplicate"},
                  {"request", pendingRequest({{"client_id", requestClientId.toStdString()}})}}));
    t.host.server.on("GET", "/api/v1/pos/approvals/17",
                     Response::json(200, {{"request", pendingRequest()}}));
    t.press("saleVoid");
    t.chip("Duplicate sale");
    t.segment("actionApproval", 1);
    t.submit();
    if (waits) {
      QTRY_VERIFY(t.waitDialog());
      return;
    }
    QTRY_COMPARE(t.error(), QString("An approval request for this action is already open."));
    QVERIFY(!t.waitDialog());
    QVERIFY(!t.dialog()->sending());
  }
};

QTEST_MAIN(TestSaleActions)
#include "tst_sale_actions.moc"
