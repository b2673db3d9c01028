// The data grid over a real encrypted kv.dat, driven as a user drives it (offscreen).
#include "CalcEdit.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DrawRecordNumber.h"
#include "Format.h"
#include "GridFooter.h"
#include "MsgBoxTestHook.h"
#include "Schema.h"
#include "TDM.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// Column positions in the grid, in the same order as expenseColumns() builds them. Column 0 is the
// record number and is not a field of the table.
enum Col { RecNo, Id, Date, Teller, Category, Item, Money, Note, Method };

// The expenses table's fields as the Dataset expects them: id is the auto-increment key, and the
// text fields carry their lengths.
FieldList expenseFields() {
    return {{"id", FieldType::AutoInc, 0, true}, {"datee", FieldType::Date},    {"teller", FieldType::Text, 50},
            {"leibie", FieldType::Text, 50},     {"item", FieldType::Text, 50}, {"moneye", FieldType::Float},
            {"beizhu", FieldType::Text, 255},    {"zffs", FieldType::Text, 50}};
}

// Only the amount column sums in the footer, shows money, draws in red and offers the calculator.
// The id column is hidden, and the record-number column's footer shows the fixed text "合计".
QList<GridColumn> expenseColumns() {
    auto col = [](const char* field, const char* title) {
        GridColumn c;
        c.field = QString::fromUtf8(field);
        c.title = QString::fromUtf8(title);
        return c;
    };
    QList<GridColumn> cols{GridColumn::recordNumber(), col("id", "编号"),     col("datee", "支出日期"),
                           col("teller", "支出人"),    col("leibie", "类别"), col("item", "项目"),
                           col("moneye", "金额"),      col("beizhu", "备注"), col("zffs", "支付方式")};
    cols[Id].visible = false;
    cols[RecNo].footerText = QStringLiteral("合计");
    cols[Money].money = cols[Money].redText = cols[Money].footerSum = true;
    cols[Money].calculator = true;
    return cols;
}

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void footerSumFollowsInsertEditDelete();
    void footerSumOverUnreadRows();
    void backgroundSumCountsEachChangeOnce();
    void wholeResultScrollsWithoutReading();
    void layoutSettlesAtEveryHeight();
    void footerShowsFixedTextWhenSumsOff();
    void amountCellsShowMoneyInRed();
    void badInputIsRefusedAtOnce_data();
    void badInputIsRefusedAtOnce();
    void goodInputIsStoredAndTabMoves();
    void closedPickListStoresChosenText();
    void suggestPickListTakesAnyText();
    void readOnlyColumnsRefuseEditing();
    void ctrlDeleteAsksThenDeletesSelectedRows();
    void ctrlDeleteWithoutSelectionDeletesCurrentRow();
    void selectionKeepsSelectionOrder();
    void reopenLeavesNothingSelected();
    void currentRowFollowsBothWays();
    void unchangedAppendDroppedWhenFocusLeaves();
    void appendKeptWhileFocusStaysInside();
    void editButtonStoresTextThenSignals();
    void recordNumberColumn();
    void largeResultShowsFirstRowsAtOnce();
    void recordIndicatorAfterLargeResult();
    void calculator_data();
    void calculator();
    void testHookReportsUnexpectedBoxes();
    void commitEditorStoresOrKeeps();

private:
    void addExpense(const QString& date, double money, const QString& note, const QString& method = {});
    void openGrid();
    QWidget* openEditor(int row, int col);
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier);
    QString noteAt(int row) const { return ds->textAt(row, ds->fieldIndex(QStringLiteral("beizhu"))); }
    int dbCount();

    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<QWidget> window;
    DataGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    Dataset* ds = nullptr;
};

void TestDataGrid::initTestCase() {
    installMsgBoxTestHook();
}

// A new data file for each test function. The millisecond timestamp keeps file names apart within
// the shared temporary directory, so no test sees another test's rows.
void TestDataGrid::init() {
    const QString path = dir.filePath(QStringLiteral("kv%1.dat").arg(QDateTime::currentMSecsSinceEpoch()));
    Schema::createFile(path, TDM::DatabasePassword);
    dm = std::make_unique<TDM>();
    QVERIFY(dm->openDatabase(path));
    // The Dataset is owned by the TDM, so dm.reset() in cleanup() also destroys it.
    ds = new Dataset(dm->ADOCon, QStringLiteral("grid"), dm.get());
    // Rows are ordered by date, then id. The row numbers in the tests follow from this: rows
    // inserted on the same date keep their insertion order.
    ds->setSql(QStringLiteral("select * from expenses order by datee, id"));
    ds->setFields(expenseFields());
    ds->setTable(QStringLiteral("expenses"));

    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    grid = new DataGrid(window.get());
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    other = new QLineEdit(window.get());
    layout->addWidget(grid);
    layout->addWidget(other);
    window->resize(900, 400);
    grid->setColumns(expenseColumns());
    grid->setDataset(ds);
    // Clears the recorded boxes and queued answers left by the previous test function.
    MsgBox::resetTest();
}

