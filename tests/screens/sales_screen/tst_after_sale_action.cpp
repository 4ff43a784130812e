// Void, return and refund without widgets: the dialogs' configurations, the
// checks in their order, the estimated credit, the default refund method,
// the request bodies in key order and the client-id rule.
#include <QtTest>

#include "api/api_client.h"
#include "screens/sales_screen/action_holds.h"
#include "screens/sales_screen/after_sale_action.h"
#include "util/uuid.h"

// Data columns in QtTest travel as QVariant, so a type used in addColumn and QFETCH has to be a
// known metatype. Json is a column in results_data and refundOffered_data; declaring TenderRecord
// also serves the QList<TenderRecord> column of defaultMethod_data.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(TenderRecord)

namespace {
// The unit price is derived by integer division, so it truncates: 1000 for 3 pieces gives 333. The
// test on qty avoids a division by zero, which the estimate row with a line of qty 0 would
// otherwise hit.
SaleLine line(qint64 id, qint64 qty, qint64 lineTotal, qint64 returned = 0) {
  SaleLine l;
  l.id = id;
  l.name = QStringLiteral("Line %1").arg(id);
  l.qty = qty;
  l.unitPrice = qty ? lineTotal / qty : 0;
  l.lineTotal = lineTotal;
  l.returnedQty = returned;
  return l;
}

// The status defaults to confirmed because only confirmed money counts towards the default refund
// method. Rows that need money which must be ignored pass "pending_verification".
TenderRecord tender(const char* method, qint64 amount, const char* status = "confirmed") {
  TenderRecord t;
  t.method = QString::fromLatin1(method);
  t.amount = amount;
  t.status = QString::fromLatin1(status);
  return t;
}

SaleDetail sale(Json saleMap = Json::object()) {
  SaleDetail d;
  d.sale = Json{{"id", 7}, {"sale_no", "WL-000007"}, {"status", "completed"}, {"total", 3000}};
  for (auto& [k, v] : saleMap.items()) d.sale[k] = v;
  d.items = {line(11, 2, 2000), line(12, 1, 1000, 1)};
  d.tenders = {tender("cash", 1000), tender("mpesa_manual", 2000)};
  return d;
}

// A form with everything a refund needs but the field under test.
ActionForm refundForm(qint64 refundable = 3000) {
  SaleDetail d = sale();
  // A single cash tender does two jobs: its amount becomes the cap on the refund, and cash becomes
  // the default method, which needs no reference. The amount field opens filled in, so the form
  // can be submitted as it is returned.
  d.tenders = {tender("cash", refundable)};
  ActionForm f(ActionDialogConfig::forRefund(d));
  f.tapPreset(QStringLiteral("Goodwill"));
  f.setEmail(QStringLiteral("boss@shop.test"));
  f.setPin(QStringLiteral("2468"));
  return f;
}

// Fixed client ids: "id-1", "id-2", ...
struct CountedIds {
  int n = 0;
  CountedIds() {
    // The lambda captures this, so the object has to stay alive and in place for as long as ids
    // are drawn. Declare it before the form in a test.
    Uuid::setSourceForTests([this] { return QStringLiteral("id-%1").arg(++n); });
  }
  // Takes the lambda out again, since its captured pointer would dangle once the object is gone
  // and the id source is shared by the whole process.
  ~CountedIds() { Uuid::setSourceForTests({}); }
};
}  // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The class has no members, so every test builds its
// own sale, form or holds and the order of the slots doesn't matter. The first tests cover what a
// form shows and accepts, the middle ones what is sent and under which id, the last ones what
// happens after an answer or the lack of one.
class TestAfterSaleAction : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void configurations() {
    const SaleDetail d = sale();
    const ActionDialogConfig v = ActionDialogConfig::forVoid(d);
    QCOMPARE(v.title, QString("Void sale WL-000007"));
    QCOMPARE(v.submitLabel, QString("Void sale"));
    // The optional members tell the dialogs apart: only a return carries the sale, for its line
    // steppers, and only a refund carries a maximum amount. Restocking is offered for a void and a
    // return, as goods come back there.
    QVERIFY(v.destructive && v.showRestock && !v.sale && !v.maxAmount);
    QCOMPARE(v.reasons.size(), 4);

    const ActionDialogConfig r = ActionDialogConfig::forReturn(d);
    QCOMPARE(r.title, QString("Return items \u00B7 WL-000007"));
    QCOMPARE(r.submitLabel, QString("Create return"));
    QVERIFY(!r.destructive && r.showRestock && r.sale && !r.maxAmount);
    QCOMPARE(r.reasons.first(), QString("Damaged / faulty"));

