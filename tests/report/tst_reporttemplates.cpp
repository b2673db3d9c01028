// The shipped templates: each of the ten reports and the income/expense summary prepared from a generated
// month in a real data file, checked on the prepared pages and in the PDF text.
// With ZORVANE_KEEP_REPORTS=<dir> the PDFs are also written there, to be looked at.
#include "../data/TestDb.h"
#include "Balance.h"
#include "BuiltInLayout.h"
#include "Dataset.h"
#include "Format.h"
#include "Report.h"
#include "ReportFixture.h"
#include "ReportFormat.h"
#include "ReportQueries.h"
#include "ReportRenderer.h"
#include "ReportSource.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

using namespace ReportFixture;
using namespace ReportQueries;

namespace {

// REPORTS_DIR is a compile-time definition; every template file name from the catalogue is
// resolved against this directory.
QString reportsDir() {
    return QStringLiteral(REPORTS_DIR);
}

// Runs pdftotext with -layout and "-" so the page text arrives on standard output. If it has not
// finished within 20 seconds the result is empty, and every later contains() check on the PDF
// fails.
QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(20000))
        return {};
    // Extraction adds or drops blanks between glyphs; compare without them.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
}

// One expense category, its item names, and the range [low, high] from which an amount is drawn.
struct Dictionary {
    QString category;
    QStringList items;
    double low, high;
};

// May 2024 of a household of three: expenses most days, salaries and a few other incomes, one refund,
// and records on the days either side of the month that no report of May may show.
void fillHousehold(TestDb& db) {
    // A fixed seed, so every run writes the same records and failures can be reproduced.
    QRandomGenerator rng(20240501);
    const QStringList people{"王建国", "李秀英", "王小明"};
    const QList<Dictionary> expenses{{"餐饮", {"早餐", "午餐", "晚餐", "买菜", "水果"}, 8, 160},
                                     {"交通", {"公交地铁", "打车", "加油"}, 3, 320},
                                     {"居家", {"水电燃气", "物业费", "日用品"}, 20, 480},
                                     {"医疗", {"药品", "门诊"}, 15, 260},
                                     {"娱乐", {"电影", "旅游"}, 40, 1800},
                                     {"教育", {"书籍", "培训班"}, 30, 1500},
                                     {"通讯", {"话费", "宽带"}, 50, 120}};
    const QStringList payMethods{"现金", "微信", "支付宝", "银行卡", "信用卡"};
    const QStringList notes{"", "", "", "超市", "周末", "网购", "给孩子", "报销待领"};
    // Inserts one record into the named table with its values bound by name. Only the table name
    // is joined into the SQL text.
    auto add = [&](const char* table, const QDate& d, const QString& who, const QString& cat, const QString& item,
                   double money, const QString& method, const QString& note) {
        db.con().exec("insert into " + QString::fromLatin1(table) +
                          " (datee, teller, leibie, item, moneye, beizhu, zffs) values (:d, :t, :c, :i, :m, :n, :z)",
                      {{"d", d}, {"t", who}, {"c", cat}, {"i", item}, {"m", money}, {"n", note}, {"z", method}});
    };
    // Each day of May gets n = 2 + bounded(4) expenses, so between 2 and 5 per day.
    for (int day = 1; day <= 31; ++day) {
        const QDate d(2024, 5, day);
        const int n = 2 + int(rng.bounded(4));
        for (int k = 0; k < n; ++k) {
            const Dictionary& c = expenses[qsizetype(rng.bounded(int(expenses.size())))];
            // The amount is drawn evenly in [low, high] and rounded to one decimal. For example,
            // with 餐饮 (8 to 160) and a draw of 0.5: 8 + 0.5 × 152 = 84, then ×10, round, /10 gives
            // 84.0.
            const double money = std::round((c.low + rng.generateDouble() * (c.high - c.low)) * 10) / 10;
            add("expenses", d, people[qsizetype(rng.bounded(3))], c.category,
                c.items[qsizetype(rng.bounded(int(c.items.size())))], money,
                payMethods[qsizetype(rng.bounded(int(payMethods.size())))],
                notes[qsizetype(rng.bounded(int(notes.size())))]);
        }
    }
    // A negative expense lowers the month's expense total, so the grand sum has to count it with
    // its sign.
    add("expenses", QDate(2024, 5, 20), "李秀英", "娱乐", "旅游", -350, "信用卡", "退订酒店");
    add("sincome", QDate(2024, 5, 10), "王建国", "工资", "基本工资", 12800, "银行转账", "");
    add("sincome", QDate(2024, 5, 10), "李秀英", "工资", "基本工资", 9600, "银行转账", "");
    add("sincome", QDate(2024, 5, 10), "王建国", "工资", "绩效奖金", 3500, "银行转账", "四月绩效");
    add("sincome", QDate(2024, 5, 21), "李秀英", "理财", "基金收益", 426.35, "银行转账", "");
    add("sincome", QDate(2024, 5, 31), "王建国", "理财", "存款利息", 88.2, "银行转账", "");
    add("sincome", QDate(2024, 5, 12), "王小明", "其他", "红包", 200, "微信", "生日");
    add("sincome", QDate(2024, 5, 26), "王小明", "其他", "二手转卖", 65, "支付宝", "旧书");
    // These three records, each 999, fall on April 30 and June 1. Any May total that took them in
    // would differ by 999 from the between-query sums used below.
    add("expenses", QDate(2024, 4, 30), "王建国", "餐饮", "晚餐", 999, "现金", "");
    add("expenses", QDate(2024, 6, 1), "王建国", "餐饮", "晚餐", 999, "现金", "");
    add("sincome", QDate(2024, 6, 1), "王建国", "工资", "基本工资", 999, "银行转账", "");
}