void TestDataGrid::cleanup() {
    // Every answer a test queues must have been taken by a box; one left over means an expected
    // box was never shown.
    QCOMPARE(MsgBox::pendingAnswers(), 0);
    window.reset();
    dm.reset();
}

void TestDataGrid::addExpense(const QString& date, double money, const QString& note, const QString& method) {
    // Inserts with the native statement; the grid only sees the row once the Dataset is opened.
    dm->ADOCon.execNative(QStringLiteral("insert into expenses (datee, teller, moneye, beizhu, zffs) "
                                         "values (:d, '张三', :m, :n, :z)"),
                          {{"d", date}, {"m", money}, {"n", note}, {"z", method}});
}

int TestDataGrid::dbCount() {
    return dm->ADOCon.scalar(QStringLiteral("select count(*) from expenses")).toInt();
}

// The window has to be active, and the grid must hold the focus, for the key clicks and
// focus-leave behaviour under test to apply.
void TestDataGrid::openGrid() {
    ds->open();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
}

QWidget* TestDataGrid::openEditor(int row, int col) {
    const QModelIndex index = grid->model()->index(row, col);
    // NoUpdate moves the current cell without selecting its row, so opening an editor leaves the
    // row selection alone.
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    grid->edit(index);
    return QApplication::focusWidget();
}

// Always clicks the centre of the note cell; the modifiers choose plain, Ctrl or Shift selection.
void TestDataGrid::click(int row, Qt::KeyboardModifiers mods) {
    const QRect r = grid->visualRect(grid->model()->index(row, Note));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, r.center());
}

// ---- footer

void TestDataGrid::footerSumFollowsInsertEditDelete() {
    addExpense("2024-03-01", 1000, "a");
    addExpense("2024-03-02", 234.5, "b");
    openGrid();
    // 1000 + 234.5, shown as money with a trailing space.
    QCOMPARE(grid->footerText(Money), QStringLiteral("￥1,234.50 "));
    QCOMPARE(grid->footerText(RecNo), QStringLiteral("合计"));

    auto* edit = qobject_cast<QLineEdit*>(openEditor(0, Money));
    QVERIFY(edit);
    edit->setText(QStringLiteral("2000"));
    QTest::keyClick(edit, Qt::Key_Return);
    // 2000 + 234.5. QTRY waits in case the footer updates only after the editor has committed.
    QTRY_COMPARE(grid->footerText(Money), QStringLiteral("￥2,234.50 "));

    ds->append();
    ds->setText(QStringLiteral("datee"), QStringLiteral("2024-3-5"));
    ds->setText(QStringLiteral("moneye"), QStringLiteral("0.25"));
    // The footer already counts the appended row before post(): 2234.5 + 0.25.
    QCOMPARE(grid->footerText(Money), QStringLiteral("￥2,234.75 "));
    ds->post();

    // Row 1 is the 234.5 record of March 2. Deleting it leaves 2234.75 − 234.5 = 2000.25, both in
    // the footer and in the table.
    click(1);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(grid->footerText(Money), QStringLiteral("￥2,000.25 "));
    QCOMPARE(dm->ADOCon.scalar(QStringLiteral("select total(moneye) from expenses")).toDouble(), 2000.25);
}

void TestDataGrid::footerSumOverUnreadRows() {
    // More rows than the first read: the sum must count the rows not read yet, and then follow edits.
    dm->ADOCon.beginTransaction();
    for (int i = 0; i < 5000; ++i)
        addExpense("2024-01-01", 1.5, QString::number(i));
    dm->ADOCon.commit();
    openGrid();
    // 5000 rows exceed the first read, so some rows are still unread when the footer is first
    // shown.
    QVERIFY(ds->canFetchMore());
    // The engine sums the unread rows in the background; the footer fills in when it is done.
    QTRY_COMPARE(grid->footerText(Money), QStringLiteral("￥7,500.00 "));
    // Raising row 0 from 1.5 to 11.5 adds 10 to the 5000 × 1.5 = 7500 total, giving 7510, at once
    // and without another background pass.
    QVERIFY(grid->model()->setData(grid->model()->index(0, Money), QStringLiteral("11.5")));
    QCOMPARE(grid->footerText(Money), QStringLiteral("￥7,510.00 "));
    QCOMPARE(ds->countIfReady(), std::optional<int>(5000));
}

