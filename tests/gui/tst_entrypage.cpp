// The entry page: period tabs, adding, deleting and saving records, the day bars and the pick lists.
#include "DataGrid.h"
#include "DayBar.h"
#include "Format.h"
#include "GridFooter.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TForm2.h"
#include "TForm6.h"
#include "Transaction.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

struct EntryFixture : GuiTestDb {
    // Today is fixed on 30 April 2024: April has no 31st.
    EntryFixture(const std::function<void(Connection&)>& fill = {}) : GuiTestDb(true) {
        if (fill)
            fill(DM->ADOCon);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    static void add(Connection& con, const char* table, const QDate& d, double money, const QString& teller = "张三") {
        con.exec(QString("insert into %1 (datee, teller, moneye, zffs) values (:d, :t, :m, '现金')").arg(table),
                 {{"d", d}, {"t", teller}, {"m", money}});
    }
    static QTabWidget* periods() { return find<QTabWidget>("cxPageControl2"); }
    static QTabWidget* subTabs() { return find<QTabWidget>("cxPageControl6"); }
    static DataGrid* grid(const char* name) { return find<DataGrid>(name); }
    static DayBar* bar(int n) { return find<DayBar>(QString("cxProgressBar%1").arg(n).toLatin1().constData()); }
    static void click(const char* button) { QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton); }
    static double stored(const char* table) {
        return DM->ADOCon.scalar(QString("select coalesce(sum(moneye), 0) from %1").arg(table)).toDouble();
    }
    // A click on a tab, as the user changes a period or a sub-tab.
    static void clickTab(QTabWidget* tabs, int index) {
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    }
};

} // namespace

class TestEntryPage : public QObject {
    Q_OBJECT
private slots:
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void layoutAndCaptions();
    void addOnPeriodTabs_data();
    void addOnPeriodTabs();
    void typeNewRecord();
    void missingDayClosesGrid();
    void customMonthPicker();
    void saveRefreshesBarsCtrlDeleteDoesNot();
    void saveMessages();
    void deleteButton();
    void barValues_data();
    void barValues();
    void emptyMonthKeepsHints();
    void incomeBars();
    void pickListsFilled();
    void pickerChoiceWritesRow();
    void typedAmountSavedAtOnce();
    void refusedTextStopsSave();
    void editKeptOnLeaving_data();
    void editKeptOnLeaving();
    void failedPostOnLeaving_data();
    void failedPostOnLeaving();
    void exitSavesOrGoesBack();
    void unchangedNewRowDropped_data();
    void unchangedNewRowDropped();
    void deleteIsAllOrNothing();
    void escCancelLeavesFooter();
    void thirtyOneDayMonth();
    void thirtyFirstTabWithoutRecordsDatesTheThirtyFirst();
    void textLimitCountsCharacters();
    void everyTextCellLimitedWhileTyping();
    void barRefreshErrorLeavesSave();
    void accessibleNames();
    void calculatedFooterOverManyRows();
    void dateMovedOutOfPeriod_data();
    void dateMovedOutOfPeriod();
    void firstStartHint();
    void sortByColumnTitle();
};

void TestEntryPage::layoutAndCaptions() {
    EntryFixture f;
    QStringList buttons;
    for (const char* b : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton10", "SpeedButton11"})
        buttons << f.find<QToolButton>(b)->text();
    QCOMPARE(buttons, QStringList({"增加", "删除", "修改 / 保存", "快速录入", "刷新收支汇总"}));
    QTabWidget* p = f.periods();
    QCOMPARE(p->count(), 33);
    QCOMPARE(p->tabText(0), QString("本月"));
    QCOMPARE(p->tabText(1), QString("01"));
    QCOMPARE(p->tabText(31), QString("31"));
    QCOMPARE(p->tabText(32), QString("自定义月份"));
    QCOMPARE(p->widget(1)->objectName(), QString("cxTabSheet6"));
    QCOMPARE(p->widget(31)->objectName(), QString("cxTabSheet36"));
    QCOMPARE(p->widget(32)->objectName(), QString("cxTabSheet44"));
    QCOMPARE(f.subTabs()->tabText(0), QString("支出"));
    QCOMPARE(f.subTabs()->tabText(1), QString("收入"));
    QCOMPARE(f.bar(1)->position(), 100.0);
    QVERIFY(!f.find("Panel25")->isVisible());
    // The month picker starts on the same day of the previous month.
    QCOMPARE(f.find<QDateEdit>("DateTimePicker3")->date(), QDate(2024, 3, 30));
    QCOMPARE(f.find<QDateEdit>("DateTimePicker3")->displayFormat(), QString("yyyy-M"));

    DataGrid* g = f.grid("DBGridEh1");
    QStringList titles, footers;
    for (int c = 2; c <= 8; ++c) {
        titles << g->column(c).title;
        footers << g->footerText(c);
    }
    QCOMPARE(titles, QStringList({"支出日期", "支出人", "支付方式", "支出类别", "支出项目", "支出金额（元）", "备注"}));
    QCOMPARE(footers,
             QStringList({"合计", "所有人员", "所有支付方式", "所有支出类别", "所有支出项目", "￥0.00 ", "所有备注"}));
    QCOMPARE(f.grid("DBGridEh8")->column(3).title, QString("收入人"));
    QCOMPARE(f.grid("DBGridEh8")->footerText(4), QString("所有收入方式"));
    QVERIFY(!g->isColumnHidden(0) && g->isColumnHidden(1));
}

void TestEntryPage::addOnPeriodTabs_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("teller");
    QTest::newRow("本月") << 0 << "2024-4-30"
                          << "张三";
    QTest::newRow("15") << 15 << "2024-4-15"
                        << "";
}

