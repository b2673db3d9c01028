// The query page's filters: where and having texts, statements per result tab, footer texts, item lists,
// and the rows each tab finds on a small file.
#include "Format.h"
#include "Periods.h"
#include "QueryFilter.h"
#include "TestDb.h"

#include <QtTest>

using QueryFilter::Controls;
using QueryFilter::Tab;

// Registering Controls lets it serve as a column type in the QTest data tables below.
Q_DECLARE_METATYPE(QueryFilter::Controls)

namespace {

// Clearing currentMonth and setting allDates drops the date part of every condition. With nothing
// else set, where and having are both a single blank.
Controls allDates() {
    Controls c;
    c.currentMonth = false;
    c.allDates = true;
    return c;
}

// Enabling the pickers gives a datee between condition from from to to, written without padding,
// as #2024-1-5#.
Controls range(QDate from, QDate to) {
    Controls c;
    c.currentMonth = false;
    c.pickersEnabled = true;
    c.from = from;
    c.to = to;
    return c;
}

// The helpers take Controls by value and return the changed copy, so they chain as
// onTab(withPerson(allDates(), name), tab).
Controls withPerson(Controls c, const QString& person) {
    c.person = person;
    return c;
}

Controls onTab(Controls c, Tab tab) {
    c.tab = tab;
    return c;
}

// Opens a dataset of the data module on the statement of the given filters.
Dataset& run(Dataset* ds, const Controls& c) {
    // Closing first lets one dataset be reopened on a new statement, as recordTabRows and
    // datesBeforeYear1000 do across rows and calls.
    ds->close();
    ds->setSql(QueryFilter::statement(c));
    ds->open();
    ds->fetchAll();
    return *ds;
}

// Walks the dataset from first until eof and collects the field's text row by row, keeping the
// statement's order.
QStringList column(Dataset& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.asText(field);
    return out;
}

} // namespace

