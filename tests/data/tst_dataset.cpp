// Dataset operations on the entry and detail datasets of the data module.
#include "DbError.h"
#include "Format.h"
#include "JetDialect.h"
#include "Periods.h"
#include "TestDb.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

// Tests of the Dataset class: browsing, writes, sums, fetch on demand, checks on values, and
// conflicts with other connections, run against the data module's datasets on a fresh TestDb.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    // The tests open March 2024 in the entry datasets: new records get a date of that month by default, so
    // they belong to the rows shown (a record saved with a date outside them leaves them).
    void init() {
        Periods::setTodayForTesting([] { return QDate(2024, 3, 15); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void browseAndBookmarks();
    void appendEditPostCancel();
    void deleteWritesBack();
    void refusedValuesStoreNothing_data();
    void refusedValuesStoreNothing();
    void quoteInName();
    void emptyTableSumsToZero();
    void sumFollowsChanges();
    void calculatedFields();
    void largeResultReadOnDemand();
    void newOpeningSeesEveryWrite();
    void closedWhileSumsRun();
    void derivedFieldsOfScratchQuery();
    void otherConnectionSeesPost();
    void anotherCopysSave_data();
    void anotherCopysSave();
    void deleteOfRecordAlreadyGone();
    void untouchedNewRecordDropped_data();
    void untouchedNewRecordDropped();
    void calculatedSumOverUnreadRows();
    void calculatedSumFollowsChanges();
    void bookmarksAcrossReopenAndDelete();
    void deleteOverAnotherCopysEdit_data();
    void deleteOverAnotherCopysEdit();
    void deleteThenSelectedRowFurtherDown();
    void setSqlWhileOpenRefused();
    void amountsFromCode();
    void amountTexts_data();
    void amountTexts();
    void amountsWriteBack_data();
    void amountsWriteBack();
    void textOfExactlyItsWidth();

private:
    // Closes first, so the new month bounds take effect on the reopen. The end day comes from
    // daysInMonth: March gives 31, and February 2024 gives 29.
    static void openMonth(Dataset* ds, int year, int month) {
        ds->close();
        ds->setParam("Pmonthbegin", QDate(year, month, 1));
        ds->setParam("Pmonthend", QDate(year, month, QDate(year, month, 1).daysInMonth()));
        ds->open();
    }
};

// Rows come ordered by date, and records of the same day keep their insertion order, so b comes
// before c. The April record stays outside the March window. moveTo counts from 0 while recNo
// counts from 1, so moveTo(1) gives recNo 2. id 1 is b, the first record added.
void TestDataset::browseAndBookmarks() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 5), "b", 2);
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1);
    db.addRecord("expenses", QDate(2024, 3, 5), "c", 3);
    db.addRecord("expenses", QDate(2024, 4, 1), "x", 9);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    QCOMPARE(ds->recordCount(), 3);
    QStringList order;
    for (ds->first(); !ds->eof(); ds->next())
        order << QString("%1:%2:%3").arg(ds->recNo()).arg(ds->asText("teller"), ds->asText("datee"));
    QCOMPARE(order, QStringList({"1:a:2024-3-1", "2:b:2024-3-5", "3:c:2024-3-5"}));
    ds->moveTo(1);
    const auto mark = ds->bookmark();
    ds->last();
    QCOMPARE(ds->asText("teller"), QString("c"));
    ds->gotoBookmark(mark);
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(ds->asFloat("moneye"), 2.0);
    QCOMPARE(ds->asInteger("id"), 1);
    QCOMPARE(ds->value("datee").toDate(), QDate(2024, 3, 5));
    // Reading an unknown field throws instead of returning an empty value.
    QVERIFY_THROWS_EXCEPTION(DbError, ds->asText("nosuchfield"));
    ds->close();
    QVERIFY(!ds->isOpen());
    QVERIFY_THROWS_EXCEPTION(DbError, ds->append()); // a closed dataset accepts no insert
}

// afterPost runs once per successful post, for inserts and edits alike. The date typed as
// "2024-3-9" is stored as 2024-03-09.
void TestDataset::appendEditPostCancel() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    int posted = 0;
    ds->afterPost = [&](Dataset&) { ++posted; };
    ds->append();
    QCOMPARE(ds->state(), Dataset::State::Insert);
    ds->setText("datee", "2024-3-9");
    ds->setText("teller", "张三");
    ds->setText("moneye", "12.5");
    QVERIFY(ds->post());
    QCOMPARE(posted, 1);
    const qint64 id = ds->asInteger("id");
    QVERIFY(id > 0);
    QCOMPARE(db.con().scalar("select datee from expenses where id = " + QString::number(id)).toString(),
             QString("2024-03-09"));

    ds->edit();
    ds->setValue("moneye", 20.0);
    QVERIFY(ds->post());
    QCOMPARE(posted, 2); // an edit posts the same way
    QCOMPARE(db.con().scalar("select moneye from expenses").toDouble(), 20.0);

    ds->setText("teller", "李四"); // browsing: setting a value starts an edit
    QCOMPARE(ds->state(), Dataset::State::Edit);
    // cancel restores the value read from the row, and the table was never written.
    ds->cancel();
    QCOMPARE(ds->asText("teller"), QString("张三"));
    QCOMPARE(db.con().scalar("select teller from expenses").toString(), QString("张三"));

    ds->append();
    ds->cancel();
    QCOMPARE(ds->recordCount(), 1);
    // After an append and a cancel nothing is pending, so post returns false and afterPost does
    // not run.
    QVERIFY(!ds->post()); // nothing pending
    QCOMPARE(posted, 2);
}