void TestEntryPage::addOnPeriodTabs() {
    QFETCH(int, tab);
    QFETCH(QString, date);
    QFETCH(QString, teller);
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 5); });
    f.periods()->setCurrentIndex(tab);
    Dataset* ds = DM->ADOQ;
    const int before = ds->recordCount();
    f.click("SpeedButton1");
    QCOMPARE(ds->recordCount(), before + 1);
    QCOMPARE(ds->state(), Dataset::State::Insert);
    QCOMPARE(ds->asText("datee"), date);
    QCOMPARE(ds->asText("teller"), teller); // repeats the person of the row the cursor stood on
}

void TestEntryPage::typeNewRecord() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 5);
        for (int i = 0; i < 59; ++i)
            EntryFixture::add(c, "expenses", QDate(2024, 4, 4), 0);
    });
    QApplication::setActiveWindow(Form1);
    DataGrid* g = f.grid("DBGridEh1");
    f.click("SpeedButton1");
    QTRY_VERIFY(g->hasFocus());
    QCOMPARE(g->currentIndex().row(), 60); // the new row, ready for typing in its date cell
    QCOMPARE(g->currentIndex().column(), 2);
    QTRY_VERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex()))); // and scrolled into view
    g->setCurrentIndex(g->model()->index(60, 7));
    QTest::keyClick(g, Qt::Key_8); // typing opens the cell's editor, which takes the rest
    QTest::keyClicks(QApplication::focusWidget(), "8.5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(DM->ADOQ->asFloat("moneye"), 88.5);
    QCOMPARE(g->currentIndex().column(), 8);
    f.giveItem(DM->ADOQ);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QCOMPARE(DM->ADOCon.scalar("select sum(moneye) from expenses").toDouble(), 93.5);
    QCOMPARE(g->footerText(7), QString("￥93.50 "));
    QCOMPARE(f.bar(31)->position(), 95.0); // 88.5 of 93.5 on the 30th
}

void TestEntryPage::missingDayClosesGrid() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 30), 5); });
    f.periods()->setCurrentIndex(31);
    QVERIFY(!DM->ADOQ->isOpen());
    QCOMPARE(f.grid("DBGridEh1")->model()->rowCount(), 0);
    f.click("SpeedButton1"); // does nothing
    QVERIFY(!DM->ADOQ->isOpen());
    f.periods()->setCurrentIndex(30);
    QCOMPARE(DM->ADOQ->recordCount(), 1);
}

void TestEntryPage::customMonthPicker() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 3, 9), 5, "李四");
        EntryFixture::add(c, "sincome", QDate(2024, 2, 9), 5, "李四");
    });
    auto* picker = f.find<QDateEdit>("DateTimePicker3");
    f.periods()->setCurrentIndex(32);
    QVERIFY(f.find("Panel25")->isVisible());
    QCOMPARE(DM->ADOQ->recordCount(), 1); // March
    f.click("SpeedButton1");
    QCOMPARE(DM->ADOQ->asText("datee"), QString("2024-3-9")); // the date of the row the cursor stood on
    DM->ADOQ->cancel();

    picker->setDate(QDate(2024, 2, 1));
    QCOMPARE(DM->ADOQ->recordCount(), 0);
    f.click("SpeedButton1");
    QCOMPARE(DM->ADOQ->asText("datee"), QString()); // an empty month gives no date
    DM->ADOQ->cancel();

    // On "收入" the picker reopens the expense dataset; the income grid follows when shown again.
    f.subTabs()->setCurrentIndex(1);
    QCOMPARE(DM->ADOQincom->recordCount(), 1);
    picker->setDate(QDate(2024, 3, 1));
    QCOMPARE(DM->ADOQ->recordCount(), 1);
    QCOMPARE(DM->ADOQincom->recordCount(), 1);
    f.periods()->setCurrentIndex(0);
    QVERIFY(!f.find("Panel25")->isVisible());
}

void TestEntryPage::saveRefreshesBarsCtrlDeleteDoesNot() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 30);
        EntryFixture::add(c, "expenses", QDate(2024, 4, 20), 10);
    });
    QCOMPARE(f.bar(4)->position(), 75.0);
    DM->ADOQ->first();
    DM->ADOQ->setValue("moneye", 10.0);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(f.bar(4)->position(), 50.0);
    QCOMPARE(f.bar(21)->toolTip(), QString("50%"));

    DataGrid* g = f.grid("DBGridEh1");
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 2));
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.count("expenses"), 1);
    QCOMPARE(f.bar(4)->position(), 50.0); // the grid's own delete leaves the bars
}

void TestEntryPage::saveMessages() {
    EntryFixture f;
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3"); // nothing being edited
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));

    f.click("SpeedButton1");
    f.giveItem(DM->ADOQ);
    DM->ADOQ->setValue("moneye", 5);
    DM->ADOQ->setText("teller", QString(60, 'x'));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown().last().text, QString("“人员”的内容超过 50 个字符，未保存。"));
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert); // the edit stays
    QCOMPARE(f.count("expenses"), 0);

    MsgBox::queueAnswer(MsgBox::Answer::Discard); // leaving the refused row: give it up
    f.subTabs()->setCurrentIndex(1);
    QCOMPARE(f.count("expenses"), 0);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().last().text, QString("[ 收入录入 ] 数据修改或保存成功！"));
}