// Returns the first column of the first row as a double, or 0 when the statement yields no row.
double sqlSum(TestDb& db, const QString& sql) {
    Statement st = db.con().prepare(sql);
    return st.step() ? st.value(0).toDouble() : 0;
}

// The field a report totals by, and the object that shows each of its values.
struct Subject {
    QString field, object, prefix;
};

// Maps each template file to the field it groups by, the name of the object that prints each
// group, and a label prefix that is stripped before comparing. A file not in the table gets an
// empty Subject.
Subject subjectOf(const QString& file) {
    static const QHash<QString, Subject> subjects{{"month4.fr3", {"teller", "TellerName", "支出人："}},
                                                  {"month9.fr3", {"teller", "TellerName", "收入人："}},
                                                  {"month1.fr3", {"teller", "RowName", ""}},
                                                  {"month6.fr3", {"teller", "RowName", ""}},
                                                  {"month5.fr3", {"zffs", "RowName", ""}},
                                                  {"month10.fr3", {"zffs", "RowName", ""}},
                                                  {"month2.fr3", {"leibie", "RowName", ""}},
                                                  {"month7.fr3", {"leibie", "RowName", ""}},
                                                  {"month3.fr3", {"item", "ItemName", ""}},
                                                  {"month8.fr3", {"item", "ItemName", ""}}};
    return subjects.value(file);
}

// Collects the distinct values of a field inside the period. "between" includes both the first and
// the last day.
QSet<QString> distinctValues(TestDb& db, const QString& table, const QString& field, const ReportPeriod& p) {
    QSet<QString> out;
    Statement st = db.con().prepare("select distinct " + field + " from " + table + " where datee between #" +
                                    Format::dateText(p.first) + "# and #" + Format::dateText(p.last) + "#");
    while (st.step())
        out.insert(st.text(0));
    return out;
}

// Writes the PDF (kept when asked) and returns its text.
QString renderPdf(const Report& report, const QString& name, const QTemporaryDir& tmp) {
    // When ZORVANE_KEEP_REPORTS names a directory the PDF goes there and stays; otherwise it goes
    // to the test's temporary directory. A failed write only warns, so the text read afterwards is
    // whatever that file holds.
    const QString keep = qEnvironmentVariable("ZORVANE_KEEP_REPORTS");
    const QString file = keep.isEmpty() ? tmp.filePath(name + ".pdf") : QDir(keep).filePath(name + ".pdf");
    QString error;
    if (!ReportRenderer::writePdf(*report.prepared(), file, name, &error))
        qWarning() << error;
    return pdfText(file);
}

} // namespace

class TestReportTemplates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyReportOnAGeneratedMonth_data();
    void everyReportOnAGeneratedMonth();
    void emptyPeriodSaysSo_data();
    void emptyPeriodSaysSo();
    void summaryOfAMonth();
    void builtInLayoutIsAnA3CrossTab();

private:
    std::unique_ptr<TestDb> m_db;
    QTemporaryDir m_tmp;
};

// A single data file serves every test function. The tests only read it, so the generated month is
// the same for all of them.
void TestReportTemplates::initTestCase() {
    m_db = std::make_unique<TestDb>();
    fillHousehold(*m_db);
}

// One row per catalogue entry, tagged by its template file and carrying the report name used to
// look it up.
void TestReportTemplates::everyReportOnAGeneratedMonth_data() {
    QTest::addColumn<QString>("name");
    for (const ReportNode& n : ReportQueries::catalogue())
        QTest::newRow(qPrintable(n.templateFile)) << n.name;
}

