// Start-up order, the main window's frame, its navigation and the exit question.
#include "ClickPanel.h"
#include "GuiTestDb.h"
#include "HintTime.h"
#include "TForm2.h"
#include "TForm3.h"
#include "TForm4.h"
#include "TForm5.h"
#include "TForm6.h"
#include "TForm8.h"
#include "TForm9.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// Each test slot first builds its own GuiTestDb, then reaches the program's objects through the
// globals Form1, Form5 and DM, or through db.find given an object name; navigationBar_data only
// supplies rows.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void objectsCreated();
    void navigationBar_data();
    void navigationBar();
    void panelToggle();
    void exitQuestion();
    void failedStartShowsOneMessage();
};

void TestMainWindow::objectsCreated() {
    GuiTestDb db;
    // The three lists run in parallel by index: objects[i] must exist, be named names[i] and be of
    // class classes[i], so a name or class swapped between two objects fails at that index.
    const QList<QObject*> objects = {Form5, Form1, DM, Form2, Form3, Form4, Form6, Form8, Form9};
    const QStringList names = {"Form5", "Form1", "DM", "Form2", "Form3", "Form4", "Form6", "Form8", "Form9"};
    const QStringList classes = {"TForm5", "TForm1", "TDM", "TForm2", "TForm3", "TForm4", "TForm6", "TForm8", "TForm9"};
    for (int i = 0; i < objects.size(); ++i) {
        QVERIFY(objects[i]);
        QCOMPARE(objects[i]->objectName(), names[i]);
        QCOMPARE(QString(objects[i]->metaObject()->className()), classes[i]);
    }
    QVERIFY(DM->ADOCon.isOpen());
    QVERIFY(DM->ADOQclass->isOpen() && DM->ADOQusers->isOpen() && DM->ADOQuery1->isOpen());
    QCOMPARE(Form1->windowTitle(), QString("Zorvane"));
    QCOMPARE(HintTime::current(), 10000);

    auto* pages = db.find<QTabWidget>("cxPageControl1");
    QStringList tabs;
    // Each entry joins a tab's caption and its page's object name with a slash, so one comparison
    // fixes both the tab order and which page each caption belongs to.
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->tabText(i) + "/" + pages->widget(i)->objectName();
    QCOMPARE(tabs, QStringList({"收支录入/cxTabSheet1", "收支查询/cxTabSheet4", "报表查询/cxTabSheet39",
                                "系统管理/cxTabSheet42"}));
    QCOMPARE(pages->currentWidget()->objectName(), QString("cxTabSheet1"));
    // Panel 0 carries the 用户[] text with nothing between the brackets, and panel 1 is empty.
    QCOMPARE(Form1->statusPanelText(0), QString("用户[]"));
    QCOMPARE(Form1->statusPanelText(1), QString());

    Form5->start();
    // QTRY_VERIFY retries until Form1 shows, so start() may hand over to the main window through
    // the event loop rather than at once.
    QTRY_VERIFY(Form1->isVisible());
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isMaximized());
    QVERIFY(pages->tabBar()->isVisible()); // the page tabs show too
}

void TestMainWindow::navigationBar_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("page");
    QTest::newRow("收支查询") << "dxNavBar1Item5"
                              << "收支查询"
                              << "cxTabSheet4";
    QTest::newRow("报表查询") << "dxNavBar1Item9"
                              << "报表查询"
                              << "cxTabSheet39";
    QTest::newRow("系统管理") << "dxNavBar1Item10"
                              << "系统管理"
                              << "cxTabSheet42";
    QTest::newRow("收支录入") << "dxNavBar1Item4"
                              << "收支录入"
                              << "cxTabSheet1";
}

void TestMainWindow::navigationBar() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, page);
    GuiTestDb db;
    Form1->show();
    auto* pages = db.find<QTabWidget>("cxPageControl1");
    // Index 2 is cxTabSheet39, so every row except 报表查询 proves that its click moved the page; for
    // 报表查询 the check only shows that the page stayed put.
    pages->setCurrentIndex(2);
    auto* button = db.find<QToolButton>(item.toLatin1().constData());
    QCOMPARE(button->text(), caption);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(pages->currentWidget()->objectName(), page);
    // Items 1 to 3 must exist whichever row runs; item 3 is the 退出 button that exitQuestion
    // clicks.
    for (const char* help : {"dxNavBar1Item1", "dxNavBar1Item2", "dxNavBar1Item3"})
        QVERIFY(db.find<QToolButton>(help));
    QCOMPARE(db.find<QToolButton>("dxNavBar1Item3")->text(), QString("退出"));
}

void TestMainWindow::panelToggle() {
    GuiTestDb db;
    Form1->show();
    QWidget* left = db.find("Panel1");
    QVERIFY(left->isVisible());
    QTest::mouseClick(db.find("Panel2"), Qt::LeftButton);
    QVERIFY(!left->isVisible());
    auto* pages = db.find<QTabWidget>("cxPageControl1");
    // The click lands in the centre of tab 3's rectangle, so the switch goes through the tab bar
    // itself rather than setCurrentIndex.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(3).center());
    QCOMPARE(pages->currentIndex(), 3); // pages still switch by their tabs
    QTest::mouseClick(db.find("Panel14"), Qt::LeftButton);
    QVERIFY(left->isVisible());
    QVERIFY(db.find("dxNavBar1")->isVisible());
}

void TestMainWindow::exitQuestion() {
    GuiTestDb db;
    Form1->show();
    // The answer is queued before the click that raises the question, so the No is ready when the
    // box comes up; the window and the connection must then be left as they were.
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::mouseClick(db.find<QToolButton>("dxNavBar1Item3"), Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QString("真的要退出Zorvane吗？"));
    QCOMPARE(MsgBox::shown()[0].caption, QString("Zorvane"));
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Question);
    QVERIFY(Form1->isVisible());
    QVERIFY(DM->ADOCon.isOpen());

    // A queued Yes lets Form1->close() return true, after which the window is hidden and DM's
    // connection is closed.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Form1->close());
    QVERIFY(!Form1->isVisible());
    QVERIFY(!DM->ADOCon.isOpen());
}

void TestMainWindow::failedStartShowsOneMessage() {
    // The hook and reset come before GuiTestDb so the list of shown boxes starts empty and the
    // single Ok answer is there for the start-up failure message.
    installMsgBoxTestHook();
    MsgBox::resetTest();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    GuiTestDb db(false); // no kv.dat
    QCOMPARE(MsgBox::shown().size(), 1);
    // Only the start and the reason are fixed; whatever stands between the parentheses is not
    // compared.
    QVERIFY(MsgBox::shown()[0].text.startsWith("程序有误，请联系开发者（"));
    QVERIFY(MsgBox::shown()[0].text.contains("）\n\n原因：数据库文件不存在"));
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::None);
    // Both objects exist even though the database could not be opened.
    QVERIFY(Form1 && Form9); // start-up went on
    QVERIFY(!DM->ADOCon.isOpen());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
