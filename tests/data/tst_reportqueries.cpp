// The statistics reports' queries and the per-date balance, checked as texts and on a small file.
#include "Balance.h"
#include "DbError.h"
#include "ReportQueries.h"
#include "TestDb.h"

#include <QTest>

using namespace ReportQueries;

namespace {

// Steps the statement to its end and turns each row into its column texts joined by commas. An SQL
// null is written as the word null, so a missing sum can be told apart from a sum of 0 in the
// expected lists.
QStringList rowsOf(Statement st) {
    QStringList rows;
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i)
            cols << (st.value(i).isNull() ? QStringLiteral("null") : TestDb::cellText(st, i));
        rows << cols.join(',');
    }
    return rows;
}

// The balance rows in a fixed order (the statement itself has none).
QStringList balanceRows(TestDb& db, const QString& sql) {
    // The balance statement is used as a derived table, so it must yield the columns ed, et, em,
    // sm and tt. Sorting by date and then person makes the comparison independent of the order the
    // engine happens to return.
    return rowsOf(db.con().prepareNative("select ed, et, em, sm, tt from (" + sql + ") as b order by ed, et"));
}

} // namespace

// Each slot ending in _data fills a table of named rows. Qt Test then runs the slot of the same
// name once per row, and that slot reads the row's values with QFETCH.
class TestReportQueries : public QObject {
    Q_OBJECT

private slots:
    void extractDigits_data();
    void extractDigits();
    void catalogue_data();
    void catalogue();
    void statementPerNodeAndMode_data();
    void statementPerNodeAndMode();
    void periods_data();
    void periods();
    void refusals_data();
    void refusals();
    void statementSelectsThePeriodsRecords();
    void balancePairsAndInclusiveBounds();
    void balanceFromHavingText();
    void balanceUsesTheDateIndex();
};

void TestReportQueries::extractDigits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");
    // ExtractDigits keeps the ASCII digits in their order, wherever they stand. Text with no digit
    // at all, including the empty string, gives "0" rather than an empty result.
    QTest::newRow("year") << "2010年"
                          << "2010";
    QTest::newRow("no digit") << "全部"
                              << "0";
    QTest::newRow("leading zero kept") << "05"
                                       << "05";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("digits spread") << " 2010年 5月"
                                   << "20105";
    QTest::newRow("full-width digits are no ASCII digits") << "２０１０年"
                                                           << "0";
}

void TestReportQueries::extractDigits() {
    QFETCH(QString, text);
    QFETCH(QString, digits);
    // The digits are compared as text, not as numbers, so the leading-zero row really checks that
    // "05" is not shortened to "5".
    QCOMPARE(ExtractDigits(text), digits);
}

void TestReportQueries::catalogue_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("incomes");
    QTest::addColumn<QString>("path");
    // Each row is named after the number in its template file. The report name is the only input;
    // the income flag and the path are what the catalogue must return for it.
    QTest::newRow("4") << "支出综合统计报表" << false << "reports/month4.fr3";
    QTest::newRow("1") << "支出人统计报表" << false << "reports/month1.fr3";
    QTest::newRow("5") << "支付方式统计报表" << false << "reports/month5.fr3";
    QTest::newRow("2") << "支出类别统计报表" << false << "reports/month2.fr3";
    QTest::newRow("3") << "支出项目统计报表" << false << "reports/month3.fr3";
    QTest::newRow("9") << "收入综合统计报表" << true << "reports/month9.fr3";
    QTest::newRow("6") << "收入人统计报表" << true << "reports/month6.fr3";
    QTest::newRow("10") << "收入方式统计报表" << true << "reports/month10.fr3";
    QTest::newRow("7") << "收入类别统计报表" << true << "reports/month7.fr3";
    QTest::newRow("8") << "收入项目统计报表" << true << "reports/month8.fr3";
}

void TestReportQueries::catalogue() {
    QFETCH(QString, name);
    QFETCH(bool, incomes);
    QFETCH(QString, path);
    // A name that is not in the catalogue gives a null pointer, which the QVERIFY below turns into
    // a failure.
    const ReportNode* node = findReport(name);
    QVERIFY(node);
    // Reports whose source is Incomes are the ones under the income group; every other report here
    // is an expense report.
    QCOMPARE(node->source == Source::Incomes, incomes);
    QCOMPARE(templatePath(*node), path);
    // The tree shows the catalogue in its own order: expense reports first, "综合" first in each group.
    QCOMPARE(node - ReportQueries::catalogue().constData() < 5, !incomes);
    // Group nodes and near misses are no report.
    QVERIFY(!findReport(expenseGroupName()));
    // Neither group heading is itself a report, so selecting a heading in the tree must not find a
    // template.
    QVERIFY(!findReport(incomeGroupName()));
    // Lookup is by exact name: one trailing space is enough for the name not to be found.
    QVERIFY(!findReport(name + ' '));
}

