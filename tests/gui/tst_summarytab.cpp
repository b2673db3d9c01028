// The income and expense summary below the entry grids: built at the first showing for the current
// month, rebuilt only by "刷新收支汇总" for the month the period tabs name, and a missing template said
// in the tab.
#include "GuiTestDb.h"
#include "PageView.h"
#include "Periods.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "ReportPreview.h"

#include <QAccessible>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

struct SummaryFixture : GuiTestDb {
    QTemporaryDir programDir;

    explicit SummaryFixture(bool withTemplate = true) {
        QDir().mkpath(programDir.filePath("reports"));
        if (withTemplate)
            QFile::copy(QStringLiteral(ZORVANE_SOURCE_DIR "/reports/inout.fr3"),
                        programDir.filePath("reports/inout.fr3"));
        ProgramFolder::setForTesting(programDir.path());
        Connection& con = DM->ADOCon;
        // Today is 15 May 2024. 张三 has income and expense on 3 May; 李四 only an expense on 4 May.
        add(con, "sincome", QDate(2024, 5, 3), 100, "张三");
        add(con, "expenses", QDate(2024, 5, 3), 30, "张三");
        add(con, "expenses", QDate(2024, 5, 4), 45.5, "李四");
        add(con, "expenses", QDate(2024, 4, 30), 999, "张三");
        add(con, "sincome", QDate(2024, 6, 1), 888, "张三");
        // December of the year before, for the custom month.
        add(con, "sincome", QDate(2023, 12, 1), 70, "王五");
        add(con, "expenses", QDate(2023, 12, 31), 20, "王五");
    }
    ~SummaryFixture() { ProgramFolder::setForTesting({}); }

    static void add(Connection& con, const char* table, const QDate& d, double money, const QString& teller) {
        con.exec(QString("insert into %1 (datee, teller, moneye, zffs) values (:d, :t, :m, '现金')").arg(table),
                 {{"d", d}, {"t", teller}, {"m", money}});
    }
    void showWindow() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    static const PreparedItem* shown(const QString& text) {
        for (const PreparedPage& p : Form1->summary->frxReport2->pages())
            if (const PreparedItem* item = p.findText(text))
                return item;
        return nullptr;
    }
    static ReportPreview* preview() { return find<ReportPreview>("frxPreview1"); }
    static void refresh() { QTest::mouseClick(find<QToolButton>("SpeedButton11"), Qt::LeftButton); }
};

} // namespace

class TestSummaryTab : public QObject {
    Q_OBJECT
private slots:
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 5, 15); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void tabAndHint();
    void builtAtFirstShowing();
    void keptUntilRefreshed();
    void monthOfThePeriodTabs();
    void emptyMonth();
    void missingTemplateSaidInTheTab();
};

void TestSummaryTab::tabAndHint() {
    SummaryFixture f;
    f.showWindow();
    auto* tabs = f.find<QTabWidget>("cxPageControl7");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->widget(0), f.find("cxTabSheet47"));
    QCOMPARE(tabs->tabText(0), QString("收支汇总"));
    QCOMPARE(tabs->tabToolTip(0), QString("[ 收支汇总 ]并不是实时更新的，查看前请点击[ 刷新收支汇总 ]按钮。"));
    QCOMPARE(f.preview()->parentWidget(), f.find("cxTabSheet47"));
    // The embedded preview has no toolbar of its own.
    QVERIFY(!f.preview()->findChild<QWidget*>("PreviewToolbar"));
}

