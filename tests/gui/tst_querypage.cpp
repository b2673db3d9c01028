// The query page: filters and their start states, the lists, each result tab's rows and footers, deleting,
// saving and exporting the rows found, and edits that are never dropped.
#include "DataGrid.h"
#include "Format.h"
#include "GridFooter.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "SheetReaders.h"
#include "TForm9.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// One record to insert into the expense or income table named by table; the defaulted person,
// method, category and item are shared by every record unless a test overrides them, in field
// order, inside the braces.
struct Rec {
    const char* table;
    QDate date;
    double money;
    QString teller = QStringLiteral("张三");
    QString method = QStringLiteral("现金");
    QString category = QStringLiteral("餐饮");
    QString item = QStringLiteral("午餐");
    // A null note is written as SQL NULL by add, so a record without a note has none at all; the
    // emptied-note-box case relies on this, because only records given a note count as having one.
    QString note = QString();
};

// Every test builds one of these first: it inserts the given records, runs the optional fill on
// the connection, shows the main form and opens the query page, so each test starts on an
// unqueried expense tab.
struct QueryFixture : GuiTestDb {
    // Today is fixed on 30 April 2024.
    explicit QueryFixture(const QList<Rec>& records = {}, const std::function<void(Connection&)>& fill = {})
        : GuiTestDb(true) {
        // Records and fill both go in before the form is shown, so the filter lists and pick lists
        // built when the page opens already see them.
        for (const Rec& r : records)
            add(r);
        if (fill)
            fill(DM->ADOCon);
        // The form must be exposed before any mouse click, or clicks sent by QTest would not reach
        // visible widgets.
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Navigation item 5 opens the query page; the check below makes a wrong page fail here
        // rather than in a later, harder to read step.
        QTest::mouseClick(find<QToolButton>("dxNavBar1Item5"), Qt::LeftButton);
        QVERIFY(find<QTabWidget>("cxPageControl1")->currentWidget() == find("cxTabSheet4"));
    }
    static void add(const Rec& r) {
        // The table name is pasted into the statement with arg while every value is bound by name,
        // so quotes in texts such as a quoted surname need no escaping here.
        DM->ADOCon.exec(QString("insert into %1 (datee, teller, zffs, leibie, item, moneye, beizhu) "
                                "values (:d, :t, :z, :l, :i, :m, :b)")
                            .arg(r.table),
                        {{"d", r.date},
                         {"t", r.teller},
                         {"z", r.method},
                         {"l", r.category},
                         {"i", r.item},
                         {"m", r.money},
                         {"b", r.note.isNull() ? QVariant() : QVariant(r.note)}});
    }
    static QTabWidget* tabs() { return find<QTabWidget>("cxPageControl3"); }
    static DataGrid* grid(const char* name) { return find<DataGrid>(name); }
    static QComboBox* box(const char* name) { return find<QComboBox>(name); }
    static QCheckBox* check(const char* name) { return find<QCheckBox>(name); }
    static QDateEdit* picker(const char* name) { return find<QDateEdit>(name); }
    static void click(const char* button) { QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton); }
    // Clicking the tab bar at the centre of the tab's rectangle switches tabs the way a user does;
    // setCurrentIndex, used elsewhere, changes the tab directly, and editKeptOnLeaving checks that
    // both routes keep an edit.
    static void clickTab(QTabWidget* t, int index) {
        QTest::mouseClick(t->tabBar(), Qt::LeftButton, {}, t->tabBar()->tabRect(index).center());
    }
    // 所有日期, then the query on the given tab.
    static void queryAll(int tab) {
        // The tab is set before the date box is touched, so the all-dates choice is made on the
        // tab that will run the query.
        tabs()->setCurrentIndex(tab);
        // CheckBox1 is toggled only when unchecked, since a second click would clear it again and
        // bring back the date pickers.
        if (!check("CheckBox1")->isChecked())
            QTest::mouseClick(check("CheckBox1"), Qt::LeftButton);
        click("BitBtn10");
    }
    // Reads the display text of column c in every model row, so amounts come back formatted, for
    // example "￥22.50 " with its trailing space.
    static QStringList column(DataGrid* g, int c) {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, c).data().toString();
        return out;
    }
    // Collects one footer text per grid column, hidden columns included, so the list lines up with
    // column indexes.
    static QStringList footers(DataGrid* g) {
        QStringList out;
        for (int c = 0; c < g->columns().size(); ++c)
            out << g->footerText(c);
        return out;
    }
    // A point 5 pixels inside the top-left corner of the row's cell in column 2, which lies inside
    // the row whatever the row height.
    static QPoint rowPoint(DataGrid* g, int row) {
        return QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(row) + 5);
    }
};

} // namespace

class TestQueryPage : public QObject {
    Q_OBJECT
private slots:
    // The message box hook is installed afresh for every test, and today is pinned to 30 April
    // 2024 so "当月" means April 2024 in every date case.
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    // An empty function ends the fixed date after each test.
    void cleanup() { Periods::setTodayForTesting({}); }
    void layoutAndStartStates();
    void nulInFilterRefused();
    void dateBoxes();
    void filterListsPerTab();
    void itemListOnDropDown();
    void rowsOfEachTab();
    void eachTabKeepsItsQuery();
    void filtersAndFooters_data();
    void filtersAndFooters();
    void quotedPersonOnEveryTab();
    void resetKeepsDateBoxes();
    void enterInFilterRunsQuery();
    void deleteSelectedRows();
    void deleteRolledBackShowsAllRows();
    void deleteAndSaveOnlyOnRecordTabs();
    void saveTypedValueWithoutEnter();
    void saveFailureIsReported();
    void changedByAnotherCopy();
    void entryEditStoredBeforeReopen();
    void editKeptOnLeaving_data();
    void editKeptOnLeaving();
    void failedPostOnLeavingTab();
    void exitSavesQueryEdit();
    void pickerChoiceWritesRow();
    void exportRecordLayout();
    void exportReadBack();
    void exportOverwriteQuestion();
    void exportBeforeQueryDoesNothing();
    void exportTooLargeForXls();
    void exportCsvAndXlsxByName();
    void entryGridExportsFromItsMenu();
    void exportErrorNamesFile();
    void exportOddFileName();
    void screenshots();
};