void TestReportTemplates::everyReportOnAGeneratedMonth() {
    QFETCH(QString, name);
    const ReportNode& node = *findReport(name);
    // The single month May 2024. Its text is written into memo3 before prepare(), so the page
    // header shows the chosen period.
    const ReportPeriod period = ReportQueries::period(PeriodMode::SingleMonth, "2024年", "5月", "", "");
    // Expense reports read the expenses table and every other source reads sincome. The checks
    // below query the same table.
    const QString table = node.source == Source::Expenses ? "expenses" : "sincome";

    Report report;
    QVERIFY2(report.load(QDir(reportsDir()).filePath(node.templateFile)), qPrintable(report.errorText()));
    // 210 × 297 mm, A4 portrait.
    QCOMPARE(report.layout().page.paper, QSizeF(210, 297));
    ReportObject* memo = report.findObject("memo3");
    QVERIFY(memo);
    memo->text = period.text;
    Dataset ds(m_db->con(), "ADOQmonthreport");
    ds.setSql(statement(node, period));
    ds.open();
    DatasetSource source(ds);
    report.setSource(&source);
    // The Dataset must be open and attached as the source before prepare() lays out the pages.
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));

    const QList<PreparedPage>& pages = report.pages();
    QCOMPARE(texts(pages.first(), "Memo1"), QStringList{name});
    QCOMPARE(texts(pages.first(), "Memo3"), QStringList{"( 2024年5月 )"});
    // Every page carries its own number out of the total; with three pages the second reads "第 2 /
    // 3 页".
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(texts(pages[i], "PageNo"), QStringList{QString("第 %1 / %2 页").arg(i + 1).arg(pages.size())});

    // The grand total is the month's sum, and the subjects' totals add up to it.
    const double total =
        sqlSum(*m_db, "select sum(moneye) from " + table + " where datee between #2024-5-1# and #2024-5-31#");
    // "%2.2m" is the money format the templates print, so the grand sum can be compared as text.
    const QString totalText = ReportFormat::format(total, "%2.2m");
    // The grand sum appears exactly once across all pages.
    QCOMPARE(texts(pages, "GrandSum"), QStringList{totalText});
    const Subject subject = subjectOf(node.templateFile);
    QSet<QString> shown;
    for (const QString& t : texts(pages, subject.object))
        shown.insert(QString(t).remove(subject.prefix));
    // Set equality means every distinct value of the month is printed, and nothing outside the
    // month or absent from the data is.
    QCOMPARE(shown, distinctValues(*m_db, table, subject.field, period));
    // Only the RowName reports carry per-row sums and shares. The row sums are parsed back after
    // removing "￥" and thousands commas, so "￥1,234.50" becomes 1234.5.
    if (subject.object == "RowName") {
        double sum = 0;
        for (const QString& t : texts(pages, "RowSum"))
            sum += QString(t).remove("￥").remove(",").toDouble();
        QCOMPARE(ReportFormat::format(sum, "%2.2m"), totalText);
        QCOMPARE(texts(pages, "GrandShare"), QStringList{"100.0%"});
    }
    // Exactly one share chart in the whole report.
    QCOMPARE(texts(pages, "ShareChart").size(), 1);

    const QString pdf = renderPdf(report, node.templateFile, m_tmp);
    // Spaces are removed from the expected text as well, because pdfText has already removed them
    // from the PDF.
    for (const QString& expected : {name, QString("( 2024年5月 )"), totalText})
        QVERIFY2(pdf.contains(QString(expected).remove(' ')), qPrintable(expected));
}

void TestReportTemplates::emptyPeriodSaysSo_data() {
    // Same rows as the full-month test, so every catalogue report is also prepared with no data.
    everyReportOnAGeneratedMonth_data();
}

void TestReportTemplates::emptyPeriodSaysSo() {
    QFETCH(QString, name);
    const ReportNode& node = *findReport(name);
    Report report;
    QVERIFY(report.load(QDir(reportsDir()).filePath(node.templateFile)));
    // A source with the expense fields and no rows.
    MemorySource none(expenseFields());
    report.setSource(&none);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    // With no rows the report prints a single page that says there were no records.
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage& page = report.pages().first();
    const QString what = node.source == Source::Expenses ? "支出" : "收入";
    QCOMPARE(texts(page, "NoRecords"), QStringList{"本期没有" + what + "记录。"});
    // No totals of nothing and no empty charts.
    QVERIFY(page.itemsNamed("GrandSum").isEmpty());
    QVERIFY(page.itemsNamed("ShareChart").isEmpty());
    // The page numbering still runs on the lone page.
    QCOMPARE(texts(page, "PageNo"), QStringList{"第 1 / 1 页"});
}

