// The data module: record defaults of new entries, codes, the login switch and shared use of the file.
#include "Codes.h"
#include "DbError.h"
#include "Dictionaries.h"
#include "Periods.h"
#include "TestDb.h"

#include <QtTest>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    // Pins today to 2024-04-30 before every test, so that defaults taken from today, and the days
    // that dayInCurrentMonth builds, come out the same on every run.
    void init() {
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    // Hands setTodayForTesting an empty function after each test, undoing the pin that init set.
    void cleanup() { Periods::setTodayForTesting({}); }
    void recordDefaults_data();
    void recordDefaults();
    void incomeDefaultsKeepTheirOwnValues();
    void dayInCurrentMonth();
    void nextCode_data();
    void nextCode();
    void nextCodeRefusesText();
    void codesFollowLastAdded();
    void loginSwitch();
    void secondConnectionShares();
    void itemOfCategory_data();
    void itemOfCategory();
};

// Each row gives the entry page's tab, whether one expense dated 2024-02-07 by 张三 with 现金 is
// stored, and the date and teller a new row should start with. For example, tab 15 takes day 15 of
// the pinned April, giving "2024-4-15". Tab 32 takes the current record's date, "2024-2-7", and
// leaves the date empty when no record is open under the cursor.
void TestDataModule::recordDefaults_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("withRecords");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("teller");
    QTest::newRow("本月, empty month") << 0 << false << "2024-4-30"
                                       << "";
    QTest::newRow("本月, after a record") << 0 << true << "2024-4-30"
                                          << "张三";
    QTest::newRow("15") << 15 << true << "2024-4-15"
                        << "张三";
    QTest::newRow("自定义月份 with records") << 32 << true << "2024-2-7"
                                             << "张三";
    QTest::newRow("自定义月份 empty") << 32 << false << ""
                                      << "";
}

void TestDataModule::recordDefaults() {
    QFETCH(int, tab);
    QFETCH(bool, withRecords);
    QFETCH(QString, date);
    QFETCH(QString, teller);
    TestDb db;
    if (withRecords)
        db.addRecord("expenses", QDate(2024, 2, 7), "张三", 5, "现金");
    // As the entry page hands it in for its period tab: 0 "本月", 1..31 a day, 32 "自定义月份".
    using From = TDM::NewRecordDate::From;
    // Tab 0 maps to Today, tabs 1 to 31 map to Day, and anything above 31 maps to CurrentRecord,
    // so 32 reads the date from the record under the cursor.
    db.dm->newRecordDate.from = tab == 0 ? From::Today : tab <= 31 ? From::Day : From::CurrentRecord;
    if (tab >= 1 && tab <= 31)
        db.dm->newRecordDate.day = Periods::dayInCurrentMonth(tab);
    Dataset* ds = db.dm->ADOQ;
    // February 2024 runs to the 29th and holds the seeded 2024-02-07 record, so with records the
    // dataset opens on it.
    ds->setParam("Pmonthbegin", QDate(2024, 2, 1));
    ds->setParam("Pmonthend", QDate(2024, 2, 29));
    ds->open();
    // The append fills the defaults. Teller and payment method (zffs) come from the stored record
    // and stay empty without one, while category and amount are always left blank for the user.
    ds->append();
    QCOMPARE(ds->asText("datee"), date);
    QCOMPARE(ds->asText("teller"), teller);
    QCOMPARE(ds->asText("zffs"), withRecords ? QString("现金") : QString());
    QCOMPARE(ds->asText("leibie"), QString());
    QVERIFY(ds->value("moneye").isNull());
    // LastExpenseDate keeps the same "yyyy-M-d" text as the datee field and stays empty when
    // nothing is stored.
    QCOMPARE(db.dm->LastExpenseDate, withRecords ? QString("2024-2-7") : QString());
}

// Income keeps its last teller and payment method apart from the expense ones. Posting an income
// record emits recordsChanged once, with the Income kind and the date the new record started with.
void TestDataModule::incomeDefaultsKeepTheirOwnValues() {
    TestDb db;
    db.addRecord("sincome", QDate(2024, 4, 3), "李四", 5, "工资卡");
    int refreshed = 0;
    // The lambda captures refreshed by reference and checks its arguments on each emission. The
    // count at the end then proves exactly one emission.
    QObject::connect(db.dm.get(), &TDM::recordsChanged, [&](Codes::Kind kind, const QDate& date) {
        QCOMPARE(kind, Codes::Kind::Income);
        QCOMPARE(date, QDate(2024, 4, 30)); // today, the date a new record starts with
        ++refreshed;
    });
    Dataset* ds = db.dm->ADOQincom;
    ds->setParam("Psmonthbegin", QDate(2024, 4, 1));
    ds->setParam("Psmonthend", QDate(2024, 4, 30));
    ds->open();
    ds->append();
    QCOMPARE(ds->asText("teller"), QString("李四"));
    QCOMPARE(ds->asText("zffs"), QString("工资卡"));
    QCOMPARE(db.dm->LastIncomeTeller, QString("李四"));
    // The expense teller stays empty, so income defaults never leak into expense defaults.
    QCOMPARE(db.dm->LastExpenseTeller, QString());
    ds->setText("moneye", "5"); // a new record nobody filled in would be dropped, not posted
    QVERIFY(ds->post());
    // One post gives one emission, not one per field set.
    QCOMPARE(refreshed, 1);
}

