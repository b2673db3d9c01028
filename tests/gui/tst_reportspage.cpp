// The reports page: the report tree, the period lists, "查看报表" and its preview window, and what the
// page refuses (a group node, a period that is no month, a missing or broken template).
#include "DataGrid.h"
#include "GuiTestDb.h"
#include "PageView.h"
#include "Periods.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportProgress.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The program's folder with a copy of the shipped templates, so a test may remove or spoil one.
struct ReportsFixture : GuiTestDb {
    // Temporary folder that stands in as the program's folder; the reports subfolder holds the
    // copied templates, and the whole folder goes away with the fixture.
    QTemporaryDir programDir;

    // Makes the reports subfolder, copies each .fr3 from the source tree's reports folder, and
    // then points ProgramFolder here, so the templates a report loads are these copies. After that
    // it inserts the eight records below.
    ReportsFixture() {
        QDir().mkpath(programDir.filePath("reports"));
        const QDir shipped(QStringLiteral(ZORVANE_SOURCE_DIR "/reports"));
        for (const QString& f : shipped.entryList({"*.fr3"}, QDir::Files))
            QFile::copy(shipped.filePath(f), programDir.filePath("reports/" + f));
        ProgramFolder::setForTesting(programDir.path());
        Connection& con = DM->ADOCon;
        // Both sides of a new year, and records just outside each span that no report of it may show.
        add(con, "expenses", QDate(2010, 10, 31), 1000, "张三", "餐饮");
        // Worked sums: expenses in November 2010 give 11; November 2010 to February 2011 give
        // 11+12+2=25, leaving out the 1000 on Oct 31 and the 3000 on Mar 1. Incomes in May 2010
        // give 500+531=1031, leaving out the 6000 on Jun 1.
        add(con, "expenses", QDate(2010, 11, 1), 11, "张三", "餐饮");
        add(con, "expenses", QDate(2010, 12, 15), 12, "李四", "交通");
        add(con, "expenses", QDate(2011, 2, 28), 2, "李四", "餐饮");
        add(con, "expenses", QDate(2011, 3, 1), 3000, "张三", "餐饮");
        add(con, "sincome", QDate(2010, 5, 1), 500, "张三", "工资");
        add(con, "sincome", QDate(2010, 5, 31), 531, "李四", "工资");
        add(con, "sincome", QDate(2010, 6, 1), 6000, "李四", "工资");
    }
    // Clears the override with an empty path, so nothing after this fixture resolves into the
    // deleted temporary folder.
    ~ReportsFixture() { ProgramFolder::setForTesting({}); }

    // Only the table name is formatted into the SQL; the values are bound by name. The item column
    // is the category plus "项", and the payment column is fixed to '现金'.
    static void add(Connection& con, const char* table, const QDate& d, double money, const QString& teller,
                    const QString& category) {
        con.exec(
            QString("insert into %1 (datee, teller, leibie, item, moneye, zffs) values (:d, :t, :c, :i, :m, '现金')")
                .arg(table),
            {{"d", d}, {"t", teller}, {"c", category}, {"i", category + "项"}, {"m", money}});
    }
    // Path of one copied template, used to delete or spoil it and to compare against the file the
    // report loaded.
    QString templateFile(const QString& name) const { return programDir.filePath("reports/" + name); }