class TestQueryFilter : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Today is pinned to 2024-02-10 before each test, so a default Controls (current month)
        // means February 2024, which ends on the 29th. cleanup passes an empty function to drop
        // the pin.
        Periods::setTodayForTesting([] { return QDate(2024, 2, 10); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void conditions_data();
    void conditions();
    void currentMonthCoversWholeMonth_data();
    void currentMonthCoversWholeMonth();
    void recordStatements();
    void footerTexts_data();
    void footerTexts();
    void trimmedRemovesBlanksAndControls();
    void recordTabRows_data();
    void recordTabRows();
    void detailRowsCarrySigns();
    void balanceRows();
    void datesBeforeYear1000();
    void itemList();

private:
    TestDb& records();
    std::unique_ptr<TestDb> m_records; // shared by the rows of recordTabRows: it is only read
};

// The where text carries every filter. The having text carries only date and person. Both are
// compared exactly, odd blanks included.
void TestQueryFilter::conditions_data() {
    QTest::addColumn<Controls>("controls");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("having");

    const QString month = "datee between #2024-2-1#  and   #2024-2-29# ";
    QTest::newRow("当月") << Controls() << "  where " + month << "  having " + month;
    QTest::newRow("所有日期") << allDates() << " "
                              << " ";
    QTest::newRow("pickers") << range({2024, 1, 5}, {2024, 3, 7}) << "  where  datee between #2024-1-5# and #2024-3-7# "
                             << "  having  datee between #2024-1-5# and #2024-3-7# ";
    // The person is trimmed of blanks and tabs, and a single quote is doubled, so O'Brien becomes
    // 'O''Brien'.
    QTest::newRow("person only") << withPerson(allDates(), " 张三\t") << " where teller = '张三'"
                                 << " having teller = '张三'";
    QTest::newRow("当月 and person") << withPerson(Controls(), "张三") << "  where " + month + " and teller = '张三'"
                                     << "  having " + month + " and teller = '张三'";
    QTest::newRow("person with a quote") << withPerson(allDates(), "O'Brien") << " where teller = 'O''Brien'"
                                         << " having teller = 'O''Brien'";
    // The start text 所有人员 still means no person after trimming. An emptied box, by contrast,
    // filters on teller = ''.
    QTest::newRow("start text with blanks") << withPerson(allDates(), "  所有人员 ") << " "
                                            << " ";
    QTest::newRow("emptied person box") << withPerson(allDates(), "") << " where teller = ''"
                                        << " having teller = ''";

    // With every filter set, the where text joins date, teller, zffs, leibie, item and a note
    // like. The incomes tab gives the same texts.
    Controls all = range({2024, 1, 1}, {2024, 1, 31});
    all.person = "李四";
    all.method = "现金";
    all.category = "餐饮";
    all.item = "午餐";
    all.note = "公司";
    const QString allWhere = "  where  datee between #2024-1-1# and #2024-1-31#  and teller = '李四' and zffs =  "
                             "'现金' and leibie = '餐饮' and item = '午餐' and beizhu like '%公司%' escape '\\'";
    const QString allHaving = "  having  datee between #2024-1-1# and #2024-1-31#  and teller = '李四'";
    QTest::newRow("every filter") << all << allWhere << allHaving;
    QTest::newRow("every filter, income tab") << onTab(all, Tab::Incomes) << allWhere << allHaving;

    Controls method = allDates();
    method.method = "现金";
    QTest::newRow("method first") << method << " where zffs  = '现金'"
                                  << " ";
    Controls category = allDates();
    category.category = "it's";
    QTest::newRow("category first") << category << " where leibie = 'it''s'"
                                    << " ";
    Controls item = allDates();
    item.item = "";
    QTest::newRow("emptied item box") << item << " where item = ''"
                                      << " ";
    // In the note, %, _ and backslash get a backslash, the quote is doubled, and % wraps the
    // whole. So 50%_a\b'c becomes '%50\%\_a\\b''c%' with escape '\'.
    Controls note = allDates();
    note.note = "50%_a\\b'c";
    QTest::newRow("note wildcards and quote") << note << " where beizhu like '%50\\%\\_a\\\\b''c%' escape '\\'"
                                              << " ";
    Controls emptyNote = allDates();
    // A blank note trims to empty and gives '%%'. recordTabRows shows this matches every note
    // except a null one.
    emptyNote.note = " ";
    QTest::newRow("emptied note box") << emptyNote << " where beizhu like '%%' escape '\\'"
                                      << " ";
    // The detail and balance tabs ignore method, category, item and note even when they are set.
    Controls detail = all;
    detail.tab = Tab::Detail;
    QTest::newRow("detail: date and person only")
        << detail << "  where  datee between #2024-1-1# and #2024-1-31#  and teller = '李四'"
        << "  having  datee between #2024-1-1# and #2024-1-31#  and teller = '李四'";
    QTest::newRow("balance: date and person only")
        << onTab(detail, Tab::Balance) << "  where  datee between #2024-1-1# and #2024-1-31#  and teller = '李四'"
        << "  having  datee between #2024-1-1# and #2024-1-31#  and teller = '李四'";
}

void TestQueryFilter::conditions() {
    QFETCH(Controls, controls);
    QFETCH(QString, where);
    QFETCH(QString, having);
    const QueryFilter::Conditions got = QueryFilter::conditions(controls);
    QCOMPARE(got.where, where);
    QCOMPARE(got.having, having);
}

// Each row pins a different today, including a first and a last day of the month. The where text
// must still span the whole month, whether it has 28, 29, 30 or 31 days.
void TestQueryFilter::currentMonthCoversWholeMonth_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("where");
    QTest::newRow("February, 28 days") << QDate(2023, 2, 28) << "  where datee between #2023-2-1#  and   #2023-2-28# ";
    QTest::newRow("February, 29 days") << QDate(2024, 2, 1) << "  where datee between #2024-2-1#  and   #2024-2-29# ";
    QTest::newRow("30 days") << QDate(2024, 4, 30) << "  where datee between #2024-4-1#  and   #2024-4-30# ";
    QTest::newRow("31 days") << QDate(2024, 12, 31) << "  where datee between #2024-12-1#  and   #2024-12-31# ";
}

void TestQueryFilter::currentMonthCoversWholeMonth() {
    QFETCH(QDate, today);
    QFETCH(QString, where);
    Periods::setTodayForTesting([today] { return today; });
    QCOMPARE(QueryFilter::conditions(Controls()).where, where);
}

void TestQueryFilter::recordStatements() {
    // The expenses tab reads expenses ordered by datee,id. The detail tab unions expenses flagged
    // '-1' with sincome flagged '1', each member with its own order by, which is the Jet text the
    // Postgres translation reorders.
    QCOMPARE(QueryFilter::statement(allDates()), QString("select * from expenses   order by datee,id ASC "));
    QCOMPARE(QueryFilter::statement(onTab(withPerson(allDates(), "张三"), Tab::Incomes)),
             QString("select * from sincome  where teller = '张三' order by datee,id ASC "));
    QCOMPARE(QueryFilter::statement(onTab(withPerson(allDates(), "张三"), Tab::Detail)),
             QString("select *,'-1' as flag  from expenses  where teller = '张三' order by datee,id ASC "
                     "union all select *,'1' as flag from sincome  where teller = '张三' order by datee,id ASC "));
}