void TestEntryPage::deleteButton() {
    EntryFixture f([](Connection& c) {
        for (int d = 1; d <= 5; ++d)
            EntryFixture::add(c, "expenses", QDate(2024, 4, d), d);
    });
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton2");
    QCOMPARE(MsgBox::shown().last().text,
             QString("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"));
    QCOMPARE(MsgBox::shown().last().caption, QString("[ 支出录入 ]操作框提示你"));
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Information);
    QCOMPARE(f.count("expenses"), 5);

    DataGrid* g = f.grid("DBGridEh1");
    const auto rowPoint = [g](int row) {
        return QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(row) + 5);
    };
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rowPoint(3));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
    QCOMPARE(g->selectedRows(), QList<int>({3, 0, 1}));

    MsgBox::queueAnswer(MsgBox::Answer::No);
    f.click("SpeedButton2");
    QCOMPARE(MsgBox::shown().last().text, QString("你选择了 3 条数据，真要删除吗？\n\n2024-4-4  张三  ￥4.00\n2024-4-1 "
                                                  " 张三  ￥1.00\n2024-4-2  张三  ￥2.00"));
    QCOMPARE(f.count("expenses"), 5);

    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.click("SpeedButton2");
    QCOMPARE(f.count("expenses"), 2);
    QCOMPARE(DM->ADOCon.scalar("select sum(moneye) from expenses").toDouble(), 3.0 + 5.0);
    QCOMPARE(f.bar(4)->position(), 38.0); // 3 of 8, refreshed by the button
    QCOMPARE(g->footerText(7), QString("￥8.00 "));
}

void TestEntryPage::barValues_data() {
    QTest::addColumn<QList<double>>("amounts"); // on days 1, 2, 3 ...
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<QStringList>("hints");
    QTest::newRow("three equal") << QList<double>{1, 1, 1} << QList<double>{33, 33, 33}
                                 << QStringList{"33.33%", "33.33%", "33.33%"};
    QTest::newRow("12.5 rounds to even") << QList<double>{12.5, 87.5} << QList<double>{12, 88}
                                         << QStringList{"12.5%", "87.5%"};
    QTest::newRow("negative amount") << QList<double>{-10, 20} << QList<double>{-100, 200}
                                     << QStringList{"-100%", "200%"};
}

void TestEntryPage::barValues() {
    QFETCH(QList<double>, amounts);
    QFETCH(QList<double>, positions);
    QFETCH(QStringList, hints);
    EntryFixture f([&](Connection& c) {
        for (int i = 0; i < amounts.size(); ++i)
            EntryFixture::add(c, "expenses", QDate(2024, 4, i + 1), amounts[i]);
    });
    for (int i = 0; i < amounts.size(); ++i) {
        QCOMPARE(f.bar(i + 2)->position(), positions[i]);
        QCOMPARE(f.bar(i + 2)->toolTip(), hints[i]);
        QVERIFY(f.bar(i + 2)->showText());
    }
    QCOMPARE(f.bar(10)->position(), 0.0);
    QCOMPARE(f.bar(10)->toolTip(), QString("0%"));
    QVERIFY(!f.bar(10)->showText());
    QCOMPARE(f.bar(32)->position(), 0.0); // April has no 31st
}

void TestEntryPage::emptyMonthKeepsHints() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 30);
        EntryFixture::add(c, "expenses", QDate(2024, 4, 20), 10);
    });
    QCOMPARE(f.bar(4)->toolTip(), QString("75%"));
    DM->ADOCon.exec("delete * from expenses");
    Form1->cxTabSheet1->RefreshExpenseDayBars();
    QCOMPARE(f.bar(4)->position(), 0.0);
    QVERIFY(!f.bar(4)->showText());
    QCOMPARE(f.bar(4)->toolTip(), QString("75%"));
    QCOMPARE(f.bar(21)->toolTip(), QString("25%"));
}

void TestEntryPage::incomeBars() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 30);
        EntryFixture::add(c, "sincome", QDate(2024, 4, 5), 10);
    });
    QCOMPARE(f.bar(4)->position(), 100.0);
    f.subTabs()->setCurrentIndex(1);
    QCOMPARE(f.bar(4)->position(), 0.0);
    QCOMPARE(f.bar(6)->position(), 100.0);
    QCOMPARE(DM->ADOQincom->recordCount(), 1);
}

void TestEntryPage::pickListsFilled() {
    EntryFixture f([](Connection& c) {
        c.exec("insert into people (xingming) values ('王五')");
        c.exec("insert into people (xingming) values ('O''Neil')");
        c.exec("insert into zffs (zffs) values ('现金')");
        c.exec("insert into ssyfs (zffs) values ('工资')");
        c.exec("insert into beizhu (beizhu) values ('午饭')");
        c.exec("insert into sbeizhu (beizhu) values ('奖金')");
    });
    DataGrid* e = f.grid("DBGridEh1");
    DataGrid* i = f.grid("DBGridEh8");
    QCOMPARE(e->pickKeys(3), QStringList({"王五", "O'Neil"}));
    QCOMPARE(i->pickItems(3), QStringList({"王五", "O'Neil"}));
    QCOMPARE(e->pickKeys(4), QStringList({"现金"}));
    QCOMPARE(i->pickKeys(4), QStringList({"工资"}));
    QCOMPARE(e->pickKeys(8), QStringList()); // notes only suggest
    QCOMPARE(e->pickItems(8), QStringList({"午饭"}));
    QCOMPARE(i->pickItems(8), QStringList({"奖金"}));

    DM->ADOCon.exec("insert into people (xingming) values ('赵六')");
    Form1->dxNavBar1Item5Click();
    Form1->dxNavBar1Item4Click(); // showing the page again refills the lists
    QCOMPARE(e->pickKeys(3).size(), 3);
}