void TestDataGrid::backgroundSumCountsEachChangeOnce() {
    dm->ADOCon.beginTransaction();
    for (int i = 0; i < 5000; ++i)
        addExpense("2024-01-01", 1.5, QString::number(i));
    dm->ADOCon.commit();
    // With no grid attached, only the calls below touch the Dataset, so the rows read stay those
    // of the first read.
    grid->setDataset(nullptr); // the dataset alone: nothing reads rows behind the test's back
    ds->open();
    QVERIFY(ds->canFetchMore());
    // Saved before the sum is asked for: the sum reads the rows as opened and adds the change once.
    ds->first();
    ds->setValue(QStringLiteral("moneye"), 11.5);
    ds->post();
    ds->append();
    ds->setText(QStringLiteral("datee"), QStringLiteral("2024-1-2"));
    ds->setText(QStringLiteral("moneye"), QStringLiteral("2"));
    ds->post();
    QVERIFY(ds->canFetchMore());
    // The background sum has not run yet, so neither the sum nor the count is known.
    QCOMPARE(ds->sumIfReady(QStringLiteral("moneye")), std::nullopt);
    QCOMPARE(ds->countIfReady(), std::nullopt);
    QSignalSpy ready(ds, &Dataset::sumsReady);
    QVERIFY(ready.wait());
    // 7500 + 10 from the edited first row + 2 from the appended row = 7512, over 5000 + 1 = 5001
    // records. The change is counted once even though it was saved before the sum started.
    QCOMPARE(ds->sumIfReady(QStringLiteral("moneye")), std::optional<double>(7512.0));
    QCOMPARE(ds->countIfReady(), std::optional<int>(5001));
    // remove() deletes the current row, which is the appended one; the known count drops by one
    // without a new pass.
    ds->remove();
    QCOMPARE(ds->countIfReady(), std::optional<int>(5000));

    // Closed while a sum runs: nothing of it reaches the next opening, whose own sum follows.
    ds->close();
    ds->open();
    // A reopen that is still reading more rows has no sum at first; nothing carries over from the
    // closed opening.
    QCOMPARE(ds->sumIfReady(QStringLiteral("moneye")), std::nullopt);
    ds->close();
    // Rows 1 to 100 remain: row 1 at 11.5 and 99 rows at 1.5 make 11.5 + 148.5 = 160.
    dm->ADOCon.exec(QStringLiteral("delete from expenses where id > 100"));
    ds->open();
    // All 100 rows fit in the first read, so the sum is ready at once without a background pass.
    QVERIFY(!ds->canFetchMore());
    QCOMPARE(ds->sumIfReady(QStringLiteral("moneye")), std::optional<double>(160.0));
    QTest::qWait(50); // a late answer of the closed opening would arrive here
    QCOMPARE(ds->sumIfReady(QStringLiteral("moneye")), std::optional<double>(160.0));
}

// Once the count is known the grid spans the whole result: the last rows show without reading the ones
// before them, and a row read later is the same row, not an extra one.
void TestDataGrid::wholeResultScrollsWithoutReading() {
    dm->ADOCon.beginTransaction();
    for (int i = 0; i < 5000; ++i)
        addExpense("2024-01-01", 1 + i % 10, QString::number(i));
    dm->ADOCon.commit();
    openGrid();
    QTRY_COMPARE(grid->model()->rowCount(), 5000);
    // 4096 rows were read. The remaining 904 rows are counted but not yet read.
    QCOMPARE(ds->fetchedCount(), 4096);
    grid->scrollToBottom();
    QVERIFY(!grid->grab().isNull());
    const auto shown = [this](int row, int col) { return grid->model()->index(row, col).data().toString(); };
    // Pages are read in the background; a row shows blank until its page is there.
    QTRY_COMPARE(shown(4999, Note), QString("4999"));
    QCOMPARE(ds->fetchedCount(), 4096); // painted from pages, not read
    for (int row : {4096, 4097, 4500, 4999}) {
        QTRY_COMPARE(shown(row, Note), QString::number(row));
        QCOMPARE(shown(row, RecNo), QString::number(row + 1));
    }
    QCOMPARE(shown(4999, Money), Format::money(10));

    // A deleted read row moves every later one up, the unread ones too.
    ds->moveTo(10);
    ds->remove();
    QCOMPARE(grid->model()->rowCount(), 4999);
    QCOMPARE(shown(4095, Note), QString::number(4096));
    QTRY_COMPARE(shown(4998, Note), QString::number(4999));

    // Going to an unread row reads up to it; the rows stay as many and in place.
    grid->setCurrentIndex(grid->model()->index(4500, Note));
    // Making an unread row current reads rows up to it. Because row 10 was removed, row 4500 holds
    // the note "4501".
    QCOMPARE(ds->currentRow(), 4500);
    QCOMPARE(ds->asText("beizhu"), QString::number(4501));
    QVERIFY(ds->fetchedCount() > 4500);
    QCOMPARE(grid->model()->rowCount(), 4999);
    QTRY_COMPARE(shown(4998, Note), QString::number(4999));

    // An edit of a row shown but not read is stored on that record.
    QVERIFY(grid->model()->setData(grid->model()->index(4990, Note), QStringLiteral("改过")));
    ds->post();
    QCOMPARE(dm->ADOCon.scalar("select count(*) from expenses where beizhu = '改过' and id = 4992").toInt(), 1);
    QCOMPARE(grid->model()->rowCount(), 4999);
    QCOMPARE(ds->countIfReady(), std::optional<int>(4999));
}