// remove deletes in the table and runs afterDelete, and the record below becomes current. Trace:
// from p1 to p4, deleting p2 at row 1 leaves p3 current. Deleting the last row, p4, leaves the row
// above it, p3, current.
void TestDataset::deleteWritesBack() {
    TestDb db;
    for (int i = 1; i <= 4; ++i)
        db.addRecord("expenses", QDate(2024, 3, i), QString("p%1").arg(i), i);
    Dataset* ds = db.dm->ADOQ;
    int deleted = 0;
    ds->afterDelete = [&](Dataset&) { ++deleted; };
    openMonth(ds, 2024, 3);
    ds->moveTo(1);
    ds->remove();
    QCOMPARE(deleted, 1);
    QCOMPARE(ds->recordCount(), 3);
    QCOMPARE(ds->asText("teller"), QString("p3")); // the next record becomes current
    QCOMPARE(db.con().scalar("select count(*) from expenses where teller = 'p2'").toInt(), 0);
    ds->last();
    ds->remove();
    QCOMPARE(ds->asText("teller"), QString("p3"));
    QCOMPARE(db.con().scalar("select count(*) from expenses").toInt(), 2);
}

// Each row is a value refused on entry, and the needle is the field's label, which the message
// must contain. 2024-2-30 is no calendar day. Amounts must stay under a trillion either way and be
// finite, and a text may not hold a NUL character.
void TestDataset::refusedValuesStoreNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle"); // part of the message: the field's name
    QTest::newRow("not a calendar date") << "datee"
                                         << "2024-2-30"
                                         << "日期";
    QTest::newRow("month 13") << "datee"
                              << "2024-13-1"
                              << "日期";
    QTest::newRow("not a number") << "moneye"
                                  << "12元"
                                  << "金额";
    QTest::newRow("infinite") << "moneye"
                              << "inf"
                              << "金额";
    QTest::newRow("nan") << "moneye"
                         << "nan"
                         << "金额";
    QTest::newRow("a trillion") << "moneye"
                                << "1000000000000"
                                << "金额";
    QTest::newRow("minus a trillion") << "moneye"
                                      << "-1e12"
                                      << "金额";
    QTest::newRow("NUL in a text") << "teller" << QString("a") + QChar(0) + "b"
                                   << "人员";
}

// setText itself throws, so QFAIL runs only if the value got in. The new record then reports no
// change from the refused value.
void TestDataset::refusedValuesStoreNothing() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, needle);
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    try {
        ds->setText(field, text);
        QFAIL("value accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(needle), qPrintable(e.message()));
    }
    QVERIFY(!ds->isModified());
}

// A quote in a name is stored as typed and found again through JetDialect::quoted, without regard
// to case. Widths count characters, not UTF-16 units. A text one over the width is refused only at
// post, with the field's label in the message.
void TestDataset::quoteInName() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    ds->setText("datee", "2024-3-1");
    ds->setText("teller", "O'Brien");
    ds->post();
    QCOMPARE(db.con().scalar("select count(*) from expenses where teller = " + JetDialect::quoted("o'brien")).toInt(),
             1);

    ds->append();
    QString emoji;
    for (int i = 0; i < 50; ++i)
        emoji += QString::fromUcs4(U"😀", 1);
    ds->setText("teller", emoji); // fifty characters, a hundred UTF-16 units: fits
    ds->post();
    QCOMPARE(db.con().scalar("select length(teller) from expenses where teller = :t", {{"t", emoji}}).toInt(), 50);

    ds->append();
    ds->setText("teller", QString(51, 'x'));
    try {
        ds->post();
        QFAIL("too long value stored");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QString("“人员”的内容超过 50 个字符，未保存。"));
    }
    QCOMPARE(ds->state(), Dataset::State::Insert); // the edit stays for the user to mend
    // Only the two earlier records are in the table, so the refused post wrote nothing.
    QCOMPARE(db.con().scalar("select count(*) from expenses").toInt(), 2);
}

// An empty result opens at eof and sums to 0. The percent query's datesum over a day with no
// records reads as 0 through asFloat.
void TestDataset::emptyTableSumsToZero() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    QCOMPARE(ds->recordCount(), 0);
    QVERIFY(ds->eof());
    QCOMPARE(ds->sum("moneye"), 0.0);
    db.dm->ADOQpercent->setParam("bd", QDate(2024, 3, 1));
    db.dm->ADOQpercent->setParam("ed", QDate(2024, 3, 1));
    db.dm->ADOQpercent->open();
    QCOMPARE(db.dm->ADOQpercent->asFloat("datesum"), 0.0); // null reads as 0
}