// The fixture is built with no records, so nothing here depends on data.
void TestQueryPage::layoutAndStartStates() {
    QueryFixture f;
    QCOMPARE(f.find<QGroupBox>("GroupBox1")->title(), QString("请选择查询参数"));
    // The page starts on the current month: CheckBox2 checked, CheckBox1 not, and the pickers
    // disabled but already set to today.
    QVERIFY(f.check("CheckBox2")->isChecked());
    QVERIFY(!f.check("CheckBox1")->isChecked());
    QVERIFY(!f.picker("DateTimePicker1")->isEnabled() && !f.picker("DateTimePicker2")->isEnabled());
    QCOMPARE(f.picker("DateTimePicker1")->date(), QDate(2024, 4, 30));
    QStringList texts;
    for (const char* b : {"ComboBox1", "ComboBox9", "ComboBox2", "ComboBox3", "ComboBox4"})
        texts << f.box(b)->currentText();
    QCOMPARE(texts, QStringList({"所有人员", "所有方式", "所有类别", "所有项目", "所有备注"}));
    QCOMPARE(f.find<QPushButton>("BitBtn10")->text(), QString("查询"));
    // Being the default button is what lets Enter in a filter run the query, as
    // enterInFilterRunsQuery checks.
    QVERIFY(f.find<QPushButton>("BitBtn10")->isDefault());
    QCOMPARE(f.find<QPushButton>("BitBtn11")->text(), QString("重设"));
    QStringList buttons;
    for (const char* b : {"SpeedButton4", "SpeedButton5", "SpeedButton6"})
        buttons << f.find<QToolButton>(b)->text();
    QCOMPARE(buttons, QStringList({"删除", "修改", "导出到excel"}));

    QTabWidget* t = f.tabs();
    QCOMPARE(t->tabPosition(), QTabWidget::East);
    QCOMPARE(t->currentWidget(), f.find("cxTabSheet37"));
    QStringList captions;
    for (int i = 0; i < t->count(); ++i)
        captions << t->tabText(i);
    QCOMPARE(captions, QStringList({"支出", "收入", "收支．详", "收支．总"}));
    // No result grid has an open dataset before the first query; the delete, save and export tests
    // build on this when they click before querying.
    for (const char* g : {"DBGridEh5", "DBGridEh9", "DBGridEh2", "DBGridEh3"})
        QVERIFY(!f.grid(g)->dataset()->isOpen());

    DataGrid* e = f.grid("DBGridEh5");
    QStringList titles;
    for (const GridColumn& c : e->columns())
        titles << c.title;
    // Nine titles, the second empty because column 1 is hidden; the export drops it and writes
    // eight columns.
    QCOMPARE(titles, QStringList({"序号", "", "支出日期", "支出人", "支付方式", "支出类别", "支出项目",
                                  "支出金额（元）", "备注"}));
    // Before a query the amount column's footer is empty, and the filter columns show the "all"
    // texts.
    QCOMPARE(f.footers(e),
             QStringList({"合计", "", "所有日期", "所有人员", "所有方式", "所有类别", "所有项目", "", "所有备注"}));
    // Only the expense grid's amount column has the calculator; the income grid's check below
    // shows they differ.
    QVERIFY(e->isColumnHidden(1) && e->column(7).redText && e->column(7).calculator && e->column(5).readOnly);
    QVERIFY(!f.grid("DBGridEh9")->column(7).calculator);
    QCOMPARE(f.grid("DBGridEh9")->column(2).title, QString("收入日期"));
    QCOMPARE(f.grid("DBGridEh9")->column(4).title, QString("收入方式"));
    DataGrid* d = f.grid("DBGridEh2");
    // In the detail grid columns 1, 8 and 10 are hidden and column 7 holds moneyy; no edit trigger
    // is set, so it cannot be edited in place.
    QVERIFY(d->isColumnHidden(1) && d->isColumnHidden(8) && d->isColumnHidden(10) && !d->isColumnHidden(7));
    QCOMPARE(d->column(7).field, QString("moneyy"));
    QCOMPARE(d->editTriggers(), QAbstractItemView::NoEditTriggers);
    DataGrid* b = f.grid("DBGridEh3");
    titles.clear();
    for (const GridColumn& c : b->columns())
        titles << c.title;
    // The balance grid has six columns: number, date, person, income, expense and difference.
    QCOMPARE(titles, QStringList({"序号", "日期", "人员", "收入", "支出", "收支差"}));
    QVERIFY(b->column(4).redText);
    QCOMPARE(e->footer()->palette().color(QPalette::Button), QColor(0xC0, 0xDC, 0xC0));
    QCOMPARE(f.grid("DBGridEh9")->footer()->palette().color(QPalette::Button), QColor(0xA6, 0xCA, 0xF0));
    QCOMPARE(b->footer()->palette().color(QPalette::ButtonText), QColor(Qt::red));
}

// Each click leaves the boxes and pickers in the stated state: never both boxes checked, pickers enabled
// exactly while neither is.
void TestQueryPage::dateBoxes() {
    QueryFixture f;
    QCheckBox* month = f.check("CheckBox2");
    QCheckBox* all = f.check("CheckBox1");
    // Builds a three-digit state: month box, all-dates box, then whether both pickers are enabled,
    // each as 1 or 0; "100" means the month box alone is checked and the pickers are off.
    const auto state = [&] {
        return QString("%1%2%3")
            .arg(month->isChecked())
            .arg(all->isChecked())
            .arg(f.picker("DateTimePicker1")->isEnabled() && f.picker("DateTimePicker2")->isEnabled());
    };
    QCOMPARE(state(), QString("100"));
    QTest::mouseClick(all, Qt::LeftButton);
    // Checking all dates clears the month box.
    QCOMPARE(state(), QString("010"));
    QTest::mouseClick(all, Qt::LeftButton);
    // Clearing the last checked box leaves neither, which enables the pickers.
    QCOMPARE(state(), QString("001"));
    QTest::mouseClick(month, Qt::LeftButton);
    QCOMPARE(state(), QString("100"));
    QTest::mouseClick(month, Qt::LeftButton);
    QCOMPARE(state(), QString("001"));
    QTest::mouseClick(all, Qt::LeftButton);
    // Checking the month box while all dates is checked clears all dates and disables the pickers
    // again.
    QTest::mouseClick(month, Qt::LeftButton);
    QCOMPARE(state(), QString("100"));

    // With the pickers in use, a start after the end is refused instead of showing an empty result.
    QTest::mouseClick(month, Qt::LeftButton);
    f.picker("DateTimePicker1")->setDate(QDate(2024, 5, 2));
    f.picker("DateTimePicker2")->setDate(QDate(2024, 5, 1));
    // Earlier clicks may have shown messages, so the list is emptied before counting.
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn10");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QString("开始日期不能晚于结束日期！"));
    f.picker("DateTimePicker2")->setDate(QDate(2024, 5, 2)); // one day is a period
    f.click("BitBtn10");
    // The count is still 1: equal start and end dates run without a second message.
    QCOMPARE(MsgBox::shown().size(), 1);
}

void TestQueryPage::filterListsPerTab() {
    // The expense lists read people, zffs, leibie and beizhu; the income lists read ssyfs, sleibie
    // and sbeizhu; the person list is shared by both tabs.
    QueryFixture f({}, [](Connection& c) {
        for (const char* p : {"王五", "张三"})
            c.exec("insert into people (xingming) values (:p)", {{"p", QString::fromUtf8(p)}});
        c.exec("insert into zffs (zffs) values ('现金')");
        c.exec("insert into ssyfs (zffs) values ('工资卡')");
        c.exec("insert into leibie (bianma, leibie) values ('01', '餐饮')");
        c.exec("insert into sleibie (bianma, leibie) values ('01', '工资')");
        c.exec("insert into beizhu (beizhu) values ('早饭')");
        c.exec("insert into sbeizhu (beizhu) values ('奖金')");
    });
    const auto items = [](QComboBox* b) {
        QStringList out;
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    };
    QComboBox* person = f.box("ComboBox1");
    // Each list starts with its "all" entry, followed by the rows.
    QCOMPARE(items(person), QStringList({"所有人员", "王五", "张三"})); // in the order of id
    QCOMPARE(items(f.box("ComboBox9")), QStringList({"所有方式", "现金"}));
    QCOMPARE(items(f.box("ComboBox2")), QStringList({"所有类别", "餐饮"}));
    QCOMPARE(items(f.box("ComboBox4")), QStringList({"所有备注", "早饭"}));
    // The query grids' pick lists were refilled with the page.
    QCOMPARE(f.grid("DBGridEh5")->pickItems(3), QStringList({"王五", "张三"}));

    // Texts are set before switching tabs to show that the switch replaces them.
    person->setCurrentText("张三");
    f.box("ComboBox9")->setCurrentText("现金");
    f.clickTab(f.tabs(), 1);
    // On the income tab the method, category and note lists are filled from the income tables.
    QCOMPARE(items(f.box("ComboBox9")), QStringList({"所有方式", "工资卡"}));
    QCOMPARE(items(f.box("ComboBox2")), QStringList({"所有类别", "工资"}));
    QCOMPARE(items(f.box("ComboBox4")), QStringList({"所有备注", "奖金"}));
    QCOMPARE(person->currentText(), QString("所有人员")); // the texts start again
    QCOMPARE(f.box("ComboBox9")->currentText(), QString("所有方式"));

    person->setCurrentText("张三");
    f.box("ComboBox4")->setCurrentText("奖");
    // Moving to the detail tab keeps the person but resets the note, and disables every box except
    // the person.
    f.clickTab(f.tabs(), 2);
    QCOMPARE(person->currentText(), QString("张三")); // date and person still count here
    QCOMPARE(f.box("ComboBox4")->currentText(), QString("所有备注"));
    for (const char* b : {"ComboBox9", "ComboBox2", "ComboBox3", "ComboBox4"})
        QVERIFY2(!f.box(b)->isEnabled(), b);
    QVERIFY(person->isEnabled());
    // The balance tab also leaves the category box disabled.
    f.clickTab(f.tabs(), 3);
    QVERIFY(!f.box("ComboBox2")->isEnabled());
    f.clickTab(f.tabs(), 0);
    for (const char* b : {"ComboBox9", "ComboBox2", "ComboBox3", "ComboBox4"})
        QVERIFY2(f.box(b)->isEnabled(), b);
    // Back on the expense tab the boxes are enabled again and the category list is the expense
    // one.
    QCOMPARE(items(f.box("ComboBox2")), QStringList({"所有类别", "餐饮"}));
}

