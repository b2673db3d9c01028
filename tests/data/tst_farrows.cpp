// Rows far from those read: reached by their place in the result, never by reading every row before them.
#include "DayShares.h"
#include "Format.h"
#include "JetDialect.h"
#include "QueryFilter.h"
#include "Statement.h"
#include "TestDb.h"

#include <QtTest>

class TestFarRows : public QObject {
    Q_OBJECT
private slots:
    void farEditChangesThatRecordOnly_data();
    void farEditChangesThatRecordOnly();
    void unionRowsByPlaceAndFooter();
    void daySumsOfEveryMonthLength_data();
    void daySumsOfEveryMonthLength();

private:
    static constexpr int Records = 20000;
    // Records in an order unlike their ids: dates spread over 1,000 days, several to a day.
    static void fill(TestDb& db, const char* table) {
        db.con().execNative(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %2) "
                           "insert into %1 (datee, teller, leibie, item, moneye, beizhu, zffs) "
                           "select %3, 'p' || (i % 7), '', '', (i % 500) / 4.0, 'n' || i, '' from n")
                .arg(QLatin1String(table))
                .arg(Records)
                .arg(TestDb::onServer() ? "date '2020-01-01' + (i * 7919) % 1000"
                                        : "date('2020-01-01', '+' || ((i * 7919) % 1000) || ' days')"));
    }
    // The ids of the result in its order, read straight from the engine.
    static QList<QPair<qint64, QString>> keysInOrder(TestDb& db, const QString& jetSql, bool withFlag) {
        Statement st = db.con().prepareNative(
            QStringLiteral("select id%1 from (%2) as q")
                .arg(withFlag ? ", flag" : "", JetDialect::translate(jetSql, db.con().dialect())));
        QList<QPair<qint64, QString>> keys;
        while (st.step())
            keys.append({st.int64(0), withFlag ? st.text(1) : QString()});
        return keys;
    }
    static void waitForCount(Dataset* ds, const QString& field) {
        ds->sumIfReady(field);
        QTRY_VERIFY(ds->countIfReady().has_value());
    }
};

// Rows past the cursor's reach, in the first half (read forwards) and the second (read backwards).
void TestFarRows::farEditChangesThatRecordOnly_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("first half") << 13001;
    QTest::newRow("second half, mid-page") << 17777;
    QTest::newRow("last") << Records - 1;
}

void TestFarRows::farEditChangesThatRecordOnly() {
    QFETCH(int, row);
    TestDb db;
    fill(db, "expenses");
    Dataset* ds = db.dm->ADOQchaxun;
    ds->open();
    waitForCount(ds, "moneye");
    QCOMPARE(ds->rowCount(), Records);
    const auto keys = keysInOrder(db, ds->sql(), false);
    const int id = ds->fieldIndex("id");
    const int note = ds->fieldIndex("beizhu");

    ds->setTextAt(row, note, QStringLiteral("改过"));
    QCOMPARE(ds->currentRow(), row);
    QVERIFY(ds->fetchedCount() < row); // only the page around it was read
    ds->post();
    QCOMPARE(db.con().scalar("select count(*) from expenses where beizhu = '改过'").toInt(), 1);
    QCOMPARE(db.con().scalar("select id from expenses where beizhu = '改过'").toLongLong(), keys[row].first);
    QCOMPARE(ds->valueAt(row, id).toLongLong(), keys[row].first);
    // Its neighbours are the records of their own places.
    for (int r : {row - 1, row + 1})
        if (r < Records) {
            ds->moveTo(r);
            QCOMPARE(ds->valueAt(r, id).toLongLong(), keys[r].first);
            QCOMPARE(ds->asText("beizhu"), QStringLiteral("n%1").arg(keys[r].first));
        }

    // Reading on from the start fills the other places and keeps the edited one: every row once, in order.
    QCOMPARE(ds->recordCount(), Records);
    for (int r = 0; r < Records; r += 97)
        QCOMPARE(ds->valueAt(r, id).toLongLong(), keys[r].first);
    QCOMPARE(ds->valueAt(row, id).toLongLong(), keys[row].first);
    QCOMPARE(ds->textAt(row, note), QStringLiteral("改过"));
    QCOMPARE(ds->sum("moneye"), db.con().scalar("select coalesce(sum(moneye), 0) from expenses").toDouble());
}