void TestReportTemplates::summaryOfAMonth() {
    Report report;
    QVERIFY2(report.load(QDir(reportsDir()).filePath("inout.fr3")), qPrintable(report.errorText()));
    // The summary template uses its own paper size, and every item is checked against it below.
    QCOMPARE(report.layout().page.paper, QSizeF(620, 35));
    Dataset ds(m_db->con(), "ADOQinout");
    // Balance::statement supplies both incomes and expenses for the whole of May.
    ds.setSql(Balance::statement(QDate(2024, 5, 1), QDate(2024, 5, 31)));
    ds.open();
    DatasetSource source(ds);
    report.setSource(&source);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const QList<PreparedPage>& pages = report.pages();

    // Every date of the month and the month's total fit across one page; persons continue downwards.
    const PreparedPage& first = pages.first();
    for (const char* heading : {"收支汇总", "日期", "人员", "2024-5-1", "2024-5-31", "全月合计"})
        QVERIFY2(first.findText(QString::fromUtf8(heading)), heading);
    QVERIFY(pages.last().findText("人员合计"));
    // No item may extend past 618 horizontally or 34 vertically; the 1e-6 allows for
    // floating-point rounding in the item rectangles.
    for (const PreparedPage& p : pages)
        for (const PreparedItem& item : p.items)
            QVERIFY2(item.rect.right() <= 618 + 1e-6 && item.rect.bottom() <= 34 + 1e-6, qPrintable(item.text));

    // The grand balance, red when below zero, and the per-person lines.
    const double in = sqlSum(*m_db, "select sum(moneye) from sincome where datee between #2024-5-1# and #2024-5-31#");
    const double out = sqlSum(*m_db, "select sum(moneye) from expenses where datee between #2024-5-1# and #2024-5-31#");
    // The month's balance is income minus expenses, printed in the same money format as the
    // templates.
    const QString balance = ReportFormat::format(in - out, "%2.2m");
    const PreparedItem* grand = pages.last().findText(balance);
    QVERIFY2(grand, qPrintable(balance));
    // Black for a balance of zero or more, red only for a negative one.
    QCOMPARE(grand->style.color, QColor(in - out < 0 ? Qt::red : Qt::black));
    QVERIFY(pages.last().findText(ReportFormat::format(in, "%2.2m")));
    QStringList labels;
    // Row labels are collected in page order. The first three must be income, expense and their
    // difference, in that order.
    for (const PreparedItem& item : first.items)
        if (item.text == "收" || item.text == "支" || item.text == "收 - 支")
            labels << item.text;
    QCOMPARE(labels.mid(0, 3), (QStringList{"收", "支", "收 - 支"}));
    // 王小明 has incomes on two days and expenses on others: a day with only expenses is a red balance.
    bool redSeen = false;
    // Looks for any item on any page that is red and reads as a negative amount.
    for (const PreparedPage& p : pages)
        for (const PreparedItem& item : p.items)
            redSeen = redSeen || (item.style.color == QColor(Qt::red) && item.text.startsWith("￥-"));
    QVERIFY(redSeen);

    const QString pdf = renderPdf(report, "inout", m_tmp);
    for (const QString& expected : {QString("收支汇总"), QString("全月合计"), QString("人员合计"), balance})
        QVERIFY2(pdf.contains(QString(expected).remove(' ')), qPrintable(expected));
}

void TestReportTemplates::builtInLayoutIsAnA3CrossTab() {
    Report report;
    // The layout is read from the XML text returned by BuiltInLayout::monthReport() rather than
    // from a template file; the second argument is the name the report is given.
    QVERIFY2(report.loadFromXml(BuiltInLayout::monthReport(), "内置报表"), qPrintable(report.errorText()));
    // 297 × 420 mm, A3 portrait, with a 10 mm left margin.
    QCOMPARE(report.layout().page.paper, QSizeF(297, 420));
    QCOMPARE(report.layout().page.left, 10.0);
    // This layout names the period memo MEMO3 in upper case.
    ReportObject* memo = report.findObject("MEMO3");
    QVERIFY(memo);
    memo->text = "( 2024年5月 )";
    // smallMonth() is the fixture whose rows yield the texts checked below, such as the subtotal
    // "￥57.50".
    MemorySource data = smallMonth();
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    // The small month fits on one page, so the page number shows "1/1".
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage& page = report.pages().first();
    for (const char* text : {"收入项目统计报表", "( 2024年5月 )", "收入日期", "收入人, 收入项目", "小计", "合计",
                             "2024-5-1", "张三", "早餐", "￥57.50", "1/1"})
        QVERIFY2(page.findText(QString::fromUtf8(text)), text);
}

QTEST_MAIN(TestReportTemplates)
#include "tst_reporttemplates.moc"