void TestEntryPage::pickerChoiceWritesRow() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 30); });
    DM->ADOQ->first();
    // The picker hands back its choice in the shared strings; stand in for the user with a timer.
    QTimer::singleShot(0, Form2, [] {
        DM->ChosenExpenseItem = "午饭";
        DM->ChosenExpenseCategory = "餐饮";
        Form2->accept();
    });
    Form1->cxTabSheet1->DBGridEh1Columns6EditButtonClick();
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Edit);
    QCOMPARE(DM->ADOQ->asText("item"), QString("午饭"));
    QCOMPARE(DM->ADOQ->asText("leibie"), QString("餐饮"));

    DM->ADOQ->cancel();
    QTimer::singleShot(0, Form2, [] {
        DM->ChosenExpenseItem = "晚饭";
        Form2->reject();
    });
    Form1->cxTabSheet1->DBGridEh1Columns6EditButtonClick();
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse); // Cancel leaves the row untouched
    QCOMPARE(DM->ADOQ->asText("item"), QString());
}

// Typing an amount and clicking "修改 / 保存" without Enter stores the amount, and the bars follow.
void TestEntryPage::typedAmountSavedAtOnce() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    f.click("SpeedButton1");
    f.giveItem(DM->ADOQ);
    f.typeInto(g, 1, 7, "30");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QVERIFY(!g->isEditing());
    QCOMPARE(f.stored("expenses"), 40.0);
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses where datee = '2024-04-30'").toDouble(), 30.0);
    QCOMPARE(f.bar(31)->position(), 75.0); // 30 of 40 on the 30th
    QCOMPARE(g->footerText(7), QString("￥40.00 "));
}

// A value the editor refuses stops the save with its message; the editor stays open on it.
void TestEntryPage::refusedTextStopsSave() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    f.typeInto(g, 0, 7, "1x");
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown()[0].text, QString("“支出金额（元）”：“1x”不是有效的数字。"));
    QVERIFY(g->isEditing());
    QCOMPARE(f.stored("expenses"), 10.0);
    // Nor does a tab change go on: the period stays.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.clickTab(f.periods(), 3);
    QCOMPARE(f.periods()->currentIndex(), 0);
    QVERIFY(g->isEditing());
}

// An edit from 10 to 99 left in the open editor survives whatever leaves the records.
void TestEntryPage::editKeptOnLeaving_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"period tab", "sub-tab", "month picker", "navigation bar", "快速录入"})
        QTest::newRow(how) << QString(how);
}

void TestEntryPage::editKeptOnLeaving() {
    QFETCH(QString, how);
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 3, 3), 10); });
    auto* picker = f.find<QDateEdit>("DateTimePicker3");
    f.periods()->setCurrentIndex(32); // March, the picker's month
    DataGrid* g = f.grid("DBGridEh1");
    f.typeInto(g, 0, 7, "99");
    if (how == "period tab")
        f.clickTab(f.periods(), 5);
    else if (how == "sub-tab")
        f.clickTab(f.subTabs(), 1);
    else if (how == "month picker")
        picker->setDate(QDate(2024, 2, 1));
    else if (how == "navigation bar")
        QTest::mouseClick(f.find<QToolButton>("dxNavBar1Item5"), Qt::LeftButton);
    else {
        // The bars refresh on the save before the window opens: close it only once it is up.
        std::function<void()> closeWhenShown = [&] {
            Form6->isVisible() ? Form6->reject() : QTimer::singleShot(10, Form6, closeWhenShown);
        };
        QTimer::singleShot(10, Form6, closeWhenShown);
        f.click("SpeedButton10");
    }
    QCOMPARE(f.stored("expenses"), 99.0);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
}

// A change that cannot be saved on leaving: the message and both choices. Back keeps the tab and the edit,
// discard lets the switch happen and stores nothing.
void TestEntryPage::failedPostOnLeaving_data() {
    QTest::addColumn<bool>("clicked"); // by a click on the tab, or by the tab changing any other way
    QTest::newRow("click") << true;
    QTest::newRow("set") << false;
}

void TestEntryPage::failedPostOnLeaving() {
    QFETCH(bool, clicked);
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    const auto switchTo = [&](int tab) { clicked ? f.clickTab(f.periods(), tab) : f.periods()->setCurrentIndex(tab); };
    DM->ADOQ->first();
    DM->ADOQ->setText("teller", QString(60, 'x'));
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    switchTo(3);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[0].text.startsWith("“人员”的内容超过 50 个字符，未保存。"));
    QCOMPARE(MsgBox::shown()[0].buttons, QStringList({"返回修改", "放弃修改"}));
    QCOMPARE(f.periods()->currentIndex(), 0);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Edit);
    QCOMPARE(DM->ADOQ->asText("teller"), QString(60, 'x'));

    MsgBox::queueAnswer(MsgBox::Answer::Discard);
    switchTo(3);
    QCOMPARE(f.periods()->currentIndex(), 3);
    QCOMPARE(DM->ADOCon.scalar("select teller from expenses").toString(), QString("张三"));
    QCOMPARE(DM->ADOQ->recordCount(), 1); // day 3 opened
}