// Near the height where scroll bars come and go, laying out the grid must settle, not run for ever.
void TestDataGrid::layoutSettlesAtEveryHeight() {
    // Twelve rows, so that somewhere in the heights tried the vertical scroll bar is just needed
    // or just not.
    for (int i = 0; i < 12; ++i)
        addExpense("2024-01-01", 1, QString::number(i));
    openGrid();
    // Counts the resize and layout events seen by the grid and its viewport.
    struct ResizeCounter : QObject {
        int resizes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
                ++resizes;
            return false;
        }
    } counter;
    grid->viewport()->installEventFilter(&counter);
    grid->installEventFilter(&counter);
    // Both widths and every third height from 40 to 420. The first five rounds of event processing
    // let the resize finish; the next five must produce no further resize or layout request.
    for (int width : {300, 900}) {
        for (int height = 40; height <= 420; height += 3) {
            window->resize(width, height);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            counter.resizes = 0;
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QVERIFY2(counter.resizes == 0, qPrintable(QString("%1 x %2 did not settle").arg(width).arg(height)));
        }
    }
}

void TestDataGrid::footerShowsFixedTextWhenSumsOff() {
    addExpense("2024-03-01", 10, "a");
    openGrid();
    // The fixed text is stored but not shown while footer sums are on.
    grid->setFooterText(Money, QStringLiteral("金额合计"));
    QCOMPARE(grid->footerText(Money), QStringLiteral("￥10.00 "));
    grid->setFooterSumsEnabled(false);
    QCOMPARE(grid->footerText(Money), QStringLiteral("金额合计"));
    // The footer lines up with the header section of its column.
    QCOMPARE(grid->footer()->cellRect(Money).left(), grid->horizontalHeader()->sectionViewportPosition(Money));
    // The hidden id column has no footer cell.
    QVERIFY(grid->footer()->cellRect(Id).isEmpty());
}

void TestDataGrid::amountCellsShowMoneyInRed() {
    addExpense("2024-03-09", 1234.5, "a");
    openGrid();
    const QModelIndex money = grid->model()->index(0, Money);
    QCOMPARE(money.data().toString(), QStringLiteral("￥1,234.50 "));
    // The edit role holds the plain number, and the display role the money text.
    QCOMPARE(money.data(Qt::EditRole).toString(), QStringLiteral("1234.5"));
    QCOMPARE(money.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // Dates display without leading zeros.
    QCOMPARE(grid->model()->index(0, Date).data().toString(), QStringLiteral("2024-3-9"));
    QVERIFY(grid->isColumnHidden(Id));
}

// ---- editing

void TestDataGrid::badInputIsRefusedAtOnce_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // 2024 has no February 30. The refusal message quotes the column title and the typed text.
    QTest::newRow("no 30 February") << int(Date) << "2024-2-30"
                                    << "“支出日期”：“2024-2-30”不是有效的日期。";
    QTest::newRow("month 13") << int(Date) << "2024-13-1"
                              << "“支出日期”：“2024-13-1”不是有效的日期。";
    QTest::newRow("words as date") << int(Date) << "昨天"
                                   << "“支出日期”：“昨天”不是有效的日期。";
    QTest::newRow("words as amount") << int(Money) << "12元"
                                     << "“金额”：“12元”不是有效的数字。";
    // A value beyond the range of a double, and "inf" below, are both refused as numbers.
    QTest::newRow("infinite amount") << int(Money) << "1e999"
                                     << "“金额”：“1e999”不是有效的数字。";
    QTest::newRow("inf") << int(Money) << "inf"
                         << "“金额”：“inf”不是有效的数字。";
}

void TestDataGrid::badInputIsRefusedAtOnce() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    addExpense("2024-03-01", 5, "a");
    openGrid();
    // The stored text is kept to show later that the refused input never reached the record.
    const QString before = ds->textAt(0, grid->fieldOf(column));

    auto* edit = qobject_cast<QLineEdit*>(openEditor(0, column));
    QVERIFY(edit);
    edit->setText(typed);
    // The refusal box is answered with Ok before the Tab that triggers it.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(edit, Qt::Key_Tab);

    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown().first().icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown().first().text, message);
    QVERIFY(grid->isEditing());
    QCOMPARE(grid->currentIndex().column(), column);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(ds->textAt(0, grid->fieldOf(column)), before);
    // A refused value never puts the Dataset into edit state.
    QCOMPARE(ds->state(), Dataset::State::Browse);

    // Leaving by focus or by a click on another row is refused the same way.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    other->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    click(0);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(grid->currentIndex().column(), column);
    QCOMPARE(ds->textAt(0, grid->fieldOf(column)), before);
}