    // The page's widgets are looked up by the object names the page gives them.
    static QTreeWidget* tree() { return find<QTreeWidget>("TreeView1"); }
    static QComboBox* list(const char* name) { return find<QComboBox>(name); }
    // The page writes the chosen tree node's text into this group box title, as
    // nodeMirrorsIntoCaption checks.
    static QString caption() { return find<QGroupBox>("GroupBox6")->title(); }
    // A real mouse click, so the button's clicked signal and the page's handlers run as they would
    // for a user.
    static void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Clicks the node of that text, as a user picks a report.
    static void choose(const QString& text) {
        // MatchRecursive is needed because report nodes are children of the two group nodes;
        // exactly one match keeps the click unambiguous.
        const QList<QTreeWidgetItem*> found = tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        QTreeWidget* t = tree();
        // Clicks the centre of the item's rectangle in the viewport rather than calling
        // setCurrentItem, so the page's own click handling runs.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(found.first()).center());
        // Fails here if the click landed elsewhere, for example on a node scrolled out of view.
        QCOMPARE(t->currentItem(), found.first());
    }
    // ComboBox5/6 are the start year and month, and ComboBox7/8 the end year and month. The end
    // lists are left untouched when y2 is empty. Texts need not be list entries, which lets
    // bad-period cases enter "13月" or "".
    static void setPeriod(const QString& y1, const QString& m1, const QString& y2 = {}, const QString& m2 = {}) {
        list("ComboBox5")->setCurrentText(y1);
        list("ComboBox6")->setCurrentText(m1);
        if (!y2.isEmpty()) {
            list("ComboBox7")->setCurrentText(y2);
            list("ComboBox8")->setCurrentText(m2);
        }
    }
    // Stays null until the first successful report, which the refusal tests check with !preview().
    static ReportPreview* preview() { return Form1->cxTabSheet39->frxPreviewWindow; }
    // Gathers the text of every prepared item of that name on every prepared page. A one-element
    // expected list therefore also asserts that the object was printed exactly once.
    static QStringList shownTexts(const QString& object) {
        QStringList out;
        for (const PreparedPage& p : Form1->cxTabSheet39->frxReport1->pages())
            for (const PreparedItem* item : p.itemsNamed(object))
                out << item->text;
        return out;
    }
};

} // namespace

// Each slot builds its own ReportsFixture, so every test starts from the same eight records and
// fresh template copies.
class TestReportsPage : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test: the hook records message boxes and plays queued answers, and the
    // pinned date 2024-07-15 is why the lists start at "2024年" and "7月".
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 7, 15); });
    }
    // Drops the pinned date so it cannot leak into other test classes.
    void cleanup() { Periods::setTodayForTesting({}); }
    void startState();
    void nodeMirrorsIntoCaption();
    void modesAndReset();
    void reportPerNodeAndMode_data();
    void reportPerNodeAndMode();
    void groupNodeAsksForReport_data();
    void groupNodeAsksForReport();
    void badPeriodShowsNothing_data();
    void badPeriodShowsNothing();
    void pressedTwiceOneWindow();
    void emptyPeriodSaysSo();
    void enterInAListShowsReport();
    void missingTemplateNamed();
    void templateWithoutMemo3();
    void closedPreviewOpensAgain();
    void cancelledReportShowsNothing();
    void longReportShowsItsPageCount();
    void savedPdfHoldsTitlePeriodTotal_data();
    void savedPdfHoldsTitlePeriodTotal();
};