void TestQueryPage::itemListOnDropDown() {
    // Items belong to a category through fbianma matching the category's bianma: code 01 has two
    // expense items, code 02 one, and the income table has one item under 01.
    QueryFixture f({}, [](Connection& c) {
        c.exec("insert into leibie (bianma, leibie) values ('01', '餐饮')");
        c.exec("insert into leibie (bianma, leibie) values ('02', 'It''s')");
        c.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '午餐')");
        c.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '02', '晚餐')");
        c.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('02', '01', 'quoted')");
        c.exec("insert into sleibie (bianma, leibie) values ('01', '餐饮')");
        c.exec("insert into sxiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '补贴')");
    });
    QComboBox* items = f.box("ComboBox3");
    // The item list is filled when the popup opens, so each read opens and closes the popup and
    // returns what it held while open.
    const auto dropDown = [&] {
        items->showPopup();
        QStringList out;
        for (int i = 0; i < items->count(); ++i)
            out << items->itemText(i);
        items->hidePopup();
        return out;
    };
    QCOMPARE(dropDown(), QStringList({"所有项目"}));
    // The category is matched after trimming, so the spaces around the name still find code 01.
    f.box("ComboBox2")->setCurrentText(" 餐饮 ");
    items->setCurrentText("自己打的");
    QCOMPARE(dropDown(), QStringList({"所有项目", "午餐", "晚餐"}));
    QCOMPARE(items->currentText(), QString("自己打的")); // a typed item stays as typed
    // A category name containing a single quote finds its item without any error message, as the
    // check at the end confirms.
    f.box("ComboBox2")->setCurrentText("It's");
    QCOMPARE(dropDown(), QStringList({"所有项目", "quoted"}));
    // An unknown category leaves only the "all items" entry.
    f.box("ComboBox2")->setCurrentText("没有");
    QCOMPARE(dropDown(), QStringList({"所有项目"}));
    // On the income tab the same category name reads the income item table.
    f.tabs()->setCurrentIndex(1);
    f.box("ComboBox2")->setCurrentText("餐饮");
    QCOMPARE(dropDown(), QStringList({"所有项目", "补贴"}));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestQueryPage::rowsOfEachTab() {
    // Three expenses and two incomes: the same person has two expenses and one income on one day,
    // giving a single balance row, while the other person has an expense only in March and an
    // income only in April.
    QueryFixture f({
        {"expenses", QDate(2024, 4, 2), 10, "张三"},
        {"expenses", QDate(2024, 4, 2), 5, "张三"},
        {"sincome", QDate(2024, 4, 2), 100, "张三"},  // both on one day: one balance row
        {"expenses", QDate(2024, 3, 9), 7.5, "李四"}, // expense only
        {"sincome", QDate(2024, 4, 1), 40, "李四"},   // income only
    });
    f.queryAll(0);
    DataGrid* e = f.grid("DBGridEh5");
    // The dates are displayed without leading zeros, in ascending order.
    QCOMPARE(f.column(e, 2), QStringList({"2024-3-9", "2024-4-2", "2024-4-2"}));
    // All dates: 10 + 5 + 7.5 = 22.5.
    QCOMPARE(e->footerText(7), QString("￥22.50 "));
    f.queryAll(1);
    QCOMPARE(f.column(f.grid("DBGridEh9"), 7), QStringList({"￥40.00 ", "￥100.00 "}));

    f.queryAll(2);
    DataGrid* d = f.grid("DBGridEh2");
    // The detail tab lists all five records, incomes and expenses together.
    QCOMPARE(d->model()->rowCount(), 5);
    QStringList signedAmounts = f.column(d, 7);
    // The order of the detail rows is not checked, so the texts are sorted first; string sorting
    // puts the minus signs first.
    signedAmounts.sort();
    QCOMPARE(signedAmounts, QStringList({"￥-10.00 ", "￥-5.00 ", "￥-7.50 ", "￥100.00 ", "￥40.00 "}));
    // The detail total is incomes minus expenses: 140 − 22.5 = 117.5.
    QCOMPARE(d->footerText(7), QString("￥117.50 "));
    QCOMPARE(d->footerText(4), QString("所有方式"));

    f.queryAll(3);
    DataGrid* b = f.grid("DBGridEh3");
    QStringList rows;
    // Columns 1 to 5 are joined with "|" per row, skipping the number column, and sorted so row
    // order does not matter.
    for (int r = 0; r < b->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 5; ++c)
            cells << b->model()->index(r, c).data().toString();
        rows << cells.join('|');
    }
    rows.sort();
    // For example, on 2 April income is 100 and expenses 10 + 5 = 15, so the difference is 85; a
    // missing side is an empty cell.
    QCOMPARE(rows, QStringList({"2024-3-9|李四||￥7.50 |￥-7.50 ", "2024-4-1|李四|￥40.00 ||￥40.00 ",
                                "2024-4-2|张三|￥100.00 |￥15.00 |￥85.00 "}));
    // Footer totals are 140 income, 22.5 expense and 117.5 difference.
    QCOMPARE(f.footers(b), QStringList({"合计", "所有日期", "所有人员", "￥140.00 ", "￥22.50 ", "￥117.50 "}));
    // The other tabs keep their own results.
    QCOMPARE(e->model()->rowCount(), 3);

    // Date and person reach the detail and balance statements.
    QTest::mouseClick(f.check("CheckBox2"), Qt::LeftButton); // 当月
    f.box("ComboBox1")->setCurrentText("李四");
    // After the month box is checked, only the April income of that person remains on the balance
    // tab, since the person's expense falls in March.
    f.click("BitBtn10");
    QCOMPARE(b->model()->rowCount(), 1);
    QCOMPARE(b->model()->index(0, 1).data().toString(), QString("2024-4-1"));
    QCOMPARE(f.footers(b).mid(1, 2), QStringList({"当月", "李四"}));
    // Switching with setCurrentIndex keeps the person box, which is then set again for the detail
    // query.
    f.tabs()->setCurrentIndex(2);
    f.box("ComboBox1")->setCurrentText("张三");
    f.click("BitBtn10");
    signedAmounts = f.column(d, 7);
    signedAmounts.sort();
    // The month and person filters together leave the two expenses and the income of 2 April.
    QCOMPARE(signedAmounts, QStringList({"￥-10.00 ", "￥-5.00 ", "￥100.00 "}));
    QCOMPARE(d->footerText(3), QString("张三"));
    QCOMPARE(d->footerText(9), QString("所有备注"));
}

