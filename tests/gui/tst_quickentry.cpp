// The quick-entry window: saving records with their checks, the dictionaries' lists and fields, adding and
// deleting entries, and the rename dialog.
#include "CalcEdit.h"
#include "DataGrid.h"
#include "DayBar.h"
#include "DictCombo.h"
#include "DictList.h"
#include "Dictionaries.h"
#include "Format.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TForm6.h"
#include "TForm8.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <memory>

using Dictionaries::Dict;

namespace {

// Key by key, as typed; characters beyond ASCII arrive as an input method delivers them.
void keys(QWidget* w, const QString& text) {
    for (const char32_t code : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&code, 1); // a character beyond the basic plane is one key too
        QKeyEvent press(QEvent::KeyPress, code < 128 ? QKeySequence(ch)[0].key() : Qt::Key_unknown, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, ch);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Today is 30 April 2024. Dictionaries: three persons, methods, notes, two expense categories with items
// (added in an order that differs from their names' order) and one income category.
struct QuickFixture : GuiTestDb {
    explicit QuickFixture(bool fill = true) {
        if (fill)
            fillDictionaries(DM->ADOCon);
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            qFatal("main window not shown");
    }
    static void fillDictionaries(Connection& con) {
        for (const char* p : {"张三", "李四", "Bob"})
            Dictionaries::add(con, Dict::People, p);
        Dictionaries::add(con, Dict::ExpenseMethods, "现金");
        Dictionaries::add(con, Dict::ExpenseMethods, "微信");
        Dictionaries::add(con, Dict::IncomeMethods, "工资卡");
        Dictionaries::add(con, Dict::ExpenseNotes, "午饭");
        Dictionaries::add(con, Dict::IncomeNotes, "年终");
        Dictionaries::add(con, Dict::ExpenseCategories, "餐饮");
        Dictionaries::add(con, Dict::ExpenseCategories, "交通");
        Dictionaries::addItem(con, Codes::Kind::Expense, "餐饮", "早餐");
        Dictionaries::addItem(con, Codes::Kind::Expense, "交通", "公交");
        Dictionaries::addItem(con, Codes::Kind::Expense, "餐饮", "午餐");
        Dictionaries::add(con, Dict::IncomeCategories, "工资");
        Dictionaries::addItem(con, Codes::Kind::Income, "工资", "月薪");
    }
    static void open() {
        Form6->show();
        if (!QTest::qWaitForWindowExposed(Form6))
            qFatal("quick entry not shown");
        QApplication::setActiveWindow(Form6);
    }
    static void close() { Form6->reject(); }

    template <typename T = QWidget> static T* q(const char* name) {
        T* w = Form6->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget named %s in Form6", name);
        return w;
    }
    static DictCombo* field(const char* name) { return q<DictCombo>(name); }
    static DictList* list(const char* name) { return q<DictList>(name); }
    // Types as a user does: the field's text replaced key by key, nothing else pressed.
    static void type(QWidget* w, const QString& text) {
        w->setFocus();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->lineEdit()->selectAll();
            QTest::keyClick(c->lineEdit(), Qt::Key_Delete);
            keys(c->lineEdit(), text);
        } else {
            auto* e = qobject_cast<QLineEdit*>(w);
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            keys(e, text);
        }
    }
    static void clickEntry(DictList* l, const QString& text) {
        const int row = l->entries().indexOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }
    static void press(const char* button) { QTest::mouseClick(q<QAbstractButton>(button), Qt::LeftButton); }
    static bool hasFocus(QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    static int count(const QString& sql) { return DM->ADOCon.scalar(sql).toInt(); }
    static QString lastMessage() { return MsgBox::shown().isEmpty() ? QString() : MsgBox::shown().last().text; }
    // Fills a whole expense (or income) record that passes every check.
    static void fillRecord(bool expenses, const QString& amount = "12.5") {
        type(field(expenses ? "ComboBox1" : "ComboBox6"), "张三");
        type(field(expenses ? "ComboBox4" : "ComboBox10"), expenses ? "现金" : "工资卡");
        type(field(expenses ? "ComboBox2" : "ComboBox7"), expenses ? "餐饮" : "工资");
        type(field(expenses ? "ComboBox3" : "ComboBox8"), expenses ? "午餐" : "月薪");
        type(q<CalcEdit>(expenses ? "cxCalcEdit1" : "cxCalcEdit2"), amount);
    }
};

// The wide window's width: 917 pixels, less on a narrower screen (the offscreen screen is 800 wide).
int wideWidth() {
    return std::min(917, Form6->screen()->availableGeometry().width());
}

// Runs act once the rename dialog is up; act must close it.
void onRenameDialog(std::function<void()> act) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [poll, act] {
        if (Form8->isVisible()) {
            act();
            if (Form8->isVisible())
                Form8->reject(); // a failed check inside act must not leave the dialog waiting
            *poll = nullptr;
        } else {
            QTimer::singleShot(5, Form8, *poll);
        }
    };
    QTimer::singleShot(0, Form8, *poll);
}

void renameTo(const QString& name) {
    onRenameDialog([name] {
        QApplication::setActiveWindow(Form8);
        keys(Form8->Edit2, name);
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QTest::keyClick(Form8->Edit2, Qt::Key_Return); // "修改" is the default button
    });
}

} // namespace

class TestQuickEntry : public QObject {
    Q_OBJECT
private slots:
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void layoutAndCaptions();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void savedRecordReachesGridAndBars();
    void savedOutsidePeriodNotListed();
    void keysTypedDuringSave_data();
    void keysTypedDuringSave();
    void amountSavedAsTyped();
    void optionBoxes();
    void counterRestartsOnEachOpening();
    void refusedSaveLeavesNothingPending();
    void missingDayOfTheMonth();
    void leavingWithTypedValuesStoresNothing();
    void pagesFollowTheMainWindow();
    void leftPanelToggle();
    void matchingTurnsFieldsBlackOrRed_data();
    void matchingTurnsFieldsBlackOrRed();
    void categoryAndItemLinks();
    void codesOfNewCategoriesAndItems();
    void addingPersonsAndExisting();
    void deletions();
    void quotesInNames();
    void renamePersons();
    void renameMethodsAndNotes();
    void renameRefusals();
    void keyboardOnly();
    void closingRefreshesPickLists();
    void closedWhileFilling();
    void screenshots();
};