void TestReportQueries::statementPerNodeAndMode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    // In single-month mode the two end lists are ignored (2030年 and 1月 here). Dates are written as
    // #y-m-d# without zero padding, and the last day of the month is computed. The expected text
    // keeps its double spaces because the SQL is compared character for character.
    QTest::newRow("person, one month") << "支出人统计报表" << false << QStringList{"2010年", "5月", "2030年", "1月"}
                                       << "select * from expenses where  datee between #2010-5-1# and #2010-5-31#  "
                                          "order by teller,leibie,item,datee"
                                       << "( 2010年5月 )";
    // In multi-month mode the span runs from day 1 of the start month to the last day of the end
    // month: 2010-1-1 to 2011-3-31.
    QTest::newRow("income method, months of two years")
        << "收入方式统计报表" << true << QStringList{"2010年", "1月", "2011年", "3月"}
        << "select * from sincome where  datee between #2010-1-1# and #2011-3-31#  order by teller,leibie,item,datee"
        << "( 2010年1月 - 2011年3月 )";
    // The date uses the digits found (2010 and 5), while the caption joins the two list texts as
    // they were typed, so "2010" + "5月" shows as "20105月".
    QTest::newRow("year typed without 年 shows as typed")
        << "收入综合统计报表" << false << QStringList{"2010", "5月", "", ""}
        << "select * from sincome where  datee between #2010-5-1# and #2010-5-31#  order by teller,leibie,item,datee"
        << "( 20105月 )";
}

void TestReportQueries::statementPerNodeAndMode() {
    QFETCH(QString, name);
    QFETCH(bool, multi);
    QFETCH(QStringList, lists);
    QFETCH(QString, sql);
    QFETCH(QString, text);
    const ReportPeriod p =
        period(multi ? PeriodMode::MultiMonth : PeriodMode::SingleMonth, lists[0], lists[1], lists[2], lists[3]);
    // The table chosen in the statement follows the report node: expenses for expense reports and
    // sincome for income reports.
    QCOMPARE(statement(*findReport(name), p), sql);
    QCOMPARE(p.text, text);
}

void TestReportQueries::periods_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // The last day is the real end of the month: 31 for March, 29 for February 2024 and 28 for
    // February 2023.
    QTest::newRow("31-day month") << false << QStringList{"2024年", "3月", "", ""} << QDate(2024, 3, 1)
                                  << QDate(2024, 3, 31);
    QTest::newRow("leap February") << false << QStringList{"2024年", "2月", "", ""} << QDate(2024, 2, 1)
                                   << QDate(2024, 2, 29);
    QTest::newRow("plain February") << false << QStringList{"2023年", "2月", "", ""} << QDate(2023, 2, 1)
                                    << QDate(2023, 2, 28);
    QTest::newRow("December") << false << QStringList{"2023年", "12月", "2000年", "1月"} << QDate(2023, 12, 1)
                              << QDate(2023, 12, 31);
    // In single mode the end lists are not checked at all. "05" has no 月, but its digits still
    // give month 5.
    QTest::newRow("single mode ignores bad to-lists")
        << false << QStringList{"2023年", "05", "全部", "13月"} << QDate(2023, 5, 1) << QDate(2023, 5, 31);
    // The start and end months are ordered by year first, so November 2010 to February 2011 is
    // accepted. It ends on 2011-02-28 because 2011 is not a leap year.
    QTest::newRow("November to February spans the new year")
        << true << QStringList{"2010年", "11月", "2011年", "2月"} << QDate(2010, 11, 1) << QDate(2011, 2, 28);
    QTest::newRow("one month in multi mode")
        << true << QStringList{"2024年", "4月", "2024年", "4月"} << QDate(2024, 4, 1) << QDate(2024, 4, 30);
    // A span of 31 whole years still ends on the last day of its end month, 2040-12-31.
    QTest::newRow("whole years") << true << QStringList{"2010年", "1月", "2040年", "12月"} << QDate(2010, 1, 1)
                                 << QDate(2040, 12, 31);
}

void TestReportQueries::periods() {
    QFETCH(bool, multi);
    QFETCH(QStringList, lists);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    const ReportPeriod p =
        period(multi ? PeriodMode::MultiMonth : PeriodMode::SingleMonth, lists[0], lists[1], lists[2], lists[3]);
    QCOMPARE(p.first, first);
    QCOMPARE(p.last, last);
}