// Switching result tabs keeps each tab's rows and shows again the filters that found them.
void TestQueryPage::eachTabKeepsItsQuery() {
    // Records in two months, two people and, for one expense, a different method, so each tab's
    // filters find a different single row.
    QueryFixture f({
        {"expenses", QDate(2024, 4, 2), 10, "张三"},
        {"expenses", QDate(2024, 3, 9), 7.5, "李四", "银行卡"},
        {"sincome", QDate(2024, 4, 1), 40, "李四"},
        {"sincome", QDate(2024, 4, 3), 60, "张三"},
    });
    DataGrid* e = f.grid("DBGridEh5");
    DataGrid* i = f.grid("DBGridEh9");
    // The expense tab is queried over all dates for one person and method, which finds only the
    // March record, 7.5.
    f.queryAll(0);
    f.box("ComboBox1")->setCurrentText("李四");
    f.box("ComboBox9")->setCurrentText("银行卡");
    f.click("BitBtn10");
    QCOMPARE(f.column(e, 7), QStringList({"￥7.50 "}));

    f.clickTab(f.tabs(), 1);
    // The switch to income reset the method box, as filterListsPerTab also shows.
    QCOMPARE(f.box("ComboBox9")->currentText(), QString("所有方式"));
    QTest::mouseClick(f.check("CheckBox2"), Qt::LeftButton); // 当月
    f.box("ComboBox1")->setCurrentText("张三");
    f.click("BitBtn10");
    // Month plus person finds only the 3 April income, 60.
    QCOMPARE(f.column(i, 7), QStringList({"￥60.00 "}));

    f.clickTab(f.tabs(), 0);
    // Returning brings back the expense rows and their footer unchanged.
    QCOMPARE(f.column(e, 7), QStringList({"￥7.50 "}));
    QCOMPARE(e->footerText(7), QString("￥7.50 "));
    // The filter boxes show again what found these rows: all dates, the person and the method.
    QVERIFY(f.check("CheckBox1")->isChecked());
    QVERIFY(!f.check("CheckBox2")->isChecked());
    QCOMPARE(f.box("ComboBox1")->currentText(), QString("李四"));
    QCOMPARE(f.box("ComboBox9")->currentText(), QString("银行卡"));

    f.clickTab(f.tabs(), 1);
    QCOMPARE(f.column(i, 7), QStringList({"￥60.00 "}));
    // The income tab's own filters come back in turn.
    QVERIFY(f.check("CheckBox2")->isChecked());
    QVERIFY(!f.check("CheckBox1")->isChecked());
    QCOMPARE(f.box("ComboBox1")->currentText(), QString("张三"));
    // A query on the tab now runs what the filters show.
    f.click("BitBtn10");
    QCOMPARE(f.column(i, 7), QStringList({"￥60.00 "}));
}

// The rows found and the footer texts written for a table of filter states, on the expense tab.
void TestQueryPage::filtersAndFooters_data() {
    // Each row gives the date choice, the five box texts, the amounts to be found and the expected
    // footers of six columns.
    QTest::addColumn<QString>("dates");     // "month", "all" or "from..to"
    QTest::addColumn<QStringList>("boxes"); // person, method, category, item, note
    QTest::addColumn<QList<double>>("found");
    QTest::addColumn<QStringList>("footer"); // columns 2, 3, 4, 5, 6, 8
    const QStringList none{"所有人员", "所有方式", "所有类别", "所有项目", "所有备注"};
    // Copies the "all" texts with entry i replaced, so each case changes a single box.
    const auto boxes = [&](int i, const QString& v) {
        QStringList b = none;
        b[i] = v;
        return b;
    };
    // The expected footers are the date text followed by the five box texts; with the defaults, i
    // = 0 and "所有人员", the box texts are unchanged.
    const auto footer = [&](const QString& date, int i = 0, const QString& v = "所有人员") {
        return QStringList{date} + boxes(i, v);
    };
    // Today is 30 April, so the month holds the records of 1, 2, 20 and 30 April.
    QTest::newRow("当月") << "month" << none << QList<double>{1, 2, 4, 8} << footer("当月");
    QTest::newRow("所有日期") << "all" << none << QList<double>{1, 2, 4, 8, 16, 32, 64} << footer("所有日期");
    // Both ends count: 1 April and 20 April are included, giving 1 + 2 + 4.
    QTest::newRow("range both inclusive")
        << "2024-4-1..2024-4-20" << none << QList<double>{1, 2, 4} << footer("2024-4-1 至 2024-4-20");
    // 31 March to 1 April finds the records on both sides of the month end: 16 and 1.
    QTest::newRow("range over a month end")
        << "2024-3-31..2024-4-1" << none << QList<double>{1, 16} << footer("2024-3-31 至 2024-4-1");
    // The tab and leading space are trimmed before matching, and the footer shows the trimmed
    // name.
    QTest::newRow("person only, trimmed")
        << "all" << boxes(0, " 李四\t") << QList<double>{2, 4} << footer("所有日期", 0, "李四");
    QTest::newRow("person with a quote") << "month" << boxes(0, "O'Neil") << QList<double>{8}
                                         << footer("当月", 0, "O'Neil");
    // All five boxes narrowed together leave only the 20 April record, 4.
    QTest::newRow("all five") << "all" << QStringList{"李四", "微信", "交通", "打车", "50%"} << QList<double>{4}
                              << QStringList{"所有日期", "李四", "微信", "交通", "打车", "50%"};
    QTest::newRow("method only") << "all" << boxes(1, "微信") << QList<double>{4} << footer("所有日期", 1, "微信");
    QTest::newRow("category only") << "all" << boxes(2, "交通") << QList<double>{4} << footer("所有日期", 2, "交通");
    // Items must match whole: "打" does not find "打车".
    QTest::newRow("item, whole value") << "all" << boxes(3, "打") << QList<double>{} << footer("所有日期", 3, "打");
    // The note match finds a contained text, but % is a plain character: "50%" finds "打折50%" (4)
    // and not "打折50" (16).
    QTest::newRow("note percent is literal")
        << "all" << boxes(4, "50%") << QList<double>{4} << footer("所有日期", 4, "50%");
    // Likewise "_" is no wildcard: "a_b" finds "it's a_b" (32) and not "axb" (64).
    QTest::newRow("note underscore is literal")
        << "all" << boxes(4, "a_b") << QList<double>{32} << footer("所有日期", 4, "a_b");
    QTest::newRow("note with a quote") << "all" << boxes(4, "it's") << QList<double>{32}
                                       << footer("所有日期", 4, "it's");
    // An emptied person box matches no one, and its footer is empty.
    QTest::newRow("emptied person box") << "all" << boxes(0, "") << QList<double>{} << footer("所有日期", 0, "");
    // An emptied note box finds every record that has a note, 4, 16, 32 and 64, and none of the
    // null ones.
    QTest::newRow("emptied note box: notes present")
        << "all" << boxes(4, "") << QList<double>{4, 16, 32, 64} << footer("所有日期", 4, "");
}