void TestEntryPage::exitSavesOrGoesBack() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    DM->ADOQ->first();
    DM->ADOQ->setText("teller", QString(60, 'x'));
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    QVERIFY(!Form1->close());
    QVERIFY(Form1->isVisible() && DM->ADOCon.isOpen());
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Edit);

    DM->ADOQ->setText("teller", "李四");
    f.typeInto(g, 0, 7, "25");
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Form1->close());
    QVERIFY(!DM->ADOCon.isOpen());
    Connection check;
    f.openOther(check);
    QCOMPARE(check.scalar("select teller from expenses").toString(), QString("李四"));
    QCOMPARE(check.scalar("select moneye from expenses").toDouble(), 25.0);
}

// A new row nobody changed is dropped, whatever moves away from it; a filled one is stored.
void TestEntryPage::unchangedNewRowDropped_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"增加", "row click", "tab switch", "focus loss", "修改 / 保存"})
        QTest::newRow(how) << QString(how);
}

void TestEntryPage::unchangedNewRowDropped() {
    QFETCH(QString, how);
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    f.click("SpeedButton1");
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert);
    if (how == "增加") {
        f.click("SpeedButton1");
        QCOMPARE(DM->ADOQ->recordCount(), 2); // one new row, not two
    } else if (how == "row click") {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(0) + 5));
        QCOMPARE(DM->ADOQ->currentRow(), 0);
        QCOMPARE(DM->ADOQ->recordCount(), 1);
    } else if (how == "tab switch") {
        f.clickTab(f.periods(), 3);
    } else if (how == "focus loss") {
        QTRY_VERIFY(g->hasFocus());
        f.subTabs()->tabBar()->setFocus();
        QTRY_COMPARE(DM->ADOQ->recordCount(), 1);
    } else {
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        f.click("SpeedButton3");
        QCOMPARE(DM->ADOQ->recordCount(), 1);
    }
    QCOMPARE(f.count("expenses"), 1);

    // Filled in, the new row is stored when the next one is added.
    f.periods()->setCurrentIndex(0);
    f.click("SpeedButton1");
    f.giveItem(DM->ADOQ);
    f.typeInto(g, 1, 7, "5");
    f.click("SpeedButton1");
    QCOMPARE(f.count("expenses"), 2);
    QCOMPARE(DM->ADOQ->recordCount(), 3);
}

// Three rows selected, the third cannot be deleted: none is, and the grid still shows all of them.
void TestEntryPage::deleteIsAllOrNothing() {
    EntryFixture f([](Connection& c) {
        for (int d = 1; d <= 5; ++d)
            EntryFixture::add(c, "expenses", QDate(2024, 4, d), d);
        GuiTestDb::refuse(c, "keep3", "before delete", "expenses", "old.moneye = 3", "这条记录不能删除");
    });
    DataGrid* g = f.grid("DBGridEh1");
    const auto rowPoint = [g](int row) {
        return QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(row) + 5);
    };
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rowPoint(0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(2));
    QCOMPARE(g->selectedRows(), QList<int>({0, 1, 2}));
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton2");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Critical);
    QVERIFY(MsgBox::shown().last().text.contains("这条记录不能删除"));
    QCOMPARE(f.count("expenses"), 5);
    QCOMPARE(g->model()->rowCount(), 5);
    QCOMPARE(g->footerText(7), QString("￥15.00 "));
}

// Esc gives up a new row: the footer no longer counts its amount.
void TestEntryPage::escCancelLeavesFooter() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    f.click("SpeedButton1");
    f.typeInto(g, 1, 7, "50");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(g->footerText(7), QString("￥60.00 "));
    QVERIFY(g->isEditing()); // Tab opened the note's editor: the first Esc closes it, the second gives up the row
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!g->isEditing());
    QTest::keyClick(g, Qt::Key_Escape);
    QCOMPARE(DM->ADOQ->recordCount(), 1);
    QCOMPARE(g->footerText(7), QString("￥10.00 "));
    QCOMPARE(f.count("expenses"), 1);
}

// May has 31 days: tab "31" dates a new record the 31st, bar 32 shows day 31, and "自定义月份" ends with
// the last day of the picked month.
void TestEntryPage::thirtyOneDayMonth() {
    Periods::setTodayForTesting([] { return QDate(2024, 5, 31); });
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 5, 31), 30);
        EntryFixture::add(c, "expenses", QDate(2024, 5, 1), 10);
        EntryFixture::add(c, "expenses", QDate(2024, 4, 30), 7);
    });
    QCOMPARE(f.bar(32)->position(), 75.0);
    QCOMPARE(f.bar(32)->toolTip(), QString("75%"));
    QCOMPARE(f.bar(2)->position(), 25.0);

    f.periods()->setCurrentIndex(31);
    QCOMPARE(DM->ADOQ->recordCount(), 1);
    f.click("SpeedButton1");
    QCOMPARE(DM->ADOQ->asText("datee"), QString("2024-5-31"));
    DM->ADOQ->cancel();

    // The picker starts on 30 April; April's records end on the 30th and May's 1st stays out.
    f.periods()->setCurrentIndex(32);
    QCOMPARE(f.find<QDateEdit>("DateTimePicker3")->date(), QDate(2024, 4, 30));
    QCOMPARE(DM->ADOQ->recordCount(), 1);
    QCOMPARE(DM->ADOQ->asText("datee"), QString("2024-4-30"));
}