// No tree node is clicked here, so the caption shows the page's default report.
void TestReportsPage::startState() {
    ReportsFixture f;
    Form1->show();
    QCOMPARE(f.caption(), QString("支出综合统计报表"));
    QVERIFY(f.find<QRadioButton>("RadioButton1")->isChecked());
    QVERIFY(!f.find<QRadioButton>("RadioButton2")->isChecked());
    for (const char* l : {"ComboBox5", "ComboBox7"})
        QCOMPARE(f.list(l)->currentText(), QString("2024年"));
    for (const char* l : {"ComboBox6", "ComboBox8"})
        QCOMPARE(f.list(l)->currentText(), QString("7月"));
    QVERIFY(f.list("ComboBox5")->isEnabled() && f.list("ComboBox6")->isEnabled());
    QVERIFY(!f.list("ComboBox7")->isEnabled() && !f.list("ComboBox8")->isEnabled());
    // Years 2010 through 2040 inclusive make 31 entries.
    QCOMPARE(f.list("ComboBox5")->count(), 31);
    QCOMPARE(f.list("ComboBox5")->itemText(0), QString("2010年"));
    QCOMPARE(f.list("ComboBox5")->itemText(30), QString("2040年"));
    QCOMPARE(f.list("ComboBox6")->count(), 12);
    QCOMPARE(f.list("ComboBox6")->itemText(0), QString("1月"));
    QCOMPARE(f.list("ComboBox8")->itemText(11), QString("12月"));

    // Two groups of five reports, all expanded, in display order.
    QTreeWidget* t = f.tree();
    QCOMPARE(t->topLevelItemCount(), 2);
    QStringList shown;
    for (int g = 0; g < 2; ++g) {
        QTreeWidgetItem* group = t->topLevelItem(g);
        QVERIFY(group->isExpanded());
        shown << group->text(0);
        for (int i = 0; i < group->childCount(); ++i)
            shown << group->child(i)->text(0);
    }
    QCOMPARE(shown, (QStringList{"支出报表", "支出综合统计报表", "支出人统计报表", "支付方式统计报表",
                                 "支出类别统计报表", "支出项目统计报表", "收入报表", "收入综合统计报表",
                                 "收入人统计报表", "收入方式统计报表", "收入类别统计报表", "收入项目统计报表"}));
    // Tree nodes cannot be renamed by the user.
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto* sheets = f.find<QTabWidget>("cxPageControl4");
    // Of the two sheets in cxPageControl4, only cxTabSheet40 is shown.
    QVERIFY(sheets->isTabVisible(sheets->indexOf(f.find("cxTabSheet40"))));
    QVERIFY(!sheets->isTabVisible(sheets->indexOf(f.find("cxTabSheet41"))));
    QCOMPARE(f.find<QPushButton>("BitBtn15")->text(), QString("查看报表"));
    QCOMPARE(f.find<QPushButton>("BitBtn16")->text(), QString("重设"));

    // Until a template is loaded the report holds the built-in A3 cross-tab with its period memo.
    QCOMPARE(Form1->cxTabSheet39->frxReport1->layout().page.paper, QSizeF(297, 420));
    // The built-in layout names its period memo in lower case, "memo3", unlike the templates'
    // "Memo3".
    QVERIFY(Form1->cxTabSheet39->frxReport1->findObject("memo3"));
    // No preview exists before the first "查看报表".
    QVERIFY(!f.preview());
}

void TestReportsPage::nodeMirrorsIntoCaption() {
    ReportsFixture f;
    Form1->show();
    // cxTabSheet39 is the reports page inside the main page control.
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    // Group and report nodes alternate, so the caption follows either kind of node.
    for (const char* node : {"收入类别统计报表", "收入报表", "支付方式统计报表", "支出报表"}) {
        f.choose(QString::fromUtf8(node));
        QCOMPARE(f.caption(), QString::fromUtf8(node));
    }
}

void TestReportsPage::modesAndReset() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    // "多月" mode enables the end lists.
    f.click("RadioButton2");
    QVERIFY(f.list("ComboBox7")->isEnabled() && f.list("ComboBox8")->isEnabled());
    // "全部" is accepted as list text here because nothing is pressed; badPeriodShowsNothing covers
    // pressing with it.
    f.setPeriod("2011年", "2月", "2012年", "全部");
    f.click("RadioButton1");
    QVERIFY(!f.list("ComboBox7")->isEnabled() && !f.list("ComboBox8")->isEnabled());
    // The "至" texts stay where they were, ignored until "多月" comes back.
    QCOMPARE(f.list("ComboBox7")->currentText(), QString("2012年"));
    QCOMPARE(f.list("ComboBox8")->currentText(), QString("全部"));

    f.choose("收入人统计报表");
    f.click("RadioButton2");
    // BitBtn16 is "重设".
    f.click("BitBtn16");
    for (const char* l : {"ComboBox5", "ComboBox7"})
        QCOMPARE(f.list(l)->currentText(), QString("2024年"));
    for (const char* l : {"ComboBox6", "ComboBox8"})
        QCOMPARE(f.list(l)->currentText(), QString("7月"));
    // Reset touches the period only.
    QVERIFY(f.find<QRadioButton>("RadioButton2")->isChecked());
    QCOMPARE(f.caption(), QString("收入人统计报表"));
    // Neither mode switching nor reset raises a message.
    QVERIFY(MsgBox::shown().isEmpty());
}

