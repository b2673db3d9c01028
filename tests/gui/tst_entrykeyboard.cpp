// Entering records by keyboard on the entry and query grids: typing never reaches another record, the picker
// works without a mouse, an item always comes with its category, a new record is stored whole or not at all,
// the current row stays in full view, and the main window's keys.
#include "DataGrid.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TForm2.h"
#include "TForm4.h"

#include "GridFooter.h"
#include <QInputMethodEvent>
#include <QLineEdit>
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
            if (window->isVisible())
                act();
            else
                QTimer::singleShot(10, window, *step);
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
    void currentRowInFullView_data();
    void currentRowInFullView();
};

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

QTEST_MAIN(TestEntryKeyboard)
#include "tst_entrykeyboard.moc"