void TestQuickEntry::layoutAndCaptions() {
    QuickFixture f;
    f.open();
    QCOMPARE(Form6->windowTitle(), QString("收支快速录入窗口"));
    QCOMPARE(Form6->width(), wideWidth());
    auto* pages = f.q<QTabWidget>("cxPageControl1");
    QCOMPARE(pages->tabPosition(), QTabWidget::East);
    QCOMPARE(pages->tabText(0), QString("支出"));
    QCOMPARE(pages->tabText(1), QString("收入"));
    QStringList captions;
    for (const char* box : {"GroupBox3", "GroupBox12", "GroupBox4", "GroupBox5", "GroupBox2", "GroupBox23",
                            "GroupBox26", "GroupBox24", "GroupBox25", "GroupBox22"})
        captions << f.q<QGroupBox>(box)->title();
    QCOMPARE(captions, QStringList({"支出人", "支付方式", "支出类别", "支出项目", "备注", "收入人", "收入方式",
                                    "收入类别", "收入项目", "备注"}));
    QCOMPARE(f.q<QCheckBox>("CheckBox1")->text(), QString("弹出是否保存提示框"));
    QVERIFY(!f.q<QCheckBox>("CheckBox1")->isChecked() && f.q<QCheckBox>("CheckBox2")->isChecked() &&
            !f.q<QCheckBox>("CheckBox3")->isChecked());
    QVERIFY(!f.q<QCheckBox>("CheckBox4")->isChecked() && f.q<QCheckBox>("CheckBox5")->isChecked() &&
            !f.q<QCheckBox>("CheckBox6")->isChecked());
    QCOMPARE(f.q<QWidget>("Panel3")->accessibleName(), QString("已录入         条支出数据"));
    QCOMPARE(f.q<QWidget>("Panel5")->accessibleName(), QString("已录入         条收入数据"));
    QVERIFY(f.q<QLineEdit>("Edit1")->isReadOnly());
    QCOMPARE(f.q<QLineEdit>("Edit1")->parentWidget()->objectName(), QString("Panel3"));
    QCOMPARE(f.q<QToolButton>("SpeedButton1")->text(), QString("＜＝隐藏左栏"));
    QCOMPARE(f.q<QToolButton>("SpeedButton7")->text(), QString("＜＝隐藏左栏"));
    QCOMPARE(f.q<QDateEdit>("DateTimePicker1")->date(), QDate(2024, 4, 30));
    // Each list and its drop-down hold the same entries in id order; the four person controls are equal.
    const QStringList people{"张三", "李四", "Bob"};
    for (const char* l : {"ListBox2", "ListBox7"})
        QCOMPARE(f.list(l)->entries(), people);
    for (const char* c : {"ComboBox1", "ComboBox6"})
        QCOMPARE(f.field(c)->entries(), people);
    QCOMPARE(f.list("ListBox5")->entries(), QStringList({"现金", "微信"}));
    QCOMPARE(f.field("ComboBox4")->entries(), QStringList({"现金", "微信"}));
    QCOMPARE(f.list("ListBox3")->entries(), QStringList({"餐饮", "交通"}));
    QCOMPARE(f.list("ListBox1")->entries(), QStringList({"午饭"}));
    QCOMPARE(f.list("ListBox10")->entries(), QStringList({"工资卡"}));
    QCOMPARE(f.list("ListBox6")->entries(), QStringList({"年终"}));
    QCOMPARE(f.list("ListBox8")->entries(), QStringList({"工资"}));
    QVERIFY(f.list("ListBox4")->entries().isEmpty() && f.list("ListBox9")->entries().isEmpty());
    // Every control a user reaches is named for assistive tools.
    for (QWidget* w : Form6->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(Form6) &&
            (qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w) || qobject_cast<QLineEdit*>(w)) &&
            !qobject_cast<QComboBox*>(w->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    f.close();
}

void TestQuickEntry::saveChecksInOrder_data() {
    QTest::addColumn<bool>("expenses");
    QTest::newRow("支出") << true;
    QTest::newRow("收入") << false;
}

// Each check in its order, with its message and the field it puts the focus into; nothing stored until all pass.
void TestQuickEntry::saveChecksInOrder() {
    QFETCH(bool, expenses);
    QuickFixture f;
    if (!expenses)
        Form1->cxTabSheet1->cxPageControl6->setCurrentIndex(1);
    f.open();
    const QString w = expenses ? "支出" : "收入";
    const char* save = expenses ? "BitBtn1" : "BitBtn2";
    DictCombo* person = f.field(expenses ? "ComboBox1" : "ComboBox6");
    DictCombo* method = f.field(expenses ? "ComboBox4" : "ComboBox10");
    DictCombo* category = f.field(expenses ? "ComboBox2" : "ComboBox7");
    DictCombo* item = f.field(expenses ? "ComboBox3" : "ComboBox8");
    auto* amount = f.q<CalcEdit>(expenses ? "cxCalcEdit1" : "cxCalcEdit2");
    const QString methodWord = w + "方式"; // the group is captioned "支付方式", the messages say "支出方式"
    const struct {
        QWidget* set;
        QString text;
        QString message;
        QWidget* focus;
    } steps[] = {
        {nullptr, {}, "请选择[" + w + "人]！", person},
        {person, "王五", "请先保存[" + w + "人]！", person},
        {person, "  张三 ", "请选择[" + methodWord + "]！", method},
        {method, "刷卡", "请先保存[" + methodWord + "]！", method},
        {method, expenses ? "现金" : "工资卡", "请选择[" + w + "类别]！", category},
        {category, "新类别", "请先保存[" + w + "类别]！", category},
        {category, expenses ? "餐饮" : "工资", "请选择[" + w + "项目]！", item},
        {item, "新项目", "请先保存[" + w + "项目]！", item},
        {item, expenses ? "午餐" : "月薪", "请填写[" + w + "金额]！", amount},
        {amount, "12元", "[" + w + "金额]“12元”不是有效的数字，请重新填写！", amount},
        {amount, "1000000000000", "[" + w + "金额]太大（达到一万亿），请检查是否输错！", amount},
    };
    for (const auto& s : steps) {
        if (s.set)
            f.type(s.set, s.text);
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        f.press(save);
        QCOMPARE(f.lastMessage(), s.message);
        QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
        QCOMPARE(MsgBox::shown().last().caption, QString("Zorvane"));
        QVERIFY2(f.hasFocus(s.focus), qPrintable(s.message));
        QCOMPARE(f.count("select count(*) from expenses") + f.count("select count(*) from sincome"), 0);
        QCOMPARE(f.q<QLineEdit>(expenses ? "Edit1" : "Edit2")->text(), QString("0"));
    }
    // A note over its width is refused; a note typed freely (red) and an amount of 0 pass.
    f.type(amount, "0");
    DictCombo* note = f.field(expenses ? "ComboBox5" : "ComboBox9");
    f.type(note, QString("注").repeated(256));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press(save);
    QVERIFY2(f.lastMessage().startsWith("[备注]最多255个字符"), qPrintable(f.lastMessage()));
    QVERIFY(f.hasFocus(note));
    f.type(note, " 随手记 ");
    QVERIFY(note->isNew());
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press(save);
    QCOMPARE(f.lastMessage(), w + "数据录入成功！");
    const QString table = expenses ? "expenses" : "sincome";
    QCOMPARE(f.count("select count(*) from " + table +
                     " where teller = '张三' and beizhu = '随手记' and moneye = 0 "
                     "and datee = '2024-04-30'"),
             1);
    QCOMPARE(f.q<QLineEdit>(expenses ? "Edit1" : "Edit2")->text(), QString("1"));
    f.close();
}

// A value typed and saved at once, without leaving its field, is saved; the row shows in the main window's grid
// and the day bars are recomputed.
void TestQuickEntry::savedRecordReachesGridAndBars() {
    QuickFixture f;
    {
        DM->ADOCon.exec("insert into expenses(datee, teller, moneye) values('2024-04-02', '李四', 30)");
        Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(1);
        Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(0);
    }
    DataGrid* grid = GuiTestDb::find<DataGrid>("DBGridEh1");
    const int rows = grid->model()->rowCount();
    f.open();
    f.q<QDateEdit>("DateTimePicker1")->setDate(QDate(2024, 4, 10));
    QCOMPARE(f.q<QCalendarWidget>("MonthCalendar1")->selectedDate(), QDate(2024, 4, 10));
    f.fillRecord(true, "90");
    QVERIFY(f.hasFocus(f.q<CalcEdit>("cxCalcEdit1")));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::None);
    QCOMPARE(MsgBox::shown().last().caption, QString("Zorvane"));
    QCOMPARE(f.count("select count(*) from expenses where moneye = 90 and datee = '2024-04-10' and item = '午餐' "
                     "and leibie = '餐饮' and zffs = '现金'"),
             1);
    QCOMPARE(grid->model()->rowCount(), rows + 1);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    QCOMPARE(DM->ADOQ->asFloat("moneye"), 90.0);
    QCOMPARE(GuiTestDb::find<DayBar>("cxProgressBar11")->position(), 75.0); // 90 of 120 on the 10th
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("1"));
    // The fields keep their values without "保存后清空数据"; the calendar followed the picker.
    QCOMPARE(f.field("ComboBox1")->currentText(), QString("张三"));
    f.close();
}