// 2024-2-29 is valid because 2024 is a leap year. Tab then stores it and moves on to the teller
// column.
void TestDataGrid::goodInputIsStoredAndTabMoves() {
    addExpense("2024-03-01", 5, "a");
    openGrid();
    auto* edit = qobject_cast<QLineEdit*>(openEditor(0, Date));
    edit->setText(QStringLiteral("2024-2-29"));
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(ds->textAt(0, ds->fieldIndex("datee")), QStringLiteral("2024-2-29"));
    QCOMPARE(grid->currentIndex().column(), int(Teller));
    // Shift+Tab from the first data column goes back over the hidden id and never into the record number.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(0, Date), QItemSelectionModel::NoUpdate);
    // From the date column, Shift+Tab skips the hidden id and may not enter the record number, so
    // the current cell stays where it is.
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid->currentIndex().column(), int(Date));
    ds->post();
    // The table holds the date with zero-padded month and day, while the grid shows it without
    // padding.
    QCOMPARE(dm->ADOCon.scalar(QStringLiteral("select datee from expenses")).toString(), QStringLiteral("2024-02-29"));
}

void TestDataGrid::closedPickListStoresChosenText() {
    addExpense("2024-03-01", 5, "a", "现金");
    openGrid();
    // Keys and display texts are the same list. "Cash" and "cash" are separate entries, so the
    // check at 819 shows that index 2 stores its own key.
    const QStringList methods = {"现金", "Cash", "cash", "信用卡"};
    // Passing both keys and items makes the list closed: the combo is not editable and stores the
    // key of the chosen entry.
    grid->setPickList(Method, methods, methods);
    QCOMPARE(grid->column(Method).pickKind, PickKind::Closed);
    QCOMPARE(grid->pickKeys(Method), methods);

    auto* combo = qobject_cast<QComboBox*>(openEditor(0, Method));
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->currentText(), QStringLiteral("现金"));
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Tab);
    QCOMPARE(ds->textAt(0, ds->fieldIndex("zffs")), QStringLiteral("cash"));

    // Escape leaves the editor the Tab moved to, so that the pick list can be cleared.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    grid->clearPickList(Method);
    QCOMPARE(grid->column(Method).pickKind, PickKind::None);
    QVERIFY(qobject_cast<QLineEdit*>(openEditor(0, Method)));
}

void TestDataGrid::suggestPickListTakesAnyText() {
    addExpense("2024-03-01", 5, "a");
    openGrid();
    // With no keys the list only suggests: the combo is editable and any typed text is stored.
    grid->setPickList(Note, {}, {"午饭", "晚饭"});
    QCOMPARE(grid->column(Note).pickKind, PickKind::Suggest);
    auto* combo = qobject_cast<QComboBox*>(openEditor(0, Note));
    QVERIFY(combo && combo->isEditable());
    combo->setEditText(QStringLiteral("夜宵"));
    QTest::keyClick(combo, Qt::Key_Tab);
    QCOMPARE(noteAt(0), QStringLiteral("夜宵"));
    QCOMPARE(combo->count(), 2); // typed text is not added to the list
}

void TestDataGrid::readOnlyColumnsRefuseEditing() {
    addExpense("2024-03-01", 5, "a");
    QList<GridColumn> cols = expenseColumns();
    cols[Teller].readOnly = true;
    // The id column is shown so that it, too, can be checked as read-only alongside the record
    // number and the read-only teller column.
    cols[Id].visible = true;
    grid->setColumns(cols);
    openGrid();
    for (int col : {int(RecNo), int(Id), int(Teller)}) {
        const QModelIndex index = grid->model()->index(0, col);
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // Typing a character on a cell that cannot be edited opens no editor, and setData is
        // refused.
        QTest::keyClicks(grid, QStringLiteral("x"));
        QVERIFY2(!grid->isEditing(), qPrintable(QString::number(col)));
        QVERIFY(!grid->model()->setData(index, QStringLiteral("9")));
    }
    QCOMPARE(ds->textAt(0, ds->fieldIndex("teller")), QStringLiteral("张三"));
    QCOMPARE(ds->state(), Dataset::State::Browse);
    // Typing into an editable cell starts editing with the key typed.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(0, Note), QItemSelectionModel::NoUpdate);
    QTest::keyClicks(grid, QStringLiteral("x"));
    QVERIFY(grid->isEditing());
    QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("x"));
}

// ---- deleting and selecting

void TestDataGrid::ctrlDeleteAsksThenDeletesSelectedRows() {
    for (const char* n : {"r0", "r1", "r2", "r3"})
        addExpense("2024-03-01", 1, n);
    openGrid();
    click(0);
    // Ctrl+click adds row 2 to row 0, so the selection holds rows 0 and 2.
    click(2, Qt::ControlModifier);

    // Answering No leaves every row, both in the grid and in the table.
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Question);
    QCOMPARE(MsgBox::shown().last().text, QStringLiteral("删除选中的记录吗？"));
    QCOMPARE(ds->fetchedCount(), 4);
    QCOMPARE(dbCount(), 4);

    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // Rows r0 and r2 are gone; r1 and r3 move up to rows 0 and 1. The selection is cleared
    // afterwards.
    QCOMPARE(ds->fetchedCount(), 2);
    QCOMPARE(noteAt(0), QStringLiteral("r1"));
    QCOMPARE(noteAt(1), QStringLiteral("r3"));
    QCOMPARE(dbCount(), 2);
    QVERIFY(grid->selectedRows().isEmpty());
}