// The sum counts pending inserts and edits. Trace: 10+5.5 gives 15.5, and the pending 4.5 makes
// 20. Editing the first record from 10 to 1 gives 11, the cancel brings back 20, and deleting that
// first record leaves 10. Format::money writes ￥, thousands separators, two decimals and a
// trailing space. A half cent below zero rounds away from zero.
void TestDataset::sumFollowsChanges() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    db.addRecord("expenses", QDate(2024, 3, 2), "a", 5.5);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    QCOMPARE(ds->sum("moneye"), 15.5);
    ds->append();
    ds->setText("moneye", "4.5");
    QCOMPARE(ds->sum("moneye"), 20.0);
    ds->post();
    ds->first();
    ds->setValue("moneye", 1.0);
    QCOMPARE(ds->sum("moneye"), 11.0);
    ds->cancel();
    QCOMPARE(ds->sum("moneye"), 20.0);
    ds->remove();
    QCOMPARE(ds->sum("moneye"), 10.0);
    QCOMPARE(Format::money(1234.5), QString("￥1,234.50 "));
    // Sums of cents a hair below zero show as zero, not "-0.00"; a real cent below zero keeps its sign.
    QCOMPARE(Format::money(0.3 - (0.1 + 0.2)), QString("￥0.00 "));
    QCOMPARE(Format::money(-0.0), QString("￥0.00 "));
    QCOMPARE(Format::money(-0.01), QString("￥-0.01 "));
    QCOMPARE(Format::money(-0.005), QString("￥-0.01 "));
}

// The items dataset's bianma joins the parent and item codes, "03"+"12", and follows an edit of
// zbianma at once. The detail dataset ADOQscinome lists expenses and income together. The expense
// row comes first, with flag -1 and its amount negated into moneyy, and the income row's moneyy
// stays positive.
void TestDataset::calculatedFields() {
    TestDb db;
    db.con().exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('03', '12', '早餐')");
    Dataset* items = db.dm->ADOQuery;
    items->open();
    QCOMPARE(items->asText("bianma"), QString("0312"));
    items->setText("zbianma", "13");
    QCOMPARE(items->asText("bianma"), QString("0313"));
    items->post();
    QVERIFY_THROWS_EXCEPTION(DbError, items->setText("bianma", "9")); // calculated fields are not written

    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    db.addRecord("sincome", QDate(2024, 3, 1), "a", 25);
    Dataset* detail = db.dm->ADOQscinome;
    detail->open();
    QCOMPARE(detail->recordCount(), 2);
    detail->first();
    QCOMPARE(detail->asText("flag"), QString("-1"));
    QCOMPARE(detail->asFloat("moneyy"), -10.0);
    detail->next();
    QCOMPARE(detail->asFloat("moneyy"), 25.0);
}

namespace {

// Inserts count rows in one native statement through a recursive CTE: teller 'p'+i, amount i*0.5,
// all dated 2024-03-01. The date literal depends on the backend. The amounts add up to
// count*(count+1)/4, which is 100005000 for 20000 rows.
void addExpenses(TestDb& db, int count, const char* table = "expenses") {
    db.con().execNative(QString("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                "insert into %2 (datee, teller, moneye) select %3, 'p' || i, i * 0.5 from n")
                            .arg(count)
                            .arg(table)
                            .arg(TestDb::onServer() ? "date '2024-03-01'" : "'2024-03-01'"));
}

// Runs native SQL and returns the first column of the first row, or 0 when no row comes back.
double engineTotal(TestDb& db, const QString& sql) {
    Statement st = db.con().prepareNative(sql);
    return st.step() ? st.real(0) : 0.0;
}

} // namespace

// A write neither reads the rest of an open result nor changes what it shows; records appended to it
// stay after every row, however many are read later.
void TestDataset::largeResultReadOnDemand() {
    // The first read holds fewer than the 20000 rows, and sum still returns the full total from
    // the engine. Setting record 1 from 0.5 to 0 lowers it by 0.5, and the post reads no further
    // rows. An appended record raises fetchedCount by one, and a later fetchMore puts its rows in
    // front of it. The rowsFetched arguments are the first new row and the count, so the current
    // row moves down by 100.
    TestDb db;
    addExpenses(db, 20000);
    const double total = 20000.0 * 20001 / 4;
    Dataset* ds = db.dm->ADOQchaxun;
    ds->open();
    QVERIFY(ds->canFetchMore());
    const int firstRead = ds->fetchedCount();
    QVERIFY(firstRead < 20000);
    QCOMPARE(ds->sum("moneye"), total); // from the engine, before every row is read
    ds->setValue("moneye", 0.0);
    QCOMPARE(ds->sum("moneye"), total - 0.5);
    QVERIFY(ds->post());
    QCOMPARE(ds->fetchedCount(), firstRead); // the save read nothing more
    QCOMPARE(engineTotal(db, "select moneye from expenses where id = 1"), 0.0);

    ds->append();
    ds->setText("teller", "new");
    ds->setText("moneye", "7");
    QVERIFY(ds->post());
    QCOMPARE(ds->fetchedCount(), firstRead + 1);
    QCOMPARE(ds->sum("moneye"), total - 0.5 + 7);

    QSignalSpy fetched(ds, &Dataset::rowsFetched);
    ds->fetchMore(100);
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched[0][0].toInt(), firstRead); // in front of the appended record
    QCOMPARE(fetched[0][1].toInt(), 100);
    QCOMPARE(ds->currentRow(), firstRead + 100); // the appended record, still current
    QCOMPARE(ds->asText("teller"), QString("new"));