// A record dated outside the period the main window shows is stored, but that grid and its footer keep to
// their period.
void TestQuickEntry::savedOutsidePeriodNotListed() {
    QuickFixture f;
    DM->ADOCon.exec("insert into expenses(datee, teller, moneye) values('2024-04-02', '李四', 30)");
    Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(1);
    Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(0); // 本月: April
    DataGrid* grid = GuiTestDb::find<DataGrid>("DBGridEh1");
    QCOMPARE(grid->model()->rowCount(), 1);
    f.open();
    auto* picker = f.q<QDateEdit>("DateTimePicker1");
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker, "2024-3-15");
    QCOMPARE(picker->date(), QDate(2024, 3, 15));
    f.fillRecord(true, "20");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.lastMessage(), QString("支出数据录入成功！"));
    QCOMPARE(f.count("select count(*) from expenses where datee = '2024-03-15' and moneye = 20"), 1);
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("1"));
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->footerText(7), QString("￥30.00 "));
    // One dated in the period shows at once.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker, "2024-4-15");
    f.fillRecord(true, "5");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->footerText(7), QString("￥35.00 "));
    f.close();
}

// Keys that arrive while a save runs (here while the day bars are recomputed, as a message box's own event
// loop or the window's refocusing lets them through) go, in order, to the field where the next record starts;
// after a refused save they are dropped: they never land in the field that happened to have the focus.
void TestQuickEntry::keysTypedDuringSave_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("report");
    QTest::newRow("stored, success message") << "12" << true;
    QTest::newRow("stored, no message") << "12" << false;
    QTest::newRow("refused amount") << "12x" << true;
}

void TestQuickEntry::keysTypedDuringSave() {
    QFETCH(QString, amount);
    QFETCH(bool, report);
    QuickFixture f;
    f.open();
    f.q<QCheckBox>("CheckBox2")->setChecked(report);
    f.fillRecord(true, amount);
    auto* amountField = f.q<CalcEdit>("cxCalcEdit1");
    const bool stored = amount == "12";
    // "bob", Tab, "5": typed at once after Enter, while the save is still busy.
    QWindow* window = Form6->windowHandle();
    bool typed = false;
    // Typed as the bars follow the saved record, that is while the save runs.
    const QMetaObject::Connection typing = QObject::connect(DM, &TDM::recordsChanged, [&] {
        if (!typed) {
            typed = true;
            for (Qt::Key k : {Qt::Key_B, Qt::Key_O, Qt::Key_B, Qt::Key_Tab, Qt::Key_5})
                QTest::keyClick(window, k);
        }
    });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(typing); });
    if (stored && report)
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
    if (!stored) {
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        // A refused save has no bars to recompute: the keys come while its message shows.
        QTimer::singleShot(0, Form6, [&] {
            typed = true;
            for (Qt::Key k : {Qt::Key_B, Qt::Key_O, Qt::Key_B, Qt::Key_Tab, Qt::Key_5})
                QTest::keyClick(window, k);
        });
    }
    QTest::keyClick(window, Qt::Key_Return);
    QApplication::processEvents();
    QVERIFY(typed);
    if (stored) {
        QCOMPARE(f.count("select count(*) from expenses where moneye = 12"), 1);
        QCOMPARE(f.field("ComboBox1")->currentText(), QString("bob")); // replaced, not added to
        QVERIFY(!f.field("ComboBox1")->isNew());
        QVERIFY(f.hasFocus(f.field("ComboBox4")));
        QCOMPARE(f.field("ComboBox4")->currentText(), QString("5"));
        QCOMPARE(amountField->text(), Format::money(12));
    } else {
        QCOMPARE(f.lastMessage(), QString("[支出金额]“12x”不是有效的数字，请重新填写！"));
        QCOMPARE(f.count("select count(*) from expenses"), 0);
        QCOMPARE(amountField->text(), QString("12x"));
        QVERIFY(f.hasFocus(amountField));
        QCOMPARE(f.field("ComboBox1")->currentText(), QString("张三"));
    }
    f.close();
}

// The field shows the amount as money; the record gets the amount typed, not the rounded display.
void TestQuickEntry::amountSavedAsTyped() {
    QuickFixture f;
    f.open();
    f.q<QDateEdit>("DateTimePicker1")->setDate(QDate(2024, 4, 10));
    f.fillRecord(true, "1.005");
    CalcEdit* amount = f.q<CalcEdit>("cxCalcEdit1");
    emit amount->editingFinished();
    QCOMPARE(amount->text(), Format::money(1.005));
    emit amount->editingFinished(); // leaving the field again reads nothing back from the display
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(MsgBox::shown().last().text, QString("支出数据录入成功！"));
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses").toDouble(), 1.005);

    // An amount typed again after that is what counts.
    f.fillRecord(true, "2.5");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses order by id desc").toDouble(), 2.5);
}

void TestQuickEntry::optionBoxes() {
    QuickFixture f;
    f.open();
    f.fillRecord(true);
    f.q<QCheckBox>("CheckBox1")->setChecked(true);
    MsgBox::queueAnswer(MsgBox::Answer::No);
    f.press("BitBtn1");
    QCOMPARE(MsgBox::shown().last().text, QString("真的要录入该条支出数据吗"));
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Question);
    QCOMPARE(f.count("select count(*) from expenses"), 0);
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("0"));
    QCOMPARE(f.field("ComboBox3")->currentText(), QString("午餐"));
    // Yes with no success box and clearing: the date stays, the five fields and the amount are empty.
    f.q<QCheckBox>("CheckBox2")->setChecked(false);
    f.q<QCheckBox>("CheckBox3")->setChecked(true);
    f.q<QDateEdit>("DateTimePicker1")->setDate(QDate(2024, 4, 7));
    f.type(f.field("ComboBox5"), "自由备注");
    MsgBox::clearShown();
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.press("BitBtn1");
    QCOMPARE(MsgBox::shown().size(), 1); // the question only
    QCOMPARE(f.count("select count(*) from expenses where datee = '2024-04-07'"), 1);
    for (const char* c : {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5"})
        QVERIFY2(f.field(c)->currentText().isEmpty(), c);
    QVERIFY(f.q<CalcEdit>("cxCalcEdit1")->text().isEmpty());
    QCOMPARE(f.q<QDateEdit>("DateTimePicker1")->date(), QDate(2024, 4, 7));
    QVERIFY(f.field("ComboBox5")->isNew()); // markers stay
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("1"));
    f.close();
}