// No record on the 31st, another earlier in the month: the new record on tab "31" still takes the 31st, not
// the date of the record the grid showed last.
void TestEntryPage::thirtyFirstTabWithoutRecordsDatesTheThirtyFirst() {
    Periods::setTodayForTesting([] { return QDate(2024, 5, 20); });
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 5, 30), 10); });
    f.periods()->setCurrentIndex(30);
    QCOMPARE(DM->ADOQ->recordCount(), 1);
    f.periods()->setCurrentIndex(31);
    QCOMPARE(DM->ADOQ->recordCount(), 0);
    f.click("SpeedButton1");
    QCOMPARE(DM->ADOQ->asText("datee"), QString("2024-5-31"));
    DM->ADOQ->cancel();
}

// The grid's text editor counts characters as the file does: "a" and 30 emoji fit in the 50 of a person.
void TestEntryPage::textLimitCountsCharacters() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DataGrid* g = f.grid("DBGridEh1");
    g->clearPickList(3); // a free text editor on the person column
    QString text = "a";
    for (int i = 0; i < 30; ++i)
        text += QString::fromUcs4(U"\U0001F600");
    const auto pasteInto = [&](const QString& pasted) {
        f.typeInto(g, 0, 3, {});
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        editor->selectAll();
        editor->insert(pasted);
        return editor->text();
    };
    QCOMPARE(pasteInto(text), text);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(DM->ADOCon.scalar("select teller from expenses").toString(), text);

    // Past 50 characters the text is cut at a whole character.
    const QString cut = pasteInto(text + text);
    QCOMPARE(Format::characters(cut), qsizetype(50));
    QVERIFY(cut.startsWith(text) && !cut.back().isHighSurrogate());

    // Typing at the start of a full field leaves the text there whole: the keystroke is what does not fit.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    editor->setCursorPosition(0);
    QTest::keyClicks(editor, "X");
    QCOMPARE(editor->text(), cut);
    // A paste in the middle is cut to the room left; the text around it stays.
    editor->setText(QString(48, 'b'));
    editor->setCursorPosition(10);
    editor->insert("XYZ");
    QCOMPARE(editor->text(), QString(10, 'b') + "XY" + QString(38, 'b'));
    QCOMPARE(editor->cursorPosition(), 12);
}

// Every cell of every grid where text is typed (a plain edit or a suggesting list such as the note) keeps to
// its field's width while typing: a paste past it is cut, a keystroke at it does not go in. Passwords are
// the exception (checked whole when the cell is left).
void TestEntryPage::everyTextCellLimitedWhileTyping() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10);
        EntryFixture::add(c, "sincome", QDate(2024, 4, 3), 20);
        c.exec("insert into users (id, username, truename, psw, qx) values (2, 'bob', '', '', -1)");
    });
    EntryFixture::clickTab(EntryFixture::subTabs(), 1); // the incomes are read when their tab shows
    QVERIFY(DM->ADOQincom->isOpen() && DM->ADOQ->isOpen());
    DM->accounts.loggedInUserId = Accounts::AdministratorId;
    Form1->enterAfterLogin("用户[管理员]");
    Form1->dxNavBar1Item10->click(); // the users grid takes its records when the system page shows
    for (Dataset* ds : {DM->ADOQchaxun, DM->ADOQschaxun, DM->ADOQusers}) {
        ds->close();
        ds->open();
    }
    QStringList checked;
    for (DataGrid* g : Form1->findChildren<DataGrid*>()) {
        Dataset* ds = g->dataset();
        if (!ds || !ds->isOpen() || g->model()->rowCount() == 0 ||
            g->editTriggers() == QAbstractItemView::NoEditTriggers)
            continue;
        for (int c = 1; c < g->columns().size(); ++c) {
            const QModelIndex cell = g->model()->index(0, c);
            const int field = g->fieldOf(c);
            // A picked value (category, item) is never typed into its cell: typing there opens the picker.
            if (field < 0 || !(cell.flags() & Qt::ItemIsEditable) || ds->field(field).type != FieldType::Text ||
                g->column(c).password || g->column(c).opensPicker)
                continue;
            const QString name = g->objectName() + "/" + ds->field(field).name;
            const int width = ds->field(field).width;
            QVERIFY2(width > 0, qPrintable(name));
            g->setCurrentIndex(cell);
            g->edit(cell);
            QWidget* editor = g->indexWidget(cell);
            QVERIFY2(editor, qPrintable(name));
            auto* line = qobject_cast<QLineEdit*>(editor);
            if (auto* combo = qobject_cast<QComboBox*>(editor))
                line = combo->isEditable() ? combo->lineEdit() : nullptr; // a closed list is picked from, not typed
            if (line) {
                line->selectAll();
                line->insert(QString(width - 1, QChar(u'字')) + "ab");
                QVERIFY2(Format::characters(line->text()) == width, qPrintable(name));
                QTest::keyClicks(line, "X");
                QVERIFY2(line->text() == QString(width - 1, QChar(u'字')) + "a",
                         qPrintable(name + ": " + line->text().right(3)));
                checked << name;
            }
            QTest::keyClick(editor, Qt::Key_Escape);
            if (ds->state() != Dataset::State::Browse)
                ds->cancel();
        }
    }
    for (const char* cell : {"DBGridEh1/beizhu", "DBGridEh8/beizhu", "DBGridEh5/beizhu", "DBGridEh9/beizhu",
                             "DBGridEh7/username", "DBGridEh7/truename"})
        QVERIFY2(checked.contains(cell), cell);
}