    // 20000 stored plus the appended record: it is counted once even though the result was opened
    // before it existed.
    QCOMPARE(ds->recordCount(), 20001); // the snapshot does not hold the new record a second time
    ds->last();
    QCOMPARE(ds->asText("teller"), QString("new"));
    ds->prior();
    QCOMPARE(ds->asText("teller"), QString("p20000"));
    QCOMPARE(ds->sum("moneye"), total - 0.5 + 7);
    QCOMPARE(engineTotal(db, "select coalesce(sum(moneye), 0) from expenses"), total - 0.5 + 7);
}

// Closing a result whose sums are being read on another thread stops that read (on a server, by a cancel sent to
// it); the reader it ran on, and the store, go on working, and the sums asked again are whole.
void TestDataset::closedWhileSumsRun() {
    // Five times in a row, the result is opened and closed while its sums may still run in the
    // background. The first round must close before a sum is ready, and later rounds accept either
    // outcome. A sum asked after that is whole, and a record added after an opening shows only
    // after a reopen.
    TestDb db;
    addExpenses(db, 20000);
    const double total = 20000.0 * 20001 / 4;
    Dataset* ds = db.dm->ADOQchaxun;
    for (int round = 0; round < 5; ++round) {
        ds->open();
        QVERIFY(ds->canFetchMore());
        QVERIFY(!ds->sumIfReady("moneye").has_value() || round > 0);
        ds->close();
    }
    ds->open();
    QCOMPARE(ds->sum("moneye"), total);
    QCOMPARE(ds->recordCount(), 20000);
    db.addRecord("expenses", QDate(2024, 3, 2), "after", 1.5);
    ds->close();
    ds->open();
    QCOMPARE(ds->sum("moneye"), total + 1.5);
}

// An unfinished result on one reader never hides a later write from a dataset opened afterwards.
void TestDataset::newOpeningSeesEveryWrite() {
    // The big result is left unfinished on purpose. ADOQ's March window still sees all 10000
    // generated rows, plus its own post and another connection's insert after a reopen:
    // 10000*10001/4+3+4. The big dataset keeps the count it had when opened.
    TestDb db;
    addExpenses(db, 10000);
    Dataset* big = db.dm->ADOQchaxun;
    big->open();
    QVERIFY(big->canFetchMore());
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    QCOMPARE(ds->recordCount(), 10000);
    ds->append();
    ds->setText("datee", "2024-3-9");
    ds->setText("moneye", "3");
    QVERIFY(ds->post());
    {
        // The block closes the other connection before the reopen below.
        Connection other; // another copy of the program
        db.openOther(other);
        other.exec("insert into expenses (datee, teller, moneye) values (#2024-3-10#, 'other', 4)");
    }
    openMonth(ds, 2024, 3);
    QCOMPARE(ds->recordCount(), 10002);
    QCOMPARE(ds->sum("moneye"), 10000.0 * 10001 / 4 + 7);
    QCOMPARE(big->recordCount(), 10000); // its snapshot: as it was when opened
}

// A scratch query takes its fields from the result, four here, and shows dates as "2024-3-1" like
// the other datasets. A sum over an empty April comes back null and reads as 0.
void TestDataset::derivedFieldsOfScratchQuery() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    Dataset* q = db.dm->ADOQcommon;
    q->setSql("select datee, teller, moneye, id from expenses");
    q->open();
    QCOMPARE(q->fieldCount(), 4);
    QCOMPARE(q->asText("datee"), QString("2024-3-1")); // date text, as everywhere
    QCOMPARE(q->asFloat("moneye"), 10.0);
    q->close();
    q->setSql("select sum(moneye) as monthsum  from expenses where datee between #2024-4-1# and #2024-4-30#");
    q->open();
    QCOMPARE(q->asFloat("monthsum"), 0.0);
    q->close();
}

// Another thread opens its own connection and holds a write transaction for 600 ms. The post must
// wait for it instead of failing, and both writes must be visible afterwards.
void TestDataset::otherConnectionSeesPost() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    ds->setText("datee", "2024-3-3");
    // Another process holds the write lock for a moment; the post waits for it instead of failing.
    std::atomic<bool> locked = false;
    std::atomic<bool> committed = false;
    std::thread other([&] {
        Connection con;
        db.openOther(con);
        con.beginTransaction();
        con.exec("insert into people (xingming) values ('x')");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        committed = true; // set just before the lock goes: the post cannot have finished earlier
        con.commit();
    });
    // Spins until the other thread holds its lock. Otherwise the post could run first and the
    // waiting would go untested.
    while (!locked)
        std::this_thread::yield();
    ds->post();
    // kv.dat has one write lock for the whole file; a server locks rows, and this other program's rows are
    // not the ones the post writes.
    if (!TestDb::onServer())
        QVERIFY(committed);
    other.join();
    Connection reader;
    db.openOther(reader);
    QCOMPARE(reader.scalar("select count(*) from expenses").toInt(), 1);
    QCOMPARE(reader.scalar("select count(*) from people").toInt(), 1);
}