// Each footer entry is column=text. Defaults read 当月 or 所有日期 and 所有…; a range reads from 至 to; an
// emptied note shows as empty. Detail fills only columns 2 and 3, balance only 1 and 2.
void TestQueryFilter::footerTexts_data() {
    QTest::addColumn<Controls>("controls");
    QTest::addColumn<QStringList>("texts"); // "column=text"

    QTest::newRow("start") << Controls() << QStringList{"2=当月",     "3=所有人员", "4=所有方式",
                                                        "5=所有类别", "6=所有项目", "8=所有备注"};
    QTest::newRow("所有日期") << allDates() << QStringList{"2=所有日期", "3=所有人员", "4=所有方式",
                                                           "5=所有类别", "6=所有项目", "8=所有备注"};
    Controls set = range({2024, 1, 5}, {2024, 3, 7});
    set.person = " 张三 ";
    set.method = "现金";
    set.category = "餐饮";
    set.item = "午餐";
    set.note = "";
    QTest::newRow("pickers and every filter")
        << set << QStringList{"2=2024-1-5 至 2024-3-7", "3=张三", "4=现金", "5=餐饮", "6=午餐", "8="};
    QTest::newRow("detail") << onTab(set, Tab::Detail) << QStringList{"2=2024-1-5 至 2024-3-7", "3=张三"};
    QTest::newRow("balance") << onTab(withPerson(Controls(), "李四"), Tab::Balance) << QStringList{"1=当月", "2=李四"};
}

void TestQueryFilter::footerTexts() {
    QFETCH(Controls, controls);
    QFETCH(QStringList, texts);
    QStringList got;
    const QMap<int, QString> footer = QueryFilter::footerTexts(controls);
    // QMap iterates its keys in ascending order, so the list comes out in column order.
    for (auto it = footer.begin(); it != footer.end(); ++it)
        got << QString::number(it.key()) + "=" + it.value();
    QCOMPARE(got, texts);
}

void TestQueryFilter::trimmedRemovesBlanksAndControls() {
    // Blanks and control characters go from both ends while the inner space stays. A string of
    // only blanks gives an empty result.
    QCOMPARE(QueryFilter::trimmed(QString(" \t\r\n\x01张 三\x1f ")), QString("张 三"));
    // An ideographic space is text, not a blank.
    QCOMPARE(QueryFilter::trimmed(QString::fromUtf8("\u3000张三")), QString::fromUtf8("\u3000张三"));
    QCOMPARE(QueryFilter::trimmed("   "), QString());
}

void TestQueryFilter::recordTabRows_data() {
    QTest::addColumn<Controls>("controls");
    QTest::addColumn<QStringList>("notes");

    // Rows come in datee,id order. The two February 3 records keep their insert order, so 50% off
    // comes before 50x off.
    QTest::newRow("所有日期: every record in date order")
        << allDates() << QStringList{"jan", "it's mine", "50% off", "50x off", "a_b", "axb", "", "mar"};
    QTest::newRow("当月 takes February only")
        << Controls() << QStringList{"it's mine", "50% off", "50x off", "a_b", "axb", ""};
    // Both picker ends are inclusive: January 31 and February 1 are each found.
    QTest::newRow("pickers, both ends inclusive")
        << range({2024, 1, 31}, {2024, 2, 1}) << QStringList{"jan", "it's mine"};
    Controls quote = allDates();
    quote.note = "it's";
    QTest::newRow("note with a quote") << quote << QStringList{"it's mine"};
    Controls percent = allDates();
    percent.note = "50%";
    // The escaped % and _ match only themselves, so 50% skips 50x off and a_b skips axb.
    QTest::newRow("note with a percent sign") << percent << QStringList{"50% off"};
    Controls underscore = allDates();
    underscore.note = "a_b";
    QTest::newRow("note with an underscore") << underscore << QStringList{"a_b"};
    Controls caseless = allDates();
    caseless.note = "JAN";
    QTest::newRow("note ignores case") << caseless << QStringList{"jan"};
    Controls emptyNote = allDates();
    emptyNote.note = "";
    // An empty note still applies like '%%', which leaves out the record whose note is null.
    QTest::newRow("empty note: every note but a missing one")
        << emptyNote << QStringList{"jan", "it's mine", "50% off", "50x off", "a_b", "axb", "mar"};
    // O'Brien has two records: the one inserted under that name and mar, whose teller the update
    // at the end of records changes.
    QTest::newRow("person with a quote") << withPerson(allDates(), "O'Brien") << QStringList{"50x off", "mar"};
    QTest::newRow("emptied person box finds nobody") << withPerson(allDates(), "") << QStringList{};
    Controls whole = allDates();
    whole.method = "现金";
    whole.category = "餐饮";
    whole.item = "午";
    // item is compared with =, so 午 finds nothing. The full 午餐 finds jan and a_b, while axb drops
    // out through its category 交通.
    QTest::newRow("item matches whole values only") << whole << QStringList{};
    whole.item = "午餐";
    QTest::newRow("method, category and item") << whole << QStringList{"jan", "a_b"};
    QTest::newRow("income tab reads incomes") << onTab(allDates(), Tab::Incomes) << QStringList{"salary"};
}