void TestQueryPage::filtersAndFooters() {
    QFETCH(QString, dates);
    QFETCH(QStringList, boxes);
    QFETCH(QList<double>, found);
    QFETCH(QStringList, footer);
    // The amounts are distinct powers of two, so each found amount names one record, and the sum
    // checked for the footer matches only one set of records.
    QueryFixture f({
        {"expenses", QDate(2024, 4, 1), 1},
        {"expenses", QDate(2024, 4, 2), 2, "李四"},
        {"expenses", QDate(2024, 4, 20), 4, "李四", "微信", "交通", "打车", "打折50%"},
        {"expenses", QDate(2024, 4, 30), 8, "O'Neil"},
        {"expenses", QDate(2024, 3, 31), 16, "王五", "现金", "餐饮", "午餐", "打折50"},
        {"expenses", QDate(2024, 5, 1), 32, "王五", "现金", "餐饮", "午餐", "it's a_b"},
        {"expenses", QDate(2024, 5, 2), 64, "王五", "现金", "餐饮", "午餐", "axb"},
    });
    // The month box is checked at the start, so the month case needs no click; the other cases
    // either check all dates or clear the month box and set both pickers.
    if (dates == "all")
        QTest::mouseClick(f.check("CheckBox1"), Qt::LeftButton);
    else if (dates != "month") {
        QTest::mouseClick(f.check("CheckBox2"), Qt::LeftButton); // neither box: the pickers
        f.picker("DateTimePicker1")->setDate(Format::parseDate(dates.section("..", 0, 0)));
        f.picker("DateTimePicker2")->setDate(Format::parseDate(dates.section("..", 1, 1)));
    }
    const char* names[] = {"ComboBox1", "ComboBox9", "ComboBox2", "ComboBox3", "ComboBox4"};
    for (int i = 0; i < 5; ++i)
        f.box(names[i])->setCurrentText(boxes[i]);
    f.click("BitBtn10");
    // A message would mean the query was refused; its text is shown as the failure detail.
    QVERIFY2(MsgBox::shown().isEmpty(), MsgBox::shown().isEmpty() ? "" : qPrintable(MsgBox::shown()[0].text));
    Dataset* ds = DM->ADOQchaxun;
    QList<double> got;
    // The found amounts are read from the query dataset rather than from the grid, then sorted,
    // since the order is not part of the check.
    for (ds->first(); !ds->eof(); ds->next())
        got << ds->asFloat("moneye");
    std::sort(got.begin(), got.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(got, found);
    DataGrid* g = f.grid("DBGridEh5");
    QStringList footers;
    for (int c : {2, 3, 4, 5, 6, 8})
        footers << g->footerText(c);
    QCOMPARE(footers, footer);
    double sum = 0;
    for (double v : found)
        sum += v;
    // The amount footer must equal the money text of the sum of the expected amounts.
    QCOMPARE(g->footerText(7), Format::money(sum));
    // The expense query leaves the income grid's date footer at its start text.
    QCOMPARE(f.grid("DBGridEh9")->footerText(2), QString("所有日期")); // the other grids keep theirs
}

void TestQueryPage::quotedPersonOnEveryTab() {
    // An expense and an income for the quoted name, and an income for the default person, all in
    // April.
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 3, "O'Neil"},
                    {"sincome", QDate(2024, 4, 3), 5, "O'Neil"},
                    {"sincome", QDate(2024, 4, 3), 7}});
    // Expected row counts per tab: the expense, the income, both records in the detail, and one
    // balance row for the quoted name.
    const int expected[] = {1, 1, 2, 1};
    for (int tab = 0; tab < 4; ++tab) {
        // setCurrentIndex keeps the person box, but the text is set again for each tab anyway.
        f.tabs()->setCurrentIndex(tab);
        f.box("ComboBox1")->setCurrentText("O'Neil");
        f.click("BitBtn10");
        QVERIFY2(MsgBox::shown().isEmpty(), qPrintable(QString::number(tab)));
        QCOMPARE(f.grid(tab == 0   ? "DBGridEh5"
                        : tab == 1 ? "DBGridEh9"
                        : tab == 2 ? "DBGridEh2"
                                   : "DBGridEh3")
                     ->model()
                     ->rowCount(),
                 expected[tab]);
    }
    // The balance difference for the quoted name is 5 − 3 = 2.
    QCOMPARE(f.grid("DBGridEh3")->footerText(5), QString("￥2.00 "));
}

void TestQueryPage::resetKeepsDateBoxes() {
    QueryFixture f;
    // This click clears the month box, leaving neither box checked and the pickers enabled.
    QTest::mouseClick(f.check("CheckBox2"), Qt::LeftButton);
    f.picker("DateTimePicker1")->setDate(QDate(2023, 1, 1));
    f.box("ComboBox1")->setCurrentText("李四");
    f.box("ComboBox4")->setCurrentText("x");
    f.click("BitBtn11");
    // Reset puts the picker back on today and the boxes back to their "all" texts.
    QCOMPARE(f.picker("DateTimePicker1")->date(), QDate(2024, 4, 30));
    QCOMPARE(f.box("ComboBox1")->currentText(), QString("所有人员"));
    QCOMPARE(f.box("ComboBox4")->currentText(), QString("所有备注"));
    QVERIFY(f.picker("DateTimePicker1")->isEnabled()); // the date boxes stay as they were
    QVERIFY(!f.check("CheckBox2")->isChecked());
    // Reset only changes the filters; it opens no query dataset.
    QVERIFY(!DM->ADOQchaxun->isOpen()); // no query ran
}

void TestQueryPage::enterInFilterRunsQuery() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 5, "李四"}, {"expenses", QDate(2024, 4, 3), 6}});
    // Key events go to the focused widget of the active window, so the window is activated and the
    // box focused first.
    QApplication::setActiveWindow(Form1);
    QComboBox* person = f.box("ComboBox1");
    person->setFocus();
    // The text is set on the line edit directly, so Return is the only key that reaches the box.
    person->lineEdit()->setText("李四");
    QTest::keyClick(person->lineEdit(), Qt::Key_Return);
    QVERIFY(DM->ADOQchaxun->isOpen());
    // Of the two April records only one belongs to that person.
    QCOMPARE(DM->ADOQchaxun->recordCount(), 1);
    // No people were inserted, so the single entry left is "所有人员".
    QCOMPARE(person->count(), 1); // Enter added nothing to the list
}

void TestQueryPage::deleteSelectedRows() {
    QList<Rec> recs;
    for (int d = 1; d <= 5; ++d)
        recs << Rec{"expenses", QDate(2024, 4, d), double(d)};
    QueryFixture f(recs);
    // Before any query: nothing happens, no message.
    f.click("SpeedButton4");
    QVERIFY(MsgBox::shown().isEmpty());
    // The entry page's dataset is opened over April so the test can check that a delete here
    // reopens it.
    Form1->cxTabSheet1->OpenExpenseRange(QDate(2024, 4, 1), QDate(2024, 4, 30)); // the entry page's records
    QCOMPARE(DM->ADOQ->recordCount(), 5);
    f.click("BitBtn10");
    DataGrid* g = f.grid("DBGridEh5");
    // With nothing selected the delete only explains how to select rows.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton4");
    QCOMPARE(MsgBox::shown().last().text,
             QString("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"));
    QCOMPARE(MsgBox::shown().last().caption, QString("[ 支出查询 ]操作框提示你"));
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Information);

    // The rows are shown by date, so row 3 is 4 April and rows 0 and 1 are 1 and 2 April; Ctrl
    // adds to the selection.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, f.rowPoint(g, 3));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, f.rowPoint(g, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, f.rowPoint(g, 1));
    MsgBox::queueAnswer(MsgBox::Answer::No);
    f.click("SpeedButton4");
    // The question lists the chosen rows in the order they were clicked, not in row order.
    QCOMPARE(MsgBox::shown().last().text,
             QString("你选择了 3 条数据，真要删除吗？\n\n2024-4-4  张三  午餐  ￥4.00\n2024-4-1  张三  午餐  "
                     "￥1.00\n2024-4-2  张三  午餐  ￥2.00"));
    // Answering No deletes nothing.
    QCOMPARE(f.count("expenses"), 5);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.click("SpeedButton4");
    // Yes deletes the three, leaving the amounts 3 and 5.
    QCOMPARE(f.count("expenses"), 2);
    QCOMPARE(DM->ADOCon.scalar("select sum(moneye) from expenses").toDouble(), 3.0 + 5.0);
    QCOMPARE(g->model()->rowCount(), 2);
    QCOMPARE(g->footerText(7), QString("￥8.00 "));
    QCOMPARE(DM->ADOQ->recordCount(), 2); // the entry page's dataset was reopened
    QVERIFY(g->selectedRows().isEmpty());
}

void TestQueryPage::deleteRolledBackShowsAllRows() {
    // A refusing rule on expenses rejects the deletion of the record with amount 2, with a message
    // of its own.
    QueryFixture f({{"expenses", QDate(2024, 4, 1), 1}, {"expenses", QDate(2024, 4, 2), 2}}, [](Connection& c) {
        GuiTestDb::refuse(c, "keep", "before delete", "expenses", "old.moneye = 2", "此记录不能删除");
    });
    f.click("BitBtn10");
    DataGrid* g = f.grid("DBGridEh5");
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, f.rowPoint(g, 0));
    // Shift-click selects rows 0 to 1, so both records are chosen.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ShiftModifier, f.rowPoint(g, 1));
    QCOMPARE(g->selectedRows().size(), 2);
    // Two answers are queued: Yes for the question, then Ok for the error.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton4");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Critical);
    QVERIFY(MsgBox::shown().last().text.contains("此记录不能删除"));
    // Neither record was deleted, not even the allowed one, and the grid and its footer, 1 + 2 =
    // 3, show both again.
    QCOMPARE(f.count("expenses"), 2);
    QCOMPARE(g->model()->rowCount(), 2);
    QCOMPARE(g->footerText(7), QString("￥3.00 "));
}

