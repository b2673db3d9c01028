// The expense and income category/item pickers: listing a category's items, choosing, cancelling, and the
// cases where nothing may be chosen.
#include "DataGrid.h"
#include "Dataset.h"
#include "GuiTestDb.h"
#include "TForm2.h"
#include "TForm9.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Income picks Form9 and expense Form2; both convert to ItemPicker*, and the cast gives the
// conditional a single type.
ItemPicker* picker(bool income) {
    return income ? static_cast<ItemPicker*>(Form9) : Form2;
}

// These are the datasets the category grid DBGridEh1 shows, as layoutAndGrids checks: ADOQuery1
// for income and ADOQclass for expense.
Dataset* categories(bool income) {
    return income ? DM->ADOQuery1 : DM->ADOQclass;
}

// These back the item grid DBGridEh2: ADOQuery2 for income and ADOQuery for expense. They stay
// closed until a category is clicked.
Dataset* items(bool income) {
    return income ? DM->ADOQuery2 : DM->ADOQuery;
}

// Categories and items of both sides; 0'3 holds a quote, 04 has no items. Row numbers follow the ids.
void seed() {
    // Quotes inside SQL literals are doubled, so '0''3' stores the code 0'3. Items point to their
    // category by fbianma. The tests expect the item grid's bianma to read as fbianma followed by
    // zbianma; for example, 01 and 02 give 0102 for 午餐.
    const char* statements[] = {
        "insert into leibie (bianma, leibie) values ('01', '餐饮')",
        "insert into leibie (bianma, leibie) values ('02', '交通')",
        "insert into leibie (bianma, leibie) values ('0''3', '奇''怪')",
        "insert into leibie (bianma, leibie) values ('04', '空类别')",
        "insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '早餐')",
        "insert into xiangmu (fbianma, zbianma, xiangmu) values ('02', '01', '公交')",
        "insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '02', '午餐')",
        "insert into xiangmu (fbianma, zbianma, xiangmu) values ('0''3', '01', '引号项目')",
        "insert into sleibie (bianma, leibie) values ('01', '工资')",
        "insert into sleibie (bianma, leibie) values ('02', '理财')",
        "insert into sxiangmu (fbianma, zbianma, xiangmu) values ('01', '01', '基本工资')",
        "insert into sxiangmu (fbianma, zbianma, xiangmu) values ('02', '01', '利息')",
        "insert into sxiangmu (fbianma, zbianma, xiangmu) values ('01', '02', '奖金')",
    };
    for (const char* sql : statements)
        DM->ADOCon.exec(QString::fromUtf8(sql));
    // Only the two category datasets are reopened, so they list the rows just inserted; the item
    // datasets are left closed for a category click to open.
    for (Dataset* ds : {DM->ADOQclass, DM->ADOQuery1}) {
        ds->close();
        ds->open();
    }
}

// Distinct marks in all six shared strings, so that any string a picker writes shows.
void markStrings() {
    // Each side's three strings get distinct marks, so strings() shows at once which side, and
    // which of its strings, a picker wrote.
    DM->SelectedExpenseCategoryCode = "e-code";
    DM->ChosenExpenseItem = "e-item";
    DM->ChosenExpenseCategory = "e-cat";
    DM->SelectedIncomeCategoryCode = "i-code";
    DM->ChosenIncomeItem = "i-item";
    DM->ChosenIncomeCategory = "i-cat";
}

// The program's objects over a fresh file, with the six shared strings marked.
struct PickerDb : GuiTestDb {
    // The marks are set after GuiTestDb's constructor, so anything written during start-up is
    // overwritten and the tests see only what the pickers write.
    explicit PickerDb(bool createFile = true) : GuiTestDb(createFile) { markStrings(); }
};

// The order is expense code, item and category, then the same three for income; every expected
// list in the _data functions follows it.
QStringList strings() {
    return {DM->SelectedExpenseCategoryCode, DM->ChosenExpenseItem, DM->ChosenExpenseCategory,
            DM->SelectedIncomeCategoryCode,  DM->ChosenIncomeItem,  DM->ChosenIncomeCategory};
}

// columnOfField maps the dataset field to its column, so clicks and reads do not depend on where
// that column sits in the grid.
QPoint cellCentre(DataGrid* grid, int row, const char* field) {
    return grid->visualRect(grid->model()->index(row, grid->columnOfField(field))).center();
}