// Each row is a node, a mode, four list texts, and what the report must then hold: the exact
// query, the template, the period text and the total.
void TestReportsPage::reportPerNodeAndMode_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("periodText");
    QTest::addColumn<QString>("grandSum"); // the report's total of the records selected

    // One-month mode ignores the end lists, so "2000年"/"全部" have no effect; November ends on the
    // 30th, and only the 11 falls inside.
    QTest::newRow("expense person, one month")
        << "支出人统计报表" << false << QStringList{"2010年", "11月", "2000年", "全部"}
        << "select * from expenses where  datee between #2010-11-1# and #2010-11-30#  order by teller,leibie,item,datee"
        << "month1.fr3"
        << "( 2010年11月 )"
        << "￥11.00";
    // 2011 is no leap year, so the span ends on 2-28; 11+12+2 gives ￥25.00.
    QTest::newRow("November to February is one span over the new year")
        << "支出类别统计报表" << true << QStringList{"2010年", "11月", "2011年", "2月"}
        << "select * from expenses where  datee between #2010-11-1# and #2011-2-28#  order by teller,leibie,item,datee"
        << "month2.fr3"
        << "( 2010年11月 - 2011年2月 )"
        << "￥25.00";
    // All three incomes fall from January 2010 to March 2011: 500+531+6000=7031, printed with a
    // group separator.
    QTest::newRow("income method, months of two years")
        << "收入方式统计报表" << true << QStringList{"2010年", "1月", "2011年", "3月"}
        << "select * from sincome where  datee between #2010-1-1# and #2011-3-31#  order by teller,leibie,item,datee"
        << "month10.fr3"
        << "( 2010年1月 - 2011年3月 )"
        << "￥7,031.00";
    // The query still reads year 2010, but the period text joins the raw list texts, so
    // "2010"+"5月" becomes "( 20105月 )".
    QTest::newRow("a year typed without 年 shows as typed")
        << "收入人统计报表" << false << QStringList{"2010", "5月", "", ""}
        << "select * from sincome where  datee between #2010-5-1# and #2010-5-31#  order by teller,leibie,item,datee"
        << "month6.fr3"
        << "( 20105月 )"
        << "￥1,031.00";
    // Only the 2 of 2011-02-28 lies in February 2011.
    QTest::newRow("comprehensive expense report")
        << "支出综合统计报表" << false << QStringList{"2011年", "2月", "", ""}
        << "select * from expenses where  datee between #2011-2-1# and #2011-2-28#  order by teller,leibie,item,datee"
        << "month4.fr3"
        << "( 2011年2月 )"
        << "￥2.00";
    // An equal start and end still prints both ends. The span ends on day 31, so the 531 of May 31
    // is counted: 500+531.
    QTest::newRow("income item report, last day of a 31-day month")
        << "收入项目统计报表" << true << QStringList{"2010年", "5月", "2010年", "5月"}
        << "select * from sincome where  datee between #2010-5-1# and #2010-5-31#  order by teller,leibie,item,datee"
        << "month8.fr3"
        << "( 2010年5月 - 2010年5月 )"
        << "￥1,031.00";
}