// The detail tab unites both tables in one date order, ties between the same date and id included.
void TestFarRows::unionRowsByPlaceAndFooter() {
    TestDb db;
    fill(db, "expenses");
    fill(db, "sincome"); // the same dates and ids: every row ties with one of the other table
    db.con().execNative("update sincome set moneye = moneye + 1");
    QueryFilter::Controls c;
    c.currentMonth = false;
    c.allDates = true;
    c.tab = QueryFilter::Tab::Detail;
    Dataset* ds = db.dm->ADOQscinome;
    ds->setSql(QueryFilter::statement(c));
    ds->open();
    waitForCount(ds, "moneyy");
    QCOMPARE(ds->rowCount(), 2 * Records);
    const double incomes = db.con().scalar("select coalesce(sum(moneye), 0) from sincome").toDouble();
    const double expenses = db.con().scalar("select coalesce(sum(moneye), 0) from expenses").toDouble();
    QCOMPARE(*ds->sumIfReady("moneyy"), incomes - expenses);

    const auto keys = keysInOrder(db, ds->sql(), true);
    const int id = ds->fieldIndex("id"), flag = ds->fieldIndex("flag"), signedMoney = ds->fieldIndex("moneyy");
    const auto check = [&](int r) {
        QCOMPARE(ds->valueAt(r, id).toLongLong(), keys[r].first);
        QCOMPARE(ds->valueAt(r, flag).toString(), keys[r].second);
    };
    ds->last();
    QCOMPARE(ds->currentRow(), 2 * Records - 1);
    QVERIFY(ds->fetchedCount() < 5000);
    for (int r = 2 * Records - 300; r < 2 * Records; ++r) {
        ds->moveTo(r);
        check(r);
    }
    QCOMPARE(ds->valueAt(2 * Records - 1, signedMoney).toDouble() * ds->valueAt(2 * Records - 1, flag).toDouble(),
             ds->valueAt(2 * Records - 1, ds->fieldIndex("moneye")).toDouble());
    for (int r : {15000, 15001, 25000, 25001}) {
        ds->moveTo(r);
        check(r);
    }
    QVERIFY(ds->fetchedCount() < 6000);
    // Pages for painting (read in the background) show the same records.
    for (int r : {31000, 31001}) {
        QTRY_VERIFY(!ds->valueAt(r, id).isNull());
        check(r);
    }
}

// The 31 day bars' sums: days a month lacks are given as the sentinel date, as the window does.
void TestFarRows::daySumsOfEveryMonthLength_data() {
    QTest::addColumn<QDate>("month");
    QTest::newRow("31 days") << QDate(2024, 1, 1);
    QTest::newRow("30 days") << QDate(2024, 4, 1);
    QTest::newRow("29 days") << QDate(2024, 2, 1);
    QTest::newRow("28 days") << QDate(2023, 2, 1);
}

void TestFarRows::daySumsOfEveryMonthLength() {
    QFETCH(QDate, month);
    TestDb db;
    const QDate sentinel = Format::sentinelDate();
    // Each day of the month and the days around it hold their own amounts; the sentinel date one too.
    for (QDate d = month.addDays(-2); d <= month.addMonths(1).addDays(1); d = d.addDays(1)) {
        db.addRecord("expenses", d, "a", d.day() * 10 + d.month());
        db.addRecord("expenses", d, "b", 0.25);
        db.addRecord("sincome", d, "a", d.day());
    }
    db.addRecord("expenses", sentinel, "a", 7);
    QList<QDate> days;
    for (int day = 1; day <= 31; ++day)
        days << (day <= month.daysInMonth() ? QDate(month.year(), month.month(), day) : sentinel);
    for (bool expenses : {true, false}) {
        const QList<double> sums = DayShares::daySums(*db.dm, expenses, days);
        QCOMPARE(sums.size(), 31);
        for (int i = 0; i < 31; ++i) {
            const double expected =
                db.con()
                    .scalar(QStringLiteral("select coalesce(sum(moneye), 0) from %1 where datee = :d")
                                .arg(expenses ? "expenses" : "sincome"),
                            {{"d", days[i]}})
                    .toDouble();
            QVERIFY2(sums[i] == expected,
                     qPrintable(QStringLiteral("day %1: %2, not %3").arg(i + 1).arg(sums[i]).arg(expected)));
        }
        // The month's total from those sums: its first and last day in, the sentinel and the days around out.
        const double monthTotal =
            db.con()
                .scalar(QStringLiteral("select coalesce(sum(moneye), 0) from %1 where datee between :b "
                                       "and :e")
                            .arg(expenses ? "expenses" : "sincome"),
                        {{"b", month}, {"e", month.addMonths(1).addDays(-1)}})
                .toDouble();
        QCOMPARE(DayShares::monthTotal(days, sums, month.addDays(month.daysInMonth() - 1)), monthTotal);
    }
    QVERIFY(!db.dm->ADOQcommon->isOpen());
}

QTEST_GUILESS_MAIN(TestFarRows)
#include "tst_farrows.moc"