void TestQuickEntry::counterRestartsOnEachOpening() {
    QuickFixture f;
    f.open();
    f.q<QDateEdit>("DateTimePicker2")->setDate(QDate(2024, 4, 3));
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    for (int i = 0; i < 2; ++i) {
        f.fillRecord(false);
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        f.press("BitBtn2");
    }
    QCOMPARE(f.q<QLineEdit>("Edit2")->text(), QString("2"));
    QCOMPARE(Form6->IncomeSavedCount(), 2);
    f.close();
    f.open();
    QCOMPARE(f.q<QLineEdit>("Edit2")->text(), QString("0"));
    QCOMPARE(Form6->IncomeSavedCount(), 0);
    QVERIFY(f.field("ComboBox6")->currentText().isEmpty());
    QCOMPARE(f.q<QDateEdit>("DateTimePicker2")->date(), QDate(2024, 4, 3)); // not reset to today
    f.close();
}

// A row the database refuses is cancelled: the error is shown, the counter stays, the fields keep their values,
// and the next save stores one record, not two.
void TestQuickEntry::refusedSaveLeavesNothingPending() {
    QuickFixture f;
    GuiTestDb::refuse(DM->ADOCon, "refuse", "before insert", "expenses", {}, "磁盘已满");
    f.open();
    f.fillRecord(true, "8");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Critical);
    QVERIFY2(f.lastMessage().contains("磁盘已满"), qPrintable(f.lastMessage()));
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("0"));
    QCOMPARE(f.field("ComboBox3")->currentText(), QString("午餐"));
    GuiTestDb::dropRefusal(DM->ADOCon, "refuse", "expenses");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(f.lastMessage(), QString("支出数据录入成功！"));
    f.close();
    Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(3); // a move of the main grid stores nothing more
    QCOMPARE(f.count("select count(*) from expenses"), 1);
}

void TestQuickEntry::missingDayOfTheMonth() {
    QuickFixture f;
    Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(31); // "31" in April: the grid is closed
    f.open();
    f.fillRecord(true);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QVERIFY2(f.lastMessage().contains("本月没有的日期（31日）"), qPrintable(f.lastMessage()));
    QCOMPARE(f.count("select count(*) from expenses"), 0);
    QCOMPARE(f.q<QLineEdit>("Edit1")->text(), QString("0"));
    f.close();
}

void TestQuickEntry::leavingWithTypedValuesStoresNothing() {
    QuickFixture f;
    f.open();
    f.fillRecord(true);
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.fillRecord(false);
    f.close();
    QVERIFY(!Form6->isVisible());
    Form1->cxTabSheet1->cxPageControl6->setCurrentIndex(0);
    Form1->cxTabSheet1->cxPageControl2->setCurrentIndex(2);
    QCOMPARE(f.count("select count(*) from expenses") + f.count("select count(*) from sincome"), 0);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    // Escape does not close the window and throw away what was typed.
    f.open();
    f.type(f.field("ComboBox1"), "张三");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(Form6->isVisible());
    QCOMPARE(f.field("ComboBox1")->currentText(), QString("张三"));
    f.close();
}

void TestQuickEntry::pagesFollowTheMainWindow() {
    QuickFixture f;
    Form1->cxTabSheet1->cxPageControl6->setCurrentIndex(1);
    f.open();
    auto* pages = f.q<QTabWidget>("cxPageControl1");
    QCOMPARE(pages->currentIndex(), 1);
    pages->setCurrentIndex(0);
    QCOMPARE(Form1->cxTabSheet1->cxPageControl6->currentIndex(), 0);
    pages->setCurrentIndex(1);
    QCOMPARE(Form1->cxTabSheet1->cxPageControl6->currentIndex(), 1);
    f.close();
    Form1->cxTabSheet1->cxPageControl6->setCurrentIndex(0);
    f.open();
    QCOMPARE(pages->currentIndex(), 0);
    f.close();
}

void TestQuickEntry::leftPanelToggle() {
    QuickFixture f;
    f.open();
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.press("SpeedButton7");
    QCOMPARE(Form6->width(), 292);
    QCOMPARE(f.q<QToolButton>("SpeedButton7")->text(), QString("＜＝隐藏左栏"));
    QCOMPARE(f.q<QToolButton>("SpeedButton1")->text(), QString("＝＞显示左栏"));
    QVERIFY(f.q<QWidget>("Panel4")->isVisible()); // the right panel fits
    QWidget* right = f.q<QWidget>("Panel4");
    QVERIFY(right->mapTo(Form6, QPoint(right->width(), right->height())).x() <= Form6->width());
    f.close();
    f.open(); // the width persists between openings
    QCOMPARE(Form6->width(), 292);
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    f.press("SpeedButton1");
    QCOMPARE(Form6->width(), wideWidth());
    QCOMPARE(f.q<QToolButton>("SpeedButton1")->text(), QString("＜＝隐藏左栏"));
    QVERIFY(f.q<QWidget>("Panel1")->isVisible());
    f.close();
}

void TestQuickEntry::matchingTurnsFieldsBlackOrRed_data() {
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected"); // empty: red, nothing selected
    QTest::newRow("person, other case, blanks") << "ComboBox1"
                                                << "ListBox2"
                                                << "  bob "
                                                << "Bob";
    QTest::newRow("person, one letter more") << "ComboBox1"
                                             << "ListBox2"
                                             << "bobb"
                                             << "";
    QTest::newRow("income person") << "ComboBox6"
                                   << "ListBox7"
                                   << "李四"
                                   << "李四";
    QTest::newRow("method") << "ComboBox4"
                            << "ListBox5"
                            << "微信 "
                            << "微信";
    QTest::newRow("income method of the other kind") << "ComboBox10"
                                                     << "ListBox10"
                                                     << "现金"
                                                     << "";
    QTest::newRow("note") << "ComboBox5"
                          << "ListBox1"
                          << "午饭"
                          << "午饭";
    QTest::newRow("category") << "ComboBox2"
                              << "ListBox3"
                              << " 交通"
                              << "交通";
    QTest::newRow("category new") << "ComboBox2"
                                  << "ListBox3"
                                  << "交"
                                  << "";
}