// The file is built on the first call, and later calls return the same one.
TestDb& TestQueryFilter::records() {
    if (m_records)
        return *m_records;
    m_records = std::make_unique<TestDb>();
    TestDb& db = *m_records;
    // Every record costs 1. Category and item default to 餐饮 and 午餐, and the note is a QVariant so
    // a null can be stored.
    auto add = [&](const char* table, QDate d, const QString& teller, const QString& method, const QVariant& note,
                   const QString& category = "餐饮", const QString& item = "午餐") {
        db.con().exec("insert into " + QString(table) +
                          " (datee, teller, leibie, item, moneye, beizhu, zffs) values (:d, :t, :l, :i, 1, :n, :z)",
                      {{"d", d}, {"t", teller}, {"l", category}, {"i", item}, {"n", note}, {"z", method}});
    };
    // The records are inserted out of date order, so the expected notes test the order by rather
    // than the insert order.
    add("expenses", {2024, 3, 1}, "张三", "卡", "mar");
    add("expenses", {2024, 2, 1}, "张三", "卡", "it's mine");
    add("expenses", {2024, 1, 31}, "张三", "现金", "jan");
    add("expenses", {2024, 2, 3}, "张三", "卡", "50% off");
    add("expenses", {2024, 2, 3}, "O'Brien", "卡", "50x off");
    add("expenses", {2024, 2, 4}, "张三", "现金", "a_b");
    add("expenses", {2024, 2, 4}, "张三", "现金", "axb", "交通");
    add("expenses", {2024, 2, 5}, "张三", "卡", QVariant());
    add("sincome", {2024, 2, 5}, "张三", "卡", "salary");
    db.con().exec("update expenses set teller = 'O''Brien' where beizhu = 'mar'");

    return db;
}

void TestQueryFilter::recordTabRows() {
    QFETCH(Controls, controls);
    QFETCH(QStringList, notes);
    TestDb& db = records();
    // The incomes tab reads through ADOQschaxun and every other tab through ADOQchaxun.
    Dataset& ds = run(controls.tab == Tab::Incomes ? db.dm->ADOQschaxun : db.dm->ADOQchaxun, controls);
    QCOMPARE(column(ds, "beizhu"), notes);
}

// On the detail tab, expenses appear with negative moneyy and incomes with positive, in date
// order. The March record falls outside the pinned month, so the sum is 100 - 12.5 + 7 = 94.5.
void TestQueryFilter::detailRowsCarrySigns() {
    TestDb db;
    db.addRecord("expenses", {2024, 2, 2}, "张三", 12.5);
    db.addRecord("sincome", {2024, 2, 1}, "张三", 100);
    db.addRecord("sincome", {2024, 2, 3}, "李四", 7);
    db.addRecord("expenses", {2024, 3, 1}, "张三", 9);

    Dataset& ds = run(db.dm->ADOQscinome, onTab(Controls(), Tab::Detail));
    QStringList rows;
    for (ds.first(); !ds.eof(); ds.next())
        rows << ds.asText("datee") + " " + ds.asText("teller") + " " + QString::number(ds.asFloat("moneyy"));
    QCOMPARE(rows, (QStringList{"2024-2-1 张三 100", "2024-2-2 张三 -12.5", "2024-2-3 李四 7"}));
    QCOMPARE(ds.sum("moneyy"), 94.5);

    Dataset& one = run(db.dm->ADOQscinome, onTab(withPerson(Controls(), "李四"), Tab::Detail));
    QCOMPARE(column(one, "moneyy"), QStringList{"7"});
}