// Another copy of the program saved the record since this one read it.
void TestDataset::anotherCopysSave_data() {
    // A change to the same column (beizhu) refuses the stale save. A change to another column is
    // merged, so both 99 and "mine" are kept. A deleted row refuses the save, and -1 stands for
    // the missing amount. Setting beizhu to null leaves the value that was read, so the save goes
    // through.
    QTest::addColumn<QString>("otherSql"); // what the other copy did to record 1 (moneye 10, teller a)
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("storedMoney");
    QTest::addColumn<QString>("storedNote");
    QTest::newRow("the same column") << "update expenses set beizhu = 'theirs' where id = 1" << true << 10.0
                                     << "theirs";
    QTest::newRow("another column") << "update expenses set moneye = 99 where id = 1" << false << 99.0 << "mine";
    QTest::newRow("deleted") << "delete from expenses where id = 1" << true << -1.0 << "";
    QTest::newRow("changed and changed back")
        << "update expenses set beizhu = null where id = 1" << false << 10.0 << "mine";
}

// setText while browsing starts an edit of record 1 before the other connection writes. A refused
// post throws with the fixed message and leaves the edit and the typed note in place.
void TestDataset::anotherCopysSave() {
    QFETCH(QString, otherSql);
    QFETCH(bool, refused);
    QFETCH(double, storedMoney);
    QFETCH(QString, storedNote);
    TestDb db;
    db.con().exec("insert into expenses (datee, teller, moneye) values (#2024-3-1#, 'a', 10)");
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->setText("beizhu", "mine");
    Connection other;
    db.openOther(other);
    other.exec(otherSql);
    try {
        QVERIFY(ds->post());
        QVERIFY2(!refused, "a stale save went through");
    } catch (const DbError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.message(), QString("这条记录已被其他程序修改或删除，请刷新后重试。"));
        QCOMPARE(ds->state(), Dataset::State::Edit); // the edit stays for the user
        QCOMPARE(ds->asText("beizhu"), QString("mine"));
    }
    const QVariant money = other.scalar("select moneye from expenses where id = 1");
    QCOMPARE(money.isNull() ? -1.0 : money.toDouble(), storedMoney);
    QCOMPARE(other.scalar("select beizhu from expenses where id = 1").toString(), storedNote);
}

void TestDataset::deleteOfRecordAlreadyGone() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1);
    db.addRecord("expenses", QDate(2024, 3, 2), "b", 2);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    int deleted = 0;
    ds->afterDelete = [&](Dataset&) { ++deleted; };
    Connection other;
    db.openOther(other);
    other.exec("delete from expenses where teller = 'a'");
    // The current row 'a' is already gone from the table, so remove throws. afterDelete does not
    // run, and the row stays shown and counted in the sum, 1+2.
    QVERIFY_THROWS_EXCEPTION(DbError, ds->remove());
    QCOMPARE(deleted, 0);
    QCOMPARE(ds->fetchedCount(), 2); // still shown, for the user to refresh
    QCOMPARE(ds->asText("teller"), QString("a"));
    QCOMPARE(ds->sum("moneye"), 3.0);
}

// A new record that nobody changed (only its defaults) is dropped when the cursor leaves it.
void TestDataset::untouchedNewRecordDropped_data() {
    // shown is fetchedCount after the action. An untouched new record leaves two stored rows. Two
    // rows are shown, except after append, where the dropped record is followed by another new one
    // (3), and after close (0). A changed record is posted when the cursor leaves it, and append
    // then adds another on top (4).
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    for (const char* a : {"moveTo", "next", "prior", "first", "post", "append", "close"})
        QTest::newRow(a) << a << false << 2 << (QByteArray(a) == "append" ? 3 : QByteArray(a) == "close" ? 0 : 2);
    QTest::newRow("changed, then moveTo") << "moveTo" << true << 3 << 3;
    QTest::newRow("changed, then append") << "append" << true << 3 << 4;
}

