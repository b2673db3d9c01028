// Entering records by keyboard on the entry and query grids: typing never reaches another record, the picker
// works without a mouse, an item always comes with its category, a new record is stored whole or not at all,
// the current row stays in full view, and the main window's keys.
#include "DataGrid.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TForm2.h"
#include "TForm4.h"

#include "GridFooter.h"
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

struct KeyboardFixture : GuiTestDb {
    // Today is 30 April 2024. Two persons, two methods, two categories with their items, and one expense.
    explicit KeyboardFixture(const std::function<void(Connection&)>& fill = {}) {
        Connection& c = DM->ADOCon;
        for (const char* p : {"李四", "张三"})
            Dictionaries::add(c, Dictionaries::Dict::People, p);
        for (const char* m : {"现金", "银行卡"})
            Dictionaries::add(c, Dictionaries::Dict::ExpenseMethods, m);
        for (const char* i : {"早餐", "午饭", "晚饭", "餐馆"})
            addItem(true, "餐饮", i);
        addItem(true, "住房", "房租");
        addItem(true, "食品", "水果");
        c.exec("insert into expenses (datee, teller, zffs, leibie, item, moneye) "
               "values ('2024-04-03', '李四', '现金', '餐饮', '早餐', 58.5)");
        if (fill)
            fill(c);
        // As after the quick-entry window added them: the pickers list the new categories.
        DM->ADOQclass->close();
        DM->ADOQclass->open();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QApplication::setActiveWindow(Form1);
    }
    static DataGrid* grid(const char* name = "DBGridEh1") { return find<DataGrid>(name); }
    static void click(const char* button) { QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton); }
    // Chinese arrives from the input method as committed text.
    static void typeChinese(QWidget* w, const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w, &e);
    }
    // A key with its text, as the keyboard sends a character the test library cannot name.
    static void typeKey(QWidget* w, const QString& text) {
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
    }
    static bool inFullView(DataGrid* g) { return g->viewport()->rect().contains(g->visualRect(g->currentIndex())); }
    // Runs what the user does in a picker once it shows; the check runs inside the picker's own loop.
    static void whenShown(QWidget* window, const std::function<void()>& act) {
        auto step = std::make_shared<std::function<void()>>();
        *step = [window, act, step] {
            if (!window->isVisible()) {
                QTimer::singleShot(10, window, *step);
                return;
            }
            QApplication::setActiveWindow(window);
            act();
            if (window->isVisible()) { // a failed check must not leave the test waiting on the picker
                QTest::qFail("the picker stayed open", __FILE__, __LINE__);
                static_cast<QDialog*>(window)->reject();
            }
        };
        QTimer::singleShot(0, window, *step);
    }
};

} // namespace

class TestEntryKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void keyboardNeverTouchesAnotherRecord();
    void pickerWithoutMouse();
    void itemBringsItsCategory_data();
    void itemBringsItsCategory();
    void halfFilledRowAsks_data();
    void halfFilledRowAsks();
    void currentRowInFullView_data();
    void currentRowInFullView();
    void mainWindowKeys();
    void deleteQuestionNamesRecords();
    void focusedCellAndSelection();
};

// A new row typed from start to end by keyboard: the read-only category cell opens the picker with the typed
// text, the picker is worked by keys, and the first row (58.50) is never changed.
void TestEntryKeyboard::keyboardNeverTouchesAnotherRecord() {
    KeyboardFixture f;
    DataGrid* g = f.grid();
    f.click("SpeedButton1");
    QTRY_VERIFY(g->hasFocus());
    QCOMPARE(g->currentIndex(), g->model()->index(1, 2));
    QTest::keyClick(g, Qt::Key_F2);
    auto* date = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(date);
    date->selectAll();
    QTest::keyClicks(date, "2024-4-29");
    QTest::keyClick(date, Qt::Key_Tab);
    f.typeKey(QApplication::focusWidget(), "张"); // the person's list
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    f.typeKey(QApplication::focusWidget(), "银"); // the method's list
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(g->currentIndex(), g->model()->index(1, 5)); // the read-only category cell
    QVERIFY(!g->isEditing());

    QString filter;
    f.whenShown(Form2, [&] {
        filter = Form2->EditFilter->text();
        QTest::keyClick(Form2->EditFilter, Qt::Key_Tab);
        QTest::keyClick(Form2->DBGridEh1, Qt::Key_Tab);
        QVERIFY(Form2->DBGridEh2->hasFocus());
        QTest::keyClick(Form2->DBGridEh2, Qt::Key_Down); // 早餐 -> 午饭
        QTest::keyClick(Form2->DBGridEh2, Qt::Key_Return);
    });
    f.typeChinese(g, "餐饮");
    QVERIFY(!Form2->isVisible());
    QApplication::setActiveWindow(Form1); // as the window system does when the picker closes
    QVERIFY(g->hasFocus());
    QCOMPARE(filter, QString("餐饮"));
    QCOMPARE(g->currentIndex().row(), 1);
    QCOMPARE(f.count("expenses"), 1); // nothing stored by the way
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert);
    QCOMPARE(DM->ADOQ->asText("leibie"), QString("餐饮"));
    QCOMPARE(DM->ADOQ->asText("item"), QString("午饭"));

    QTest::keyClick(g, Qt::Key_Tab);
    QTest::keyClick(g, Qt::Key_Tab);
    QCOMPARE(g->currentIndex(), g->model()->index(1, 7));
    QTest::keyClick(g, Qt::Key_4); // the first key opens the amount's editor, which takes the rest
    QTest::keyClicks(QApplication::focusWidget(), "5.3");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(f.count("expenses"), 2);
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QCOMPARE(DM->ADOCon
                 .scalar("select datee || teller || zffs || leibie || item || moneye from expenses "
                         "where id = (select max(id) from expenses)")
                 .toString(),
             QString("2024-04-29张三银行卡餐饮午饭45.3"));
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses where item = '早餐'").toDouble(), 58.5);
    QCOMPARE(g->footerText(7), QString("￥103.80 "));
}