void clickRow(DataGrid* grid, int row, const char* field) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, field));
}

// Reads the model's rows one by one; a category without items yields an empty list, as the "no
// items" row expects.
QStringList column(DataGrid* grid, const char* field) {
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, grid->columnOfField(field)).data().toString();
    return texts;
}

// The ways of saying OK: 1 double-click on the item, 2 the 确定 button, 3 Enter in the item grid,
// 4 TForm9::BitBtn2Click.
enum Ok { DoubleClick = 1, Button, Enter, IncomeBitBtn2Click };

// itemRow matters only for DoubleClick. The IncomeBitBtn2Click case calls Form9's handler whatever
// p is, so the rows pair it only with income true.
void sayOk(ItemPicker* p, int how, int itemRow) {
    switch (how) {
    case DoubleClick:
        QTest::mouseDClick(p->DBGridEh2->viewport(), Qt::LeftButton, {}, cellCentre(p->DBGridEh2, itemRow, "xiangmu"));
        break;
    case Button:
        QTest::mouseClick(p->BitBtn2, Qt::LeftButton);
        break;
    case Enter:
        QTest::keyClick(p->DBGridEh2, Qt::Key_Return);
        break;
    case IncomeBitBtn2Click:
        Form9->BitBtn2Click();
        break;
    }
}

} // namespace

class TestPickers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void layoutAndGrids_data();
    void layoutAndGrids();
    void okWithoutCategoryDoesNothing_data();
    void okWithoutCategoryDoesNothing();
    void categoryClickListsItsItems_data();
    void categoryClickListsItsItems();
    void choosingSetsStringsAndAccepts_data();
    void choosingSetsStringsAndAccepts();
    void cancelKeepsStringsAndList_data();
    void cancelKeepsStringsAndList();
    void gridsAreReadOnly();
    void loadErrorLeavesListClosed();
    void closedDatabaseChoosesNothing();
    void arrowKeysKeepItemWithItsCategory();
    void tabGoesFromCategoriesToItems();
};

void TestPickers::init() {
    installMsgBoxTestHook();
}

void TestPickers::layoutAndGrids_data() {
    QTest::addColumn<bool>("income");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("expense") << false << "Form2"
                             << "支出项目选择";
    QTest::newRow("income") << true << "Form9"
                            << "收入项目选择";
}

void TestPickers::layoutAndGrids() {
    QFETCH(bool, income);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    PickerDb db;
    ItemPicker* p = picker(income);
    QCOMPARE(p->objectName(), name);
    QCOMPARE(p->windowTitle(), caption);
    // The picker must have a customised frame with no close, minimise, maximise or system-menu
    // buttons, and a fixed size, because its minimum equals its maximum.
    const Qt::WindowFlags flags = p->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));
    QCOMPARE(p->minimumSize(), p->maximumSize());

    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // The dialog's frame, not just its client area, must be centred on the available geometry of
    // its own screen.
    QCOMPARE(p->frameGeometry().center(), p->screen()->availableGeometry().center());

    QCOMPARE(p->BitBtn1->text(), QString("取消"));
    QCOMPARE(p->BitBtn2->text(), QString("确定"));
    QVERIFY(p->BitBtn2->isDefault());
    QCOMPARE(p->DBGridEh1->dataset(), categories(income));
    QCOMPARE(p->DBGridEh2->dataset(), items(income));
    QVERIFY(p->DBGridEh1->x() < p->DBGridEh2->x());

    // Titles of the visible columns, and the hidden ones by field.
    auto shown = [](DataGrid* g) {
        QStringList titles;
        for (int c = 0; c < g->columns().size(); ++c)
            titles << (g->isColumnHidden(c) ? "(" + g->column(c).field + ")" : g->column(c).title);
        return titles;
    };
    QCOMPARE(shown(p->DBGridEh1), QStringList({"序号", "(id)", "编码", "类别"}));
    QCOMPARE(shown(p->DBGridEh2), QStringList({"序号", "(id)", "编码", "(fbianma)", "(zbianma)", "项目"}));
    QCOMPARE(p->DBGridEh1->column(2).field, QString("bianma"));
    QCOMPARE(p->DBGridEh1->column(3).field, QString("leibie"));
    QCOMPARE(p->DBGridEh2->column(2).field, QString("bianma"));
    QCOMPARE(p->DBGridEh2->column(5).field, QString("xiangmu"));
    for (DataGrid* g : {p->DBGridEh1, p->DBGridEh2})
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    // The category row stays marked while the item grid has the focus.
    const QPalette pal = p->DBGridEh1->palette();
    QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Highlight));
}