void TestDataGrid::ctrlDeleteWithoutSelectionDeletesCurrentRow() {
    for (const char* n : {"r0", "r1", "r2"})
        addExpense("2024-03-01", 1, n);
    openGrid();
    // moveTo() makes a row current without selecting it, so Ctrl+Delete falls back to the current
    // row and asks about it alone.
    ds->moveTo(1);
    QVERIFY(grid->selectedRows().isEmpty());
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(MsgBox::shown().last().text, QStringLiteral("删除当前记录吗？"));
    QCOMPARE(ds->fetchedCount(), 2);
    QCOMPARE(noteAt(0), QStringLiteral("r0"));
    QCOMPARE(noteAt(1), QStringLiteral("r2"));
}

void TestDataGrid::selectionKeepsSelectionOrder() {
    for (int i = 0; i < 6; ++i)
        addExpense("2024-03-01", 1, QString::number(i));
    openGrid();
    click(3);
    click(1, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    // Rows are listed in the order they were clicked, not sorted. A second Ctrl+click on a row
    // removes it, and a plain click starts a new selection.
    QCOMPARE(grid->selectedRows(), QList<int>({3, 1, 4}));
    click(1, Qt::ControlModifier);
    QCOMPARE(grid->selectedRows(), QList<int>({3, 4}));
    click(2);
    QCOMPARE(grid->selectedRows(), QList<int>({2}));
    // Shift+click extends from the last plainly clicked row, 2, through row 4.
    click(4, Qt::ShiftModifier);
    QCOMPARE(grid->selectedRows(), QList<int>({2, 3, 4}));
    grid->clearRowSelection();
    QVERIFY(grid->selectedRows().isEmpty());
}

void TestDataGrid::reopenLeavesNothingSelected() {
    for (int i = 0; i < 3; ++i)
        addExpense("2024-03-01", 1, QString::number(i));
    openGrid();
    click(1);
    click(2, Qt::ControlModifier);
    // A reopen clears the selection and puts the current row back at 0.
    ds->close();
    ds->open();
    QVERIFY(grid->selectedRows().isEmpty());
    QVERIFY(!grid->selectionModel()->hasSelection());
    QCOMPARE(grid->currentIndex().row(), 0);
}

void TestDataGrid::currentRowFollowsBothWays() {
    for (int i = 0; i < 3; ++i)
        addExpense("2024-03-01", 1, QString::number(i));
    openGrid();
    click(2);
    QCOMPARE(ds->currentRow(), 2);
    ds->moveTo(1);
    QCOMPARE(grid->currentIndex().row(), 1);
    // Moving away from an edited row posts it.
    QVERIFY(grid->model()->setData(grid->model()->index(1, Note), QStringLiteral("changed")));
    QCOMPARE(ds->state(), Dataset::State::Edit);
    click(0);
    QCOMPARE(ds->state(), Dataset::State::Browse);
    QCOMPARE(dm->ADOCon.scalar(QStringLiteral("select count(*) from expenses where beizhu = 'changed'")).toInt(), 1);
}

// ---- leaving the grid

void TestDataGrid::unchangedAppendDroppedWhenFocusLeaves() {
    addExpense("2024-03-01", 1, "a");
    openGrid();
    // The appended row becomes current as a new row 1.
    ds->append();
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->currentIndex().row(), 1);
    // Focus leaving the grid drops an appended row that was never changed: nothing is written and
    // the row count returns to 1.
    other->setFocus();
    QCOMPARE(ds->state(), Dataset::State::Browse);
    QCOMPARE(ds->fetchedCount(), 1);
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(dbCount(), 1);

    // A filled-in row stays.
    grid->setFocus();
    ds->append();
    // A changed appended row stays in insert state when focus leaves; it is neither posted nor
    // dropped.
    ds->setText(QStringLiteral("beizhu"), QStringLiteral("kept"));
    other->setFocus();
    QCOMPARE(ds->state(), Dataset::State::Insert);
    QCOMPARE(grid->model()->rowCount(), 2);
}