// F4, Alt+Down and Enter open the picker too; a filter narrows both lists; Esc leaves the row as it was.
void TestEntryKeyboard::pickerWithoutMouse() {
    KeyboardFixture f;
    DataGrid* g = f.grid();
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 6));
    for (const auto& key : {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier},
                            std::pair{Qt::Key_Return, Qt::NoModifier}}) {
        QStringList categories, items;
        f.whenShown(Form2, [&] {
            f.typeChinese(Form2->EditFilter, "房");
            for (int r = 0; r < Form2->DBGridEh1->model()->rowCount(); ++r)
                if (!Form2->DBGridEh1->isRowHidden(r))
                    categories << DM->ADOQclass->textAt(r, DM->ADOQclass->fieldIndex("leibie"));
            for (int r = 0; r < Form2->DBGridEh2->model()->rowCount(); ++r)
                if (!Form2->DBGridEh2->isRowHidden(r))
                    items << DM->ADOQuery->textAt(r, DM->ADOQuery->fieldIndex("xiangmu"));
            QTest::keyClick(Form2->EditFilter, Qt::Key_Escape);
        });
        QTest::keyClick(g, key.first, key.second);
        QVERIFY(!Form2->isVisible());
        QApplication::setActiveWindow(Form1);
        QCOMPARE(categories, QStringList({"住房"})); // 房租 is under 住房; no other name holds 房
        QCOMPARE(items, QStringList({"房租"}));
        QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
        QCOMPARE(DM->ADOQ->asText("item"), QString("早餐"));
        QVERIFY(g->hasFocus());
    }
    // Typed on the item cell: only the items that hold the text are offered; Enter takes the one selected.
    f.whenShown(Form2, [] { QTest::keyClick(Form2->EditFilter, Qt::Key_Return); });
    f.typeChinese(g, "晚");
    QCOMPARE(DM->ADOQ->asText("leibie") + "/" + DM->ADOQ->asText("item"), QString("餐饮/晚饭"));
}

// The pair typed on the query page's edit and on a new entry row: the item brings its own category. A pair
// that does not belong together is refused when stored, with the reason, and nothing is written.
void TestEntryKeyboard::itemBringsItsCategory_data() {
    QTest::addColumn<QString>("grid");
    QTest::newRow("entry") << "DBGridEh1";
    QTest::newRow("query") << "DBGridEh5";
}