// The cursor starts on the last row before the append, so prior must land on b, the row above the
// dropped record. Post on an untouched new record returns false. The sum is 1+2, or 8 with the
// typed 5.
void TestDataset::untouchedNewRecordDropped() {
    QFETCH(QString, action);
    QFETCH(bool, changed);
    QFETCH(int, stored);
    QFETCH(int, shown);
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1, "现金");
    db.addRecord("expenses", QDate(2024, 3, 2), "b", 2, "现金");
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->last();
    ds->append();
    QVERIFY(!ds->asText("datee").isEmpty()); // defaults were set
    if (changed)
        ds->setText("moneye", "5");
    if (action == "moveTo")
        ds->moveTo(0);
    else if (action == "next")
        ds->next();
    else if (action == "prior")
        ds->prior();
    else if (action == "first")
        ds->first();
    else if (action == "post")
        QVERIFY(!ds->post());
    else if (action == "append")
        ds->append();
    else
        ds->close();
    QCOMPARE(db.con().scalar("select count(*) from expenses").toInt(), stored);
    QCOMPARE(ds->fetchedCount(), shown);
    if (ds->isOpen())
        QCOMPARE(ds->sum("moneye"), changed ? 8.0 : 3.0);
    if (action == "prior")
        QCOMPARE(ds->asText("teller"), QString("b")); // the record before the dropped one
}

// The detail dataset's calculated amount over more rows than the first read: from the engine, equal
// to the sum of every row once all are read.
void TestDataset::calculatedSumOverUnreadRows() {
    // Adds 6000 expense rows and 4000 income rows. expected is income minus expenses from the
    // engine: 4000*4001/4-6000*6001/4 = -5000500. It must equal the sum asked before any further
    // read, the sum of the rows once all are read, and the sum of a fresh opening read in full
    // first.
    TestDb db;
    addExpenses(db, 6000);
    addExpenses(db, 4000, "sincome");
    const double expected = engineTotal(db, "select (select coalesce(sum(moneye), 0) from sincome) - "
                                            "(select coalesce(sum(moneye), 0) from expenses)");
    Dataset* ds = db.dm->ADOQscinome;
    ds->open();
    QVERIFY(ds->canFetchMore());
    QCOMPARE(ds->sum("moneyy"), expected);
    ds->fetchAll();
    double rows = 0;
    for (int r = 0; r < ds->fetchedCount(); ++r)
        rows += ds->valueAt(r, ds->fieldIndex("moneyy")).toDouble();
    QCOMPARE(rows, expected);
    QCOMPARE(ds->sum("moneyy"), expected);
    ds->close();
    ds->open(); // all rows read before the sum is first asked
    ds->fetchAll();
    QCOMPARE(ds->sum("moneyy"), expected);
}

// An updatable dataset with a calculated field: its sum follows every change made through it.
void TestDataset::calculatedSumFollowsChanges() {
    TestDb db;
    addExpenses(db, 10000);
    // A dataset built by hand on expenses. neg carries the text "-moneye", and calcFields sets it
    // on each row to minus moneye. After every post, delete and cancel, the dataset's sum of neg
    // must equal the engine's negated total.
    Dataset ds(db.con(), "negated");
    FieldList fields = {{"id", FieldType::AutoInc, 0, true},
                        {"datee", FieldType::Date},
                        {"teller", FieldType::Text, 50},
                        {"moneye", FieldType::Float}};
    fields << FieldDef{"neg", FieldType::Float, 0, true, true, {}, "-moneye"};
    ds.setFields(fields);
    ds.setTable("expenses");
    ds.setSql("select * from expenses order by id");
    ds.calcFields = [](Dataset& d) { d.setValue("neg", -d.asFloat("moneye")); };
    ds.open();
    QVERIFY(ds.canFetchMore());
    const auto engine = [&] { return -engineTotal(db, "select coalesce(sum(moneye), 0) from expenses"); };
    QCOMPARE(ds.sum("neg"), engine());
    // The cursor sits on record 1 after the open, so this edits it from 0.5 to 100.
    ds.setText("moneye", "100"); // record 1: 0.5 -> 100
    ds.post();
    QCOMPARE(ds.sum("neg"), engine());
    ds.append();
    ds.setText("moneye", "40");
    ds.post();
    QCOMPARE(ds.sum("neg"), engine());
    ds.moveTo(1);
    ds.remove();
    QCOMPARE(ds.sum("neg"), engine());
    ds.append();
    ds.setText("moneye", "60");
    // The engine has not seen the unposted 60, so its total lacks the -60 that the shown record
    // adds.
    QCOMPARE(ds.sum("neg"), engine() - 60); // a pending new record counts while shown
    ds.cancel();
    QCOMPARE(ds.sum("neg"), engine());
    ds.fetchAll();
    double rows = 0;
    for (int r = 0; r < ds.fetchedCount(); ++r)
        rows += ds.valueAt(r, ds.fieldIndex("neg")).toDouble();
    QCOMPARE(rows, engine());
}

// Bookmarks name records, not positions. After p2's delete the rows shift up, yet the third row's
// bookmark still finds p3. A deleted record's bookmark throws and leaves the cursor where it was.
// A reopen voids all earlier bookmarks, even over the same rows.
void TestDataset::bookmarksAcrossReopenAndDelete() {
    TestDb db;
    for (int i = 1; i <= 4; ++i)
        db.addRecord("expenses", QDate(2024, 3, i), QString("p%1").arg(i), i);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->moveTo(2);
    const auto third = ds->bookmark();
    ds->moveTo(1);
    const auto second = ds->bookmark();
    ds->remove(); // rows shift up; the bookmark still names its record
    ds->gotoBookmark(third);
    QCOMPARE(ds->asText("teller"), QString("p3"));
    try {
        ds->gotoBookmark(second);
        QFAIL("a deleted record's bookmark landed");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QString("记录已不存在。"));
    }
    QCOMPARE(ds->asText("teller"), QString("p3"));
    openMonth(ds, 2024, 3); // same rows, same positions: only the opening tells them apart
    try {
        ds->gotoBookmark(third);
        QFAIL("a bookmark from before the reopen landed");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("重新读取"), qPrintable(e.message()));
    }
}