// With today pinned to 2024-04-30, day 30 lands in April. sameDayPreviousMonth clamps to the
// month's last day: March 31 gives Feb 29 in the leap year 2024 and Feb 28 in 2023. January goes
// back to December of the year before.
void TestDataModule::dayInCurrentMonth() {
    QCOMPARE(Periods::dayInCurrentMonth(30), QDate(2024, 4, 30));
    QCOMPARE(Periods::dayInCurrentMonth(31), QDate(1981, 7, 7)); // April has no 31st
    QCOMPARE(Periods::sameDayPreviousMonth(QDate(2024, 3, 31)), QDate(2024, 2, 29));
    QCOMPARE(Periods::sameDayPreviousMonth(QDate(2023, 3, 31)), QDate(2023, 2, 28));
    QCOMPARE(Periods::sameDayPreviousMonth(QDate(2024, 1, 15)), QDate(2023, 12, 15));
}

// The next code is the last code's number plus one, padded to at least two digits. "09" gives
// "10", and "99" grows to "100". "007" gives "08", so the input's own zero padding is not kept.
// Both "" and "0" give "01".
void TestDataModule::nextCode_data() {
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty") << ""
                           << "01";
    QTest::newRow("01") << "01"
                        << "02";
    QTest::newRow("09") << "09"
                        << "10";
    QTest::newRow("99") << "99"
                        << "100";
    QTest::newRow("007") << "007"
                         << "08";
    QTest::newRow("0") << "0"
                       << "01";
}

void TestDataModule::nextCode() {
    QFETCH(QString, last);
    QFETCH(QString, next);
    QCOMPARE(NextCode(last), next);
}

void TestDataModule::nextCodeRefusesText() {
    // Anything but plain digits throws DbError: letters, digits followed by a letter, a lone minus
    // and a decimal point.
    for (const char* bad : {"abc", "1a", "-", "1.5"})
        QVERIFY_THROWS_EXCEPTION(DbError, NextCode(bad));
}

// The next category code follows the most recently added row, not the highest. After '12' then
// '05', it is "06", and once '05' is deleted, '12' is the last one left, giving "13".
// categoryCodeOf matches names without regard to case, so "car's" finds "Car's", and an unknown
// name gives an empty code.
void TestDataModule::codesFollowLastAdded() {
    TestDb db;
    Connection& con = db.con();
    QCOMPARE(Codes::nextCategoryCode(con, Codes::Kind::Expense), QString("01"));
    con.exec("insert into leibie (bianma, leibie) values ('12', '餐饮')");
    // The doubled quote is the SQL literal for the single quote in Car's.
    con.exec("insert into leibie (bianma, leibie) values ('05', 'Car''s')");
    QCOMPARE(Codes::nextCategoryCode(con, Codes::Kind::Expense), QString("06")); // the last added, not the highest
    QCOMPARE(Codes::nextCategoryCode(con, Codes::Kind::Income), QString("01"));  // income numbered on its own
    QCOMPARE(Codes::categoryCodeOf(con, Codes::Kind::Expense, "car's"), QString("05"));
    QCOMPARE(Codes::categoryCodeOf(con, Codes::Kind::Expense, "无"), QString());
    con.exec("delete * from leibie where bianma = '05'");
    QCOMPARE(Codes::nextCategoryCode(con, Codes::Kind::Expense), QString("13"));
    // Item codes are numbered within their parent category only. The item under '03', added later,
    // does not affect category '12', whose last item '09' gives "10".
    QCOMPARE(Codes::nextItemCode(con, Codes::Kind::Expense, "12"), QString("01"));
    con.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('12', '09', '午饭')");
    con.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('03', '44', '油费')");
    QCOMPARE(Codes::nextItemCode(con, Codes::Kind::Expense, "12"), QString("10"));
    con.exec("insert into sleibie (bianma, leibie) values ('x1', '坏编码')");
    // A stored income code that is not all digits makes the income category's next code throw
    // rather than skip the code.
    QVERIFY_THROWS_EXCEPTION(DbError, Codes::nextCategoryCode(con, Codes::Kind::Income));
}

// The login flag lives in the flagg row named 'dl', and switching it on stores -1 there. With the
// row gone, login counts as required. Later switches rewrite that single row, so it never doubles.
void TestDataModule::loginSwitch() {
    TestDb db;
    QVERIFY(!db.dm->accounts.loginRequired());
    db.dm->accounts.setLoginRequired(true);
    QVERIFY(db.dm->accounts.loginRequired());
    QCOMPARE(db.con().scalar("select flagg from flagg where flagname = 'dl'").toInt(), -1);
    db.con().exec("delete * from flagg");
    QVERIFY(db.dm->accounts.loginRequired()); // a missing row asks
    // Switching it off then is kept, as one row, and switching it on again too.
    db.dm->accounts.setLoginRequired(false);
    QVERIFY(!db.dm->accounts.loginRequired());
    db.dm->accounts.setLoginRequired(true);
    QVERIFY(db.dm->accounts.loginRequired());
    QCOMPARE(db.con().scalar("select count(*) from flagg where flagname = 'dl'").toInt(), 1);
}