void TestEntryKeyboard::itemBringsItsCategory() {
    QFETCH(QString, grid);
    KeyboardFixture f;
    DataGrid* g = f.grid(grid.toLatin1().constData());
    if (grid == "DBGridEh5") {
        QTest::mouseClick(f.find<QToolButton>("dxNavBar1Item5"), Qt::LeftButton);
        QTest::mouseClick(f.find<QCheckBox>("CheckBox1"), Qt::LeftButton); // 所有日期
        QTest::mouseClick(f.find<QPushButton>("BitBtn10"), Qt::LeftButton);
        QTRY_COMPARE(g->model()->rowCount(), 1);
    } else {
        f.click("SpeedButton1");
        DM->ADOQ->setValue("moneye", 3);
    }
    const int row = g->model()->rowCount() - 1;
    QApplication::setActiveWindow(Form1);
    g->setFocus();
    g->setCurrentIndex(g->model()->index(row, 6));
    f.whenShown(Form2, [] { QTest::keyClick(Form2->EditFilter, Qt::Key_Return); });
    f.typeChinese(g, "水果");
    QApplication::setActiveWindow(Form1);
    Dataset* ds = g->dataset();
    QCOMPARE(ds->asText("leibie") + "/" + ds->asText("item"), QString("食品/水果"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(g, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::None); // the success message
    QCOMPARE(DM->ADOCon.scalar("select count(*) from expenses where leibie = '食品' and item = '水果'").toInt(), 1);

    // A pair from elsewhere (an item moved under another category since) is refused on storing.
    ds->edit();
    ds->setValue("leibie", "住房");
    ds->setValue("item", "餐馆");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(g, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown().last().text,
             QString("[支出项目]“餐馆”属于[支出类别]“餐饮”，不属于“住房”，请重新选择项目。"));
    QCOMPARE(ds->state(), Dataset::State::Edit);
    QCOMPARE(DM->ADOCon.scalar("select count(*) from expenses where item = '餐馆'").toInt(), 0);
    ds->cancel();
}

// A new row left half-filled by a cursor move: the user goes back to it or drops it; it is never stored.
void TestEntryKeyboard::halfFilledRowAsks_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Up", "click", "Insert", "period tab"})
        QTest::newRow(how) << QString(how);
}

void TestEntryKeyboard::halfFilledRowAsks() {
    QFETCH(QString, how);
    KeyboardFixture f;
    DataGrid* g = f.grid();
    auto* periods = f.find<QTabWidget>("cxPageControl2");
    const auto move = [&] {
        if (how == "Up")
            QTest::keyClick(g, Qt::Key_Up);
        else if (how == "click")
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                              QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(0) + 5));
        else if (how == "Insert")
            QTest::keyClick(g, Qt::Key_Insert);
        else
            QTest::mouseClick(periods->tabBar(), Qt::LeftButton, {}, periods->tabBar()->tabRect(3).center());
    };
    f.click("SpeedButton1");
    QTRY_VERIFY(g->hasFocus());
    g->setCurrentIndex(g->model()->index(1, 7));
    QTest::keyClick(g, Qt::Key_1);
    QTest::keyClicks(QApplication::focusWidget(), "2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the note's editor closes; the row stays
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert);

    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    move();
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(
        MsgBox::shown()[0].text,
        QString("这条新记录还没有填完：[支出类别]、[支出项目]没有填写。\n\n修改尚未保存：返回修改，还是放弃修改？"));
    QCOMPARE(MsgBox::shown()[0].buttons, QStringList({"返回修改", "放弃修改"}));
    QTRY_COMPARE(g->currentIndex().row(), 1);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert);
    QCOMPARE(DM->ADOQ->asFloat("moneye"), 12.0);
    QCOMPARE(periods->currentIndex(), 0);
    QCOMPARE(f.count("expenses"), 1);

    MsgBox::queueAnswer(MsgBox::Answer::Discard);
    move();
    QCOMPARE(f.count("expenses"), 1);
    QVERIFY(DM->ADOQ->state() != Dataset::State::Edit);
    if (how != "Insert")
        QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    QCOMPARE(DM->ADOCon.scalar("select count(*) from expenses where moneye = 12").toInt(), 0);
}

void TestEntryKeyboard::currentRowInFullView_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"修改 / 保存", "picker", "Ctrl+End"})
        QTest::newRow(how) << QString(how);
}

void TestEntryKeyboard::currentRowInFullView() {
    QFETCH(QString, how);
    KeyboardFixture f([](Connection& c) {
        for (int i = 0; i < 200; ++i)
            c.exec("insert into expenses (datee, teller, moneye) values ('2024-04-05', '张三', 1)");
    });
    DataGrid* g = f.grid();
    Form1->resize(1024, 600);
    QTest::qWait(50);
    if (how == "Ctrl+End") {
        g->setFocus();
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    } else {
        f.click("SpeedButton1");
        f.giveItem(DM->ADOQ);
        f.typeInto(g, 201, 7, "5");
        if (how == "picker") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            g->setCurrentIndex(g->model()->index(201, 6));
            f.whenShown(Form2, [&f] {
                f.typeChinese(Form2->EditFilter, "晚饭");
                QTest::keyClick(Form2->EditFilter, Qt::Key_Return);
            });
            QTest::keyClick(g, Qt::Key_F4);
        } else {
            MsgBox::queueAnswer(MsgBox::Answer::Ok);
            f.click("SpeedButton3");
        }
    }
    QTest::qWait(50);
    QVERIFY(f.inFullView(g));
}