// Refused rather than silently kept for a later open: the old rows would pass for the new query's.
void TestDataset::setSqlWhileOpenRefused() {
    // While the query is open, setting the same text is accepted and changes nothing, but any
    // other text throws and leaves the old SQL and rows as they were. After close the new text is
    // taken.
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1);
    Dataset* q = db.dm->ADOQcommon;
    q->setSql("select teller from expenses");
    q->open();
    q->setSql("select teller from expenses"); // the same text changes nothing
    QVERIFY_THROWS_EXCEPTION(DbError, q->setSql("select xingming from people"));
    QCOMPARE(q->sql(), QString("select teller from expenses"));
    QCOMPARE(q->asText("teller"), QString("a"));
    q->close();
    q->setSql("select count(*) as n from people");
    q->open();
    QCOMPARE(q->asInteger("n"), 0);
}

// Values set from code meet the same checks as typed ones.
void TestDataset::amountsFromCode() {
    // setValue parses strings the way setText does: thousands separators and ￥ are accepted, and
    // the word, ±1e12 and infinity are refused. 999999999999.99 is just under the limit and is
    // stored. A date string is parsed too, and "soon" throws.
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    ds->setText("datee", "2024-3-1");
    ds->setText("moneye", "1,234.50");
    QCOMPARE(ds->asFloat("moneye"), 1234.5);
    ds->setValue("moneye", QString("￥2,000.25"));
    QCOMPARE(ds->asFloat("moneye"), 2000.25);
    for (const QVariant& bad : {QVariant(QString("12元")), QVariant(1e12), QVariant(-1e12), QVariant(qInf())}) {
        try {
            ds->setValue("moneye", bad);
            QFAIL(qPrintable("accepted " + bad.toString()));
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains("金额"), qPrintable(e.message()));
        }
    }
    ds->setValue("moneye", 999999999999.99); // just under a trillion
    QVERIFY(ds->post());
    QCOMPARE(db.con().scalar("select moneye from expenses").toDouble(), 999999999999.99);
    ds->setValue("datee", QString("2024-3-7"));
    QCOMPARE(ds->value("datee").toDate(), QDate(2024, 3, 7));
    QVERIFY_THROWS_EXCEPTION(DbError, ds->setValue("datee", QString("soon")));
}

// A comma is a thousands separator only where one stands: "12,5" meant 12.5 and must not be stored as 125.
void TestDataset::amountTexts_data() {
    // Commas are accepted only in groups of exactly three digits. Blanks around the text are
    // trimmed, but a blank inside refuses it. An exponent is allowed, and 1e400, which overflows a
    // double, is refused. "-0" is accepted as plain zero.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    QTest::newRow("blanks around") << " 3 " << true << 3.0;
    QTest::newRow("as shown") << "￥1,234.50 " << true << 1234.5;
    QTest::newRow("millions") << "-1,234,567.5" << true << -1234567.5;
    QTest::newRow("minus zero") << "-0" << true << 0.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("decimal comma") << "12,5" << false << 0.0;
    QTest::newRow("short group") << "1,23" << false << 0.0;
    QTest::newRow("long group") << "1,2345" << false << 0.0;
    QTest::newRow("blank inside") << "12 5" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("word") << "12元" << false << 0.0;
}

// What the grids write (15 significant digits) reads back as the same amount.
void TestDataset::amountsWriteBack_data() {
    // Each value is written with Format::general and must parse back with parseAmount to exactly
    // the same double, the largest magnitudes included.
    QTest::addColumn<double>("value");
    QTest::newRow("cents") << 1234.56;
    QTest::newRow("fifteen digits") << 123456789.012345;
    QTest::newRow("tiny") << 1e-7;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("most negative double") << -std::numeric_limits<double>::max();
}

void TestDataset::amountsWriteBack() {
    QFETCH(double, value);
    const QString text = Format::general(value);
    const auto back = Format::parseAmount(text);
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(*back, value);
}

// Checks parseAmount first, then the same text through the dataset. Refused text throws at
// setText, and accepted text must be stored as the same number.
void TestDataset::amountTexts() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    const auto parsed = Format::parseAmount(typed);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted) {
        QCOMPARE(*parsed, value);
        // Zero parsed from "-0" must not keep the sign bit, or it could show as "-0".
        QVERIFY(!std::signbit(*parsed) || value < 0);
    }
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    ds->setText("datee", "2024-3-1");
    if (!accepted) {
        QVERIFY_THROWS_EXCEPTION(DbError, ds->setText("moneye", typed));
        return;
    }
    ds->setText("moneye", typed);
    QVERIFY(ds->post());
    QCOMPARE(db.con().scalar("select moneye from expenses").toDouble(), value);
}