void TestQuickEntry::matchingTurnsFieldsBlackOrRed() {
    QFETCH(QString, fieldName);
    QFETCH(QString, listName);
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    QuickFixture f;
    f.open();
    if (fieldName == "ComboBox6" || fieldName == "ComboBox10")
        f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    DictCombo* c = f.field(fieldName.toLatin1().constData());
    DictList* l = f.list(listName.toLatin1().constData());
    f.type(c, typed);
    QCOMPARE(c->isNew(), selected.isEmpty());
    QCOMPARE(l->selectedText(), selected);
    QCOMPARE(c->currentText(), typed); // typing is never rewritten
    if (!selected.isEmpty()) {
        // One letter more: red again and nothing selected.
        keys(c->lineEdit(), "x");
        QVERIFY(c->isNew());
        QCOMPARE(l->selectedRow(), -1);
        // A click in the list takes its entry and clears the marker.
        f.clickEntry(l, selected);
        QCOMPARE(c->currentText(), selected);
        QVERIFY(!c->isNew());
    }
    f.close();
}

void TestQuickEntry::categoryAndItemLinks() {
    QuickFixture f;
    f.open();
    DictCombo* category = f.field("ComboBox2");
    DictCombo* item = f.field("ComboBox3");
    DictList* items = f.list("ListBox4");
    f.type(item, "旧文字");
    // A category click fills the items in id order and clears the item text.
    f.clickEntry(f.list("ListBox3"), "餐饮");
    QCOMPARE(category->currentText(), QString("餐饮"));
    QCOMPARE(items->entries(), QStringList({"早餐", "午餐"}));
    QCOMPARE(item->entries(), QStringList({"早餐", "午餐"}));
    QVERIFY(item->currentText().isEmpty());
    // Typing an item of another category switches the category, fills its items and selects the item.
    f.type(item, "公交");
    QCOMPARE(category->currentText(), QString("交通"));
    QCOMPARE(f.list("ListBox3")->selectedText(), QString("交通"));
    QCOMPARE(items->entries(), QStringList({"公交"}));
    QCOMPARE(items->selectedText(), QString("公交"));
    QVERIFY(!category->isNew() && !item->isNew());
    // An item that does not exist is red and leaves the category.
    keys(item->lineEdit(), "车");
    QVERIFY(item->isNew());
    QCOMPARE(category->currentText(), QString("交通"));
    QCOMPARE(items->selectedRow(), -1);
    // The item drop-down follows the category field, also when it was typed.
    f.type(category, "餐饮");
    QVERIFY(item->currentText().isEmpty());
    QCOMPARE(items->entries(), QStringList({"早餐", "午餐"}));
    item->showPopup();
    QCOMPARE(item->entries(), QStringList({"早餐", "午餐"}));
    item->hidePopup();
    // A category that does not exist: red, no items, no item text; the drop-down offers nothing.
    f.type(item, "早餐");
    f.type(category, "不存在");
    QVERIFY(category->isNew());
    QVERIFY(items->entries().isEmpty());
    QVERIFY(item->currentText().isEmpty());
    item->showPopup();
    QVERIFY(item->entries().isEmpty());
    item->hidePopup();
    // Picking a category from its drop-down selects it in the list, fills the items, clears the item text.
    f.type(item, "旧文字");
    category->setCurrentIndex(1);
    emit category->activated(1);
    QCOMPARE(f.list("ListBox3")->selectedText(), QString("交通"));
    QCOMPARE(items->entries(), QStringList({"公交"}));
    QVERIFY(item->currentText().isEmpty());
    QVERIFY(!category->isNew());
    // Picking from the drop-down selects the list entry; leaving a field does not count as a pick.
    f.clickEntry(f.list("ListBox3"), "交通");
    item->setCurrentIndex(0);
    emit item->activated(0);
    QCOMPARE(items->selectedText(), QString("公交"));
    f.type(category, "交通");
    f.type(item, "新项");
    QApplication::setActiveWindow(Form6); // the drop-downs above took the activation
    category->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(f.hasFocus(item));
    QCOMPARE(item->currentText(), QString("新项"));
    category->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier); // adds nothing: it exists
    QCOMPARE(item->currentText(), QString("新项"));
    f.close();
}