void TestDataGrid::appendKeptWhileFocusStaysInside() {
    addExpense("2024-03-01", 1, "a");
    openGrid();
    ds->append();
    // Focus into the grid's own editor and its calculator popup is not leaving the grid.
    auto* calc = qobject_cast<CalcEdit*>(openEditor(1, Money));
    QVERIFY(calc);
    calc->showCalculator();
    QVERIFY(calc->calculatorVisible());
    calc->hideCalculator();
    QCOMPARE(ds->state(), Dataset::State::Insert);
    // Nor is a message box of the grid: a refused date in the new row keeps the row.
    auto* edit = qobject_cast<QLineEdit*>(openEditor(1, Date));
    edit->setText(QStringLiteral("2024-2-31"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(edit, Qt::Key_Tab);
    // The refused date leaves the new row in insert state and still in the grid.
    QCOMPARE(ds->state(), Dataset::State::Insert);
    QCOMPARE(grid->model()->rowCount(), 2);
}

void TestDataGrid::editButtonStoresTextThenSignals() {
    addExpense("2024-03-01", 1, "a");
    QList<GridColumn> cols = expenseColumns();
    // editButton gives the category editor one action. Triggering it stores the typed text, closes
    // the editor and then emits the column.
    cols[Category].editButton = true;
    grid->setColumns(cols);
    openGrid();
    QSignalSpy spy(grid, &DataGrid::editButtonClicked);
    QString seen;
    // Reads the stored field when the signal arrives, to show the text was stored before the
    // signal was emitted.
    connect(grid, &DataGrid::editButtonClicked, this, [&] { seen = ds->asText(QStringLiteral("leibie")); });
    auto* edit = qobject_cast<QLineEdit*>(openEditor(0, Category));
    QVERIFY(edit);
    edit->setText(QStringLiteral("餐饮"));
    const QList<QAction*> actions = edit->actions();
    QCOMPARE(actions.size(), 1);
    actions.first()->trigger();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), int(Category));
    QCOMPARE(seen, QStringLiteral("餐饮"));
    QVERIFY(!grid->isEditing());
}

void TestDataGrid::recordNumberColumn() {
    for (int i = 0; i < 3; ++i)
        addExpense("2024-03-01", 1, QString::number(i));
    openGrid();
    QCOMPARE(grid->model()->index(2, RecNo).data().toString(), QStringLiteral("3"));
    QCOMPARE(grid->model()->headerData(RecNo, Qt::Horizontal).toString(), QStringLiteral("序号"));
    // The record-number text is the current row plus one, matching recNo().
    QCOMPARE(recordNumberText(ds->currentRow()), QString::number(ds->recNo()));

    // The default hook paints the number on grey; only column 0 is painted over.
    QImage cell(60, 20, QImage::Format_RGB32);
    cell.fill(Qt::white);
    QPainter p(&cell);
    // Painting column Money changes nothing; only RecNo is drawn with the grey background and the
    // number 41.
    DrawRecordNumber(*grid, Money, cell.rect(), p, 41);
    QCOMPARE(cell.pixelColor(1, 1), QColor(Qt::white));
    DrawRecordNumber(*grid, RecNo, cell.rect(), p, 41);
    p.end();
    QCOMPARE(cell.pixelColor(1, 1), DataGrid::recordNumberBackground());
    QCOMPARE(cell.pixelColor(1, 18), DataGrid::recordNumberBackground());
    // Counting dark pixels shows the number was drawn on the grey background.
    int dark = 0;
    for (int x = 0; x < cell.width(); ++x)
        for (int y = 0; y < cell.height(); ++y)
            dark += qGray(cell.pixel(x, y)) < 128;
    QVERIFY(dark > 5);

    // A window's own hook replaces it for every cell.
    QSet<int> columns;
    // Once drawColumnCell is set, it is called for every column, the record-number column
    // included.
    grid->drawColumnCell = [&](QPainter*, const QRect&, int, int column) { columns << column; };
    grid->viewport()->grab();
    QVERIFY(columns.contains(RecNo) && columns.contains(Money));
}

void TestDataGrid::largeResultShowsFirstRowsAtOnce() {
    dm->ADOCon.beginTransaction();
    for (int i = 0; i < 10000; ++i)
        addExpense("2024-01-01", 1, QString::number(i));
    dm->ADOCon.commit();
    openGrid();
    // The first read shows fewer rows than the result holds and leaves more to fetch.
    const int first = grid->model()->rowCount();
    QVERIFY(first > 0 && first < 10000);
    QVERIFY(grid->model()->canFetchMore({}));
    grid->scrollToBottom();
    // fetchMore is repeated until everything has been read; the last row's record number is then
    // 10000.
    while (grid->model()->canFetchMore({}))
        grid->model()->fetchMore({});
    QCOMPARE(grid->model()->rowCount(), 10000);
    QCOMPARE(grid->model()->index(9999, RecNo).data().toString(), QStringLiteral("10000"));
}

