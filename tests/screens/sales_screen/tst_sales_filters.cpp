// The sales history's logic without widgets: the filters and what they send
// and say, the filter dialog's working copy, and the list loads (latest
// load wins, paging, totals).
#include <QtTest>

#include "api/api_call.h"
#include "screens/sales_screen/sales_filters.h"
#include "screens/sales_screen/sales_list_state.h"

namespace {
// Checks the sales history's filters, the filter dialog's draft and the list's load state by
// calling them directly with built replies, so no server takes part. The day is passed in as an
// argument, here 7 March 2025, and the expected ranges therefore don't move with the clock. The
// load tests follow one cycle: begin() hands out a ticket with a page and a sequence number, and
// apply() or fail() takes it back with the reply or the error. begin() gives no ticket when a load
// may not start, and only the newest ticket has an effect.
const QDate kToday(2025, 3, 7);

// Only four fields are filled in, so the load tests also rely on the row parser accepting rows
// without a customer, time or cashier. sale(7) has the number "S-7".
Json sale(qint64 id) {
  return {
      {"id", id}, {"sale_no", "S-" + std::to_string(id)}, {"total", 1000}, {"status", "completed"}};
}

// Without extra the reply holds the rows alone, with no "has_more", "count" or "value"; the
// fallback tests depend on that. Keys in extra are written last, so an "items" given there would
// replace the rows built from the ids.
Json page(std::initializer_list<qint64> ids, Json extra = Json::object()) {
  Json items = Json::array();
  for (qint64 id : ids) items.push_back(sale(id));
  Json reply{{"items", items}};
  for (auto& [k, v] : extra.items()) reply[k] = v;
  return reply;
}

// Reduces the held rows to their ids in list order, so one comparison shows a missing, doubled or
// misplaced row.
QList<qint64> ids(const SalesListState& s) {
  QList<qint64> out;
  for (const SaleSummary& row : s.sales()) out << row.id;
  return out;
}
}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for its
// namesake, and the names and types given to QFETCH must match the columns there.
class TestSalesFilters : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Both ends of a range are included and today counts as a day: "7d" is 1 to 7 March, and "30d"
  // is the 23 days from 6 to 28 February plus 7 in March.
  void periods_data() {
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("label");
    QTest::newRow("today") << "today"
                           << "2025-03-07"
                           << "2025-03-07"
                           << "Today, 7 Mar 2025";
    QTest::newRow("yesterday") << "yesterday"
                               << "2025-03-06"
                               << "2025-03-06"
                               << "Yesterday, 6 Mar 2025";
    QTest::newRow("7d") << "7d"
                        << "2025-03-01"
                        << "2025-03-07"
                        << "Last 7 days, 1 Mar 2025 \u2013 7 Mar 2025";
    QTest::newRow("30d") << "30d"
                         << "2025-02-06"
                         << "2025-03-07"
                         << "Last 30 days, 6 Feb 2025 \u2013 7 Mar 2025";
    QTest::newRow("month") << "month"
                           << "2025-03-01"
                           << "2025-03-07"
                           << "This month, 1 Mar 2025 \u2013 7 Mar 2025";
    QTest::newRow("all") << "all"
                         << ""
                         << ""
                         << "All time";
    // A code that isn't known falls back to no dates at all, and the label says so, instead of
    // failing or keeping some default range.
    QTest::newRow("unknown code counts as all") << "fortnight"
                                                << ""
                                                << ""
                                                << "All time";
    QTest::newRow("custom without a range") << "custom"
                                            << ""
                                            << ""
                                            << "All time";
  }
  // The range, its label and the query are checked from the same filters, because the label on
  // screen has to describe the dates that are really sent.
  void periods() {
    QFETCH(QString, period);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, label);
    SalesFilters f;
    f.period = period;
    QCOMPARE(f.dates(kToday), std::make_pair(from, to));
    QCOMPARE(f.periodLabel(kToday), label);
    const SalesQuery q = f.query(kToday, 1);
    QCOMPARE(q.from, from);
    QCOMPARE(q.to, to);
  }

  void customRange() {
    SalesFilters f;
    f.period = "custom";
    // A range that starts and ends on one day is shown as a single date without a dash, in the
    // label and on the chip alike.
    f.customRange = DateRange{QDate(2025, 3, 7), QDate(2025, 3, 7)};
    QCOMPARE(f.dates(kToday), std::make_pair(QString("2025-03-07"), QString("2025-03-07")));
    QCOMPARE(f.periodLabel(kToday), QString("7 Mar 2025"));
    QCOMPARE(f.customChipLabel(kToday), QString("7 Mar 2025"));
    // The range crosses the new year, so both ends must carry their own year.
    f.customRange = DateRange{QDate(2024, 12, 30), QDate(2025, 1, 2)};
    QCOMPARE(f.dates(kToday), std::make_pair(QString("2024-12-30"), QString("2025-01-02")));
    QCOMPARE(f.periodLabel(kToday), QString("30 Dec 2024 \u2013 2 Jan 2025"));
    // A range held while another period is chosen only changes the chip.
    f.period = "today";
    QCOMPARE(f.customChipLabel(kToday), QString("Custom dates\u2026"));
  }

  // Going back a day has to cross the month and the year: 1 January 2025 gives 31 December 2024.
  void dayBeforeJanuaryFirst() {
    SalesFilters f;
    f.period = "yesterday";
    QCOMPARE(f.dates(QDate(2025, 1, 1)).first, QString("2024-12-31"));
    // The year is padded to four digits, 987 becoming "0987", so the date keeps its fixed
    // year-month-day form.
    QCOMPARE(SalesFilters::serverDate(QDate(987, 6, 5)), QString("0987-06-05"));
  }

  // -1 stands for a bound that is not set, since an int column has no empty value.
  void amountLabels_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("label");
    QTest::newRow("both") << 1000 << 25000 << "KES 1,000 \u2013 KES 25,000";
    QTest::newRow("lowest only") << 1000 << -1 << "from KES 1,000";
    QTest::newRow("highest only") << -1 << 500 << "up to KES 500";
    QTest::newRow("none") << -1 << -1 << "";
  }
  void amountLabels() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, label);
    SalesFilters f;
    // The bounds stay unset unless the row gives one; storing the -1 would make it a real bound.
    if (min >= 0) f.minAmount = min;
    if (max >= 0) f.maxAmount = max;
    QCOMPARE(f.amountLabel(), label);
    // Lowest and highest amount count as one filter, so the row with both set still expects 1.
    QCOMPARE(f.advancedCount(), min >= 0 || max >= 0 ? 1 : 0);
  }

  // The labels are expected in the order status, payment, cashier, amount, search, sorting. The
  // period is not among them.
  void filterLabelsInOrder() {
    SalesFilters f;
    QVERIFY(f.filterLabels().isEmpty());
    f.status = "pending_verification";
    f.method = "bank";
    f.cashierId = 12;
    f.cashierName = "Brian Otieno";
    f.minAmount = 1000;
    f.search = "  0712 ";
    f.sort = "highest";
    QCOMPARE(f.filterLabels(), QStringList({"Status: Payment pending", "Paid by: Bank transfer",
                                            "Cashier: Brian Otieno", "Amount: from KES 1,000",
                                            "Search: \"0712\"", "Sorted: Highest amount"}));
    // Six labels but a count of four: payment, cashier, amount and sorting are counted, while
    // status and search are not.
    QCOMPARE(f.advancedCount(), 4);
    // A status not in the table shows as itself; a blank search says nothing.
    f = SalesFilters{};
    f.status = "on_hold";
    f.search = "   ";
    QCOMPARE(f.filterLabels(), QStringList({"Status: on_hold"}));
    QCOMPARE(f.advancedCount(), 0);
  }

  // The advanced filters are payment, cashier, amounts and sorting. Clearing them must not touch
  // what is chosen outside that group.
  void clearAdvancedKeepsPeriodStatusAndSearch() {
    SalesFilters f;
    f.period = "7d";
    f.status = "voided";
    f.search = "Wanjiru";
    f.method = "cash";
    f.cashierId = 3;
    f.cashierName = "Brian";
    f.minAmount = 1;
    f.maxAmount = 2;
    f.sort = "oldest";
    f.clearAdvanced();
    QCOMPARE(f.advancedCount(), 0);
    // The name has to go along with the id, and it needs its own check because the count above
    // looks at whether a cashier is set, not at the name.
    QCOMPARE(f.cashierName, QString());
    QCOMPARE(f.period, QString("7d"));
    QCOMPARE(f.status, QString("voided"));
    QCOMPARE(f.search, QString("Wanjiru"));
  }

  // The highest amount is left unset on purpose, to show that a missing bound reaches the query as
  // missing and not as 0.
  void queryCarriesEveryFilter() {
    SalesFilters f;
    f.period = "7d";
    f.status = "completed";
    f.method = "cash";
    f.cashierId = 12;
    f.minAmount = 1000;
    f.sort = "highest";
    f.search = "0712";
    const SalesQuery q = f.query(kToday, 2);
    QCOMPARE(q.page, 2);
    QCOMPARE(q.from, QString("2025-03-01"));
    QCOMPARE(q.to, QString("2025-03-07"));
    QCOMPARE(q.status, QString("completed"));
    QCOMPARE(q.method, QString("cash"));
    QCOMPARE(q.cashier, 12);
    QCOMPARE(q.minTotal, std::optional<qint64>(1000));
    QCOMPARE(q.maxTotal, std::optional<qint64>());
    QCOMPARE(q.sort, QString("highest"));
    QCOMPARE(q.search, QString("0712"));
    // These are the values for a list load: 50 rows to a page and no summary asked for.
    QCOMPARE(q.perPage, 50);
    QVERIFY(!q.summary);
  }

  // The same payment code can read differently by place: "bank" is "Bank" on a sale and "Bank
  // transfer" in the filter. In "card_payment" the underscore becomes a space and both words get a
  // capital.
  void labels() {
    QCOMPARE(saleStatusLabel("completed"), QString("Paid"));
    QCOMPARE(saleStatusLabel("pending_verification"), QString("Payment pending"));
    QCOMPARE(saleStatusLabel("voided"), QString("Voided"));
    QCOMPARE(saleStatusLabel("refunded"), QString("Refunded"));
    QCOMPARE(saleStatusLabel("partly_refunded"), QString("Partly Refunded"));
    QCOMPARE(saleMethodLabel("mpesa_manual"), QString("M-Pesa"));
    QCOMPARE(saleMethodLabel("bank"), QString("Bank"));
    QCOMPARE(saleMethodLabel("card_payment"), QString("Card Payment"));
    QCOMPARE(SalesFilters::methodFilterLabel("bank"), QString("Bank transfer"));
  }

  // ---- the filter dialog's working copy -----------------------------------

  void draftAmounts_data() {
    // The draft keeps the amounts as typed text, where an empty text means no bound. Only two
    // given amounts can contradict each other, and equal ones are allowed.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("refused");
    QTest::newRow("to below from") << "5000"
                                   << "1000" << true;
    QTest::newRow("equal") << "1000"
                           << "1000" << false;
    QTest::newRow("from only") << "5000"
                               << "" << false;
    QTest::newRow("to only") << ""
                             << "1000" << false;
    QTest::newRow("none") << ""
                          << "" << false;
  }
  void draftAmounts() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, refused);
    SalesFilterDraft d;
    d.minText = from;
    d.maxText = to;
    QCOMPARE(d.problem().has_value(), refused);
    if (refused)
      QCOMPARE(*d.problem(), QString("The \"From\" amount must be less than the \"To\" amount."));
    SalesFilters f;
    // The filters start with bounds of their own, so an empty field must remove the old bound and
    // not merely leave it alone.
    f.minAmount = 7;
    f.maxAmount = 9;
    // applyTo() does not check the amounts: in the refused row both bounds are still expected to
    // be set. A caller therefore has to ask problem() first.
    d.applyTo(f, {});
    QCOMPARE(f.minAmount.has_value(), !from.isEmpty());
    QCOMPARE(f.maxAmount.has_value(), !to.isEmpty());
  }

  // The draft carries only the cashier's id; the name is looked up in the choices at the moment
  // the draft is applied.
  void draftCashierName() {
    SalesFilters f;
    SalesFilterDraft d = SalesFilterDraft::from(f);
    d.cashierId = 12;
    const QList<CashierChoice> choices{{3, "Amina"}, {12, "Brian"}, {12, "Brian (old)"}};
    d.applyTo(f, choices);
    QCOMPARE(f.cashierName, QString("Brian"));  // the first with that id
    // An id no longer among the choices stays the filter, without a name.
    d.applyTo(f, {{3, "Amina"}});
    QCOMPARE(f.cashierId, 12);
    QCOMPARE(f.cashierName, QString());
    // A draft made from these filters still holds id 12, so opening and applying the dialog again
    // does not drop a cashier who has left the choices.
    QCOMPARE(SalesFilterDraft::from(f).cashierId, 12);
    d.reset();
    // An id of 0 means that no cashier is chosen.
    QCOMPARE(d.cashierId, 0);
    QVERIFY(d.method.isEmpty() && d.sort.isEmpty() && d.minText.isEmpty());
  }

  // ---- loads ----------------------------------------------------------------

  void firstPageReplacesAndPagesAppend() {
    // A first-page load replaces the rows, and "Load more" asks for the page after the last
    // applied one and appends to them.
    SalesListState s;
    auto t1 = s.begin(false);
    QVERIFY(t1 && s.loading() && t1->page == 1);
    QCOMPARE(s.apply(*t1, page({1, 2}, {{"has_more", true}, {"count", 120}, {"value", 5000.9}})),
             SalesListState::Outcome::Applied);
    QVERIFY(!s.loading());
    QCOMPARE(ids(s), QList<qint64>({1, 2}));
    // The count is the server's total for the filters and not the two rows held.
    QCOMPARE(s.count(), 120);
    QCOMPARE(s.value(), 5000);  // the fraction is cut off
    auto t2 = s.begin(true);
    QVERIFY(t2 && s.loadingMore() && t2->page == 2);
    s.apply(*t2, page({3}, {{"has_more", false}, {"count", 120}}));
    QCOMPARE(ids(s), QList<qint64>({1, 2, 3}));
    QCOMPARE(s.page(), 2);
    QCOMPARE(s.lastApplied(), 1);
    QVERIFY(!s.hasMore());
    // No further page: "Load more" starts nothing.
    QVERIFY(!s.begin(true));
    auto t3 = s.begin(false);
    s.apply(*t3, page({9}));
    // Rows 1, 2 and 3 are gone and the page number is back at 1, so the next "Load more" would ask
    // for page 2 again.
    QCOMPARE(ids(s), QList<qint64>({9}));
    QCOMPARE(s.page(), 1);
  }

  // Missing or oddly typed side figures get a fallback and do not fail the load; the rows are
  // still applied.
  void missingFigures() {
    SalesListState s;
    auto t = s.begin(false);
    s.apply(*t,
            page({1, 2}, {{"has_more", "true"}, {"cashiers", {{{"id", 4}, {"name", "Amina"}}}}}));
    QVERIFY(!s.hasMore());   // only the literal true
    QCOMPARE(s.count(), 2);  // the rows held
    QCOMPARE(s.value(), 0);
    QCOMPARE(s.cashiers(), QList<CashierChoice>({{4, "Amina"}}));
    t = s.begin(false);
    s.apply(*t, page({1}, {{"cashiers", "nobody"}}));
    QCOMPARE(s.cashiers(), QList<CashierChoice>({{4, "Amina"}}));  // the choices stay
    t = s.begin(false);
    s.apply(*t, page({1}, {{"cashiers", {{{"name", 7}}}}}));
    // An entry without an id gets 0, and a name sent as a number is kept as its text.
    QCOMPARE(s.cashiers(), QList<CashierChoice>({{0, "7"}}));
  }

  // begin(false) is allowed while another load runs, and doing so makes the earlier ticket stale.
  // Both apply() and fail() compare tickets, so neither a late reply nor a late error can touch
  // the newer load.
  void staleRepliesChangeNothing() {
    SalesListState s;
    auto first = s.begin(false);
    auto second = s.begin(false);  // a filter changed while the first ran
    QCOMPARE(s.apply(*first, page({1}, {{"count", 1}})), SalesListState::Outcome::Dropped);
    QVERIFY(s.loading());  // the flags belong to the newer load
    QVERIFY(s.sales().isEmpty());
    QCOMPARE(s.fail(*first, ApiException{500, "Boom"}), SalesListState::Outcome::Dropped);
    QVERIFY(!s.error());
    QCOMPARE(s.apply(*second, page({2})), SalesListState::Outcome::Applied);
    QCOMPARE(ids(s), QList<qint64>({2}));
    QVERIFY(!s.loading());
  }

  void loadMoreWaitsForAReload() {
    SalesListState s;
    auto t = s.begin(false);
    s.apply(*t, page({1, 2}, {{"has_more", true}}));
    auto reload = s.begin(false);  // new filters
    QVERIFY(!s.canLoadMore());
    QVERIFY(!s.begin(true));  // page 2 of the new filters would land under old rows
    // The refused call must not use up a sequence number, or the running reload would turn stale
    // and its reply would be dropped.
    QCOMPARE(s.loadSeq(), reload->seq);
    s.apply(*reload, page({7}, {{"has_more", true}}));
    auto more = s.begin(true);
    QVERIFY(more && more->page == 2);
    QVERIFY(!s.begin(true));  // one at a time
    // A reload during "Load more" supersedes it.
    auto again = s.begin(false);
    QCOMPARE(s.apply(*more, page({8})), SalesListState::Outcome::Dropped);
    // Dropping the old reply clears no flag; loadingMore() falls only when the reload that took
    // over is applied.
    QVERIFY(s.loadingMore());
    s.apply(*again, page({5}));
    QVERIFY(!s.loadingMore() && !s.loading());
    QCOMPARE(ids(s), QList<qint64>({5}));
  }

  // Status 0 stands for no answer from the server and gets a fixed text, while other failures here
  // show the message that came with them.
  void failures() {
    SalesListState s;
    auto t = s.begin(false);
    s.fail(*t, ApiException{0, "unreachable"});
    QCOMPARE(*s.error(), QString("No connection \u2014 sales history needs the internet."));
    QVERIFY(!s.refreshFailed());  // nothing held: the error itself shows
    t = s.begin(false);
    QVERIFY(!s.error());
    s.apply(*t, page({1, 2}, {{"has_more", true}, {"count", 40}}));
    // A failed "Load more" keeps everything; the same page is asked again.
    auto more = s.begin(true);
    s.fail(*more, ApiException{503, "Try later."});
    QCOMPARE(ids(s), QList<qint64>({1, 2}));
    QVERIFY(s.hasMore() && !s.refreshFailed());
    // The page number moves on only when a reply is applied, so after the failure this is page 2
    // again and not 3.
    QCOMPARE(s.begin(true)->page, 2);
    // A failed reload keeps the rows but says they are of other filters.
    t = s.begin(false);
    s.fail(*t, ApiException{500, "Server error."});
    QVERIFY(s.refreshFailed());
    // The total stays with the rows it was sent for: 40 from the last applied reply.
    QCOMPARE(s.count(), 40);
    QCOMPARE(*s.error(), QString("Server error."));
    t = s.begin(false);
    QVERIFY(!s.refreshFailed());
    s.apply(*t, page({3}));
    QVERIFY(!s.refreshFailed());
  }

  // After a failed reload the rows and "has_more" are the old filters';
  // the next page would be the new filters' and land under them.
  void noFurtherPageAfterAFailedReload_data() {
    QTest::addColumn<bool>("rowsHeld");
    QTest::addColumn<int>("status");
    QTest::newRow("rows held, server error") << true << 500;
    QTest::newRow("rows held, no connection") << true << 0;
    QTest::newRow("nothing held") << false << 500;
  }
  void noFurtherPageAfterAFailedReload() {
    QFETCH(bool, rowsHeld);
    QFETCH(int, status);
    SalesListState s;
    auto t = s.begin(false);
    // Both replies say there is more, even the one without rows, so a refusal further down can
    // only come from the failed reload.
    s.apply(*t, rowsHeld ? page({1, 2}, {{"has_more", true}, {"count", 60}})
                         : page({}, {{"has_more", true}}));
    QVERIFY(s.canLoadMore());
    t = s.begin(false);  // new filters
    s.fail(*t, ApiException{status, "Server error."});
    QCOMPARE(s.refreshFailed(), rowsHeld);
    QVERIFY(s.hasMore());  // still the last applied reply's
    QVERIFY(!s.canLoadMore());
    const int seq = s.loadSeq();
    QVERIFY(!s.begin(true));
    // An unchanged number shows that the refused call left no trace of a load.
    QCOMPARE(s.loadSeq(), seq);
    QVERIFY(!s.loadingMore());
    // "Try again" asks page 1 again; once it is in, paging goes on from it.
    t = s.begin(false);
    QCOMPARE(t->page, 1);
    // Asking for page 1 is not enough to allow paging again; its reply has to be applied first.
    QVERIFY(!s.canLoadMore());
    s.apply(*t, page({7, 8}, {{"has_more", true}}));
    QVERIFY(s.canLoadMore() && !s.refreshFailed());
    QCOMPARE(s.begin(true)->page, 2);
  }

  // apply() itself turns a reply it can't parse into a failure, here an id that is text. The
  // outcome is the same as after fail(): the old rows stay and the flags are cleared.
  void unreadableReplyIsAFailure() {
    SalesListState s;
    auto t = s.begin(false);
    s.apply(*t, page({1}, {{"count", 1}}));
    t = s.begin(false);
    QCOMPARE(s.apply(*t, Json{{"items", {{{"id", "x"}}}}}), SalesListState::Outcome::Failed);
    QCOMPARE(ids(s), QList<qint64>({1}));
    QVERIFY(!s.loading());
    QCOMPARE(*s.error(), QString("Unexpected response from server."));
    QVERIFY(s.refreshFailed());
  }
};

// The guiless main creates no GUI application, which suffices as nothing here makes a widget. The
// .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSalesFilters)
#include "tst_sales_filters.moc"