// Flow: pick a node, pick a mode, fill the lists, press "查看报表", then check the query, the
// template, the printed texts and the preview window.
void TestReportsPage::reportPerNodeAndMode() {
    QFETCH(QString, node);
    QFETCH(bool, multi);
    QFETCH(QStringList, lists);
    QFETCH(QString, sql);
    QFETCH(QString, templateFile);
    QFETCH(QString, periodText);
    QFETCH(QString, grandSum);
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose(node);
    f.click(multi ? "RadioButton2" : "RadioButton1");
    f.setPeriod(lists[0], lists[1], lists[2], lists[3]);
    f.click("BitBtn15");

    QVERIFY(MsgBox::shown().isEmpty());
    // Compared verbatim, double spaces included, so any change in how the query is built fails
    // here.
    QCOMPARE(DM->ADOQmonthreport->sql(), sql);
    QVERIFY(DM->ADOQmonthreport->isOpen());
    // Compared as QFileInfo rather than as strings, so different spellings of the same path still
    // match.
    QCOMPARE(QFileInfo(Form1->cxTabSheet39->frxReport1->fileName()), QFileInfo(f.templateFile(templateFile)));
    QCOMPARE(f.shownTexts("Memo1"), QStringList{node});
    QCOMPARE(f.shownTexts("Memo3"), QStringList{periodText});
    QCOMPARE(f.shownTexts("GrandSum"), QStringList{grandSum});

    ReportPreview* p = f.preview();
    QVERIFY(p && p->isVisible() && p->isWindow());
    // The preview shows every page the report prepared.
    QCOMPARE(p->pageCount(), Form1->cxTabSheet39->frxReport1->pageCount());
    // The window title is "报表预览 - ", the node title, a space and the period text.
    QCOMPARE(p->windowTitle(), "报表预览 - " + node + " " + periodText);
}

void TestReportsPage::groupNodeAsksForReport_data() {
    QTest::addColumn<QString>("group");
    QTest::newRow("expenses") << "支出报表";
    QTest::newRow("incomes") << "收入报表";
}

// The second press comes from a group node and must be refused without touching the last report's
// query.
void TestReportsPage::groupNodeAsksForReport() {
    QFETCH(QString, group);
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    // A report shown first: asking again from a group node must not show its records under that title.
    f.choose("收入人统计报表");
    f.setPeriod("2010年", "5月");
    f.click("BitBtn15");
    QVERIFY(f.preview()->isVisible());
    f.preview()->close();
    // Taken after a valid report, so an unchanged query shows that the refused press did not run a
    // new one.
    const QString sqlBefore = DM->ADOQmonthreport->sql();

    f.choose(group);
    // Queued before the click because the warning is modal; the queued answer dismisses it.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn15");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[0].text.startsWith("请先在左侧选择一张报表"));
    // The window exists from the first report, so the check is on visibility, not on null.
    QVERIFY(!f.preview()->isVisible());
    QCOMPARE(DM->ADOQmonthreport->sql(), sqlBefore);
}

void TestReportsPage::badPeriodShowsNothing_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("message");
    QTest::newRow("month 13") << false << QStringList{"2010年", "13月", "", ""} << "“13月”不是有效的月份";
    QTest::newRow("month 0") << false << QStringList{"2010年", "0月", "", ""} << "“0月”不是有效的月份";
    QTest::newRow("全部 as the year") << false << QStringList{"全部", "5月", "", ""} << "“全部”不是有效的年份";
    // An empty month has nothing to quote, so only the tail of the message is matched.
    QTest::newRow("empty month") << false << QStringList{"2010年", "", "", ""} << "不是有效的月份";
    QTest::newRow("absurd year") << false << QStringList{"99999年", "5月", "", ""} << "“99999年”不是有效的年份";
    QTest::newRow("end before start") << true << QStringList{"2011年", "2月", "2010年", "11月"}
                                      << "结束月份（2010年11月）早于开始月份（2011年2月）";
    QTest::newRow("last month 全部") << true << QStringList{"2010年", "1月", "2010年", "全部"}
                                     << "“全部”不是有效的月份";
}