// The indicator strip is renewed after a large result (to give back its per-row entries): the new one must be
// set up and shown as the first was.
void TestDataGrid::recordIndicatorAfterLargeResult() {
    addExpense("2024-01-01", 1, QStringLiteral("0"));
    // One row doubled 17 times: 2^17 = 131,072 rows.
    for (int i = 0; i < 17; ++i) // 131,072 rows
        dm->ADOCon.execNative(QStringLiteral("insert into expenses (datee, teller, moneye, beizhu, zffs) "
                                             "select datee, teller, moneye, beizhu, zffs from expenses"));
    openGrid();
    QTRY_COMPARE(grid->model()->rowCount(), 131072);
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    ds->close();
    // Only ids 1 to 3 remain. The reopened grid gets a new indicator, which must have the same
    // width, row height, fixed sizing, name and visibility as the first.
    dm->ADOCon.execNative(QStringLiteral("delete from expenses where id > 3"));
    openGrid();
    QCOMPARE(grid->model()->rowCount(), 3);
    QHeaderView* indicator = grid->verticalHeader();
    QCOMPARE(indicator->count(), 3);
    QCOMPARE(indicator->width(), 14);
    QCOMPARE(indicator->defaultSectionSize(), rowHeight);
    QCOMPARE(indicator->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(indicator->accessibleName(), QStringLiteral("记录指示"));
    QVERIFY(indicator->isVisible());
}

void TestDataGrid::calculator_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("result");
    // Digits join into 12, and 12 + 3 = 15. The confirm key writes the result and closes the
    // calculator.
    QTest::newRow("sum") << "" << QStringList{"1", "2", "+", "3", "=", "确定"} << "15";
    // The cell's money text is read as 1000.5, and 1000.5 × 2 = 2001.
    QTest::newRow("from the cell") << "￥1,000.50 " << QStringList{"*", "2", "确定"} << "2001";
    // Operators apply in the order typed: 9 − 4 = 5, then 5 × 3 = 15.
    QTest::newRow("chain") << "" << QStringList{"9", "-", "4", "*", "3", "确定"} << "15";
    QTest::newRow("decimals") << "" << QStringList{"0", ".", "1", "+", ".", "2", "确定"} << "0.3";
    // ← removes the 6, C clears the 5, and only 7 remains.
    QTest::newRow("back and clear") << "" << QStringList{"5", "6", "←", "C", "7", "确定"} << "7";
    QTest::newRow("division by zero keeps text") << "42" << QStringList{"/", "0", "确定"} << "42";
}

void TestDataGrid::calculator() {
    QFETCH(QString, start);
    QFETCH(QStringList, keys);
    QFETCH(QString, result);
    CalcEdit edit;
    edit.setText(start);
    edit.showCalculator();
    for (const QString& k : keys)
        edit.pressKey(k);
    QCOMPARE(edit.text(), result);
    QVERIFY(!edit.calculatorVisible());
}

// A box nobody queued an answer for, an answer the box has no button for and a file dialog without a
// queued name are failures of the running test, answered safely so that the test goes on.
void TestDataGrid::testHookReportsUnexpectedBoxes() {
    QStringList failures;
    // Failures go to this list instead of failing the test. installMsgBoxTestHook() at 1122
    // restores the usual hook.
    MsgBox::setTestMode(true, [&](const QString& what) { failures << what; });
    // No answer queued: the first failure, answered No.
    const bool yes = MsgBox::question(nullptr, QStringLiteral("删除吗？"));
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    // Yes was queued for a box whose only button is 确定: the second failure.
    MsgBox::information(nullptr, QStringLiteral("提示"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // must stay queued: a file dialog never takes a box's answer
    // A file dialog with no queued name: the third failure, returning an empty name and leaving
    // the Ok queued.
    const QString name = FileDialog::getSaveFileName(nullptr, QStringLiteral("导出"), {}, {});
    const int left = MsgBox::pendingAnswers();
    MsgBox::information(nullptr, QStringLiteral("用掉")); // takes the Ok left in the queue
    MsgBox::queueAnswer(MsgBox::Answer::Discard);
    // Discard chooses the second button, so the call returns false.
    const bool back = MsgBox::backToEdit(nullptr, QStringLiteral("未保存"));
    installMsgBoxTestHook();
    QVERIFY(!yes); // the safe answer
    QVERIFY(name.isEmpty());
    QCOMPARE(left, 1);
    QVERIFY(!back);
    QCOMPARE(failures.size(), 3);
    QVERIFY(failures[0].contains("no queued answer"));
    QVERIFY(failures[1].contains("Yes") && failures[1].contains("确定"));
    QVERIFY(failures[2].contains("file dialog"));
    // Boxes are recorded in order: question, two information boxes, then this one. The file dialog
    // is not recorded.
    QCOMPARE(MsgBox::shown()[3].buttons, QStringList({"返回修改", "放弃修改"}));
    QCOMPARE(MsgBox::shown()[0].buttons, QStringList({"是", "否"}));
}

// commitEditor stores the open editor's text and closes it; refused text keeps it open, nothing stored.
void TestDataGrid::commitEditorStoresOrKeeps() {
    addExpense(QStringLiteral("2024-04-01"), 5, QStringLiteral("x"));
    openGrid();
    QVERIFY(grid->commitEditor()); // nothing open
    const int money = grid->columnOfField(QStringLiteral("moneye"));
    // First "1,234.50" is accepted and stored as 1234.5. Then "abc" is refused with a box, the
    // editor stays open, and the value is still 1234.5.
    for (const char* text : {"1,234.50", "abc"}) {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, money));
        grid->edit(grid->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(QString::fromUtf8(text));
        const bool good = QByteArray(text) != "abc";
        if (!good)
            MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QCOMPARE(grid->commitEditor(), good);
        QCOMPARE(grid->isEditing(), !good);
        QCOMPARE(ds->asFloat(QStringLiteral("moneye")), 1234.5);
    }
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