void TestQueryPage::deleteAndSaveOnlyOnRecordTabs() {
    QueryFixture f({{"expenses", QDate(2024, 4, 1), 1}});
    // The detail tab lists rows from both tables and has no delete or save of its own.
    f.queryAll(2);
    DataGrid* d = f.grid("DBGridEh2");
    QTest::mouseClick(d->viewport(), Qt::LeftButton, {}, f.rowPoint(d, 0));
    // Delete and save here show nothing and change nothing.
    f.click("SpeedButton4");
    f.click("SpeedButton5");
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(f.count("expenses"), 1);
    // Save with nothing edited on the income tab still says so.
    f.tabs()->setCurrentIndex(1);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QCOMPARE(MsgBox::shown().last().text, QString("数据修改成功！"));
    QCOMPARE(MsgBox::shown().last().caption, QString("[ 收入查询 ]操作框提示你"));
}

void TestQueryPage::saveTypedValueWithoutEnter() {
    QueryFixture f({{"sincome", QDate(2024, 4, 3), 10}});
    // The entry page's income dataset is opened so the test can check that it shows the saved
    // value.
    Form1->cxTabSheet1->OpenIncomeRange(QDate(2024, 4, 1), QDate(2024, 4, 30));
    f.queryAll(1);
    DataGrid* g = f.grid("DBGridEh9");
    // Row 0, column 7 is the amount; the typed text is given no Enter before the save.
    f.typeInto(g, 0, 7, "99");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QCOMPARE(MsgBox::shown().last().text, QString("数据修改成功！"));
    QCOMPARE(DM->ADOCon.scalar("select moneye from sincome").toDouble(), 99.0);
    QCOMPARE(g->footerText(7), QString("￥99.00 "));
    // The entry dataset was reopened after the save, so its first record shows the new amount.
    DM->ADOQincom->first();
    QCOMPARE(DM->ADOQincom->asFloat("moneye"), 99.0); // the entry page's dataset shows it
}

void TestQueryPage::saveFailureIsReported() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}});
    f.click("BitBtn10");
    DataGrid* g = f.grid("DBGridEh5");
    DM->ADOQchaxun->first();
    // A 300-character note is written into the query dataset directly, leaving it in edit state.
    DM->ADOQchaxun->setText("beizhu", QString(300, 'x'));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    // The warning names 255, a limit the 300 characters exceed.
    QVERIFY(MsgBox::shown().last().text.contains("255"));
    // The failed save leaves the dataset in edit state, and the stored note is still NULL.
    QCOMPARE(DM->ADOQchaxun->state(), Dataset::State::Edit); // the edit stays to be mended
    QVERIFY(DM->ADOCon.scalar("select beizhu from expenses").isNull());
    // A typed amount the grid refuses stops the save before anything is posted.
    MsgBox::clearShown();
    // The edit is cancelled so the next step starts from the stored amount, 10.
    DM->ADOQchaxun->cancel();
    // "abc" typed into the amount column cannot become a number.
    f.typeInto(g, 0, 7, "abc");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QVERIFY(!MsgBox::shown().isEmpty());
    // Some message appears, but not the success text, and the stored amount stays 10.
    QVERIFY(MsgBox::shown().last().text != "数据修改成功！");
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses").toDouble(), 10.0);
}

void TestQueryPage::changedByAnotherCopy() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}});
    f.click("BitBtn10");
    // The row is changed under the open query dataset, as a second running copy would.
    DM->ADOCon.exec("update expenses set moneye = 20"); // another copy of the program
    f.typeInto(f.grid("DBGridEh5"), 0, 7, "30");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    // The save is refused with a warning, and the other copy's 20 is kept rather than overwritten
    // by 30.
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses").toDouble(), 20.0);
    QVERIFY(MsgBox::shown().last().text != "数据修改成功！");
}

// The entry page's dataset is reopened after a save here: a change pending in it is stored first, not lost.
void TestQueryPage::entryEditStoredBeforeReopen() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}, {"expenses", QDate(2024, 4, 4), 20}});
    Form1->cxTabSheet1->OpenExpenseRange(QDate(2024, 4, 1), QDate(2024, 4, 30));
    // The entry dataset's last record, 4 April with 20, is changed to 21 and left unposted.
    DM->ADOQ->last();
    DM->ADOQ->setValue("moneye", 21.0);
    f.click("BitBtn10");
    // Row 0 of the query is 3 April, whose 10 becomes 11.
    f.typeInto(f.grid("DBGridEh5"), 0, 7, "11");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    // Both changes are stored: 11 from the query page and 21 from the entry page's pending edit.
    QCOMPARE(f.joined("moneye", "expenses"), QString("11.0,21.0"));
    // The reopened entry dataset is browsing again and shows the new 11 first.
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    DM->ADOQ->first();
    QCOMPARE(DM->ADOQ->asFloat("moneye"), 11.0);
}

void TestQueryPage::editKeptOnLeaving_data() {
    QTest::addColumn<QString>("how");
    // Each way of leaving the edited row, named by the data tag, takes one branch below.
    for (const char* how : {"result tab", "page", "navigation bar", "query", "export", "filter tab show"})
        QTest::newRow(how) << QString(how);
}

void TestQueryPage::editKeptOnLeaving() {
    QFETCH(QString, how);
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}});
    f.click("BitBtn10");
    f.typeInto(f.grid("DBGridEh5"), 0, 7, "99");
    // The folder is made for every case, though only the export case writes into it.
    QTemporaryDir out;
    // Clicking another result tab goes through the tab bar.
    if (how == "result tab")
        f.clickTab(f.tabs(), 1);
    else if (how == "page")
        f.clickTab(f.find<QTabWidget>("cxPageControl1"), 0);
    else if (how == "navigation bar")
        QTest::mouseClick(f.find<QToolButton>("dxNavBar1Item4"), Qt::LeftButton);
    else if (how == "query")
        f.click("BitBtn10");
    else if (how == "export") {
        FileDialog::queueFileName(out.filePath("a.xls"));
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        f.click("SpeedButton6");
        // The file already holds the edit: row 1 is the record, and its column 6 is the amount
        // written as the number 99.
        QCOMPARE(readWithXlrd(out.filePath("a.xls")).value(1).split('|').value(6), QString("2:99.0"));
    } else {
        // Setting the result tab directly, without a click, must also store the edit.
        f.tabs()->setCurrentIndex(2);
    }
    // Whatever the way, the edit is in the table and the dataset is browsing.
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses").toDouble(), 99.0);
    QCOMPARE(DM->ADOQchaxun->state(), Dataset::State::Browse);
}

// A change that cannot be saved on leaving a result tab: back keeps the tab and the edit; discard lets the
// switch happen and stores nothing.
void TestQueryPage::failedPostOnLeavingTab() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}});
    f.click("BitBtn10");
    DM->ADOQchaxun->first();
    // A 60-character person name cannot be posted, so leaving the row will fail.
    DM->ADOQchaxun->setText("teller", QString(60, 'x'));
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    // "Back to edit" cancels the tab switch and keeps the typed text.
    f.clickTab(f.tabs(), 1);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].buttons, QStringList({"返回修改", "放弃修改"}));
    QCOMPARE(f.tabs()->currentIndex(), 0);
    QCOMPARE(DM->ADOQchaxun->asText("teller"), QString(60, 'x'));
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    // The same answer on the navigation bar keeps the query page open.
    QTest::mouseClick(f.find<QToolButton>("dxNavBar1Item4"), Qt::LeftButton);
    QCOMPARE(f.find<QTabWidget>("cxPageControl1")->currentWidget(), f.find("cxTabSheet4"));
    MsgBox::queueAnswer(MsgBox::Answer::Discard);
    // "Discard" lets the switch happen and leaves the stored person unchanged.
    f.clickTab(f.tabs(), 1);
    QCOMPARE(f.tabs()->currentIndex(), 1);
    QCOMPARE(DM->ADOCon.scalar("select teller from expenses").toString(), QString("张三"));
}

void TestQueryPage::exitSavesQueryEdit() {
    QueryFixture f({{"sincome", QDate(2024, 4, 3), 10}});
    f.queryAll(1);
    f.typeInto(f.grid("DBGridEh9"), 0, 7, "25");
    // Yes is queued for the question asked while the form closes.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Form1->close());
    // A separate connection reads what the closing form stored.
    Connection check;
    f.openOther(check);
    QCOMPARE(check.scalar("select moneye from sincome").toDouble(), 25.0);
}