// Each row must end in one warning, with no preview, no new query and the built-in layout kept.
void TestReportsPage::badPeriodShowsNothing() {
    QFETCH(bool, multi);
    QFETCH(QStringList, lists);
    QFETCH(QString, message);
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("支出人统计报表");
    f.click(multi ? "RadioButton2" : "RadioButton1");
    f.setPeriod(lists[0], lists[1], lists[2], lists[3]);
    // No report has run yet, so this is the query the page starts with.
    const QString sqlBefore = DM->ADOQmonthreport->sql();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn15");
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    // The actual text is printed on failure; contains is used because the message may say more.
    QVERIFY2(MsgBox::shown()[0].text.contains(message), qPrintable(MsgBox::shown()[0].text));
    QVERIFY(!f.preview());
    QCOMPARE(DM->ADOQmonthreport->sql(), sqlBefore);
    // The layout is not touched either: still the built-in one.
    QCOMPARE(Form1->cxTabSheet39->frxReport1->layout().page.paper, QSizeF(297, 420));
}

// A second press must reuse the same preview window and read the records again.
void TestReportsPage::pressedTwiceOneWindow() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("支出人统计报表");
    f.setPeriod("2010年", "11月");
    f.click("BitBtn15");
    ReportPreview* first = f.preview();
    QVERIFY(first && first->isVisible());
    // A record added in between shows at the second press: the records are read again.
    f.add(DM->ADOCon, "expenses", QDate(2010, 11, 30), 30, "王五", "娱乐");
    f.click("BitBtn15");
    QCOMPARE(f.preview(), first);
    // Counting children by object name guards against a second window created alongside the first.
    QCOMPARE(Form1->findChildren<ReportPreview*>("frxPreviewWindow").size(), 1);
    QCOMPARE(f.shownTexts("Memo3"), QStringList{"( 2010年11月 )"});
    QCOMPARE(f.shownTexts("GrandSum"), QStringList{"￥41.00"});
    QVERIFY(MsgBox::shown().isEmpty());
}

// A period with no records still gives a preview of one page that says so.
void TestReportsPage::emptyPeriodSaysSo() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("收入类别统计报表");
    f.setPeriod("2030年", "1月");
    f.click("BitBtn15");
    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(f.preview()->isVisible());
    QCOMPARE(Form1->cxTabSheet39->frxReport1->pageCount(), 1);
    QCOMPARE(f.shownTexts("NoRecords"), QStringList{"本期没有收入记录。"});
    QCOMPARE(f.shownTexts("Memo3"), QStringList{"( 2030年1月 )"});
}

void TestReportsPage::enterInAListShowsReport() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    // Enter in an edit line of a list must act as a press of "查看报表".
    f.choose("支出项目统计报表");
    QComboBox* month = f.list("ComboBox6");
    month->setFocus();
    // Selecting all first makes the typed "12" replace "7月" instead of adding to it.
    month->lineEdit()->selectAll();
    QTest::keyClicks(month->lineEdit(), "12");
    f.list("ComboBox5")->setCurrentText("2010年");
    int presses = 0;
    // The counter shows that Return triggered exactly one press of BitBtn15.
    QObject::connect(f.find<QPushButton>("BitBtn15"), &QPushButton::clicked, [&] { ++presses; });
    QTest::keyClick(month->lineEdit(), Qt::Key_Return);
    QCOMPARE(presses, 1);
    QVERIFY(f.preview() && f.preview()->isVisible());
    // The period text shows the list's text as typed.
    QCOMPARE(f.shownTexts("Memo3"), QStringList{"( 2010年12 )"});
    // The typed text did not become an entry of the list.
    QCOMPARE(month->count(), 12);
}