// Opening the data module opens the class, users and ADOQuery1 datasets. A second TDM, opened on
// the same store through openOther, sees this one's writes and this one sees its writes, each a
// single insert into people.
void TestDataModule::secondConnectionShares() {
    TestDb db;
    QVERIFY(db.dm->ADOQclass->isOpen());
    QVERIFY(db.dm->ADOQusers->isOpen());
    QVERIFY(db.dm->ADOQuery1->isOpen());
    TDM second;
    // lastError carries the second module's reason for failing to open, shown when the check
    // fails.
    QVERIFY2(db.openOther(second), qPrintable(second.lastError()));
    second.ADOCon.exec("insert into people (xingming) values ('王五')");
    QCOMPARE(db.con().scalar("select xingming from people").toString(), QString("王五"));
    db.con().exec("insert into people (xingming) values ('赵六')");
    QCOMPARE(second.ADOCon.scalar("select count(*) from people").toInt(), 2);
}

// What the record datasets store as category and item: the item's own category, or a refusal.
void TestDataModule::itemOfCategory_data() {
    QTest::addColumn<bool>("edit");        // edit the stored record (住房/餐馆, from before) or add a new one
    QTest::addColumn<QString>("category"); // written before the post
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("stored"); // "category/item" after the post, or the refusal's text
    // 餐饮/餐馆 matches and is stored as given. An item alone brings its own category, so 水果 is stored
    // under 食品. An item under another category, or under none, is refused with a message naming
    // them. With neither set, both are stored empty, so the joined text is "/".
    QTest::newRow("new, matching") << false << "餐饮"
                                   << "餐馆"
                                   << "餐饮/餐馆";
    QTest::newRow("new, item alone brings its category") << false << ""
                                                         << "水果"
                                                         << "食品/水果";
    QTest::newRow("new, item of another category")
        << false << "住房"
        << "餐馆"
        << "[支出项目]“餐馆”属于[支出类别]“餐饮”，不属于“住房”，请重新选择项目。";
    QTest::newRow("new, item in no category") << false << ""
                                              << "咖啡"
                                              << "[支出项目]“咖啡”不在任何[支出类别]中，请从列表中选择项目。";
    QTest::newRow("new, neither") << false << ""
                                  << ""
                                  << "/";
    // The stored record pairs 住房 with 餐馆, which do not belong together. Editing it without
    // touching the item keeps that pair, but choosing a new item is checked against the category.
    QTest::newRow("edit, pair kept as stored") << true << "住房"
                                               << "餐馆"
                                               << "住房/餐馆";
    QTest::newRow("edit, item changed") << true << "住房"
                                        << "水果"
                                        << "[支出项目]“水果”属于[支出类别]“食品”，不属于“住房”，请重新选择项目。";
}

// Seeds three category/item pairs, then stores one April record with the mismatched pair 住房/餐馆 and
// amount 1. The row under test always gets amount 2, which keeps it apart from the seed in the
// checks below.
void TestDataModule::itemOfCategory() {
    QFETCH(bool, edit);
    QFETCH(QString, category);
    QFETCH(QString, item);
    QFETCH(QString, stored);
    TestDb db;
    for (auto [c, i] : {std::pair{"餐饮", "餐馆"}, std::pair{"食品", "水果"}, std::pair{"住房", "房租"}}) {
        Dictionaries::add(db.con(), Dictionaries::Dict::ExpenseCategories, c);
        Dictionaries::addItem(db.con(), Codes::Kind::Expense, c, i);
    }
    db.con().exec("insert into expenses (datee, leibie, item, moneye) values ('2024-04-03', '住房', '餐馆', 1)");
    Dataset* ds = db.dm->ADOQ;
    ds->setParam("Pmonthbegin", QDate(2024, 4, 1));
    ds->setParam("Pmonthend", QDate(2024, 4, 30));
    ds->open();
    // April holds only the seeded record, so edit works on it, while append starts a new row.
    edit ? ds->edit() : ds->append();
    ds->setValue("moneye", 2);
    ds->setValue("leibie", category);
    ds->setValue("item", item);
    try {
        ds->post();
        QCOMPARE(ds->asText("leibie") + "/" + ds->asText("item"), stored);
        QCOMPARE(db.con().scalar("select leibie || '/' || item from expenses where moneye = 2").toString(), stored);
    } catch (const DbError& e) {
        QCOMPARE(e.message(), stored);
        QVERIFY(ds->state() != Dataset::State::Browse); // the change stays for the user to mend
        QCOMPARE(db.con().scalar("select count(*) from expenses where moneye = 2").toInt(), 0);
    }
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