void TestQueryPage::pickerChoiceWritesRow() {
    QueryFixture f({{"sincome", QDate(2024, 4, 3), 10}});
    f.queryAll(1);
    DM->ADOQschaxun->first();
    // The two names passed are the category and item the picker will return below.
    f.addItem(false, "工资", "奖金");
    // A zero timer runs once the picker's modal loop starts; it sets the chosen names and accepts
    // the picker.
    QTimer::singleShot(0, Form9, [] {
        DM->ChosenIncomeItem = "奖金";
        DM->ChosenIncomeCategory = "工资";
        Form9->accept();
    });
    // This calls the income grid's item button handler directly, which opens the picker.
    Form1->cxTabSheet4->DBGridEh9Columns6EditButtonClick();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    // The chosen item and category were written into the row and then saved; || joins them in SQL.
    QCOMPARE(DM->ADOCon.scalar("select item || '/' || leibie from sincome").toString(), QString("奖金/工资"));
}

void TestQueryPage::exportRecordLayout() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 12.5, "张三", "现金", "餐饮", "午餐", "好"}});
    f.click("BitBtn10");
    QTemporaryDir dir;
    const QString path = dir.filePath("支出");
    // The name has no extension, and the file is written under exactly that name.
    FileDialog::queueFileName(path); // no extension: used as typed
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().last().text, QString("数据已导出！\n%1").arg(path));
    // The export message carries no icon.
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::None);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(8).toHex(), QByteArray("d0cf11e0a1b11ae1")); // a compound document
    // Titles, then the record: its number, the date as ISO text, texts as texts, the amount a number; then the
    // footer.
    QCOMPARE(readWithXlrd(path),
             QStringList({"1:序号|1:支出日期|1:支出人|1:支付方式|1:支出类别|1:支出项目|1:支出金额（元）|1:备注",
                          "2:1.0|1:2024-04-03|1:张三|1:现金|1:餐饮|1:午餐|2:12.5|1:好",
                          "1:合计|1:当月|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:12.5|1:所有备注"}));
}