// month5.fr3 is the template of 支付方式统计报表.
void TestReportsPage::missingTemplateNamed() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    QVERIFY(QFile::remove(f.templateFile("month5.fr3")));
    f.choose("支付方式统计报表");
    f.setPeriod("2010年", "11月");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn15");
    QCOMPARE(MsgBox::shown().size(), 1);
    const QString text = MsgBox::shown()[0].text;
    // The message names the absolute path, so a user can see which file is missing.
    QVERIFY2(text.contains(QFileInfo(f.templateFile("month5.fr3")).absoluteFilePath()), qPrintable(text));
    QVERIFY(text.contains("不存在"));
    QVERIFY(text.contains("支付方式统计报表"));
    QVERIFY(!f.preview());

    // The other reports still work, and the missing one works again once the file is back.
    f.choose("支出人统计报表");
    f.click("BitBtn15");
    // The count stays at 1: a working report adds no message.
    QCOMPARE(MsgBox::shown().size(), 1);
    QVERIFY(f.preview()->isVisible());
    // Restores the template from the source tree.
    QVERIFY(QFile::copy(QStringLiteral(ZORVANE_SOURCE_DIR "/reports/month5.fr3"), f.templateFile("month5.fr3")));
    f.choose("支付方式统计报表");
    f.click("BitBtn15");
    QCOMPARE(MsgBox::shown().size(), 1);
    // After the restore the same node prints its title again.
    QCOMPARE(f.shownTexts("Memo1"), QStringList{"支付方式统计报表"});
}

void TestReportsPage::templateWithoutMemo3() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    {
        QFile file(f.templateFile("month7.fr3"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray xml = file.readAll();
        file.close();
        QVERIFY(xml.contains("name=\"Memo3\""));
        // Every "Memo3" name is renamed, so the template has no period memo left.
        xml.replace("name=\"Memo3\"", "name=\"Memo33\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
    }
    f.choose("收入类别统计报表");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn15");
    QCOMPARE(MsgBox::shown().size(), 1);
    const QString text = MsgBox::shown()[0].text;
    QVERIFY2(text.contains(QFileInfo(f.templateFile("month7.fr3")).absoluteFilePath()), qPrintable(text));
    QVERIFY(text.contains("Memo3"));
    QVERIFY(!f.preview());

    // A broken file is named too.
    {
        QFile file(f.templateFile("month7.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<report name=\"x\"><page");
    }
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("BitBtn15");
    // The second warning is recorded after the first.
    QCOMPARE(MsgBox::shown().size(), 2);
    QVERIFY(MsgBox::shown()[1].text.contains(QFileInfo(f.templateFile("month7.fr3")).absoluteFilePath()));
    QVERIFY(!f.preview());
}

void TestReportsPage::closedPreviewOpensAgain() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("收入综合统计报表");
    f.setPeriod("2010年", "5月");
    f.click("BitBtn15");
    ReportPreview* p = f.preview();
    QVERIFY(p->isVisible());
    // Closed with the preview's own close button, as a user would.
    QTest::mouseClick(p->findChild<QAbstractButton*>("PreviewClose"), Qt::LeftButton);
    QVERIFY(!p->isVisible());
    // The dataset stays open with the last report's records after the preview closed.
    QVERIFY(DM->ADOQmonthreport->isOpen());
    // The two records are the May 2010 incomes of 500 and 531.
    QCOMPARE(DM->ADOQmonthreport->recordCount(), 2);
    f.click("BitBtn15");
    QVERIFY(p->isVisible());
    // Pressing again shows the same window once more, with pages.
    QVERIFY(p->pageCount() >= 1);
}

void TestReportsPage::cancelledReportShowsNothing() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("支出人统计报表");
    f.setPeriod("2010年", "11月");
    // Makes the progress step cancel at once. The scope guard turns this off again even if a check
    // below returns early.
    ReportProgress::setCancelAtOnceForTesting(true);
    auto restore = qScopeGuard([] { ReportProgress::setCancelAtOnceForTesting(false); });
    f.click("BitBtn15");
    // The user's own choice: no message, no preview, no half report.
    QVERIFY(MsgBox::shown().isEmpty());
    QVERIFY(!f.preview());
    // The cancelled run leaves no prepared pages behind.
    QCOMPARE(Form1->cxTabSheet39->frxReport1->pageCount(), 0);
    QVERIFY(!ReportProgress::running());

    // Turned off before the second press; the guard's later reset does no harm.
    ReportProgress::setCancelAtOnceForTesting(false);
    f.click("BitBtn15");
    QVERIFY(f.preview()->isVisible());
    // The same period now prints its November total of 11.
    QCOMPARE(f.shownTexts("GrandSum"), QStringList{"￥11.00"});
}

// The preview counts every page at once and shows the first; nothing refuses a long report any more.
void TestReportsPage::longReportShowsItsPageCount() {
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose("支出综合统计报表");
    f.click("RadioButton2");
    f.setPeriod("2010年", "11月", "2011年", "2月"); // two pages
    f.click("BitBtn15");
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(Form1->cxTabSheet39->frxReport1->pageCount(), 2);
    ReportPreview* p = f.preview();
    QVERIFY(p->isVisible());
    QCOMPARE(p->pageCount(), 2);
    // Page numbers start at 1.
    QCOMPARE(p->currentPage(), 1);
    QCOMPARE(p->findChild<QLabel*>("PreviewPageLabel")->text(), QString("第 1 / 2 页"));
    p->lastPage();
    QCOMPARE(p->findChild<QLabel*>("PreviewPageLabel")->text(), QString("第 2 / 2 页"));
    // The page text also reaches the accessible description of the preview's view.
    QVERIFY(p->view()->accessibleDescription().contains("第 2 / 2 页"));
}

// Expense nodes use November 2010 to February 2011 (total 25); income nodes use May 2010 alone
// (total 1031).
void TestReportsPage::savedPdfHoldsTitlePeriodTotal_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("total");
    for (const char* n :
         {"支出综合统计报表", "支出人统计报表", "支付方式统计报表", "支出类别统计报表", "支出项目统计报表"})
        QTest::newRow(n) << QString::fromUtf8(n) << "￥25.00";
    for (const char* n :
         {"收入综合统计报表", "收入人统计报表", "收入方式统计报表", "收入类别统计报表", "收入项目统计报表"})
        QTest::newRow(n) << QString::fromUtf8(n) << "￥1,031.00";
}