// Codes: "01" first, then one more than the most recently added, within the category for items.
void TestQuickEntry::codesOfNewCategoriesAndItems() {
    QuickFixture f(false);
    f.open();
    auto addCategory = [&](const QString& name) {
        f.type(f.field("ComboBox2"), name);
        f.press("SpeedButton3");
    };
    auto addItem = [&](const QString& name) {
        f.type(f.field("ComboBox3"), name);
        f.press("SpeedButton4");
    };
    addCategory("甲");
    QCOMPARE(DM->ADOCon.scalar("select bianma from leibie where leibie = '甲'").toString(), QString("01"));
    QCOMPARE(f.list("ListBox3")->selectedText(), QString("甲"));
    QVERIFY(!f.field("ComboBox2")->isNew());
    addItem("甲一");
    addItem("甲二");
    QCOMPARE(f.list("ListBox4")->entries(), QStringList({"甲一", "甲二"}));
    QCOMPARE(f.list("ListBox4")->selectedText(), QString("甲二"));
    QVERIFY(!f.field("ComboBox3")->isNew());
    DM->ADOCon.exec("insert into leibie(bianma, leibie) values('09', '丙')");
    addCategory("乙");
    QVERIFY(f.list("ListBox4")->entries().isEmpty()); // a new category empties the items
    QVERIFY(f.field("ComboBox3")->currentText().isEmpty());
    addItem("乙一");
    addCategory("丁");
    QCOMPARE(f.joined("bianma", "leibie"), QString("01,09,10,11"));
    QCOMPARE(f.joined("fbianma || zbianma", "xiangmu"), QString("0101,0102,1001"));
    // An item is added only under a category that exists; an empty category is asked for first.
    f.type(f.field("ComboBox2"), "戊");
    f.type(f.field("ComboBox3"), "戊一");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("SpeedButton4");
    QCOMPARE(f.lastMessage(), QString("你所输入的[支出类别]是新的，请先保存[支出类别]！"));
    QVERIFY(f.hasFocus(f.field("ComboBox2")));
    f.type(f.field("ComboBox2"), " ");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("SpeedButton4");
    QCOMPARE(f.lastMessage(), QString("请先选择[支出类别]！"));
    // Income categories count on their own.
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.type(f.field("ComboBox7"), "薪");
    f.press("SpeedButton9");
    QCOMPARE(DM->ADOCon.scalar("select bianma from sleibie").toString(), QString("01"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.type(f.field("ComboBox8"), "  ");
    f.press("SpeedButton10");
    QCOMPARE(f.lastMessage(), QString("请输入新的[收入项目]！"));
    QVERIFY(f.hasFocus(f.field("ComboBox8")));
    f.close();
}

void TestQuickEntry::addingPersonsAndExisting() {
    QuickFixture f;
    f.open();
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.type(f.field("ComboBox1"), "王五");
    f.type(f.field("ComboBox6"), "王五");
    QVERIFY(f.field("ComboBox1")->isNew() && f.field("ComboBox6")->isNew());
    f.press("SpeedButton8");
    const QStringList people{"张三", "李四", "Bob", "王五"};
    for (const char* l : {"ListBox2", "ListBox7"})
        QCOMPARE(f.list(l)->entries(), people);
    for (const char* c : {"ComboBox1", "ComboBox6"})
        QCOMPARE(f.field(c)->entries(), people);
    QCOMPARE(f.list("ListBox7")->selectedText(), QString("王五"));
    QCOMPARE(f.list("ListBox2")->selectedRow(), -1);
    QVERIFY(!f.field("ComboBox6")->isNew());
    QVERIFY(f.field("ComboBox1")->isNew());
    // Adding what is already there: nothing happens, nothing is said.
    f.press("SpeedButton8");
    QCOMPARE(f.list("ListBox7")->count(), 4);
    QCOMPARE(f.count("select count(*) from people"), 4);
    // Empty text is refused with focus on the field.
    f.type(f.field("ComboBox6"), "   ");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("SpeedButton8");
    QCOMPARE(f.lastMessage(), QString("请输入新的[收入人]！"));
    QVERIFY(f.hasFocus(f.field("ComboBox6")));
    // Another copy added a method: the list lacks it, the field is red; "保存" lists it and clears the marker.
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    DM->ADOCon.exec("insert into zffs(zffs) values('支付宝')");
    f.type(f.field("ComboBox4"), "支付宝");
    QVERIFY(f.field("ComboBox4")->isNew());
    f.press("SpeedButton6");
    QCOMPARE(f.list("ListBox5")->entries(), QStringList({"现金", "微信", "支付宝"}));
    QCOMPARE(f.count("select count(*) from zffs"), 3);
    QVERIFY(!f.field("ComboBox4")->isNew());
    // A name over 50 characters is refused before it reaches the table.
    f.type(f.field("ComboBox4"), QString("长").repeated(51));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("SpeedButton6");
    QVERIFY2(f.lastMessage().startsWith("[支出方式]最多50个字符"), qPrintable(f.lastMessage()));
    QVERIFY(f.hasFocus(f.field("ComboBox4")));
    const struct {
        int page;
        const char* field;
        const char* button;
        const char* message;
    } empty[] = {{0, "ComboBox4", "SpeedButton6", "请输入新的[支出方式]！"},
                 {0, "ComboBox5", "SpeedButton5", "请输入新的[备注]！"},
                 {0, "ComboBox2", "SpeedButton3", "请输入新的[支出类别]！"},
                 {1, "ComboBox10", "SpeedButton12", "请输入新的[收入方式]！"},
                 {1, "ComboBox9", "SpeedButton11", "请输入新的[备注]！"},
                 {1, "ComboBox7", "SpeedButton9", "请输入新的[收入类别]！"}};
    for (const auto& e : empty) {
        f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(e.page);
        f.type(f.field(e.field), " ");
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        f.press(e.button);
        QCOMPARE(f.lastMessage(), QString(e.message));
        QVERIFY(f.hasFocus(f.field(e.field)));
    }
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    // A note of the same text goes to its own kind's table only.
    f.type(f.field("ComboBox5"), "年终");
    f.press("SpeedButton5");
    QCOMPARE(f.count("select count(*) from beizhu where beizhu = '年终'"), 1);
    QCOMPARE(f.list("ListBox1")->entries(), QStringList({"午饭", "年终"}));
    f.close();
}

void TestQuickEntry::deletions() {
    QuickFixture f;
    f.open();
    // Nothing selected.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.q<QAction>("N5")->trigger();
    QCOMPARE(f.lastMessage(), QString("请选择需要删除的项！"));
    // A category whose items the list does not show is still refused: the database holds them.
    QVERIFY(f.list("ListBox4")->entries().isEmpty());
    f.list("ListBox3")->selectEntry("交通");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.q<QAction>("N2")->trigger();
    QCOMPARE(f.lastMessage(), QString("请先删除相关的[支出项目]！"));
    QCOMPARE(f.count("select count(*) from leibie where leibie = '交通'"), 1);
    // No leaves everything as it was.
    f.clickEntry(f.list("ListBox3"), "交通");
    f.clickEntry(f.list("ListBox4"), "公交");
    MsgBox::queueAnswer(MsgBox::Answer::No);
    f.q<QAction>("N3")->trigger();
    QCOMPARE(f.lastMessage(), QString("真的要删除[支出项目：公交]吗？"));
    QCOMPARE(f.list("ListBox4")->entries(), QStringList({"公交"}));
    QCOMPARE(f.field("ComboBox3")->currentText(), QString("公交"));
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.q<QAction>("N3")->trigger();
    QVERIFY(f.list("ListBox4")->entries().isEmpty());
    QVERIFY(f.field("ComboBox3")->entries().isEmpty());
    QVERIFY(f.field("ComboBox3")->currentText().isEmpty());
    f.clickEntry(f.list("ListBox3"), "交通");
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.q<QAction>("N2")->trigger();
    QCOMPARE(f.lastMessage(), QString("真的要删除[支出类别：交通]吗？"));
    QCOMPARE(f.list("ListBox3")->entries(), QStringList({"餐饮"}));
    QCOMPARE(f.field("ComboBox2")->entries(), QStringList({"餐饮"}));
    QCOMPARE(f.count("select count(*) from leibie"), 1);
    // A person deleted on the income page leaves the expense page's list too, and both person fields clear.
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.type(f.field("ComboBox1"), "张三");
    f.clickEntry(f.list("ListBox7"), "李四");
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.q<QAction>("N1")->trigger();
    QCOMPARE(f.lastMessage(), QString("真的要删除[收入人：李四]吗？"));
    for (const char* l : {"ListBox2", "ListBox7"})
        QCOMPARE(f.list(l)->entries(), QStringList({"张三", "Bob"}));
    for (const char* c : {"ComboBox1", "ComboBox6"}) {
        QCOMPARE(f.field(c)->entries(), QStringList({"张三", "Bob"}));
        QVERIFY(f.field(c)->currentText().isEmpty());
    }
    // Each entry deleted waits in the trash, in the order deleted.
    QCOMPARE(f.count("select count(*) from trash"), 3);
    QCOMPARE(f.joined("source || ':' || coalesce(xiangmu, leibie, xingming)", "trash"),
             QString("xiangmu:公交,leibie:交通,people:李四"));
    // A database error leaves the list as it was.
    f.clickEntry(f.list("ListBox10"), "工资卡");
    GuiTestDb::refuse(DM->ADOCon, "keep", "before delete", "ssyfs", {}, "不许删除");
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.q<QAction>("N6")->trigger();
    QVERIFY2(f.lastMessage().contains("不许删除"), qPrintable(f.lastMessage()));
    QCOMPARE(f.list("ListBox10")->entries(), QStringList({"工资卡"}));
    QCOMPARE(f.field("ComboBox10")->entries(), QStringList({"工资卡"}));
    f.close();
}

void TestQuickEntry::quotesInNames() {
    QuickFixture f;
    f.open();
    f.type(f.field("ComboBox2"), "O'Brien's");
    f.press("SpeedButton3");
    f.type(f.field("ComboBox3"), "Tom's 茶");
    f.press("SpeedButton4");
    f.clickEntry(f.list("ListBox3"), "餐饮");
    f.clickEntry(f.list("ListBox3"), "O'Brien's");
    QCOMPARE(f.list("ListBox4")->entries(), QStringList({"Tom's 茶"}));
    f.field("ComboBox3")->showPopup();
    QCOMPARE(f.field("ComboBox3")->entries(), QStringList({"Tom's 茶"}));
    f.field("ComboBox3")->hidePopup();
    f.type(f.field("ComboBox3"), "tom's 茶");
    QCOMPARE(f.field("ComboBox2")->currentText(), QString("O'Brien's"));
    QVERIFY(!f.field("ComboBox3")->isNew());
    f.type(f.field("ComboBox1"), "张三");
    f.type(f.field("ComboBox4"), "现金");
    f.type(f.q<CalcEdit>("cxCalcEdit1"), "1");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(f.count("select count(*) from expenses where leibie = 'O''Brien''s' and item = 'tom''s 茶'"), 1);
    // A person with an emoji (two UTF-16 units, one character) is added, matched and saved; the amount comes
    // from the calculator and shows as money.
    const QString emoji = QString("小明") + QString::fromUcs4(U"\U0001F600");
    f.type(f.field("ComboBox1"), emoji);
    f.press("SpeedButton2");
    QVERIFY(!f.field("ComboBox1")->isNew());
    f.type(f.field("ComboBox1"), " " + emoji + " ");
    QCOMPARE(f.list("ListBox2")->selectedText(), emoji);
    auto* amount = f.q<CalcEdit>("cxCalcEdit1");
    amount->showCalculator();
    for (const char* k : {"1", "2", "+", "3", "确定"})
        amount->pressKey(QString::fromUtf8(k));
    QCOMPARE(amount->text(), QString("￥15.00 "));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.press("BitBtn1");
    QCOMPARE(f.count("select count(*) from expenses where teller = '" + emoji + "' and moneye = 15"), 1);
    f.close();
}

// Persons: all four controls change; a field that showed another person keeps its text.
void TestQuickEntry::renamePersons() {
    QuickFixture f;
    f.open();
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.type(f.field("ComboBox1"), "李四");
    f.type(f.field("ComboBox6"), "张三");
    f.clickEntry(f.list("ListBox7"), "张三");
    renameTo("  张三丰 ");
    f.q<QAction>("N10")->trigger();
    QCOMPARE(Form8->Label1->text(), QString("支出人 / 收入人"));
    QCOMPARE(Form8->Edit1->text(), QString("张三"));
    QCOMPARE(f.lastMessage(), QString("修改成功"));
    QVERIFY(!Form8->isVisible());
    const QStringList people{"张三丰", "李四", "Bob"};
    for (const char* l : {"ListBox2", "ListBox7"})
        QCOMPARE(f.list(l)->entries(), people);
    for (const char* c : {"ComboBox1", "ComboBox6"})
        QCOMPARE(f.field(c)->entries(), people);
    QCOMPARE(f.field("ComboBox1")->currentText(), QString("李四"));
    QCOMPARE(f.field("ComboBox6")->currentText(), QString("张三丰"));
    QCOMPARE(f.count("select count(*) from people where xingming = '张三丰'"), 1);
    // A double-click names the page's kind of person; the dialog still renames the person.
    f.clickEntry(f.list("ListBox7"), "Bob");
    renameTo("O'Neil");
    QTest::mouseDClick(f.list("ListBox7")->viewport(), Qt::LeftButton, {},
                       f.list("ListBox7")->visualItemRect(f.list("ListBox7")->item(2)).center());
    QCOMPARE(Form8->Label1->text(), QString("收入人"));
    QCOMPARE(f.list("ListBox2")->entries().last(), QString("O'Neil"));
    QCOMPARE(f.count("select count(*) from people where xingming = 'O''Neil'"), 1);
    // "修改" and a double-click without a selected entry open nothing.
    f.list("ListBox5")->clearChoice();
    f.q<QAction>("N11")->trigger();
    QTest::mouseDClick(f.list("ListBox5")->viewport(), Qt::LeftButton, {}, QPoint(5, 150));
    QVERIFY(!Form8->isVisible());
    f.close();
}

void TestQuickEntry::renameMethodsAndNotes() {
    QuickFixture f;
    f.open();
    // The field follows only when it held the old name; a field typed red with the new name turns black.
    f.type(f.field("ComboBox4"), "刷卡");
    QVERIFY(f.field("ComboBox4")->isNew());
    f.list("ListBox5")->selectEntry("现金");
    renameTo("刷卡");
    f.q<QAction>("N11")->trigger();
    QCOMPARE(Form8->Label1->text(), QString("支付方式"));
    QCOMPARE(f.list("ListBox5")->entries(), QStringList({"刷卡", "微信"}));
    QCOMPARE(f.field("ComboBox4")->entries(), QStringList({"刷卡", "微信"}));
    QCOMPARE(f.field("ComboBox4")->currentText(), QString("刷卡"));
    QVERIFY(!f.field("ComboBox4")->isNew());
    f.type(f.field("ComboBox4"), "微信");
    f.list("ListBox5")->selectEntry("刷卡");
    renameTo("银行卡");
    f.q<QAction>("N11")->trigger();
    QCOMPARE(f.field("ComboBox4")->currentText(), QString("微信"));
    f.clickEntry(f.list("ListBox5"), "银行卡");
    renameTo("现金");
    f.q<QAction>("N11")->trigger();
    QCOMPARE(f.field("ComboBox4")->currentText(), QString("现金"));
    // Notes: the flag says which table; the other kind's note of the same text stays.
    DM->ADOCon.exec("insert into beizhu(beizhu) values('年终')");
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.clickEntry(f.list("ListBox6"), "年终");
    renameTo("年终奖");
    QTest::mouseDClick(f.list("ListBox6")->viewport(), Qt::LeftButton, {},
                       f.list("ListBox6")->visualItemRect(f.list("ListBox6")->item(0)).center());
    QCOMPARE(Form8->Label1->text(), QString("备注"));
    QCOMPARE(Form8->Edit3->text(), QString("1"));
    QCOMPARE(f.count("select count(*) from sbeizhu where beizhu = '年终奖'"), 1);
    QCOMPARE(f.count("select count(*) from beizhu where beizhu = '年终'"), 1);
    QCOMPARE(f.list("ListBox6")->entries(), QStringList({"年终奖"}));
    QCOMPARE(f.list("ListBox1")->entries(), QStringList({"午饭"}));
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    f.clickEntry(f.list("ListBox1"), "午饭");
    renameTo("午餐费");
    f.q<QAction>("N17")->trigger();
    QCOMPARE(Form8->Edit3->text(), QString("0"));
    QCOMPARE(f.count("select count(*) from beizhu where beizhu = '午餐费'"), 1);
    // A category renamed keeps its items.
    f.clickEntry(f.list("ListBox3"), "交通");
    renameTo("出行");
    f.q<QAction>("N13")->trigger();
    f.clickEntry(f.list("ListBox3"), "出行");
    QCOMPARE(f.list("ListBox4")->entries(), QStringList({"公交"}));
    f.close();
}

void TestQuickEntry::renameRefusals() {
    QuickFixture f;
    f.open();
    f.clickEntry(f.list("ListBox3"), "餐饮");
    f.clickEntry(f.list("ListBox4"), "午餐");
    onRenameDialog([&] {
        const struct {
            const char* typed;
            const char* message;
        } refused[] = {{"   ", "不能为空！"},
                       {"午餐", "已存在同名数据，不能修改！"},
                       {" 公交 ", "已存在同名数据，不能修改！"}}; // an item of any category counts
        for (const auto& r : refused) {
            Form8->Edit2->setText(r.typed);
            MsgBox::queueAnswer(MsgBox::Answer::Ok);
            QTest::mouseClick(Form8->BitBtn1, Qt::LeftButton);
            QCOMPARE(f.lastMessage(), QString(r.message));
            QVERIFY(Form8->isVisible());
            QCOMPARE(Form8->focusWidget(), Form8->Edit2);
        }
        // Another copy deleted the entry meanwhile: said plainly, not "修改成功".
        DM->ADOCon.exec("delete from xiangmu where xiangmu = '午餐'");
        Form8->Edit2->setText("午饭");
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QTest::mouseClick(Form8->BitBtn1, Qt::LeftButton);
    });
    f.q<QAction>("N15")->trigger();
    QVERIFY2(f.lastMessage().contains("没有修改任何数据"), qPrintable(f.lastMessage()));
    QVERIFY(!Form8->isVisible());
    QCOMPARE(f.count("select count(*) from xiangmu where xiangmu = '午饭'"), 0);
    // "退出" changes nothing; Edit2 starts empty at each showing.
    onRenameDialog([] {
        QVERIFY(Form8->Edit2->text().isEmpty());
        Form8->Edit2->setText("别的");
        QTest::mouseClick(Form8->BitBtn2, Qt::LeftButton);
    });
    f.q<QAction>("N15")->trigger();
    QCOMPARE(f.count("select count(*) from xiangmu where xiangmu = '别的'"), 0);
    f.close();
}

// A record from the keyboard alone: Tab through the fields, type names that pick list entries, Enter saves.
void TestQuickEntry::keyboardOnly() {
    QuickFixture f;
    f.open();
    const QStringList order{"ComboBox1", "ComboBox4", "ComboBox2", "ComboBox3", "ComboBox5", "cxCalcEdit1", "BitBtn1"};
    f.field("ComboBox1")->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(f.hasFocus(f.q<QWidget>(order[i].toLatin1().constData())), qPrintable(order[i]));
    }
    f.field("ComboBox1")->setFocus();
    const QStringList typed{"bob", "微信", "餐饮", "早餐", "", "15"};
    for (const QString& t : typed) {
        keys(QApplication::focusWidget(), t);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(!f.field("ComboBox1")->isNew());
    QCOMPARE(f.list("ListBox2")->selectedText(), QString("Bob"));
    // A new note is added with Ctrl+Enter in its field, then Enter in the amount field saves.
    f.field("ComboBox5")->setFocus();
    keys(QApplication::focusWidget(), "键盘");
    QVERIFY(f.field("ComboBox5")->isNew());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!f.field("ComboBox5")->isNew());
    QCOMPARE(f.count("select count(*) from beizhu where beizhu = '键盘'"), 1);
    f.q<CalcEdit>("cxCalcEdit1")->setFocus();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.lastMessage(), QString("支出数据录入成功！"));
    QCOMPARE(f.count("select count(*) from expenses where teller = 'Bob' and zffs = '微信' and item = '早餐' and "
                     "moneye = 15 and beizhu = '键盘'"),
             1);
    // Enter in a field of the income page saves that page's record.
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.fillRecord(false);
    f.field("ComboBox8")->setFocus();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(f.lastMessage(), QString("收入数据录入成功！"));
    QCOMPARE(f.count("select count(*) from sincome"), 1);
    f.close();
}