void TestQueryPage::exportReadBack() {
    // One April expense and two April incomes, one of them in March's neighbour day, for the
    // expense, balance and detail exports.
    QueryFixture f({
        {"expenses", QDate(2024, 4, 2), 10.125, "张三", "现金", "餐饮", "午餐", "早"},
        {"sincome", QDate(2024, 4, 2), 100},
        {"sincome", QDate(2024, 4, 1), 40, "李四"},
    });
    QTemporaryDir dir;
    f.click("BitBtn10");
    FileDialog::queueFileName(dir.filePath("e.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    // The amount 10.125 is written as a number with all its digits, not as the grid's two-place
    // money text.
    QCOMPARE(readWithXlrd(dir.filePath("e.xls")),
             QStringList({"1:序号|1:支出日期|1:支出人|1:支付方式|1:支出类别|1:支出项目|1:支出金额（元）|1:备注",
                          "2:1.0|1:2024-04-02|1:张三|1:现金|1:餐饮|1:午餐|2:10.125|1:早",
                          "1:合计|1:当月|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:10.125|1:所有备注"}));
    // The balance tab is queried over all dates.
    f.queryAll(3);
    FileDialog::queueFileName(dir.filePath("b.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QStringList rows = readWithXlrd(dir.filePath("b.xls"));
    QCOMPARE(rows.value(0), QString("1:序号|1:日期|1:人员|1:收入|1:支出|1:收支差"));
    // The balance rows come in the engine's order: numbered 1 and 2 whatever that is.
    QCOMPARE(rows.value(1).section('|', 0, 0), QString("2:1.0"));
    QCOMPARE(rows.value(2).section('|', 0, 0), QString("2:2.0"));
    QStringList body = {rows.value(1).section('|', 1), rows.value(2).section('|', 1)};
    body.sort();
    QCOMPARE(body,
             QStringList({"1:2024-04-01|1:李四|2:40.0|0:|2:40.0", "1:2024-04-02|1:张三|2:100.0|2:10.125|2:89.875"}));
    // Totals: income 140, expense 10.125 and difference 140 − 10.125 = 129.875.
    QCOMPARE(rows.value(3), QString("1:合计|1:所有日期|1:所有人员|2:140.0|2:10.125|2:129.875"));

    f.queryAll(2);
    FileDialog::queueFileName(dir.filePath("d.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    rows = readWithXlrd(dir.filePath("d.xls"));
    // Title, three records and footer make five rows.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.value(0), QString("1:序号|1:日期|1:人员|1:方式|1:类别|1:项目|1:金额（元）|1:备注"));
    // The detail's order of expenses against incomes is the engine's: the expense row is one of rows 1 to 3.
    QStringList detail;
    for (int i = 1; i <= 3; ++i) {
        // Numbers run 1 to 3 in row order, whatever the records' order.
        QCOMPARE(rows.value(i).section('|', 0, 0), QString("2:%1.0").arg(i));
        detail << rows.value(i).section('|', 1);
    }
    // The expense is written as a negative amount in the detail export.
    QVERIFY(detail.contains("1:2024-04-02|1:张三|1:现金|1:餐饮|1:午餐|2:-10.125|1:早"));
    QCOMPARE(rows.value(4),
             QString("1:合计|1:所有日期|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:129.875|1:所有备注"));
}

void TestQueryPage::exportOverwriteQuestion() {
    QueryFixture f({{"expenses", QDate(2024, 4, 2), 1}});
    f.click("BitBtn10");
    QTemporaryDir dir;
    const QString path = dir.filePath("old.xls");
    {
        // A file with known contents stands where the export will go.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    FileDialog::queueFileName(path);
    // No to the overwrite question leaves the file as it was, and no other message appears.
    MsgBox::queueAnswer(MsgBox::Answer::No);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QString("文件已存在，要覆盖吗？"));
    QCOMPARE(MsgBox::shown()[0].caption, QString("Zorvane"));
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("keep me"));
    check.close();
    FileDialog::queueFileName(path);
    // Yes overwrites, and Ok closes the export message; title, record and footer give three rows.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().last().text, "数据已导出！\n" + path);
    QCOMPARE(readWithXlrd(path).size(), 3);
    // Cancel in the dialog: nothing more.
    FileDialog::queueFileName(QString());
    f.click("SpeedButton6");
    // Three messages so far: two overwrite questions and one export message; the cancel added
    // none.
    QCOMPARE(MsgBox::shown().size(), 3);
}

void TestQueryPage::exportBeforeQueryDoesNothing() {
    QueryFixture f;
    // Export is tried on every tab with no query run and no file name queued.
    for (int tab = 0; tab < 4; ++tab) {
        f.tabs()->setCurrentIndex(tab);
        f.click("SpeedButton6"); // a file dialog here would fail the test
    }
    QVERIFY(MsgBox::shown().isEmpty());
}

// More records than one .xls sheet's 16-bit row numbers can hold: refused for .xls with nothing written, written
// whole as .xlsx.
// The name's extension picks the format: CSV with a BOM, ISO dates and plain amounts; .xlsx a zip package.
void TestQueryPage::exportCsvAndXlsxByName() {
    // The note holds a comma and quotes, which CSV must quote.
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 1234.5, "张三", "现金", "餐饮", "午餐", "a,\"b\""}});
    f.click("BitBtn10");
    QTemporaryDir dir;
    // The extension is upper case, and CSV is still chosen.
    FileDialog::queueFileName(dir.filePath("e.CSV"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QFile csv(dir.filePath("e.CSV"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // A BOM starts the file and lines end in CRLF; the note is quoted with its inner quotes
    // doubled, and no footer line follows the record.
    QCOMPARE(QString::fromUtf8(csv.readAll()),
             QString("\uFEFF序号,支出日期,支出人,支付方式,支出类别,支出项目,支出金额（元）,备注\r\n"
                     "1,2024-04-03,张三,现金,餐饮,午餐,1234.5,\"a,\"\"b\"\"\"\r\n"));
    FileDialog::queueFileName(dir.filePath("e.xlsx"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QFile xlsx(dir.filePath("e.xlsx"));
    QVERIFY(xlsx.open(QIODevice::ReadOnly));
    // An .xlsx file is a zip package, so it starts with "PK".
    QCOMPARE(xlsx.read(2), QByteArray("PK"));
    QCOMPARE(MsgBox::shown().last().text, "数据已导出！\n" + dir.filePath("e.xlsx"));
}

// The entry page's expense grid: "导出…" in its context menu writes the month it shows.
void TestQueryPage::entryGridExportsFromItsMenu() {
    // One April record and one March record, so only the month the entry grid shows should be
    // exported.
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 7, "张三", "现金", "餐饮", "午餐", "x"},
                    {"expenses", QDate(2024, 3, 3), 9, "张三", "现金", "餐饮", "午餐", "last month"}});
    auto* grid = GuiTestDb::find<DataGrid>("DBGridEh1");
    QAction* action = grid->findChild<QAction*>("DBGridEh1Export");
    // The action is found by object name and must also be in the grid's actions, which the context
    // menu lists under this policy.
    QVERIFY(action && grid->actions().contains(action));
    QCOMPARE(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    QTemporaryDir dir;
    FileDialog::queueFileName(dir.filePath("month.csv"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    action->trigger();
    QFile csv(dir.filePath("month.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The title line and the April record only.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].contains("2024-04-03,") && lines[1].contains(",x"), qPrintable(lines[1]));
}

void TestQueryPage::exportTooLargeForXls() {
    QueryFixture f({}, [](Connection& c) {
        // The recursive statement inserts 65535 rows with amount 1 on 1 April, all in the current
        // month.
        c.execNative("with recursive n(i) as (select 1 union all select i + 1 from n where i < 65535) "
                     "insert into expenses (datee, teller, moneye) select '2024-04-01', 'x', 1 from n");
    });
    f.click("BitBtn10");
    QTemporaryDir big;
    FileDialog::queueFileName(big.filePath("big.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    // The .xls export is refused with one warning naming 65534 before any file is written.
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY2(MsgBox::shown()[0].text.contains("65534") && MsgBox::shown()[0].text.contains("无法导出"),
             qPrintable(MsgBox::shown()[0].text));
    QVERIFY(!QFile::exists(big.filePath("big.xls")));
    // The same rows go to .xlsx without the limit.
    FileDialog::queueFileName(big.filePath("big.xlsx"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().last().text, "数据已导出！\n" + big.filePath("big.xlsx"));
    QVERIFY(QFileInfo(big.filePath("big.xlsx")).size() > 100000);
    MsgBox::clearShown();

    // One record fewer fits: the dialog opens and every row is written.
    DM->ADOCon.execNative("delete from expenses where id = (select max(id) from expenses)");
    f.click("BitBtn10");
    QTemporaryDir dir;
    FileDialog::queueFileName(dir.filePath("full.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().last().text, "数据已导出！\n" + dir.filePath("full.xls"));
    const QStringList rows = readWithXlrd(dir.filePath("full.xls"));
    // 65534 records plus the title and footer rows make 65536.
    QCOMPARE(rows.size(), 65536);
    // The footer's amount is the sum of 65534 ones.
    QCOMPARE(rows.last().section('|', 6, 6), QString("2:65534.0"));
}

// A file that cannot be written: the error names the file and the reason in Chinese, and no success follows.
void TestQueryPage::exportErrorNamesFile() {
    QueryFixture f({{"expenses", QDate(2024, 4, 2), 1}});
    f.click("BitBtn10");
    QTemporaryDir dir;
    // The chosen file lies in a folder that does not exist.
    const QString path = dir.filePath("没有的文件夹/支出.xls");
    FileDialog::queueFileName(path);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Critical);
    // Only the text before the first full-width left parenthesis is compared.
    QCOMPARE(MsgBox::shown()[0].text.section(QChar(0xFF08), 0, 0),
             QString("无法保存文件“%1”：文件夹“%2”不存在。").arg(path, dir.filePath("没有的文件夹")));
}

// A name holding characters of CSV and shell quoting lands exactly where it was chosen, under that name.
void TestQueryPage::exportOddFileName() {
    QueryFixture f({{"expenses", QDate(2024, 4, 2), 1}});
    f.click("BitBtn10");
    QTemporaryDir dir;
    // The name holds a quote, an apostrophe, a comma and a percent sign.
    const QString name = QString::fromUtf8("报表\"1\" it's, 50%.xls");
    FileDialog::queueFileName(dir.filePath(name));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
    // The folder, hidden files included, holds exactly one file, with the chosen name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QCOMPARE(readWithXlrd(dir.filePath(name)).size(), 3);
}

// With ZORVANE_SHOTS set to a folder: a picture of each result tab after a query on sample records.
void TestQueryPage::screenshots() {
    const QString out = qEnvironmentVariable("ZORVANE_SHOTS");
    if (out.isEmpty())
        QSKIP("ZORVANE_SHOTS not set");
    QList<Rec> recs;
    const char* people[] = {"张三", "李四", "王五"};
    const char* cats[][2] = {{"餐饮", "午餐"}, {"交通", "打车"}, {"日用", "洗衣液"}, {"餐饮", "晚餐"}};
    // Records on the odd days 1 to 29, fifteen in all; the category and item cycle with the day
    // modulo 4, and the amount is 12.5 × (day mod 7 + 1), so day 1 gives 25.
    for (int d = 1; d <= 30; d += 2) {
        const auto& c = cats[d % 4];
        recs << Rec{"expenses",
                    QDate(2024, 4, d),
                    12.5 * (d % 7 + 1),
                    people[d % 3],
                    d % 2 ? "现金" : "微信",
                    c[0],
                    c[1],
                    d % 5 ? QString() : QStringLiteral("和同事")};
        // Days 3, 9, 15, 21 and 27 also get an income; days 3 and 21 use day mod 3 for the person
        // and the others use day + 1, so day 3 takes the first person and day 9 the second.
        if (d % 3 == 0)
            recs << Rec{"sincome", QDate(2024, 4, d), 300.0 + d, people[(d % 9 == 3 ? d : d + 1) % 3], "工资卡", "工资",
                        "月薪"};
    }
    QueryFixture f(recs);
    // A fixed window size makes the pictures the same size on every run.
    Form1->resize(1366, 740);
    QDir().mkpath(out);
    const char* names[] = {"expenses", "incomes", "detail", "balance"};
    for (int tab = 0; tab < 4; ++tab) {
        f.tabs()->setCurrentIndex(tab);
        f.click("BitBtn10");
        // The short wait lets the grid paint before the window is grabbed.
        QTest::qWait(50);
        QVERIFY(Form1->grab().save(QDir(out).filePath(QString("tab-%1-%2.png").arg(tab).arg(names[tab]))));
    }
    f.tabs()->setCurrentIndex(0);
    // An existing file would bring up the overwrite question, but only Ok is queued.
    QFile::remove(QDir(out).filePath("支出.xls"));
    FileDialog::queueFileName(QDir(out).filePath("支出.xls"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton6");
}

// A NUL pasted into a filter is refused like other bad input: the reason in Chinese, the statement only in the
// detail, and the rows shown before stay.
void TestQueryPage::nulInFilterRefused() {
    QueryFixture f({{"expenses", QDate(2024, 4, 3), 10}});
    // A first query fills the expense grid with the one record.
    f.click("BitBtn10");
    QCOMPARE(f.grid("DBGridEh5")->model()->rowCount(), 1);
    QLineEdit* edit = f.box("ComboBox1")->lineEdit();
    edit->selectAll();
    // The NUL sits between the two characters of the name, replacing the selected text.
    edit->insert(QString("张") + QChar(0) + QString("三"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn10");
    // The query is refused with a single message.
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown().first().text, QString("输入的文字中含有不可见的空字符，请删除后再试。"));
    // The main text does not show the SQL statement.
    QVERIFY(!MsgBox::shown().first().text.contains("select"));
}

QTEST_MAIN(TestQueryPage)
#include "tst_querypage.moc"