void TestSummaryTab::builtAtFirstShowing() {
    SummaryFixture f;
    QCOMPARE(Form1->summary->frxReport2->pageCount(), 0);
    f.showWindow();
    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(!f.find<QLabel>("SummaryMessage")->isVisible());
    QVERIFY(Form1->summary->frxReport2->pageCount() >= 1);
    QCOMPARE(f.preview()->pageCount(), Form1->summary->frxReport2->pageCount());
    for (const char* text :
         {"收支汇总", "日期", "人员", "全月合计", "人员合计", "张三", "李四", "2024-5-3", "2024-5-4"})
        QVERIFY2(f.shown(QString::fromUtf8(text)), text);
    // Nothing from either side of the month.
    for (const char* text : {"2024-4-30", "2024-6-1", "王五"})
        QVERIFY2(!f.shown(QString::fromUtf8(text)), text);
    // 张三: 100 in, 30 out, 70 left; 李四's day has only an expense: a red balance.
    const PreparedItem* negative = f.shown("￥-45.50");
    QVERIFY(negative);
    QCOMPARE(negative->style.color, QColor(Qt::red));
    QVERIFY(f.shown("￥70.00"));
    QCOMPARE(DM->ADOQinout->recordCount(), 2);
    // A screen reader hears the cross-tab's names, dates and figures, row by row.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(f.preview()->view());
    QVERIFY(page);
    const QString spoken = page->text(QAccessible::Description);
    for (const char* text : {"收支汇总", "张三", "李四", "2024-5-3", "￥70.00", "￥-45.50"})
        QVERIFY2(spoken.contains(QString::fromUtf8(text)), text);
    QVERIFY(spoken.indexOf("收支汇总") < spoken.indexOf("张三")); // read from the top
}

void TestSummaryTab::keptUntilRefreshed() {
    SummaryFixture f;
    f.showWindow();
    f.add(DM->ADOCon, "sincome", QDate(2024, 5, 20), 5000, "赵六");
    QApplication::processEvents();
    QVERIFY(!f.shown("赵六"));
    f.refresh();
    QVERIFY(f.shown("赵六"));
    QVERIFY(f.shown("2024-5-20"));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestSummaryTab::monthOfThePeriodTabs() {
    SummaryFixture f;
    f.showWindow();
    auto* periods = f.find<QTabWidget>("cxPageControl2");
    // The custom month: the month of the picker, whatever day it holds, also in another year.
    periods->setCurrentIndex(32);
    f.find<QDateEdit>("DateTimePicker3")->setDate(QDate(2023, 12, 17));
    f.refresh();
    QVERIFY(f.shown("王五"));
    QVERIFY(f.shown("2023-12-1"));
    QVERIFY(f.shown("2023-12-31"));
    QVERIFY(!f.shown("张三"));
    // A day tab: the current month again.
    periods->setCurrentIndex(3);
    f.refresh();
    QVERIFY(!f.shown("王五"));
    QVERIFY(f.shown("张三"));
    QVERIFY(MsgBox::shown().isEmpty());
}

void TestSummaryTab::emptyMonth() {
    SummaryFixture f;
    Periods::setTodayForTesting([] { return QDate(2024, 8, 1); });
    f.showWindow();
    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(!f.find<QLabel>("SummaryMessage")->isVisible());
    QCOMPARE(DM->ADOQinout->recordCount(), 0);
    // Headings and zero totals, no person.
    QVERIFY(f.shown("全月合计"));
    QVERIFY(!f.shown("张三"));
}

void TestSummaryTab::missingTemplateSaidInTheTab() {
    SummaryFixture f(false);
    f.showWindow();
    // No box at start: the tab says it.
    QVERIFY(MsgBox::shown().isEmpty());
    auto* message = f.find<QLabel>("SummaryMessage");
    QVERIFY(message->isVisible());
    QVERIFY2(message->text().contains(QDir(f.programDir.path()).filePath("reports/inout.fr3")),
             qPrintable(message->text()));
    QCOMPARE(f.preview()->pageCount(), 0);

    // The template put back: the next refresh shows the summary and the message goes.
    QVERIFY(QFile::copy(QStringLiteral(ZORVANE_SOURCE_DIR "/reports/inout.fr3"),
                        f.programDir.filePath("reports/inout.fr3")));
    f.refresh();
    QVERIFY(!message->isVisible());
    QVERIFY(f.preview()->pageCount() >= 1);
    QVERIFY(f.shown("张三"));
}

QTEST_MAIN(TestSummaryTab)
#include "tst_summarytab.moc"