    // Refundable: confirmed 3000, nothing refunded yet.
    const ActionDialogConfig f = ActionDialogConfig::forRefund(d);
    QCOMPARE(f.title, QString("Refund \u00B7 WL-000007"));
    QCOMPARE(f.intro, QString("Up to KES 3,000 can be refunded on this sale."));
    QVERIFY(f.destructive && !f.showRestock && !f.sale);
    // The cap is the two confirmed tenders together, 1000 + 2000, and the whole of it is the
    // opening amount. M-Pesa is the opening method because its 2000 outweighs the 1000 in cash.
    QCOMPARE(*f.maxAmount, 3000);
    QCOMPARE(f.initialAmount, 3000);
    QCOMPARE(f.initialMethod, QString("mpesa_manual"));
    QVERIFY(!f.initialReason);
    // This is the refund offered after a return: the given 540 takes the place of the full 3000 as
    // the opening amount, and the reason is passed on as it stands.
    const ActionDialogConfig offered = ActionDialogConfig::forRefund(d, 540, QString("Return: x"));
    QCOMPARE(offered.initialAmount, 540);
    QCOMPARE(*offered.initialReason, QString("Return: x"));
  }

  void openingState() {
    // A preset given at first is chosen; any other text goes into the field.
    ActionForm preset(ActionDialogConfig::forRefund(sale(), 100, QString("Goodwill")));
    QCOMPARE(*preset.preset(), QString("Goodwill"));
    QCOMPARE(preset.details(), QString());
    QCOMPARE(preset.amountText(), QString("100"));
    ActionForm text(ActionDialogConfig::forRefund(sale(), 100, QString("Return: Wrong shade")));
    QVERIFY(!text.preset());
    QCOMPARE(text.details(), QString("Return: Wrong shade"));
    // No amount field outside a refund; one stepper per line of a return.
    ActionForm v(ActionDialogConfig::forVoid(sale()));
    QCOMPARE(v.amountText(), QString());
    QCOMPARE(v.lineCount(), 0);
    ActionForm r(ActionDialogConfig::forReturn(sale()));
    // The fully returned line keeps its stepper, so the index of a stepper is also the index of
    // the line in the sale's items.
    QCOMPARE(r.lineCount(), 2);
    QCOMPARE(r.returnable(0), 2);
    QCOMPARE(r.returnable(1), 0);  // already fully returned
    // Quantities out of range are clamped rather than refused: 5 becomes the 2 that are left, and
    // -1 becomes 0.
    r.setQty(0, 5);
    QCOMPARE(r.qty(0), 2);  // never above what is left
    r.setQty(1, 1);
    QCOMPARE(r.qty(1), 0);
    r.setQty(0, -1);
    QCOMPARE(r.qty(0), 0);
  }

  // The form under test can refund 3000, so the rows sit on both sides of each limit: 0 and 1
  // below, 3000 and 3001 above. Column names have to match the names in QFETCH.
  void refundAmount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("max + 1") << "3001" << false;
    QTest::newRow("max") << "3000" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("blanks around") << " 250 " << true;
    QTest::newRow("not a number") << "12a" << false;
  }
  void refundAmount() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    ActionForm f = refundForm(3000);
    // Overwrites the 3000 the form opened with, so the empty row really submits an empty field.
    // Everything else in the form is valid, so a refusal can only come from the amount.
    f.setAmountText(text);
    const std::optional<ActionInput> input = f.submit();
    QCOMPARE(input.has_value(), accepted);
    if (accepted) {
      QCOMPARE(input->amount, text.trimmed().toLongLong());
      QVERIFY(!f.error());
    } else {
      // One message serves every refusal, whether the text is empty, not a number or out of range,
      // and it names the cap of this sale.
      QCOMPARE(*f.error(), QString("Enter a refund between KES 1 and KES 3,000."));
    }
  }

  // An empty error column means the form is accepted, and only then is the sent column compared. A
  // reference of blanks counts as missing; a real one is trimmed and put in capitals, so " sc45kd
  // " goes out as "SC45KD".
  void refundReference_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sent");
    const QString needed = "Enter the M-Pesa or bank reference for this refund.";
    QTest::newRow("m-pesa without") << "mpesa_manual"
                                    << "  " << needed << "";
    QTest::newRow("bank without") << "bank"
                                  << "" << needed << "";
    QTest::newRow("m-pesa with") << "mpesa_manual"
                                 << " sc45kd "
                                 << ""
                                 << "SC45KD";
    QTest::newRow("cash without") << "cash"
                                  << ""
                                  << ""
                                  << "";
    // Typed before switching to cash: still passed on.
    QTest::newRow("cash with") << "cash"
                               << "ft26x"
                               << ""
                               << "FT26X";
  }
  void refundReference() {
    QFETCH(QString, method);
    QFETCH(QString, reference);
    QFETCH(QString, error);
    QFETCH(QString, sent);
    ActionForm f = refundForm();
    f.setMethod(method);
    f.setReference(reference);
    const std::optional<ActionInput> input = f.submit();
    // A form without an error compares as an empty string. QCOMPARE leaves the test on a mismatch,
    // so the input below is read only after the form has reported no error.
    QCOMPARE(f.error().value_or(QString()), error);
    if (error.isEmpty()) {
      QCOMPARE(input->reference, sent);
      QCOMPARE(input->method, method);
    }
  }

  // The first failing check wins, in a fixed order.
  void checksInOrder() {
    // Each step mends just the fault reported before it, so the next message shows which check
    // comes next: items, then reason, then approval. Swapping two checks in the form would make
    // one of these messages differ.
    SaleDetail d = sale();
    ActionForm r(ActionDialogConfig::forReturn(d));
    QVERIFY(!r.submit());
    QCOMPARE(*r.error(), QString("Choose at least one item to return."));
    r.setQty(0, 1);
    QVERIFY(!r.submit());
    QCOMPARE(*r.error(), QString("Choose or type a reason."));
    r.setDetails(QStringLiteral("   "));
    QVERIFY(!r.submit());
    QCOMPARE(*r.error(), QString("Choose or type a reason."));
    r.setDetails(QStringLiteral("Torn box"));
    QVERIFY(!r.submit());
    const QString manager =
        "Enter the approving manager\u2019s email and PIN, or ask a manager online.";
    QCOMPARE(*r.error(), manager);
    // A PIN alone isn't enough: an e-mail of blanks is trimmed away and counts as missing, unlike
    // the PIN further down.
    r.setEmail(QStringLiteral("  "));
    r.setPin(QStringLiteral("2468"));
    QVERIFY(!r.submit());
    QCOMPARE(*r.error(), manager);
    r.setEmail(QStringLiteral("boss@shop.test"));
    r.setPin(QString());
    QVERIFY(!r.submit());
    // A PIN of blanks counts as typed.
    r.setPin(QStringLiteral(" "));
    QVERIFY(r.submit());

    // Online needs neither e-mail nor PIN.
    ActionForm v(ActionDialogConfig::forVoid(d));
    // A void has neither lines nor an amount to check, so a reason and the online path are all it
    // needs.
    v.tapPreset(QStringLiteral("Duplicate sale"));
    v.setOnline(true);
    const std::optional<ActionInput> input = v.submit();
    QVERIFY(input);
    QVERIFY(input->approval.online);

    // The refund's amount is checked before its reason.
    ActionForm f(ActionDialogConfig::forRefund(d));
    // No reason and no approval are given here either, so three checks would fail and the message
    // shows that the amount goes first.
    f.setAmountText(QStringLiteral("0"));
    QVERIFY(!f.submit());
    QVERIFY(f.error()->startsWith("Enter a refund between"));
  }

  void errorClearedByMostChanges() {
    // Builds a form that already shows an error: the emptied amount fails the first check of a
    // refund. A fresh one is made for every change, so that one change can't hide that the next
    // doesn't clear the error.
    auto failed = [] {
      ActionForm f(ActionDialogConfig::forRefund(sale()));
      f.setAmountText(QString());
      f.submit();
      return f;
    };
    using Change = std::function<void(ActionForm&)>;
    const QList<QPair<const char*, Change>> clearing{
        {"amount", [](ActionForm& f) { f.setAmountText("5"); }},
        {"chip", [](ActionForm& f) { f.tapPreset("Goodwill"); }},
        {"reason", [](ActionForm& f) { f.setDetails("x"); }},
        {"email", [](ActionForm& f) { f.setEmail("x"); }},
        {"pin", [](ActionForm& f) { f.setPin("1"); }},
        {"approval", [](ActionForm& f) { f.setOnline(true); }}};
    for (const auto& [name, change] : clearing) {
      ActionForm f = failed();
      // Confirms there is an error to clear; without this the check after the change could pass
      // for nothing. The name is printed on failure to tell which change it was.
      QVERIFY2(f.error(), name);
      change(f);
      QVERIFY2(!f.error(), name);
    }
    ActionForm f = failed();
    // Method, restock and reference leave the message standing, even all three in a row. The
    // approval switch and the fields in the list above take it away.
    f.setMethod("bank");
    f.setRestock(false);
    f.setReference("X");
    QVERIFY(f.error());
    // The quantity exists only in a return, so it needs a form of its own; the error here is the
    // missing item.
    ActionForm r(ActionDialogConfig::forReturn(sale()));
    r.submit();
    r.setQty(0, 1);
    QVERIFY(!r.error());
  }

  // The dash appears only when there is text on both sides of it. Details are trimmed first, so a
  // field of blanks next to a chip leaves the chip's text alone.
  void reasonText_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("reason");
    QTest::newRow("preset and details") << "Wrong shade"
                                        << "  wanted Rose "
                                        << "Wrong shade \u2014 wanted Rose";
    QTest::newRow("preset alone") << "Wrong shade"
                                  << "  "
                                  << "Wrong shade";
    QTest::newRow("details alone") << ""
                                   << " Torn box "
                                   << "Torn box";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
  }
  void reasonText() {
    QFETCH(QString, preset);
    QFETCH(QString, details);
    QFETCH(QString, reason);
    ActionForm f(ActionDialogConfig::forReturn(sale()));
    // A row without a preset must not tap at all, since a tap is a toggle on a chip and not a way
    // to set it to nothing.
    if (!preset.isEmpty()) f.tapPreset(preset);
    f.setDetails(details);
    QCOMPARE(f.reasonText(), reason);
    // Tapping the chosen chip again clears it.
    if (!preset.isEmpty()) {
      f.tapPreset(preset);
      QVERIFY(!f.preset());
    }
  }

  // Each line is worth lineTotal x chosen / qty, less its share of the sale's discount in
  // proportion to the subtotal. In the first row 900 x 2 / 3 = 600, the share is 100 x 600 / 1000
  // = 60, and 540 remains.
  void estimate_data() {
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<QList<qint64>>("lineQty");
    QTest::addColumn<QList<qint64>>("lineTotal");
    QTest::addColumn<QList<qint64>>("chosen");
    QTest::addColumn<qint64>("estimate");
    QTest::newRow("the example") << qint64(1000) << qint64(100) << QList<qint64>{3}
                                 << QList<qint64>{900} << QList<qint64>{2} << qint64(540);
    // 1 x 1000 / 3 = 333 (truncated), share 0 without a subtotal.
    QTest::newRow("no subtotal") << qint64(0) << qint64(100) << QList<qint64>{3}
                                 << QList<qint64>{1000} << QList<qint64>{1} << qint64(333);
    // A share larger than the line adds nothing; the other line still counts.
    QTest::newRow("share above value") << qint64(100) << qint64(500) << QList<qint64>{1, 1}
                                       << QList<qint64>{50, 50} << QList<qint64>{1, 0} << qint64(0);
    // Half of the first line is 1000 and the whole second line is 1000. Each bears 300 x 1000 /
    // 3000 = 100 of the discount, so each adds 900.
    QTest::newRow("two lines") << qint64(3000) << qint64(300) << QList<qint64>{2, 1}
                               << QList<qint64>{2000, 1000} << QList<qint64>{1, 1}
                               << qint64(900 + 900);
    // A quantity of 0 can't be divided by, so that line is passed over although one piece is
    // chosen; the second line gives its full 500.
    QTest::newRow("a line of qty 0 is skipped")
        << qint64(1000) << qint64(0) << QList<qint64>{0, 1} << QList<qint64>{500, 500}
        << QList<qint64>{1, 1} << qint64(500);
    QTest::newRow("nothing chosen") << qint64(1000) << qint64(100) << QList<qint64>{3}
                                    << QList<qint64>{900} << QList<qint64>{0} << qint64(0);
  }
  void estimate() {
    QFETCH(qint64, subtotal);
    QFETCH(qint64, discount);
    QFETCH(QList<qint64>, lineQty);
    QFETCH(QList<qint64>, lineTotal);
    QFETCH(QList<qint64>, chosen);
    QFETCH(qint64, estimate);
    SaleDetail d = sale({{"subtotal", subtotal}, {"discount", discount}});
    d.items.clear();
    // The chosen quantities are matched to the lines by position and not by id, so the lines are
    // appended in the order of the row's lists.
    for (int i = 0; i < lineQty.size(); ++i) d.items.append(line(i + 1, lineQty[i], lineTotal[i]));
    QCOMPARE(estimateCredit(d, chosen), estimate);
  }

  void estimateReadsOddSaleMaps() {
    // No subtotal or discount keys, or keys of another type: no share.
    SaleDetail d = sale({{"subtotal", "lots"}});
    d.sale.erase("discount");
    d.items = {line(1, 2, 900)};
    // One of two pieces at 900 is 450 with nothing taken off: a subtotal that is text is read as
    // none instead of raising an error.
    QCOMPARE(estimateCredit(d, {1}), 450);
    ActionForm f(ActionDialogConfig::forReturn(d));
    f.setQty(0, 2);
    // The form applies the same rule to its own steppers: both pieces chosen give the full 900.
    QCOMPARE(f.estimate(), 900);
  }

  // Confirmed tenders are added up per method and the largest sum wins, so 400 + 400 in cash beats
  // a single 700 by bank. On a tie the method that was paid with first is kept, and cash is the
  // answer when nothing is confirmed.
  void defaultMethod_data() {
    QTest::addColumn<QList<TenderRecord>>("tenders");
    QTest::addColumn<QString>("method");
    QTest::newRow("tie, cash first")
        << QList<TenderRecord>{tender("cash", 500), tender("mpesa_manual", 500)} << "cash";
    QTest::newRow("tie, m-pesa first")
        << QList<TenderRecord>{tender("mpesa_manual", 500), tender("cash", 500)} << "mpesa_manual";
    QTest::newRow("largest sum wins")
        << QList<TenderRecord>{tender("cash", 400), tender("bank", 700), tender("cash", 400)}
        << "cash";
    QTest::newRow("only pending") << QList<TenderRecord>{tender("bank", 900,
                                                                "pending_verification")}
                                  << "cash";
    QTest::newRow("pending ignored")
        << QList<TenderRecord>{tender("cash", 100), tender("bank", 900, "pending_verification")}
        << "cash";
    QTest::newRow("none") << QList<TenderRecord>{} << "cash";
  }
  void defaultMethod() {
    QFETCH(QList<TenderRecord>, tenders);
    QFETCH(QString, method);
    SaleDetail d = sale();
    d.tenders = tenders;
    QCOMPARE(defaultRefundMethod(d), method);
  }

  // The expected texts are compared character by character, so the order of the keys counts as
  // well. It isn't alphabetical, as sale_id stands before approver_email, so it holds only while
  // Json keeps keys in the order they were added.
  void bodiesInKeyOrder_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("payload");
    QTest::newRow("void")
        << "void"
        << R"({"client_id":"id-1","payload":{"sale_id":7,"approver_email":"boss@shop.test","approver_pin":" 24 68","reason":"Duplicate sale","restock":false}})"
        << R"({"sale_id":7,"reason":"Duplicate sale","restock":false})";
    QTest::newRow("return")
        << "return"
        << R"({"client_id":"id-1","payload":{"sale_id":7,"approver_email":"boss@shop.test","approver_pin":" 24 68","items":[{"sale_item_id":11,"qty":2}],"reason":"Duplicate sale","restock":false}})"
        << R"({"sale_id":7,"items":[{"sale_item_id":11,"qty":2}],"reason":"Duplicate sale","restock":false})";
    QTest::newRow("refund")
        << "refund"
        << R"({"client_id":"id-1","payload":{"sale_id":7,"approver_email":"boss@shop.test","approver_pin":" 24 68","amount":1500,"method":"bank","reference":"FT26X","reason":"Duplicate sale"}})"
        << R"({"sale_id":7,"amount":1500,"method":"bank","reference":"FT26X","reason":"Duplicate sale"})";
  }
  void bodiesInKeyOrder() {
    QFETCH(QString, action);
    QFETCH(QString, body);
    QFETCH(QString, payload);
    ActionInput input;
    input.reason = QStringLiteral("Duplicate sale");
    input.restock = false;
    // The e-mail is trimmed and put in lower case on its way out, while the PIN is sent exactly as
    // typed, blanks included. The expected bodies show both.
    input.approval = {false, QStringLiteral("  Boss@Shop.TEST "), QStringLiteral(" 24 68")};
    input.items = Json::array({Json{{"sale_item_id", 11}, {"qty", 2}}});
    input.amount = 1500;
    input.method = QStringLiteral("bank");
    input.reference = QStringLiteral("FT26X");
    // The input has every field filled, and the action decides which go out: a void has no items
    // or amount, and a refund has no restock. A field that slipped into the wrong body would show
    // in the comparison.
    const Json fields = input.fields(action);
    QCOMPARE(json::dump(actionBody(QStringLiteral("id-1"), 7, input.approval, fields)), body);
    // The payload for an online request to a manager carries the same fields but no e-mail, PIN or
    // client id.
    QCOMPARE(json::dump(approvalPayload(7, fields)), payload);
  }

  void submittedInput() {
    ActionForm r(ActionDialogConfig::forReturn(sale()));
    r.setQty(0, 2);
    r.tapPreset(QStringLiteral("Wrong shade"));
    r.setRestock(false);
    r.setEmail(QStringLiteral("boss@shop.test"));
    r.setPin(QStringLiteral("2468"));
    const std::optional<ActionInput> input = r.submit();
    QVERIFY(input);
    // Only lines with something chosen, in line order.
    QCOMPARE(json::dump(input->items), QString(R"([{"sale_item_id":11,"qty":2}])"));
    // Both pieces of a line worth 2000 are chosen and the sale has no subtotal, so no discount is
    // taken off. The amount below stays 0 because a return has no amount field.
    QCOMPARE(input->estimate, 2000);
    QCOMPARE(input->amount, 0);
    QVERIFY(!input->restock);
    QCOMPARE(input->reason, QString("Wrong shade"));
  }

  void clientIds() {
    CountedIds ids;
    ActionForm f = refundForm();
    f.setAmountText(QStringLiteral("500"));
    // The optional is read without a test, so the form has to be complete each time; an incomplete
    // one would make this undefined behaviour. The same goes for every such call below.
    const QString first = f.clientIdFor(*f.submit());
    QCOMPARE(first, QString("id-1"));
    // A repeat of the same ask, also with the PIN typed again: the same id.
    f.setPin(QStringLiteral("1357"));
    f.setEmail(QStringLiteral("other@shop.test"));
    QCOMPARE(f.clientIdFor(*f.submit()), first);
    // A changed amount is another ask.
    f.setAmountText(QStringLiteral("400"));
    QCOMPARE(f.clientIdFor(*f.submit()), QString("id-2"));
    // Back to the first ask: its id again, it may have been carried out.
    f.setAmountText(QStringLiteral("500"));
    QCOMPARE(f.clientIdFor(*f.submit()), first);
    using Change = std::function<void(ActionForm&)>;
    // The changes pile up on one form and aren't undone, so each is compared with all the asks
    // before it. The id must be new every time.
    const QList<QPair<const char*, Change>> changes{
        {"method",
         [](ActionForm& f) {
           // A bank refund is refused without a reference, so the two are set together to keep the
           // form complete.
           f.setMethod("bank");
           f.setReference("FT1");
         }},
        {"reference",
         [](ActionForm& f) {
           // The method is already bank at this point, so the reference is the only thing that
           // differs from the step before.
           f.setMethod("bank");
           f.setReference("FT2");
         }},
        {"reason", [](ActionForm& f) { f.setDetails("price tag"); }},
        {"approval path", [](ActionForm& f) { f.setOnline(true); }}};
    QSet<QString> seen{first, QStringLiteral("id-2")};
    for (const auto& [name, change] : changes) {
      change(f);
      const QString id = f.clientIdFor(*f.submit());
      QVERIFY2(!seen.contains(id), name);
      seen.insert(id);
    }
    // Lines and restock of a return.
    ActionForm r(ActionDialogConfig::forReturn(sale()));
    r.setQty(0, 1);
    r.setDetails(QStringLiteral("x"));
    // Online approval spares the return an e-mail and a PIN, which play no part in what is
    // compared here.
    r.setOnline(true);
    const QString one = r.clientIdFor(*r.submit());
    r.setQty(0, 2);
    const QString two = r.clientIdFor(*r.submit());
    r.setRestock(false);
    const QString three = r.clientIdFor(*r.submit());
    // Three different ids show that both the quantity, 1 then 2, and the restock switch belong to
    // what makes an ask distinct.
    QCOMPARE(QSet<QString>({one, two, three}).size(), 3);
  }

  // After a submission whose outcome is unknown the dialog sends only that
  // submission again, unchanged; another PIN is still the same ask.
  void anUnknownOutcomeLocksTheDialogToItsSubmission() {
    CountedIds ids;
    ActionForm f = refundForm();
    f.setAmountText(QStringLiteral("500"));
    const QString first = f.clientIdFor(*f.submit());
    QVERIFY(!f.outcomeUnknown());
    f.setAmountText(QStringLiteral("400"));
    // While no outcome is in doubt, a changed ask may be sent, although it has another id than the
    // first.
    QVERIFY(f.maySend(f.clientIdFor(*f.submit())));
    f.setAmountText(QStringLiteral("500"));
    // The lock is tied to the id of the 500 refund, so the amount is put back first to make the
    // form match it again.
    f.setOutcomeUnknown(first);
    QVERIFY(f.outcomeUnknown());
    f.setPin(QStringLiteral("1357"));
    QVERIFY(f.maySend(f.clientIdFor(*f.submit())));
    // The details join the chosen chip in the reason text, which makes this another ask with
    // another id, so it is held back. Emptying the field again restores the old reason.
    f.setDetails(QStringLiteral("cash back"));
    QVERIFY(!f.maySend(f.clientIdFor(*f.submit())));
    f.setDetails(QString());
    f.setOnline(true);
    QVERIFY(!f.maySend(f.clientIdFor(*f.submit())));
    f.setOnline(false);
    // Back on the PIN path the form is the first ask once more and gets its old id, so the lock is
    // no dead end after a change of mind.
    QVERIFY(f.maySend(f.clientIdFor(*f.submit())));
  }

  // What the dialog says after a send that got no answer, and what the
  // detail says once a load shows the sale as it stands.
  void unknownOutcomeTexts() {
    // The second argument tells whether the request went to a manager online. That changes both
    // what may have gone through and the promise at the end: made at most once instead of carried
    // out at most once.
    QCOMPARE(ActionText::sentMaybe("refund", false),
             QString("No answer came back, so this refund may have gone through. Sending it "
                     "again unchanged is safe: it is carried out at most once."));
    QCOMPARE(ActionText::sentMaybe("void", false),
             QString("No answer came back, so this void may have gone through. Sending it "
                     "again unchanged is safe: it is carried out at most once."));
    QCOMPARE(ActionText::sentMaybe("return", true),
             QString("No answer came back, so this request to a manager may have gone through. "
                     "Sending it again unchanged is safe: it is made at most once."));
    SaleDetail d = sale();
    RefundRecord r;
    r.amount = 1200;
    d.refunds = {r};
    QCOMPARE(ActionText::nowShows("refund", d),
             QString("The sale now shows KES 1,200 refunded. Check it before issuing another "
                     "refund."));
    QCOMPARE(ActionText::nowShows("return", d),
             QString("The sale now shows 1 item returned. Check it before creating another "
                     "return."));
    d.items[0].returnedQty = 2;
    QCOMPARE(ActionText::nowShows("return", d),
             QString("The sale now shows 3 items returned. Check it before creating another "
                     "return."));
    QCOMPARE(ActionText::nowShows("void", d),
             QString("The sale now shows as not voided. Check it before trying the void again."));
    d.sale["status"] = "voided";
    QVERIFY(d.isVoided());
    QCOMPARE(ActionText::nowShows("void", d),
             QString("The sale now shows as voided. Check it before doing anything else with "
                     "it."));
  }

  void credentialsForgotten() {
    // The helper has filled in both fields, so finding them empty afterwards proves that they were
    // cleared.
    ActionForm f = refundForm();
    f.forgetCredentials();
    QCOMPARE(f.pin(), QString());
    QCOMPARE(f.email(), QString());
  }

  // The numbers may come wrapped in a "result" object or bare in the reply. A credit note number
  // is preferred to the return number, and an empty one counts as missing, so the second row falls
  // back to RT-3. Without any number the message still appears, with a gap where it would stand.
  void results_data() {
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("voided");
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("refunded");
    QTest::newRow("wrapped") << Json{{"result",
                                      {{"void_no", "VD-1"},
                                       {"credit_note_no", "CN-2"},
                                       {"return_no", "RT-3"},
                                       {"refund_no", "RF-4"}}}}
                             << "Sale voided VD-1"
                             << "Credit note CN-2 created"
                             << "Refund RF-4 of KES 1,500 recorded";
    QTest::newRow("bare, return number only")
        << Json{{"return_no", "RT-3"}, {"credit_note_no", ""}} << "Sale voided "
        << "Credit note RT-3 created"
        << "Refund  of KES 1,500 recorded";
    // Only an object is unwrapped. Here "result" is a text, so the reply itself is read and VD-9
    // is still found.
    QTest::newRow("result not an object")
        << Json{{"result", "ok"}, {"void_no", "VD-9"}} << "Sale voided VD-9"
        << "Credit note  created"
        << "Refund  of KES 1,500 recorded";
    QTest::newRow("empty") << Json::object() << "Sale voided "
                           << "Credit note  created"
                           << "Refund  of KES 1,500 recorded";
  }
  void results() {
    QFETCH(Json, reply);
    QFETCH(QString, voided);
    QFETCH(QString, returned);
    QFETCH(QString, refunded);
    const Json result = actionResult(reply);
    QCOMPARE(voidedMessage(result), voided);
    QCOMPARE(returnedMessage(result), returned);
    QCOMPARE(refundedMessage(result, 1500), refunded);
  }

  // The subtotal in the server's result goes before the estimate even when it is 0, so the last
  // row offers nothing in spite of an estimate of 500. The offer is then lowered to what can still
  // be refunded: 4000 becomes 3000.
  void refundOffered_data() {
    QTest::addColumn<Json>("result");
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("refundable");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("offer");  // -1: none
    QTest::newRow("the credit") << Json{{"subtotal", 1450}} << qint64(1300) << qint64(3000)
                                << "completed" << qint64(1450);
    QTest::newRow("estimate without subtotal")
        << Json::object() << qint64(1300) << qint64(3000) << "completed" << qint64(1300);
    QTest::newRow("lowered to refundable")
        << Json{{"subtotal", 4000}} << qint64(0) << qint64(3000) << "completed" << qint64(3000);
    QTest::newRow("nothing refundable")
        << Json{{"subtotal", 1450}} << qint64(1450) << qint64(0) << "completed" << qint64(-1);
    QTest::newRow("voided") << Json{{"subtotal", 1450}} << qint64(1450) << qint64(3000) << "voided"
                            << qint64(-1);
    QTest::newRow("worth nothing")
        << Json{{"subtotal", 0}} << qint64(500) << qint64(3000) << "completed" << qint64(-1);
  }
  void refundOffered() {
    QFETCH(Json, result);
    QFETCH(qint64, estimate);
    QFETCH(qint64, refundable);
    QFETCH(QString, status);
    QFETCH(qint64, offer);
    SaleDetail d = sale({{"status", json::utf8(status)}});
    // One confirmed tender and no refunds make the refundable sum equal to the row's number, 0
    // included.
    d.tenders = {tender("cash", refundable)};
    const std::optional<qint64> got = refundOffer(result, estimate, d);
    // An offer is more than zero, so -1 can stand for none without being mistaken for one.
    QCOMPARE(got.value_or(-1), offer);
  }

  // While the outcome of an action on a sale is unknown, only that
  // submission (its client id) may go again, and not while it is on its
  // way; a load of the sale that started after the loss settles it.
  void holdsUntilASaleIsLoadedAgain() {
    ActionHolds h;
    QSignalSpy changed(&h, &ActionHolds::changed);
    QVERIFY(h.maySend(1, "a"));
    h.sending(1, "a");
    // On its way: nothing goes out on the sale, another sale is free.
    QVERIFY(h.held(1) && !h.unknown(1));
    QVERIFY(!h.maySend(1, "a") && !h.maySend(1, "b"));
    QVERIFY(h.maySend(2, "b") && !h.held(2));
    // The number returned marks when a load began. It is handed back in loaded(), which compares
    // it with the moment of the loss; a load begun earlier may have read the sale before the
    // action reached it.
    const quint64 before = h.loadStarted();
    h.lost(1);
    QVERIFY(h.held(1) && h.unknown(1));
    QVERIFY(h.maySend(1, "a") && !h.maySend(1, "b"));
    // A load that started before the loss shows the sale as it was.
    h.loaded(1, before);
    QVERIFY(h.unknown(1));
    // The repeat is refused (a wrong PIN, say): still unknown.
    h.sending(1, "a");
    QVERIFY(!h.maySend(1, "a"));
    // The refusal speaks only of the repeat. The first submission may still have been carried out,
    // so the doubt stays and only "a" may go again.
    h.answered(1, false);
    QVERIFY(h.unknown(1) && h.maySend(1, "a") && !h.maySend(1, "b"));
    // A load of another sale settles nothing; a load of this one does.
    const quint64 after = h.loadStarted();
    h.loaded(2, after);
    QVERIFY(h.unknown(1));
    h.loaded(1, after);
    QVERIFY(!h.held(1) && h.maySend(1, "b"));
    // The five signals come from sending, lost, sending again, answered and the last load. The
    // load from before the loss and the load of the other sale change nothing and stay silent. The
    // signal's argument is the sale's id.
    QCOMPARE(changed.size(), 5);
    QCOMPARE(changed.last().value(0).toLongLong(), 1);

    // A first submission refused, or a repeat carried out, ends the hold.
    h.sending(1, "c");
    h.answered(1, false);
    QVERIFY(!h.held(1));
    h.sending(1, "d");
    h.lost(1);
    h.sending(1, "d");
    h.answered(1, true);
    QVERIFY(!h.held(1));
    // A load while the repeat is on its way settles nothing; a loss of the
    // repeat needs a load after it.
    h.sending(1, "e");
    h.lost(1);
    // This load starts after the first loss but before the second, so it would have settled the
    // first alone. When it arrives after the second loss it is too old, and the sale stays held.
    const quint64 between = h.loadStarted();
    h.sending(1, "e");
    h.loaded(1, h.loadStarted());
    QVERIFY(h.held(1));
    h.lost(1);
    h.loaded(1, between);
    QVERIFY(h.unknown(1));
    h.loaded(1, h.loadStarted());
    QVERIFY(!h.held(1));
  }

  // An action carried out holds the sale as well, with nothing to repeat,
  // until a load that started after it succeeds.
  void aCarriedOutActionHoldsTheSaleUntilLoaded() {
    ActionHolds h;
    h.sending(1, "a");
    // Started while the action was still on its way, so what it reads may lack the action's
    // effect; loaded() returns false for it and the hold stays.
    const quint64 before = h.loadStarted();
    h.carriedOut(1);
    QVERIFY(h.held(1) && h.stale(1) && !h.unknown(1));
    // Even the id that was just carried out is refused, unlike after a loss, because there is
    // nothing left to find out by repeating it.
    QVERIFY(!h.maySend(1, "a") && !h.maySend(1, "b"));
    QVERIFY(!h.loaded(1, before));
    QVERIFY(h.held(1));
    // A refusal heard meanwhile changes nothing.
    h.answered(1, false);
    QVERIFY(h.stale(1));
    // The return value tells whether this load lifted the hold, which it does as it began after
    // the action was carried out.
    QVERIFY(h.loaded(1, h.loadStarted()));
    QVERIFY(!h.held(1) && !h.stale(1) && h.maySend(1, "b"));
  }

  // One set of holds per server client: a sale's detail opened again with
  // the register's client finds them.
  void holdsGoWithTheClient() {
    // Held by pointer so that the test can destroy this client before its end. Both clients have
    // the same address, which shows that the holds belong to the client object and not to the
    // server it talks to.
    auto first = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"));
    ApiClient second(QStringLiteral("http://127.0.0.1:9"));
    ActionHolds* holds = ActionHolds::of(first.get());
    QCOMPARE(ActionHolds::of(first.get()), holds);
    QVERIFY(ActionHolds::of(&second) != holds);
    holds->sending(1, "a");
    holds->lost(1);
    QVERIFY(ActionHolds::of(first.get())->unknown(1));
    QVERIFY(!ActionHolds::of(&second)->held(1));
    // QPointer turns null when its object is destroyed, so it shows that the holds die with their
    // client. The plain pointer must not be used after the reset.
    QPointer<ActionHolds> gone(holds);
    first.reset();
    QVERIFY(!gone);
  }
};

// Supplies main(), which runs the slots. The moc file has to be included after the class because a
// Q_OBJECT class defined in a .cpp file has its generated code compiled along with it.
QTEST_MAIN(TestAfterSaleAction)
#include "tst_after_sale_action.moc"