// From the tree to a PDF file, as a user saves one: the file's text holds the title, the period and the
// grand total. With ZORVANE_KEEP_REPORTS=<dir> the files stay there to be looked at.
void TestReportsPage::savedPdfHoldsTitlePeriodTotal() {
    QFETCH(QString, node);
    QFETCH(QString, total);
    ReportsFixture f;
    Form1->show();
    Form1->cxPageControl1->setCurrentWidget(Form1->cxTabSheet39);
    f.choose(node);
    // The mode and period are picked by the title's prefix.
    const bool incomes = node.startsWith("收入");
    f.click("RadioButton2");
    if (incomes)
        f.setPeriod("2010年", "5月", "2010年", "5月");
    else
        f.setPeriod("2010年", "11月", "2011年", "2月");
    f.click("BitBtn15");
    QVERIFY(f.preview()->isVisible());

    const QString keep = qEnvironmentVariable("ZORVANE_KEEP_REPORTS");
    // Without the environment variable the PDF is written into the temporary program folder and
    // goes away with it.
    const QString file = QDir(keep.isEmpty() ? f.programDir.path() : keep).filePath("page-" + node + ".pdf");
    // Removes any older file so a stale PDF cannot pass the checks.
    QFile::remove(file);
    // The queued name answers the save dialog in place of a user.
    FileDialog::queueFileName(file);
    QTest::mouseClick(f.preview()->findChild<QAbstractButton*>("PreviewPdf"), Qt::LeftButton);
    QVERIFY(MsgBox::shown().isEmpty());
    QProcess p;
    // pdftotext must be on the path; "-" sends the text to standard output, read below.
    p.start("pdftotext", {"-layout", file, "-"});
    QVERIFY(p.waitForFinished(20000));
    // Extraction adds or drops blanks between glyphs: compare without them.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
    // Written without blanks to match the stripped text.
    const QString period = incomes ? "(2010年5月-2010年5月)" : "(2010年11月-2011年2月)";
    for (const QString& expected : {node, period, total})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
}

// QTEST_MAIN provides main; the moc include is needed because a Q_OBJECT class is declared in this
// .cpp.
QTEST_MAIN(TestReportsPage)
#include "tst_reportspage.moc"