void TestPickers::okWithoutCategoryDoesNothing_data() {
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("how");
    QTest::newRow("expense 确定") << false << int(Button);
    QTest::newRow("expense Enter") << false << int(Enter);
    QTest::newRow("income 确定") << true << int(Button);
    QTest::newRow("income Enter") << true << int(Enter);
    QTest::newRow("income BitBtn2Click") << true << int(IncomeBitBtn2Click);
}

void TestPickers::okWithoutCategoryDoesNothing() {
    QFETCH(bool, income);
    QFETCH(int, how);
    PickerDb db;
    seed();
    ItemPicker* p = picker(income);
    QVERIFY(!items(income)->isOpen()); // only a category click opens the item list
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    sayOk(p, how, 0);
    p->DBGridEh2DblClick(); // the handler itself, too
    // Whatever route was taken, and also the double-click handler called directly, the dialog must
    // stay open and Rejected, with all six marks intact and no message box.
    QVERIFY(p->isVisible());
    QCOMPARE(p->result(), int(QDialog::Rejected));
    QCOMPARE(strings(), QStringList({"e-code", "e-item", "e-cat", "i-code", "i-item", "i-cat"}));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestPickers::categoryClickListsItsItems_data() {
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("categoryRow");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("itemNames");
    QTest::addColumn<QStringList>("itemCodes");
    // Category rows follow the insertion order in seed; item codes are the category code followed
    // by zbianma, so 0'3 with 01 gives 0'301.
    QTest::newRow("expense 01") << false << 0 << "01" << QStringList{"早餐", "午餐"} << QStringList{"0101", "0102"};
    QTest::newRow("expense 02") << false << 1 << "02" << QStringList{"公交"} << QStringList{"0201"};
    QTest::newRow("code with quote") << false << 2 << "0'3" << QStringList{"引号项目"} << QStringList{"0'301"};
    QTest::newRow("no items") << false << 3 << "04" << QStringList{} << QStringList{};
    QTest::newRow("income 01") << true << 0 << "01" << QStringList{"基本工资", "奖金"} << QStringList{"0101", "0102"};
    QTest::newRow("income 02") << true << 1 << "02" << QStringList{"利息"} << QStringList{"0201"};
}

void TestPickers::categoryClickListsItsItems() {
    QFETCH(bool, income);
    QFETCH(int, categoryRow);
    QFETCH(QString, code);
    QFETCH(QStringList, itemNames);
    QFETCH(QStringList, itemCodes);
    PickerDb db;
    seed();
    ItemPicker* p = picker(income);
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // Another category first: the second click replaces its list.
    const int other = categoryRow == 1 ? 0 : 1;
    clickRow(p->DBGridEh1, other, "leibie");
    QVERIFY(items(income)->isOpen());
    clickRow(p->DBGridEh1, categoryRow, "leibie");

    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(items(income)->isOpen());
    QCOMPARE(column(p->DBGridEh2, "xiangmu"), itemNames);
    QCOMPARE(column(p->DBGridEh2, "bianma"), itemCodes);
    // Only the picker's own side gets the clicked category code; the other side's code keeps its
    // mark.
    QCOMPARE(income ? DM->SelectedIncomeCategoryCode : DM->SelectedExpenseCategoryCode, code);
    QCOMPARE(income ? DM->SelectedExpenseCategoryCode : DM->SelectedIncomeCategoryCode,
             QString(income ? "e-code" : "i-code"));
    QVERIFY(!items(!income)->isOpen()); // the other picker's list stays as it was
    QVERIFY(p->isVisible());

    if (itemNames.isEmpty()) { // an empty list offers nothing to choose
        // OK on an empty list must keep the dialog open and leave the item mark as it was.
        sayOk(p, Button, 0);
        QVERIFY(p->isVisible());
        QCOMPARE(income ? DM->ChosenIncomeItem : DM->ChosenExpenseItem, QString(income ? "i-item" : "e-item"));
    }
}

void TestPickers::choosingSetsStringsAndAccepts_data() {
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("expected"); // the six shared strings afterwards
    // Category row 0 with item row 1 gives code 01 and the second item of that category (午餐 with
    // 餐饮, or 奖金 with 工资), while the other side keeps its marks.
    const QStringList expense{"01", "午餐", "餐饮", "i-code", "i-item", "i-cat"};
    const QStringList income{"e-code", "e-item", "e-cat", "01", "奖金", "工资"};
    QTest::newRow("expense double-click") << false << int(DoubleClick) << expense;
    QTest::newRow("expense 确定") << false << int(Button) << expense;
    QTest::newRow("expense Enter") << false << int(Enter) << expense;
    QTest::newRow("income double-click") << true << int(DoubleClick) << income;
    QTest::newRow("income 确定") << true << int(Button) << income;
    QTest::newRow("income Enter") << true << int(Enter) << income;
    QTest::newRow("income BitBtn2Click") << true << int(IncomeBitBtn2Click) << income;
}

void TestPickers::choosingSetsStringsAndAccepts() {
    QFETCH(bool, income);
    QFETCH(int, how);
    QFETCH(QStringList, expected);
    PickerDb db;
    seed();
    ItemPicker* p = picker(income);
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    clickRow(p->DBGridEh1, 0, "leibie");
    clickRow(p->DBGridEh2, 1, "xiangmu"); // the second item, not the one current after loading
    // Row 1 matches the item just clicked, so the double-click route hits that same item.
    sayOk(p, how, 1);
    QVERIFY(!p->isVisible());
    QCOMPARE(p->result(), int(QDialog::Accepted));
    QCOMPARE(strings(), expected);
}

void TestPickers::cancelKeepsStringsAndList_data() {
    QTest::addColumn<bool>("income");
    QTest::newRow("expense") << false;
    QTest::newRow("income") << true;
}

void TestPickers::cancelKeepsStringsAndList() {
    QFETCH(bool, income);
    PickerDb db;
    seed();
    ItemPicker* p = picker(income);
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // Clicking row 1 and then row 0 replaces the item list once before an item is chosen, and the
    // cancel must keep all six strings exactly as they were at that point.
    clickRow(p->DBGridEh1, 1, "leibie");
    clickRow(p->DBGridEh1, 0, "leibie");
    clickRow(p->DBGridEh2, 1, "xiangmu");
    const QStringList before = strings();
    QTest::mouseClick(p->BitBtn1, Qt::LeftButton);
    QVERIFY(!p->isVisible());
    QCOMPARE(p->result(), int(QDialog::Rejected));
    QCOMPARE(strings(), before);

    // Shown again, the picker is where the user left it: OK takes the same item at once.
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // After reopening, category row 0 and item row 1 are still current with both items listed, so
    // OK alone chooses 午餐 or 奖金.
    QCOMPARE(categories(income)->currentRow(), 0);
    QCOMPARE(items(income)->currentRow(), 1);
    QCOMPARE(p->DBGridEh2->model()->rowCount(), 2);
    QTest::mouseClick(p->BitBtn2, Qt::LeftButton);
    QCOMPARE(p->result(), int(QDialog::Accepted));
    QCOMPARE(income ? DM->ChosenIncomeItem : DM->ChosenExpenseItem, QString(income ? "奖金" : "午餐"));
}

void TestPickers::gridsAreReadOnly() {
    PickerDb db;
    seed();
    ItemPicker* p = Form2;
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    clickRow(p->DBGridEh1, 0, "leibie");
    for (DataGrid* g : {p->DBGridEh1, p->DBGridEh2}) {
        // The record count is taken first. A double-click, typing X and F2 must not start editing,
        // and Ctrl+Delete must neither remove a record nor take the dataset out of Browse.
        const int rows = g->dataset()->recordCount();
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {},
                           cellCentre(g, 0, g == p->DBGridEh1 ? "leibie" : "bianma"));
        QTest::keyClick(g, Qt::Key_X);
        QTest::keyClick(g, Qt::Key_F2);
        QVERIFY(!g->isEditing());
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier); // no question box: it would fail the test
        QCOMPARE(g->dataset()->recordCount(), rows);
        QCOMPARE(g->dataset()->state(), Dataset::State::Browse);
    }
    // The category name is still the seeded one after the keys were typed into that grid.
    QCOMPARE(DM->ADOQclass->asText("leibie"), QString("餐饮"));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestPickers::loadErrorLeavesListClosed() {
    PickerDb db;
    seed();
    // With the item table dropped, the next category click cannot load items. That click must show
    // exactly one Critical box and leave ADOQuery closed, after which OK changes nothing.
    DM->ADOCon.exec("drop table xiangmu");
    ItemPicker* p = Form2;
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    clickRow(p->DBGridEh1, 0, "leibie");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Critical);
    QVERIFY(!DM->ADOQuery->isOpen());
    QTest::mouseClick(p->BitBtn2, Qt::LeftButton);
    QVERIFY(p->isVisible());
    QCOMPARE(DM->ChosenExpenseItem, QString("e-item"));
    QCOMPARE(DM->ChosenExpenseCategory, QString("e-cat"));
}