// Widths are inclusive: 50 characters for teller and 255 for beizhu are stored in full. After the
// post, setText starts an edit of that record, and the post refuses 256 characters, leaving the
// stored 255.
void TestDataset::textOfExactlyItsWidth() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->append();
    ds->setText("teller", QString(50, QChar(u'张')));
    ds->setText("beizhu", QString(255, 'n'));
    QVERIFY(ds->post());
    QCOMPARE(db.con().scalar("select length(teller) from expenses").toInt(), 50);
    QCOMPARE(db.con().scalar("select length(beizhu) from expenses").toInt(), 255);
    ds->setText("beizhu", QString(256, 'n'));
    QVERIFY_THROWS_EXCEPTION(DbError, ds->post());
    QCOMPARE(db.con().scalar("select length(beizhu) from expenses").toInt(), 255);
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"

// Another copy changed a record this copy shows; deleting it here would lose that change unseen.
void TestDataset::deleteOverAnotherCopysEdit_data() {
    // left is the row count the other connection sees afterwards, and 3 means the delete was
    // refused. Rows deleted together go all or none: one changed row among them stops the batch. A
    // change to a row outside the batch, or a write of the value already read (b's amount 2), lets
    // the delete go on.
    QTest::addColumn<QString>("otherSql");
    QTest::addColumn<QList<int>>("rows"); // deleted together, in one go
    QTest::addColumn<int>("left");
    QTest::newRow("one row, note changed")
        << "update expenses set beizhu = 'theirs' where teller = 'b'" << QList<int>{1} << 3;
    QTest::newRow("one row, amount changed")
        << "update expenses set moneye = 2.5 where teller = 'b'" << QList<int>{1} << 3;
    QTest::newRow("one row, date changed")
        << "update expenses set datee = '2024-03-20' where teller = 'b'" << QList<int>{1} << 3;
    QTest::newRow("three rows, last changed: none go")
        << "update expenses set beizhu = 'x' where teller = 'c'" << QList<int>{0, 1, 2} << 3;
    QTest::newRow("changed elsewhere: the delete goes on")
        << "update expenses set beizhu = 'x' where teller = 'c'" << QList<int>{0, 1} << 1;
    QTest::newRow("written again unchanged: the delete goes on")
        << "update expenses set moneye = 2 where teller = 'b'" << QList<int>{1} << 2;
}

// A single row goes through moveTo and remove, several through removeRows. On refusal, exactly one
// stored row must still carry the other copy's change.
void TestDataset::deleteOverAnotherCopysEdit() {
    QFETCH(QString, otherSql);
    QFETCH(QList<int>, rows);
    QFETCH(int, left);
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1);
    db.addRecord("expenses", QDate(2024, 3, 2), "b", 2);
    db.addRecord("expenses", QDate(2024, 3, 3), "c", 3);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    Connection other;
    db.openOther(other);
    other.exec(otherSql);
    const bool refused = left == 3;
    try {
        if (rows.size() == 1) {
            ds->moveTo(rows.first());
            ds->remove();
        } else {
            ds->removeRows(rows);
        }
        QVERIFY2(!refused, "a delete took another copy's edit with it");
    } catch (const DbError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(e.message(), QString("这条记录已被其他程序修改或删除，请刷新后重试。"));
    }
    QCOMPARE(other.scalar("select count(*) from expenses").toInt(), left);
    if (refused)
        QCOMPARE(other
                     .scalar("select count(*) from expenses where beizhu = 'theirs' or moneye = 2.5 or "
                             "datee = '2024-03-20' or beizhu = 'x'")
                     .toInt(),
                 1);
}

// In one opening: a record deleted, then a selected row further down; exactly the selected record goes.
void TestDataset::deleteThenSelectedRowFurtherDown() {
    // After p1's delete the rows shift up, with p2, p3, p4 and p5 at rows 0 to 3, so row 2 is p4.
    // removeRows must take positions as they stand after the earlier delete and remove p4, not
    // another record. The server aggregates with string_agg, the file store with group_concat over
    // an ordered subquery.
    TestDb db;
    for (int i = 1; i <= 5; ++i)
        db.addRecord("expenses", QDate(2024, 3, i), QString("p%1").arg(i), i);
    Dataset* ds = db.dm->ADOQ;
    openMonth(ds, 2024, 3);
    ds->moveTo(0);
    ds->remove(); // p1 gone: p4 is now at row 2
    ds->removeRows({2});
    const auto left = db.con().scalar(
        db.con().isServer() ? "select string_agg(teller, ',' order by id) from expenses"
                            : "select group_concat(teller, ',') from (select teller from expenses order by id)");
    QCOMPARE(left.toString(), QString("p2,p3,p5"));
    QCOMPARE(ds->fetchedCount(), 3);
    ds->moveTo(2);
    QCOMPARE(ds->asText("teller"), QString("p5"));
}