void TestQueryFilter::balanceRows() {
    TestDb db;
    db.addRecord("expenses", {2024, 2, 1}, "张三", 10);
    db.addRecord("expenses", {2024, 2, 1}, "张三", 5);
    db.addRecord("sincome", {2024, 2, 1}, "张三", 100); // both on one date: one row
    db.addRecord("expenses", {2024, 2, 2}, "李四", 8);  // expenses only
    db.addRecord("sincome", {2024, 2, 3}, "李四", 30);  // incomes only
    db.addRecord("sincome", {2024, 3, 1}, "李四", 1);   // outside the month
    db.addRecord("expenses", {2024, 1, 31}, "张三", 1); // outside the month

    // One row per date and person gives ed, et, the expense sum em, the income sum sm and tt. A
    // missing side is null and is shown as "-". Rows are sorted because the test fixes no order.
    auto rows = [](Dataset& ds) {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << QStringList{ds.asText("ed"), ds.asText("et"), ds.value("em").isNull() ? "-" : ds.asText("em"),
                               ds.value("sm").isNull() ? "-" : ds.asText("sm"), ds.asText("tt")}
                       .join(' ');
        out.sort();
        return out;
    };
    Dataset& month = run(db.dm->ADOQzincome, onTab(Controls(), Tab::Balance));
    // 张三 on February 1 has em 10+5 = 15, sm 100 and tt 85. An expense-only day gives tt -8 and an
    // income-only day gives 30.
    QCOMPARE(rows(month), (QStringList{"2024-2-1 张三 15 100 85", "2024-2-2 李四 8 - -8", "2024-2-3 李四 - 30 30"}));

    Dataset& person = run(db.dm->ADOQzincome, onTab(withPerson(allDates(), "李四"), Tab::Balance));
    QCOMPARE(rows(person), (QStringList{"2024-2-2 李四 8 - -8", "2024-2-3 李四 - 30 30", "2024-3-1 李四 - 1 1"}));
}

// The date pickers reach back to year 100. Such a date is written with four year digits, so the filter's
// literal reads back, the stored ISO text compares in date order, and the grid's date text parses again.
void TestQueryFilter::datesBeforeYear1000() {
    TestDb db;
    db.addRecord("expenses", {100, 1, 1}, "张三", 1, {}, "100");
    db.addRecord("expenses", {999, 12, 31}, "张三", 2, {}, "999");
    db.addRecord("expenses", {1000, 1, 1}, "张三", 3, {}, "1000");
    db.addRecord("expenses", {2024, 2, 1}, "张三", 4, {}, "2024");

    // The range takes both boundary records. datee reads back with a padded year but unpadded
    // month and day, as in 1000-1-1, and parseDate turns that text back into the date.
    Dataset& ds = run(db.dm->ADOQchaxun, range({999, 12, 1}, {1000, 1, 1}));
    QCOMPARE(column(ds, "beizhu"), (QStringList{"999", "1000"}));
    QCOMPARE(column(ds, "datee"), (QStringList{"0999-12-31", "1000-1-1"}));
    ds.first();
    QCOMPARE(Format::parseDate(ds.asText("datee")), QDate(999, 12, 31));

    // The balance tab keeps four-digit years too, so the early range finds both early days.
    Dataset& early = run(db.dm->ADOQzincome, onTab(range({100, 1, 1}, {999, 12, 31}), Tab::Balance));
    QStringList days = column(early, "ed");
    days.sort();
    QCOMPARE(days, (QStringList{"0100-1-1", "0999-12-31"}));
}

void TestQueryFilter::itemList() {
    TestDb db;
    db.con().exec("insert into leibie (bianma, leibie) values ('01', '餐饮'), ('02', 'it''s')");
    db.con().exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '午餐'), ('02', '01', '书'), "
                  "('01', '02', '晚餐')");
    db.con().exec("insert into sleibie (bianma, leibie) values ('01', '工资')");
    db.con().exec("insert into sxiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '月薪')");

    // The list starts with 所有项目. It then holds the items whose fbianma is the bianma of the named
    // category, which is trimmed and may contain a quote. 所有类别 and income categories on the
    // expenses tab add nothing; the incomes tab reads sleibie and sxiangmu.
    QCOMPARE(QueryFilter::itemList(db.con(), Tab::Expenses, " 餐饮 "), (QStringList{"所有项目", "午餐", "晚餐"}));
    QCOMPARE(QueryFilter::itemList(db.con(), Tab::Expenses, "it's"), (QStringList{"所有项目", "书"}));
    QCOMPARE(QueryFilter::itemList(db.con(), Tab::Expenses, "所有类别"), QStringList{"所有项目"});
    QCOMPARE(QueryFilter::itemList(db.con(), Tab::Expenses, "工资"), QStringList{"所有项目"});
    QCOMPARE(QueryFilter::itemList(db.con(), Tab::Incomes, "工资"), (QStringList{"所有项目", "月薪"}));
}

QTEST_GUILESS_MAIN(TestQueryFilter)
#include "tst_queryfilter.moc"