void TestQuickEntry::closingRefreshesPickLists() {
    QuickFixture f;
    f.open();
    f.type(f.field("ComboBox1"), "新人");
    f.press("SpeedButton2");
    f.type(f.field("ComboBox4"), "新方式");
    f.press("SpeedButton6");
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.type(f.field("ComboBox9"), "新备注");
    f.press("SpeedButton11");
    f.close();
    DataGrid* expenses = GuiTestDb::find<DataGrid>("DBGridEh1");
    DataGrid* incomes = GuiTestDb::find<DataGrid>("DBGridEh8");
    QVERIFY(expenses->pickItems(3).contains("新人"));
    QVERIFY(incomes->pickItems(3).contains("新人"));
    QVERIFY(expenses->pickItems(4).contains("新方式"));
    QVERIFY(incomes->pickItems(8).contains("新备注"));
    QVERIFY(DM->ADOQclass->isOpen() && DM->ADOQuery1->isOpen());
    QVERIFY(!DM->ADOQuery->isOpen() && !DM->ADOQuery2->isOpen());
}

// A close that arrives while the lists fill (queued events run between fills) still ends the modal run.
void TestQuickEntry::closedWhileFilling() {
    QuickFixture f;
    bool closed = false;
    QTimer::singleShot(0, Form6, [&] {
        closed = Form6->isVisible();
        Form6->reject();
    });
    QTest::mouseClick(GuiTestDb::find<QToolButton>("SpeedButton10"), Qt::LeftButton); // Form6->exec()
    QVERIFY(closed);
    QVERIFY(!Form6->isVisible());
}