void TestReportQueries::refusals_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("message");
    // Each list text is reduced to its digits and then range-checked. The month must be between 1
    // and 12, and 全部 gives 0 as a year.
    QTest::newRow("month 0") << false << QStringList{"2010年", "0月", "", ""} << "“0月”不是有效的月份";
    QTest::newRow("month 13") << false << QStringList{"2010年", "13月", "", ""} << "“13月”不是有效的月份";
    QTest::newRow("全部 as a year") << false << QStringList{"全部", "5月", "", ""} << "“全部”不是有效的年份";
    // Both a five-digit year and a two-digit year are refused, so only years of a plausible
    // four-digit size pass.
    QTest::newRow("absurd year") << false << QStringList{"20100年", "5月", "", ""} << "“20100年”不是有效的年份";
    QTest::newRow("two-digit year") << false << QStringList{"10年", "5月", "", ""} << "“10年”不是有效的年份";
    // Only the end of the message is checked here, so this row does not fix how the overlong text
    // is quoted.
    QTest::newRow("too many digits") << false << QStringList{"99999999999年", "5月", "", ""} << "不是有效的年份";
    // In multi-month mode the end lists are validated with the same messages as the start lists.
    QTest::newRow("last month 13") << true << QStringList{"2010年", "1月", "2010年", "13月"} << "“13月”不是有效的月份";
    QTest::newRow("last year 全部") << true << QStringList{"2010年", "1月", "全部", "3月"} << "“全部”不是有效的年份";
    // The message names the end month first and the start month second.
    QTest::newRow("end a month before start")
        << true << QStringList{"2011年", "2月", "2011年", "1月"} << "结束月份（2011年1月）早于开始月份（2011年2月）";
    QTest::newRow("end a year before start")
        << true << QStringList{"2011年", "1月", "2010年", "12月"} << "结束月份（2010年12月）早于开始月份（2011年1月）";
}