// Insert adds, Ctrl+S saves, Esc gives up the row, F1 shows the help of the page in view; the buttons say so.
void TestEntryKeyboard::mainWindowKeys() {
    KeyboardFixture f;
    DataGrid* g = f.grid();
    f.find<QToolButton>("SpeedButton11")->setFocus(); // anywhere on the page
    QTest::keyClick(f.find<QToolButton>("SpeedButton11"), Qt::Key_Insert);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Insert);
    QCOMPARE(g->model()->rowCount(), 2);
    QVERIFY(g->hasFocus()); // typing goes on in the new row
    QTest::keyClick(g, Qt::Key_Escape);
    QCOMPARE(g->model()->rowCount(), 1);

    g->setCurrentIndex(g->model()->index(0, 7));
    QTest::keyClick(g, Qt::Key_6);
    QTest::keyClicks(QApplication::focusWidget(), "0");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses").toDouble(), 60.0);

    QTest::keyClick(g, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), "5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(g, Qt::Key_Escape);
    QCOMPARE(DM->ADOQ->asFloat("moneye"), 60.0);

    // A help page whose sections lie far apart.
    QString page;
    for (const char* anchor : {"entry", "query"})
        page += QString("<h2><a name=\"%1\">%1</a></h2>").arg(anchor) + QString("<p>…</p>").repeated(80);
    Form4->WebBrowser1->setHtml(page);
    for (auto [page, anchor] : {std::pair{"dxNavBar1Item5", "query"}, std::pair{"dxNavBar1Item4", "entry"}}) {
        QTest::mouseClick(f.find<QToolButton>(page), Qt::LeftButton);
        QApplication::setActiveWindow(Form1);
        QTest::keyClick(Form1, Qt::Key_F1);
        QVERIFY(Form4->isVisible());
        QTextBrowser* help = Form4->WebBrowser1;
        const int at = help->verticalScrollBar()->value();
        help->scrollToAnchor(anchor == QString("query") ? "entry" : "query");
        QVERIFY(help->verticalScrollBar()->value() != at); // F1 had scrolled to the page's own section
        help->scrollToAnchor(anchor);
        QCOMPARE(help->verticalScrollBar()->value(), at);
        Form4->close();
    }
    QCOMPARE(f.find<QToolButton>("SpeedButton1")->toolTip(), QString("增加一条记录（Insert）"));
    QVERIFY(f.find<QToolButton>("SpeedButton2")->toolTip().contains("Delete"));
    QVERIFY(f.find<QToolButton>("SpeedButton3")->toolTip().contains("Ctrl+S"));
}

// Delete asks about the selected records by name when there are at most five.
void TestEntryKeyboard::deleteQuestionNamesRecords() {
    KeyboardFixture f([](Connection& c) {
        for (int i = 0; i < 5; ++i)
            c.exec("insert into expenses (datee, teller, item, moneye) values ('2024-04-05', '张三', '午饭', 1)");
    });
    DataGrid* g = f.grid();
    g->setFocus();
    const auto rowPoint = [g](int row) {
        return QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(row) + 5);
    };
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rowPoint(0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(2));
    QCOMPARE(g->selectedRows(), QList<int>({0, 2}));
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::keyClick(g, Qt::Key_Delete);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Question);
    QCOMPARE(MsgBox::shown().last().text,
             QString("你选择了 2 条数据，真要删除吗？\n\n2024-4-3  李四  早餐  ￥58.50\n2024-4-5  张三  午饭  ￥1.00"));
    QCOMPARE(f.count("expenses"), 6);

    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rowPoint(0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(5)); // six rows: too many to name
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::keyClick(g, Qt::Key_Delete);
    QCOMPARE(MsgBox::shown().last().text, QString("你选择了 6 条数据，真要删除吗？"));
    QCOMPARE(f.count("expenses"), 0);
}

// The current cell is framed while the grid has the keyboard, and the row being edited is the selection, so a
// delete never takes a row selected before.
void TestEntryKeyboard::focusedCellAndSelection() {
    KeyboardFixture f;
    DataGrid* g = f.grid();
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 3));
    QTRY_VERIFY(g->hasFocus());
    const QRect cell = g->visualRect(g->currentIndex());
    const QImage shot = g->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(cell.left() + 1, cell.center().y()), QColor(0xFF, 0x8C, 0x00));
    QCOMPARE(shot.pixelColor(cell.center().x(), cell.top() + 1), QColor(0xFF, 0x8C, 0x00));

    QCOMPARE(g->selectedRows(), QList<int>({0}));
    QTest::keyClick(g, Qt::Key_Insert);
    QCOMPARE(g->selectedRows(), QList<int>({1}));
}

QTEST_MAIN(TestEntryKeyboard)
#include "tst_entrykeyboard.moc"