// Pictures for a person to look at, written only when ZORVANE_SHOTS names a folder.
void TestQuickEntry::screenshots() {
    const QString dir = qEnvironmentVariable("ZORVANE_SHOTS");
    if (dir.isEmpty())
        QSKIP("ZORVANE_SHOTS not set");
    QDir().mkpath(dir);
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10)); // the program's own font
    QuickFixture f;
    QVERIFY(Form6->minimumSizeHint().height() <= Form6->height());
    f.open();
    f.clickEntry(f.list("ListBox3"), "餐饮");
    f.clickEntry(f.list("ListBox4"), "早餐");
    f.clickEntry(f.list("ListBox2"), "张三");
    f.type(f.field("ComboBox4"), "支付宝");
    f.type(f.q<CalcEdit>("cxCalcEdit1"), "25.5");
    f.field("ComboBox5")->setFocus();
    QVERIFY(Form6->grab().save(dir + "/expense-page.png"));
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
    f.clickEntry(f.list("ListBox8"), "工资");
    f.clickEntry(f.list("ListBox7"), "李四");
    QVERIFY(Form6->grab().save(dir + "/income-page.png"));
    f.press("SpeedButton7");
    QVERIFY(Form6->grab().save(dir + "/narrow-income.png"));
    f.q<QTabWidget>("cxPageControl1")->setCurrentIndex(0);
    QVERIFY(Form6->grab().save(dir + "/narrow-expense.png"));
    f.press("SpeedButton1");
    f.clickEntry(f.list("ListBox5"), "微信");
    onRenameDialog([dir] {
        keys(Form8->Edit2, "微信支付");
        Form8->grab().save(dir + "/rename-dialog.png");
        QTest::mouseClick(Form8->BitBtn2, Qt::LeftButton);
    });
    f.q<QAction>("N11")->trigger();
    f.close();
    QApplication::setFont(before);
}

QTEST_MAIN(TestQuickEntry)
#include "tst_quickentry.moc"