void TestReportQueries::refusals() {
    QFETCH(bool, multi);
    QFETCH(QStringList, lists);
    QFETCH(QString, message);
    // A refused period is reported by throwing DbError. If period returns normally, the test
    // fails.
    try {
        period(multi ? PeriodMode::MultiMonth : PeriodMode::SingleMonth, lists[0], lists[1], lists[2], lists[3]);
        QFAIL("the period was accepted");
    } catch (const DbError& e) {
        // contains lets the message carry extra text around the expected part; on failure the
        // actual message is printed.
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

void TestReportQueries::statementSelectsThePeriodsRecords() {
    // addRecord takes the table, the date, the person and the amount. The records sit one day on
    // each side of the span boundaries used below.
    TestDb db;
    db.addRecord("expenses", QDate(2010, 10, 31), "a", 1);
    db.addRecord("expenses", QDate(2010, 11, 1), "b", 2);
    db.addRecord("expenses", QDate(2010, 12, 31), "a", 3);
    db.addRecord("expenses", QDate(2011, 2, 28), "a", 4);
    db.addRecord("expenses", QDate(2011, 3, 1), "a", 5);
    db.addRecord("sincome", QDate(2010, 12, 5), "a", 6);
    // Only the end month chooses the end year: a month text starting with '2' ends in 2011, any
    // other ends in 2010. Column 5 of a record row is moneye.
    auto moneys = [&](const char* report, PeriodMode mode, const char* m1, const char* m2) {
        const QString y2 = QString::fromUtf8(m2).startsWith(u'2') ? "2011年" : "2010年";
        const ReportPeriod p = period(mode, "2010年", QString::fromUtf8(m1), y2, QString::fromUtf8(m2));
        QStringList out;
        Statement st = db.con().prepare(statement(*findReport(QString::fromUtf8(report)), p));
        while (st.step())
            out << QString::number(st.value(5).toDouble());
        return out.join(' ');
    };
    // Ordered by person first, then date; the span's first and last days both count.
    QCOMPARE(moneys("支出综合统计报表", PeriodMode::MultiMonth, "11月", "2月"), QString("3 4 2"));
    QCOMPARE(moneys("支出人统计报表", PeriodMode::SingleMonth, "12月", "1月"), QString("3"));
    // The income report reads only sincome, so the expense of the same month (3) does not appear.
    QCOMPARE(moneys("收入人统计报表", PeriodMode::SingleMonth, "12月", "1月"), QString("6"));
    // September 2010 holds no record, and joining an empty list gives an empty string.
    QCOMPARE(moneys("支出人统计报表", PeriodMode::SingleMonth, "9月", "1月"), QString());
}

void TestReportQueries::balancePairsAndInclusiveBounds() {
    TestDb db;
    // Rows for the same day and person are summed per table: expenses 10 + 2.5 = 12.5 against
    // income 100, so the total is 100 - 12.5 = 87.5.
    db.addRecord("expenses", QDate(2024, 3, 1), "both", 10);
    db.addRecord("expenses", QDate(2024, 3, 1), "both", 2.5);
    db.addRecord("sincome", QDate(2024, 3, 1), "both", 100);
    db.addRecord("expenses", QDate(2024, 3, 2), "spends", 20);
    db.addRecord("sincome", QDate(2024, 3, 31), "earns", 7);
    db.addRecord("sincome", QDate(2024, 4, 1), "earns", 9);     // the next month's first day
    db.addRecord("expenses", QDate(2024, 2, 29), "spends", 50); // the previous month's last day
    db.addRecord("sincome", QDate(2024, 3, 31), "spends", 0);   // an income of 0 is still an income
    // When a side has no record its sum is null, yet the total still counts that side as 0: an
    // expense of 20 alone gives -20.0. An income of 0 gives 0.0 and not null.
    const QStringList month{"2024-03-01,both,12.5,100.0,87.5", "2024-03-02,spends,20.0,null,-20.0",
                            "2024-03-31,earns,null,7.0,7.0", "2024-03-31,spends,null,0.0,0.0"};
    QCOMPARE(balanceRows(db, Balance::statement(QDate(2024, 3, 1), QDate(2024, 3, 31))), month);
    // Both bounds are inclusive, and a span may cross a month boundary: 03-31 and 04-01 are both
    // kept.
    QCOMPARE(balanceRows(db, Balance::statement(QDate(2024, 3, 31), QDate(2024, 4, 1))),
             (QStringList{"2024-03-31,earns,null,7.0,7.0", "2024-03-31,spends,null,0.0,0.0",
                          "2024-04-01,earns,null,9.0,9.0"}));
    // A span with no records yields no rows at all, not a row of nulls.
    QCOMPARE(balanceRows(db, Balance::statement(QDate(2024, 5, 1), QDate(2024, 5, 31))), QStringList());
}

// Besides a date pair, the balance statement also accepts a having clause as text.
void TestReportQueries::balanceFromHavingText() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    db.addRecord("sincome", QDate(2024, 3, 1), "a", 4);
    db.addRecord("sincome", QDate(2024, 3, 1), "O'Neil", 8);
    db.addRecord("expenses", QDate(2024, 4, 1), "a", 1);
    // Extra spaces are accepted, and the doubled quote is an escaped quote. The teller matches
    // O'Neil regardless of case, so the only row is O'Neil's income of 8.
    QCOMPARE(balanceRows(db, Balance::statement(" having datee between #2024-3-1#  and   #2024-3-31#  and teller = "
                                                "'o''neil' ")),
             QStringList{"2024-03-01,O'Neil,null,8.0,8.0"});
    // With no date in the clause every day counts. March gives 4 - 10 = -6 and April gives 0 - 1 =
    // -1.
    QCOMPARE(balanceRows(db, Balance::statement(" having teller = 'a' ")),
             (QStringList{"2024-03-01,a,10.0,4.0,-6.0", "2024-04-01,a,1.0,null,-1.0"}));
    // With no argument there is no filter: three day-person pairs, (03-01,a), (03-01,O'Neil) and
    // (04-01,a).
    QCOMPARE(balanceRows(db, Balance::statement()).size(), 3);
    // The text must start with the word having; a where clause is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, Balance::statement(" where datee = #2024-3-1# "));
    // having must be followed by a space before the condition.
    QVERIFY_THROWS_EXCEPTION(DbError, Balance::statement(" havingteller = 'a' "));
}

// The month's records are found through the datee index, not by grouping whole tables.
void TestReportQueries::balanceUsesTheDateIndex() {
    // Only SQLite's plan wording is checked, so the test is skipped when TestDb runs against a
    // server.
    if (TestDb::onServer())
        QSKIP("the plan is read in SQLite's words");
    TestDb db;
    const QStringList plan = rowsOf(
        db.con().prepareNative("explain query plan " + Balance::statement(QDate(2024, 3, 1), QDate(2024, 3, 31))));
    const QString text = plan.join('\n');
    QVERIFY2(text.contains("expenses_datee") && text.contains("sincome_datee"), qPrintable(text));
    QVERIFY2(!text.contains("SCAN TABLE expenses") && !text.contains("SCAN TABLE sincome"), qPrintable(text));
}

// Builds a main() that runs every slot without a GUI application object.
QTEST_GUILESS_MAIN(TestReportQueries)
#include "tst_reportqueries.moc"
