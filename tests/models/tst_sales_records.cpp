/*
 * Checks how replies about sales, reports, stock, approvals and payments are read into records,
 * and what those records then allow. The largest part is the sale detail, where the money taken,
 * the money still refundable and whether the sale can be voided, refunded or returned all follow
 * from one reply. Table slots feed the slot of the same name row by row, and several of them join
 * the results into one string, so that a failing row shows all its figures together. Missing and
 * null keys mostly fall back to defaults, while many wrong types throw FormatError; the total and
 * the change of a sale detail are read more leniently.
 */
#include <QtTest>

#include "models/sales.h"

namespace {
// Takes a QString because the replies are often joined from QString pieces or fetched from a
// table.
Json parse(const QString& text) {
  return json::parse(text);
}
}  // namespace

// Has no fields; each slot parses its own replies, so no slot depends on another having run.
class TestSalesRecords : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // What the sale detail offers, from its status, tenders, refunds and lines.
  void saleDetailActions_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");  // captured refundable canVoid canRefund canReturn
    // These pieces have no outer braces, so a row can join them with commas into one reply.
    const QString cash1000 = R"("tenders":[{"method":"cash","amount":1000,"status":"confirmed"}])";
    const QString line2 = R"("items":[{"id":1,"qty":2,"returned_qty":0}])";
    // Reads as 1000 captured, 1000 refundable, no void, refund and return open. Once money is
    // confirmed, the sale can be refunded but no longer voided.
    QTest::newRow("paid cash") << "{" + cash1000 + "," + line2 + "}"
                               << "1000 1000 0 1 1";
    QTest::newRow("partly refunded")
        << "{" + cash1000 + "," + line2 + R"(,"refunds":[{"amount":400}]})"
        << "1000 600 0 1 1";
    // The refunds add up: 1000 - 400 - 600 leaves 0, which closes refunding. Goods can still be
    // returned, because that depends on the money captured and not on what is left of it.
    QTest::newRow("fully refunded")
        << "{" + cash1000 + "," + line2 + R"(,"refunds":[{"amount":400},{"amount":600}]})"
        << "1000 0 0 0 1";
    // A payment awaiting verification is not captured, so the sale can still be voided. Returning
    // stays closed although two pieces have not come back.
    QTest::newRow("only a pending M-Pesa payment")
        << R"({"tenders":[{"method":"mpesa_manual","amount":800,"status":"pending_verification"}],)" +
               line2 + "}"
        << "0 0 1 0 0";
    // Only the confirmed 300 counts; the declined 700 adds nothing to either sum.
    QTest::newRow("confirmed and declined tenders")
        << R"({"tenders":[{"amount":300,"status":"confirmed"},{"amount":700,"status":"declined"}],)" +
               line2 + "}"
        << "300 300 0 1 1";
    // Voiding closes all three actions but leaves the sums as they were.
    QTest::newRow("voided") << R"({"sale":{"status":"voided"},)" + cash1000 + "," + line2 + "}"
                            << "1000 1000 0 0 0";
    QTest::newRow("voided without payments") << R"({"sale":{"status":"voided"}})"
                                             << "0 0 0 0 0";
    // Returning needs at least one line with returned_qty below qty. Here 2 of 2 and 1 of 1 are
    // back, so it closes while the money stays refundable; in the next row 3 - 1 = 2 pieces keep
    // it open.
    QTest::newRow("every line returned")
        << "{" + cash1000 + R"(,"items":[{"qty":2,"returned_qty":2},{"qty":1,"returned_qty":1}]})"
        << "1000 1000 0 1 0";
    QTest::newRow("one line still returnable")
        << "{" + cash1000 + R"(,"items":[{"qty":2,"returned_qty":2},{"qty":3,"returned_qty":1}]})"
        << "1000 1000 0 1 1";
    // An empty reply reads as a sale that is not voided and has no money captured, so only voiding
    // is open.
    QTest::newRow("nothing at all") << "{}"
                                    << "0 0 1 0 0";
    // Cash is recorded as handed over: with change it exceeds the total, and
    // only the total was kept.
    const QString cash7000 = R"("tenders":[{"method":"cash","amount":7000,"status":"confirmed"}])";
    QTest::newRow("change given") << R"({"sale":{"total":6650},)" + cash7000 + "," + line2 + "}"
                                  << "7000 6650 0 1 1";
    // The refund comes off what was kept, not off the cash handed over: 7000 - 350 change - 1000 =
    // 5650.
    QTest::newRow("change given, partly refunded")
        << R"({"sale":{"total":6650},)" + cash7000 + "," + line2 +
               R"(,"refunds":[{"amount":1000}]})"
        << "7000 5650 0 1 1";
    QTest::newRow("change given, the total refunded")
        << R"({"sale":{"total":6650},)" + cash7000 + "," + line2 +
               R"(,"refunds":[{"amount":6650}]})"
        << "7000 0 0 0 1";
    // A total above the money taken does not raise the limit: with 1000 confirmed on 3000, only
    // 1000 can go back.
    QTest::newRow("total above the confirmed")
        << R"({"sale":{"total":3000},)" + cash1000 + "," + line2 + "}"
        << "1000 1000 0 1 1";
    // The fraction of the total is dropped, so the limit is 6650 and not 6651.
    QTest::newRow("total with a fraction")
        << R"({"sale":{"total":6650.9},)" + cash7000 + "," + line2 + "}"
        << "7000 6650 0 1 1";
    // A total of 0 is a real bound, unlike a missing one: the whole 1000 counts as change and
    // nothing is refundable.
    QTest::newRow("total of nothing") << R"({"sale":{"total":0},)" + cash1000 + "," + line2 + "}"
                                      << "1000 0 0 0 1";
    // No total to bound it (or one that is not a number): the confirmed sum.
    QTest::newRow("total null") << R"({"sale":{"total":null},)" + cash7000 + "," + line2 + "}"
                                << "7000 7000 0 1 1";
    QTest::newRow("total as text") << R"({"sale":{"total":"6650"},)" + cash7000 + "," + line2 + "}"
                                   << "7000 7000 0 1 1";
    // The change always comes out of the cash, also while another payment
    // waits or was declined: what the shop kept is the confirmed money less
    // the change. Without "change_amount" the change is what all tenders,
    // whatever their status, exceed the total by.
    auto split = [&](int cash, const char* mpesaStatus, const QString& saleMap,
                     const QString& extra = QString()) {
      // Each arg call fills the lowest marker left, so the sale, the cash and the status must come
      // in this order, and saleMap must not contain such a marker itself. line2 and extra are
      // added after the filling. extra has to begin with a comma, because it follows line2
      // directly.
      return QStringLiteral(R"({"sale":%1,"tenders":[)"
                            R"({"method":"cash","amount":%2,"status":"confirmed"},)"
                            R"({"method":"mpesa_manual","amount":2000,"status":"%3"}],)")
                 .arg(saleMap)
                 .arg(cash)
                 .arg(QLatin1String(mpesaStatus)) +
             line2 + extra + "}";
    };
    // The confirmed 1000 less 600 change leaves 400. The 2000 still waiting adds nothing to what
    // can be refunded.
    QTest::newRow("cash 1,000 + M-Pesa 2,000 pending on 2,400, change 600")
        << split(1000, "pending_verification", R"({"total":2400,"change_amount":600})")
        << "1000 400 0 1 1";
    // The change is worked out from both tenders, 1000 + 2000 - 2400 = 600, which gives the same
    // 400 as the row above.
    QTest::newRow("same, without change_amount")
        << split(1000, "pending_verification", R"({"total":2400})") << "1000 400 0 1 1";
    QTest::newRow("same, M-Pesa declined, change 600")
        << split(1000, "declined", R"({"total":2400,"change_amount":600})") << "1000 400 0 1 1";
    // The declined 2000 still counts when the change is worked out. Without it, 1000 on 2400 would
    // show no change and 1000 would be refundable instead of 400.
    QTest::newRow("same, declined, without change_amount")
        << split(1000, "declined", R"({"total":2400})") << "1000 400 0 1 1";
    QTest::newRow("cash 500 + M-Pesa 2,000 pending on 2,400, change 100")
        << split(500, "pending_verification", R"({"total":2400,"change_amount":100})")
        << "500 400 0 1 1";
    QTest::newRow("cash 3,000 on 2,400, change 600")
        << R"({"sale":{"total":2400,"change_amount":600},)"
           R"("tenders":[{"method":"cash","amount":3000,"status":"confirmed"}],)" +
               line2 + "}"
        << "3000 2400 0 1 1";
    // Tells the two sources of the change apart. The given 600 leaves 2000 - 600 = 1400, while the
    // tenders would give 4000 - 2400 = 1600 and leave only 400.
    QTest::newRow("cash 2,000 + M-Pesa 2,000 pending on 2,400, change 600")
        << split(2000, "pending_verification", R"({"total":2400,"change_amount":600})")
        << "2000 1400 0 1 1";
    // A change that is not a number is treated as missing. Taking the text "0" at its word would
    // make 1000 refundable; the tenders give 600 and so 400.
    QTest::newRow("change as text: the tenders tell it")
        << split(1000, "pending_verification", R"({"total":2400,"change_amount":"0"})")
        << "1000 400 0 1 1";
    QTest::newRow("what was kept already refunded")
        << split(1000, "pending_verification", R"({"total":2400,"change_amount":600})",
                 R"(,"refunds":[{"amount":400}])")
        << "1000 0 0 0 1";
    // More went back before than the rule allows now: nothing, never less.
    QTest::newRow("refunded beyond what was kept")
        << split(1000, "pending_verification", R"({"total":2400,"change_amount":600})",
                 R"(,"refunds":[{"amount":1000}])")
        << "1000 0 0 0 1";
    // A change below 0 makes no sense; it never raises the limit.
    QTest::newRow("change below 0")
        << split(1000, "pending_verification", R"({"total":2400,"change_amount":-500})")
        << "1000 1000 0 1 1";
    // Without a total the confirmed money less refunds, as ever.
    QTest::newRow("no total, with change")
        << split(1000, "pending_verification", R"({"change_amount":600})") << "1000 1000 0 1 1";
  }
  void saleDetailActions() {
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    const SaleDetail d = SaleDetail::fromJson(parse(reply));
    // The casts turn the flags into 0 or 1, the form the table uses.
    const QString got = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(d.captured())
                            .arg(d.refundable())
                            .arg(int(d.canVoid()))
                            .arg(int(d.canRefund()))
                            .arg(int(d.canReturn()));
    QCOMPARE(got, expected);
  }

  // One reply with lines, tenders, returns and refunds, and with values in uneven forms: a total
  // with a fraction that is cut off, restock as the number 1, and a reference that is null in one
  // place and a number in another.
  void saleDetailFields() {
    const SaleDetail d = SaleDetail::fromJson(parse(
        R"({"sale":{"status":"completed","total":1250.9,"sale_no":"S-1"},"permissions":["x"],)"
        R"("items":[{"id":3,"name":"Lip","qty":2,"unit_price":600,"line_total":1200,"returned_qty":1}],)"
        R"("tenders":[{"method":"bank","amount":1250,"reference":null,"status":"confirmed"}],)"
        R"("returns":[{"return_no":"R-1","credit_note_no":"CN-1","subtotal":600,"restock":1}],)"
        R"("refunds":[{"refund_no":"F-1","amount":100,"reference":77}]})"));
    QCOMPARE(d.status(), QStringLiteral("completed"));
    QCOMPARE(d.total(), 1250);
    QCOMPARE(d.sale["sale_no"], Json("S-1"));
    // value(0) gives a default record when the list is empty, so a lost entry fails the comparison
    // instead of reading past the end.
    QCOMPARE(d.items.value(0).unitPrice, 600);
    QCOMPARE(d.items.value(0).returnedQty, 1);
    // A null reference stays unset, while the numeric one of the refund is read as the text 77.
    QVERIFY(!d.tenders.value(0).reference);
    QCOMPARE(d.returns.value(0).creditNoteNo, QStringLiteral("CN-1"));
    QVERIFY(d.returns.value(0).restock);
    QCOMPARE(d.refunds.value(0).reference, std::optional<QString>("77"));
    QVERIFY(!d.voidRecord);
    QVERIFY(!d.isVoided());

    // A total of another type shows as 0 rather than failing the detail.
    QCOMPARE(SaleDetail::fromJson(parse(R"({"sale":{"total":"12"}})")).total(), 0);
    // A sale that is not an object and a tender amount given as text are not tolerated: either one
    // fails the whole detail.
    QVERIFY_THROWS_EXCEPTION(FormatError, SaleDetail::fromJson(parse(R"({"sale":[]})")));
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             SaleDetail::fromJson(parse(R"({"tenders":[{"amount":"5"}]})")));
  }

  // Missing and null both mean that there is no void record. An empty object is a record all the
  // same, with empty texts and restock false, so code that only asks whether a record exists sees
  // a difference.
  void voidRecord_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");  // "none", "!" or voidNo|reason|restock
    QTest::newRow("missing") << "{}"
                             << "none";
    QTest::newRow("null") << R"({"void":null})"
                          << "none";
    QTest::newRow("empty object") << R"({"void":{}})"
                                  << "||0";
    QTest::newRow("filled") << R"({"void":{"void_no":"V-9","reason":"Wrong item","restock":true}})"
                            << "V-9|Wrong item|1";
    QTest::newRow("not an object") << R"({"void":"V-9"})"
                                   << "!";
  }
  void voidRecord() {
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    if (expected == "!") {
      QVERIFY_THROWS_EXCEPTION(FormatError, SaleDetail::fromJson(parse(reply)));
      return;
    }
    const auto v = SaleDetail::fromJson(parse(reply)).voidRecord;
    // The fields are read only when there is a record, as an empty optional must not be
    // dereferenced.
    QCOMPARE(v ? v->voidNo + "|" + v->reason + "|" + QString::number(int(v->restock))
               : QStringLiteral("none"),
             expected);
  }

  // Only the number 1, also when written 1.0, and true mean restocked. Another number such as 2, a
  // text such as "1" and null read as false and do not throw.
  void restock_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("restock");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("1.0") << "1.0" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("\"1\"") << "\"1\"" << false;
    QTest::newRow("\"true\"") << "\"true\"" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("null") << "null" << false;
  }
  void restock() {
    QFETCH(QString, value);
    QFETCH(bool, restock);
    // The value is pasted in as raw JSON, so the quotes in a row decide whether it is a text or a
    // number. Returns and voids are read from the same object because both must follow the same
    // rule.
    const Json j = parse(R"({"restock":)" + value + "}");
    QCOMPARE(ReturnRecord::fromJson(j).restock, restock);
    QCOMPARE(VoidRecord::fromJson(j).restock, restock);
  }

  // The list of methods keeps an entry for each element: the number 7 becomes text and null an
  // empty string. A total given as text fails here, unlike in the sale detail, where it shows as
  // 0.
  void saleSummary() {
    const SaleSummary s = SaleSummary::fromJson(parse(
        R"({"id":5,"sale_no":"S-5","total":3400,"status":"completed","created_at":"2026-03-05T11:07:09Z",)"
        R"("customer_name":null,"cashier":"Amina","items_count":3,"methods":["cash",7,null],)"
        R"("returns_count":1,"refunded":200,"change":50})"));
    QCOMPARE(s.saleNo, QStringLiteral("S-5"));
    QCOMPARE(s.total, 3400);
    // Qt treats a null and an empty QString as equal, so this check does not tell the two apart.
    QCOMPARE(s.customerName, QString());
    QCOMPARE(s.methods, QStringList({"cash", "7", ""}));
    QCOMPARE(s.returnsCount, 1);
    QCOMPARE(s.refunded, 200);
    QVERIFY_THROWS_EXCEPTION(FormatError, SaleSummary::fromJson(parse(R"({"total":"3400"})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, SaleSummary::fromJson(parse(R"({"methods":"cash"})")));
  }

  // Sections such as sales_today are kept as JSON objects, and a null or missing one becomes an
  // empty object. A number in place of a section, or an entry of by_method that is not an object,
  // throws.
  void salesReport() {
    const SalesReport r = SalesReport::fromJson(parse(
        R"({"branch":"Westlands","sales_today":{"value":5000,"count":4},"voids":null,)"
        R"("oversold_lines":2,"low_stock_lines":7,)"
        R"("by_method":[{"method":"cash","count":3,"value":4000},{"method":"bank","count":1,"value":1000}]})"));
    QCOMPARE(r.branch, QStringLiteral("Westlands"));
    QCOMPARE(r.salesToday["count"], Json(4));
    QCOMPARE(r.voids, Json::object());
    QCOMPARE(r.pendingPayments, Json::object());
    QCOMPARE(r.oversoldLines, 2);
    QCOMPARE(r.lowStockLines, 7);
    QCOMPARE(r.byMethod.size(), 2);
    QCOMPARE(r.byMethod[1]["method"], Json("bank"));
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             SalesReport::fromJson(parse(R"({"by_method":["cash"]})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, SalesReport::fromJson(parse(R"({"returns":5})")));
  }

  // A negative quantity is kept as it is and not raised to 0. Without shade_id the item gets shade
  // 0, the same number a cart line writes when it has no shade.
  void stockItem() {
    const StockItem s =
        StockItem::fromJson(parse(R"({"product_id":12,"qty":-3,"updated_at":"2026-03-05"})"));
    QCOMPARE(s.productId, 12);
    QCOMPARE(s.shadeId, 0);
    QCOMPARE(s.qty, -3);
    QCOMPARE(s.updatedAt, QStringLiteral("2026-03-05"));
  }

  // An empty reply still gives a complete request: status pending, a general label, an empty
  // payload, and no approver, note, decision time or error. A null note in the second reply is
  // left unset too. A payload that is not an object throws.
  void approvalRequest() {
    const ApprovalRequest bare = ApprovalRequest::fromJson(parse("{}"));
    QCOMPARE(bare.status, QStringLiteral("pending"));
    QCOMPARE(bare.actionLabel, QStringLiteral("Approval"));
    QVERIFY(!bare.approver && !bare.approverNote && !bare.decidedAt && !bare.error);
    QCOMPARE(bare.payload, Json::object());

    const ApprovalRequest a = ApprovalRequest::fromJson(parse(
        R"({"id":9,"action":"refund","action_label":"Refund","sale_id":5,"sale_no":"S-5","sale_total":3400,)"
        R"("location":"Westlands","requester":"Amina","detail":"KES 200 cash","status":"approved",)"
        R"("approver":"Otieno","approver_note":null,"created_at":"a","expires_at":"b","decided_at":"c",)"
        R"("client_id":"x","payload":{"sale_id":5,"amount":200}})"));
    QCOMPARE(a.id, 9);
    QCOMPARE(a.actionLabel, QStringLiteral("Refund"));
    QCOMPARE(a.saleTotal, 3400);
    QCOMPARE(a.status, QStringLiteral("approved"));
    QCOMPARE(a.approver, std::optional<QString>("Otieno"));
    QVERIFY(!a.approverNote);
    QCOMPARE(a.decidedAt, std::optional<QString>("c"));
    QCOMPARE(a.payload["amount"], Json(200));
    QVERIFY_THROWS_EXCEPTION(FormatError, ApprovalRequest::fromJson(parse(R"({"payload":"x"})")));
  }

  // Methods and statuses are matched by their exact text. A method without a label of its own is
  // shown as it came, so "Bank" only looks translated, and a status with a capital P does not
  // count as pending.
  void paymentLabels_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("pending");
    QTest::newRow("mpesa") << "mpesa_manual"
                           << "pending_verification"
                           << "M-Pesa" << true;
    QTest::newRow("bank") << "bank"
                          << "confirmed"
                          << "Bank" << false;
    QTest::newRow("card stays as it is") << "card"
                                         << "declined"
                                         << "card" << false;
    QTest::newRow("case matters") << "Bank"
                                  << "Pending_verification"
                                  << "Bank" << false;
  }
  void paymentLabels() {
    QFETCH(QString, method);
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(bool, pending);
    // Filled by hand with the two fields from the row; the others keep their defaults.
    PosPayment p;
    p.method = method;
    p.status = status;
    QCOMPARE(p.methodLabel(), label);
    QCOMPARE(p.pending(), pending);
  }

  // Optional texts are unset both when null, like customer_name, and when missing, like
  // customer_phone. In the summary a missing count reads as 0 and 1800.5 is cut to 1800, but a
  // count given as text throws.
  void paymentAndSummary() {
    const PosPayment p = PosPayment::fromJson(parse(
        R"({"id":3,"sale_no":"S-3","method":"mpesa_manual","amount":800,"reference":"QX12",)"
        R"("status":"pending_verification","sale_total":800,"customer_name":null,"cashier":"Amina",)"
        R"("created_at":"2026-03-05T11:07:09Z","sale_id":4})"));
    QCOMPARE(p.amount, 800);
    QCOMPARE(p.reference, std::optional<QString>("QX12"));
    QVERIFY(!p.customerName);
    QVERIFY(!p.customerPhone);
    QCOMPARE(p.cashier, std::optional<QString>("Amina"));
    QVERIFY(p.pending());

    const PaymentSummary s = PaymentSummary::fromJson(
        parse(R"({"pending_count":2,"pending_value":1800.5,"confirmed_today_count":7})"));
    QCOMPARE(s.pendingCount, 2);
    QCOMPARE(s.pendingValue, 1800);
    QCOMPARE(s.confirmedTodayCount, 7);
    QCOMPARE(s.declinedTodayCount, 0);
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             PaymentSummary::fromJson(parse(R"({"pending_count":"2"})")));
  }
};

// Supplies main with a core application only, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestSalesRecords)
#include "tst_sales_records.moc"