void TestPickers::closedDatabaseChoosesNothing() {
    // The reset comes before PickerDb(false), so the count of 1 at the end is the start-up failure
    // alone: with the connection closed, neither the cell-click handler nor OK adds a box.
    MsgBox::resetTest();
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // the start-up failure message
    PickerDb db(false);
    QVERIFY(!DM->ADOCon.isOpen());
    for (ItemPicker* p : {static_cast<ItemPicker*>(Form2), static_cast<ItemPicker*>(Form9)}) {
        p->open();
        QVERIFY(QTest::qWaitForWindowExposed(p));
        // The cell-click handler is called directly here, not through a mouse click on the grid.
        p->DBGridEh1CellClick();
        QTest::mouseClick(p->BitBtn2, Qt::LeftButton);
        QVERIFY(p->isVisible());
        // Each picker is rejected before the next one opens.
        p->reject();
    }
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(strings(), QStringList({"e-code", "e-item", "e-cat", "i-code", "i-item", "i-cat"}));
}

// Moving through the categories with the arrow keys lists the reached category's items, so OK never pairs an
// item with another category.
void TestPickers::arrowKeysKeepItemWithItsCategory() {
    PickerDb db;
    seed();
    ItemPicker* p = Form2;
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    // Making the picker the active window lets the grid take keyboard focus; QTRY_VERIFY then
    // waits until it has it.
    QApplication::setActiveWindow(p);
    clickRow(p->DBGridEh1, 0, "leibie"); // 餐饮: 早餐, 午餐
    QTRY_VERIFY(p->DBGridEh1->hasFocus());
    // Down moves to row 1 without a click; the item list and the category code must follow at
    // once.
    QTest::keyClick(p->DBGridEh1, Qt::Key_Down); // 交通: 公交
    QCOMPARE(column(p->DBGridEh2, "xiangmu"), QStringList({"公交"}));
    QCOMPARE(DM->SelectedExpenseCategoryCode, QString("02"));
    QTest::mouseClick(p->BitBtn2, Qt::LeftButton);
    QCOMPARE(p->result(), int(QDialog::Accepted));
    QCOMPARE(DM->ChosenExpenseItem, QString("公交"));
    QCOMPARE(DM->ChosenExpenseCategory, QString("交通"));
}

// Tab in the category grid moves to the item grid; it never walks the cells into the next category.
void TestPickers::tabGoesFromCategoriesToItems() {
    PickerDb db;
    seed();
    ItemPicker* p = Form2;
    p->open();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QApplication::setActiveWindow(p);
    clickRow(p->DBGridEh1, 0, "leibie"); // 餐饮
    QTRY_VERIFY(p->DBGridEh1->hasFocus());
    for (int i = 0; i < 3; ++i) // more than the category grid's cells in a row
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The category row stays at 0, and its code and item list are unchanged after the Tabs.
    QCOMPARE(p->DBGridEh1->currentIndex().row(), 0);
    QCOMPARE(DM->SelectedExpenseCategoryCode, QString("01"));
    QCOMPARE(column(p->DBGridEh2, "xiangmu"), QStringList({"早餐", "午餐"}));
    p->reject();
    // Reopened with the focus set directly on the category grid, a single Tab must land in the
    // item grid.
    p->open();
    QApplication::setActiveWindow(p);
    p->DBGridEh1->setFocus();
    QTest::keyClick(p->DBGridEh1, Qt::Key_Tab);
    QVERIFY(p->DBGridEh2->hasFocus());
    p->reject();
}

QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