// A bar refresh that fails after a save shows its own error; the save stays a success.
void TestEntryPage::barRefreshErrorLeavesSave() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    DM->ADOQcommon->setFields({{"other", FieldType::Float}}); // the bars' sums then have no field to be read from
    DM->ADOQ->first();
    DM->ADOQ->setValue("moneye", 20.0);
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().size(), 2);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Critical);
    QCOMPARE(MsgBox::shown()[1].text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QCOMPARE(f.stored("expenses"), 20.0);
}

void TestEntryPage::accessibleNames() {
    EntryFixture f([](Connection& c) { EntryFixture::add(c, "expenses", QDate(2024, 4, 3), 10); });
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f.bar(4));
    QVERIFY(bar);
    QCOMPARE(bar->text(QAccessible::Name), QString("3日"));
    QCOMPARE(bar->valueInterface()->currentValue().toDouble(), 100.0);
    QCOMPARE(bar->text(QAccessible::Value), QString("100%"));
    QCOMPARE(QAccessible::queryAccessibleInterface(f.find("DateTimePicker3"))->text(QAccessible::Name),
             QString("月份"));
    for (const char* name : {"SpeedButton1", "SpeedButton3", "DBGridEh1", "Panel2"})
        QVERIFY2(!QAccessible::queryAccessibleInterface(f.find(name))->text(QAccessible::Name).isEmpty(), name);
    // The footer's texts and its live sum are heard, not only a fixed name.
    DataGrid* g = f.grid("DBGridEh1");
    QAccessibleInterface* footer = QAccessible::queryAccessibleInterface(g->footer());
    QCOMPARE(footer->text(QAccessible::Name), QString("合计"));
    QVERIFY2(footer->text(QAccessible::Value).contains("支出金额（元） ￥10.00"),
             qPrintable(footer->text(QAccessible::Value)));
    QVERIFY(footer->text(QAccessible::Value).contains("所有人员"));
    f.typeInto(g, 0, 7, "25");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(footer->text(QAccessible::Value).contains("支出金额（元） ￥25.00"));
    // The status panel says who is logged in; the strip says what a click on it does now.
    Form1->setStatusPanelText(0, "用户[张三]");
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(f.find("StatusBar1Panel0"));
    QCOMPARE(status->text(QAccessible::Name), QString("登录用户"));
    QCOMPARE(status->text(QAccessible::Description), QString("用户[张三]"));
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(f.find("Panel2"));
    QCOMPARE(strip->text(QAccessible::Name), QString("隐藏导航栏"));
    QTest::mouseClick(f.find("Panel2"), Qt::LeftButton);
    QCOMPARE(strip->text(QAccessible::Name), QString("显示导航栏"));
    QCOMPARE(QAccessible::queryAccessibleInterface(f.find("Panel14"))->text(QAccessible::Name), QString("显示导航栏"));
    // The help memo of the system page is heard with its text.
    QVERIFY(QAccessible::queryAccessibleInterface(f.find("Memo1"))->text(QAccessible::Description).contains("807254"));
}

// The footer sum of the calculated moneyy over 10,000 records, most of them not read yet, equals the
// engine's sum, before and after an edit.
void TestEntryPage::calculatedFooterOverManyRows() {
    EntryFixture f([](Connection& c) {
        Transaction all(c);
        for (int i = 0; i < 10000; ++i)
            EntryFixture::add(c, i % 3 ? "expenses" : "sincome", QDate(2024, 1 + (i / 3) % 12, 1 + i % 28), 1 + i % 7);
        all.commit();
    });
    const auto engineSum = [] {
        return DM->ADOCon.scalar("select coalesce(sum(moneye), 0) from sincome").toDouble() -
               DM->ADOCon.scalar("select coalesce(sum(moneye), 0) from expenses").toDouble();
    };
    DataGrid grid;
    grid.resize(600, 300);
    Dataset* detail = DM->ADOQscinome;
    detail->open();
    QList<GridColumn> columns = DataGrid::defaultColumns(*detail);
    grid.setColumns(columns);
    grid.setDataset(detail);
    const int moneyy = grid.columnOfField("moneyy");
    columns[moneyy].footerSum = true;
    grid.setColumns(columns);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(detail->canFetchMore()); // not every row is read
    QTRY_COMPARE(grid.footerText(moneyy), Format::money(engineSum()));

    DM->ADOQ->first();
    DM->ADOQ->setValue("moneye", 1000.0);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    detail->close();
    detail->open();
    QTRY_COMPARE(grid.footerText(moneyy), Format::money(engineSum()));
}

// A date typed over with one outside the shown period: the record is stored, leaves the grid and its sum, and
// the key that left the row lands on the record the user aimed at.
void TestEntryPage::dateMovedOutOfPeriod_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("listed");
    QTest::newRow("本月, March") << 0 << "2024-3-15" << false;
    QTest::newRow("本月, 1 April") << 0 << "2024-4-1" << true;
    QTest::newRow("本月, 30 April") << 0 << "2024-4-30" << true;
    QTest::newRow("本月, 1 May") << 0 << "2024-5-1" << false;
    QTest::newRow("day 5, day 6") << 5 << "2024-4-6" << false;
    QTest::newRow("day 5, same day") << 5 << "2024-4-5" << true;
}

void TestEntryPage::dateMovedOutOfPeriod() {
    QFETCH(int, tab);
    QFETCH(QString, date);
    QFETCH(bool, listed);
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 5), 10, "甲");
        EntryFixture::add(c, "expenses", QDate(2024, 4, 5), 20, "乙");
        EntryFixture::add(c, "expenses", QDate(2024, 4, 5), 40, "丙");
    });
    f.periods()->setCurrentIndex(tab);
    DataGrid* g = f.grid("DBGridEh1");
    QCOMPARE(g->model()->rowCount(), 3);
    f.typeInto(g, 1, 2, date);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(DM->ADOCon.scalar("select datee from expenses where teller = '乙'").toString(),
             Format::parseDate(date).toString(Qt::ISODate));
    QCOMPARE(g->model()->rowCount(), listed ? 3 : 2);
    QCOMPARE(g->footerText(7), listed ? QString("￥70.00 ") : QString("￥50.00 "));
    QCOMPARE(DM->ADOQ->recordCount(), listed ? 3 : 2);
    // Down from the second row goes to the record that stood third.
    QCOMPARE(DM->ADOQ->asText("teller"), QString("丙"));
    QCOMPARE(g->currentIndex().row(), DM->ADOQ->currentRow());
}

// A file without records says in the empty grid what to do first; its button opens quick entry. The hint goes
// while a row is in the grid and for good once the file holds a record (also one of another month).
void TestEntryPage::firstStartHint() {
    EntryFixture f;
    QWidget* hint = f.find("FirstStartHint1");
    QVERIFY(hint->isVisible());
    QVERIFY(hint->accessibleDescription().contains("快速录入"));
    bool opened = false;
    QTimer::singleShot(0, Form6, [&] {
        opened = Form6->isVisible();
        Form6->reject();
    });
    QTest::mouseClick(f.find<QPushButton>("FirstStartHint1Button"), Qt::LeftButton);
    QVERIFY(opened);
    f.click("SpeedButton1");
    QVERIFY(!hint->isVisible()); // the new row is there to type into
    QTest::keyClick(f.grid("DBGridEh1"), Qt::Key_Escape);
    QCOMPARE(f.grid("DBGridEh1")->model()->rowCount(), 0);
    QVERIFY(hint->isVisible());
    f.subTabs()->setCurrentIndex(1);
    QVERIFY(f.find("FirstStartHint8")->isVisible());
    f.add(DM->ADOCon, "expenses", QDate(2024, 3, 1), 5);
    f.subTabs()->setCurrentIndex(0);
    QCOMPARE(f.grid("DBGridEh1")->model()->rowCount(), 0); // March is not shown
    QVERIFY(!hint->isVisible());
    f.subTabs()->setCurrentIndex(1);
    QVERIFY(!f.find("FirstStartHint8")->isVisible());
}

// A click on a column title sorts by the stored value (amounts as numbers, dates as dates), a second click the
// other way; the footer stays, no row gets selected, and the order stays when the period is opened again.
void TestEntryPage::sortByColumnTitle() {
    EntryFixture f([](Connection& c) {
        EntryFixture::add(c, "expenses", QDate(2024, 4, 10), 100, "甲");
        EntryFixture::add(c, "expenses", QDate(2024, 4, 9), 9, "乙");
        EntryFixture::add(c, "expenses", QDate(2024, 4, 20), 10, "丙");
    });
    DataGrid* g = f.grid("DBGridEh1");
    const auto clickTitle = [g](int column) {
        QHeaderView* h = g->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    };
    const auto column = [g](int c) {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, c).data().toString();
        return out;
    };
    const auto tellers = [&] { return column(3); };
    QCOMPARE(tellers(), QStringList({"乙", "甲", "丙"})); // by date as stored
    clickTitle(7);
    QCOMPARE(tellers(), QStringList({"乙", "丙", "甲"})); // 9, 10, 100
    QCOMPARE(g->footerText(7), QString("￥119.00 "));
    QVERIFY(g->selectedRows().isEmpty());
    clickTitle(7);
    QCOMPARE(tellers(), QStringList({"甲", "丙", "乙"}));
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), 7);
    QCOMPARE(g->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    f.clickTab(f.periods(), 1);
    f.clickTab(f.periods(), 0);
    QCOMPARE(tellers(), QStringList({"甲", "丙", "乙"}));
    QCOMPARE(g->horizontalHeader()->sortIndicatorSection(), 7);
    clickTitle(2);
    QCOMPARE(tellers(), QStringList({"乙", "甲", "丙"})); // 9 April before 10 April
    // The record being edited stays the current one through a sort.
    f.typeInto(g, 1, 7, "5");
    clickTitle(7);
    QCOMPARE(DM->ADOQ->asText("teller"), QString("甲"));
    QCOMPARE(tellers(), QStringList({"甲", "乙", "丙"}));
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses where teller = '甲'").toDouble(), 5.0);
}

QTEST_MAIN(TestEntryPage)
#include "tst_entrypage.moc"
