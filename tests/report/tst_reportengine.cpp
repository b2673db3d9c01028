// The report engine: templates, band layout, aggregates, cross-tab and failures, checked on prepared pages.
#include "Dataset.h"
#include "Report.h"
#include "ReportFixture.h"
#include "ReportFormat.h"
#include "ReportSource.h"
#include "Schema.h"
#include "TDM.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ReportFixture;

namespace {

// The point's topmost text item, or null.
const PreparedItem* itemAt(const PreparedPage& page, QPointF at) {
    // Walks the list from its end, so where text items overlap at the point, the one later in the
    // list counts as the topmost. Only Text items are tested, so fills, rules or charts at the
    // same spot are passed over.
    for (qsizetype i = page.items.size() - 1; i >= 0; --i)
        if (page.items[i].kind == PreparedItem::Kind::Text && page.items[i].rect.contains(at))
            return &page.items[i];
    return nullptr;
}

// findText plus a warning that names the missing text, so a failing QVERIFY on the result shows
// which text was absent. It returns the same pointer, null included.
const PreparedItem* requireText(const PreparedPage& page, const QString& text) {
    const PreparedItem* item = page.findText(text);
    if (!item)
        qWarning() << "no item reads" << text;
    return item;
}

// The income/expense summary's shape: persons down, dates across, three lines per person.
QByteArray summaryXml(const QString& page) {
    // The crosstab puts persons (et) down and dates (ed) across, with three cells per person:
    // income (sm), expense (em) and their balance (tt). Its cellHeight of 5 makes each person's
    // block 3 × 5 = 15 high, which the cross-tab tests rely on when they step down a block. %1
    // takes the page attributes, so each test can choose its own page size and margins.
    return QStringLiteral(R"(<report><page %1/>
<title height="0">
 <crosstab name="Cross1" corner="收支汇总" columnsCaption="日期" rowTotal="人员合计" columnTotal="全月合计"
           headerFill="#97BCFD" border="#FFFFFF" cellWidth="25" cellHeight="5" headerHeight="5"
           rowHeaderWidth="20" labelWidth="15" font="Arial" size="10">
  <row field="et" caption="人员"/><column field="ed"/>
  <cell field="sm" label="收" format="%2.2m" fill="#FFCF6A"/>
  <cell field="em" label="支" format="%2.2m" fill="#FFCF6A"/>
  <cell field="tt" label="收 - 支" format="%2.2m" fill="#FFFFFF" labelFill="#FFFFFF" totalFill="#F0F0F0"
        totalLabelFill="#F0F0F0" redNegative="true"/>
 </crosstab></title></report>)")
        .arg(page)
        .toUtf8();
}

// Expected totals from these rows: 张三 has income 100, expense 10, balance 90; 李四 has income 55,
// expense 20, balance 35; all persons together have 155, 30 and 125. A QVariant() is a missing
// amount and must print blank, not ￥0.00.
MemorySource summaryData() {
    // Dates as text on purpose: "2024-5-10" sorts before "2024-5-2" as text, after it as a date.
    return MemorySource({"ed", "et", "em", "sm", "tt"}, {{"2024-5-2", "张三", 10.0, QVariant(), -10.0},
                                                         {"2024-5-10", "张三", QVariant(), 100.0, 100.0},
                                                         {"2024-5-9", "李四", 20.0, 5.0, -15.0},
                                                         {"2024-5-2", "李四", QVariant(), 50.0, 50.0}});
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    // Each *_data slot fills a QtTest table; the slot of the same name runs once per row and reads
    // it with QFETCH.
    void formats_data();
    void formats();
    void groupsNestedWithTotalsSharesAndCounts();
    void unsortedGroupsKeepFirstAppearance();
    void pagesRepeatHeadersAndCountTotalPages();
    void progressStopsPreparing();
    void shareOfZeroTotalPrintsDash();
    void noRecordsPrintsNoDataBand();
    void objectsFoundIgnoringCase();
    void loadFailuresLeaveEmptyReportNamingFile_data();
    void loadFailuresLeaveEmptyReportNamingFile();
    void unknownFieldFailsPrepareNamingObject();
    void crossTabDatesInDateOrderWithTotalsAndRedNegatives();
    void balancedDayIsNeitherNegativeNorRed();
    void crossTabSubtotalsNestedColumns();
    void crossTabWiderAndTallerThanPageContinues();
    void readsDatasetOfDataLayer();
};

void TestReportEngine::formats_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // %2.2m gives the ￥ sign, thousands separators and two decimals.
    QTest::newRow("currency") << QVariant(1234.5) << "%2.2m"
                              << "￥1,234.50";
    QTest::newRow("currency negative") << QVariant(-3) << "%2.2m"
                                       << "￥-3.00";
    // 0.125 is exact in binary, so this row is a true tie at the third decimal, and it must round
    // up to 0.13.
    QTest::newRow("currency rounds") << QVariant(0.125) << "%2.2m"
                                     << "￥0.13";
    // Income 0.3 against expenses 0.1 and 0.2: the balance is a hair below zero and must not read "-0.00".
    QTest::newRow("balanced day") << QVariant(0.3 - (0.1 + 0.2)) << "%2.2m"
                                  << "￥0.00";
    // -0.04 rounds to zero at one decimal and must not keep its minus sign.
    QTest::newRow("balanced fixed") << QVariant(-0.04) << "%2.1f"
                                    << "0.0";
    // The sign is dropped only when the rounded value is zero: one cent below zero still reads
    // negative.
    QTest::newRow("a cent below zero") << QVariant(-0.01) << "%2.2m"
                                       << "￥-0.01";
    QTest::newRow("fixed") << QVariant(7.0) << "%2.1f"
                           << "7.0";
    // %2.0n groups thousands and shows no decimals.
    QTest::newRow("grouped") << QVariant(1234567.0) << "%2.0n"
                             << "1,234,567";
    // %2.1p adds the sign without scaling: 56.52 reads 56.5%, not 5652.0%.
    QTest::newRow("percent") << QVariant(56.52) << "%2.1p"
                             << "56.5%";
    // With no format, a double prints in its shortest form, so 2.50 reads 2.5.
    QTest::newRow("no format") << QVariant(2.50) << ""
                               << "2.5";
    // A date with no format reads year-month-day without leading zeros.
    QTest::newRow("date") << QVariant(QDate(2024, 5, 2)) << ""
                          << "2024-5-2";
    // Text that holds an ISO date is shown the same way as a real date.
    QTest::newRow("date text stored") << QVariant("2024-05-02") << ""
                                      << "2024-5-2";
    // A "date:" prefix takes the rest as the date pattern.
    QTest::newRow("date pattern") << QVariant(QDate(2024, 5, 2)) << "date:yyyy年M月d日"
                                  << "2024年5月2日";
    // A null value gives empty text whatever the format.
    QTest::newRow("empty") << QVariant() << "%2.2m"
                           << "";
    // Text that is not a number passes through unchanged, even under a currency format.
    QTest::newRow("text") << QVariant("张三") << "%2.2m"
                          << "张三";
}

void TestReportEngine::formats() {
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(ReportFormat::format(value, format), text);
}

// Uses the shipped household template on smallMonth; the worked totals are in that fixture's
// comment.
void TestReportEngine::groupsNestedWithTotalsSharesAndCounts() {
    Report report;
    QVERIFY2(report.load(path()), qPrintable(report.errorText()));
    MemorySource data = smallMonth();
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage& page = report.pages().first();

    // 张三 leads although 李四's record comes first in the data, so groups are ordered by value and
    // not by first appearance.
    QCOMPARE(texts(page, "TellerName"), QStringList({"支出人：张三", "支出人：李四"}));
    QCOMPARE(texts(page, "CategoryName"), QStringList({"交通", "餐饮", "娱乐", "餐饮"}));
    // 张三: 交通 2 and 餐饮 10 + 20.5 = 30.5; 李四: 娱乐 -5 and 餐饮 30.
    QCOMPARE(texts(page, "CategorySum"), QStringList({"￥2.00", "￥30.50", "￥-5.00", "￥30.00"}));
    // The share is against the grand total: 2 / 57.5 = 3.48%, which prints as 3.5%.
    QCOMPARE(texts(page, "CategoryTotal").first(), QString("交通 小计（1 笔，占 3.5%）"));
    QCOMPARE(texts(page, "TellerSum"), QStringList({"￥32.50", "￥25.00"}));
    // 32.5 / 57.5 = 56.52% and 25 / 57.5 = 43.48%, which round to 56.5 and 43.5.
    QCOMPARE(texts(page, "TellerTotal"),
             QStringList({"张三 合计：3 笔，占总额 56.5%", "李四 合计：2 笔，占总额 43.5%"}));
    // The line number restarts in every innermost group; records keep their data order within it.
    QCOMPARE(texts(page, "DetailNo"), QStringList({"1", "1", "2", "1", "1"}));
    QCOMPARE(texts(page, "DetailItem"), QStringList({"公交", "早餐", "午餐", "退票", "晚餐"}));
    // The first detail is 张三's 交通 record, dated May 2, since 交通 sorts before 餐饮.
    QCOMPARE(texts(page, "DetailDate").first(), QString("2024-5-2"));

    // Index 3 is 李四's refund of -5: negative amounts print red, others black, as 午餐 at index 2
    // shows.
    const auto money = page.itemsNamed("DetailMoney");
    QCOMPARE(money[3]->text, QString("￥-5.00"));
    QCOMPARE(money[3]->style.color, QColor(Qt::red));
    QCOMPARE(money[2]->style.color, QColor(Qt::black));

    QCOMPARE(texts(page, "GrandSum"), QStringList({"￥57.50"}));
    // The average is 57.5 / 5 = 11.50.
    QCOMPARE(texts(page, "GrandCount"), QStringList({"共 5 笔，平均每笔 ￥11.50"}));
    // The range runs from the earliest date (May 1) to the latest (May 10) over all records,
    // whatever their order in the data.
    QCOMPARE(texts(page, "GrandRange"), QStringList({"2024-5-1 至 2024-5-10"}));
    QCOMPARE(texts(page, "PageNo"), QStringList({"第 1 / 1 页"}));

    // A single chart holds one value per person, in group order, taken from the person totals.
    const auto chart = page.itemsNamed("ShareChart");
    QCOMPARE(chart.size(), 1);
    QCOMPARE(chart[0]->chart->labels, QStringList({"张三", "李四"}));
    QCOMPARE(chart[0]->chart->values, QList<double>({32.5, 25.0}));

    // Bands follow one another down the page in template order.
    QVERIFY(page.itemsNamed("Memo1")[0]->rect.top() < page.itemsNamed("HeadDate")[0]->rect.top());
    QVERIFY(page.itemsNamed("HeadDate")[0]->rect.top() < page.itemsNamed("TellerName")[0]->rect.top());
    // Index 1 is the last person's footer, which must end before the grand summary begins.
    QVERIFY(page.itemsNamed("TellerSum")[1]->rect.bottom() <= page.itemsNamed("GrandSum")[0]->rect.top());
}

// Under a sorting group, a group that does not sort lists its values in the order each first appears there,
// its records gathered under it in data order.
void TestReportEngine::unsortedGroupsKeepFirstAppearance() {
    // The outer group sorts and the inner one does not. Record 4 (四) joins 张三's 餐饮 group, opened
    // by record 1, ahead of 交通's record 二, so What reads 一, 四, 二, 三.
    Report report;
    QVERIFY(report.loadFromXml(R"(<report><page/>
<group field="teller"><header height="6"><text name="Who" width="40" height="6">[teller]</text></header>
 <group field="leibie" sort="false"><header height="6"><text name="Kind" width="40" height="6">[leibie]</text></header>
  <detail height="6"><text name="What" width="40" height="6">[item]</text></detail></group></group></report>)",
                               QStringLiteral("test")));
    const QDate may(2024, 5, 1);
    MemorySource data(expenseFields(),
                      {expense(1, may, "张三", "餐饮", "一", 1), expense(2, may, "张三", "交通", "二", 1),
                       expense(3, may, "李四", "居家", "三", 1), expense(4, may, "张三", "餐饮", "四", 1)});
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const PreparedPage& page = report.pages().first();
    QCOMPARE(texts(page, "Who"), QStringList({"张三", "李四"}));
    QCOMPARE(texts(page, "Kind"), QStringList({"餐饮", "交通", "居家"}));
    QCOMPARE(texts(page, "What"), QStringList({"一", "四", "二", "三"}));
}

void TestReportEngine::pagesRepeatHeadersAndCountTotalPages() {
    Report report;
    QVERIFY(report.load(path()));
    MemorySource data(expenseFields());
    const QStringList persons{"王五", "张三", "李四"}, categories{"餐饮", "交通", "居家", "医疗"};
    double total = 0;
    // Amounts cycle through 1 to 17. With 150 = 8 × 17 + 14 records, the total is 8 × 153 + 105 =
    // 1329, kept as the expected grand sum.
    for (int i = 0; i < 150; ++i) {
        const double money = 1 + i % 17;
        total += money;
        data.addRow(expense(i, QDate(2024, 5, 1 + i % 31), persons[i % 3], categories[i % 4], "项", money));
    }
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const int n = report.pageCount();
    // At least three pages, so there is a middle page with neither the title nor the summary.
    QVERIFY(n >= 3);

    double tellerSums = 0;
    int details = 0;
    for (int i = 0; i < n; ++i) {
        const PreparedPage& page = report.pages()[i];
        // Every page shows the final page count, so the total must be known before any page number
        // is written.
        QCOMPARE(texts(page, "PageNo"), QStringList({QString("第 %1 / %2 页").arg(i + 1).arg(n)}));
        QCOMPARE(page.itemsNamed("HeadDate").size(), 1);
        // The report title (Memo1) appears on the first page only; the page header (HeadDate)
        // appears once on every page.
        QCOMPARE(page.itemsNamed("Memo1").size(), i == 0 ? 1 : 0);
        details += int(page.itemsNamed("DetailMoney").size());
        // Strips ￥ and thousands commas so "￥1,234.00" parses. The amounts are whole numbers, so
        // the exact double comparison below holds.
        for (const QString& t : texts(page, "TellerSum"))
            tellerSums += QString(t).remove("￥").remove(",").toDouble();
        // Nothing runs into the page footer, and a group heading never ends a page alone.
        const double footerTop = page.itemsNamed("PageNo")[0]->rect.top() - 2;
        for (const PreparedItem& item : page.items)
            if (item.name != "PageNo" && item.name != "PrintDate" && item.name != "FooterRule")
                QVERIFY2(item.rect.bottom() <= footerTop + 1e-6, qPrintable(item.name + " " + item.text));
        // For each category heading, some detail must lie lower on the same page, so no heading is
        // left at a page's foot. The inner details list hides the counter of the same name.
        for (const PreparedItem* h : page.itemsNamed("CategoryName")) {
            const auto details = page.itemsNamed("DetailMoney");
            QVERIFY(std::any_of(details.begin(), details.end(),
                                [&](const PreparedItem* d) { return d->rect.top() > h->rect.top(); }));
        }
    }
    // Each of the 150 records is printed once across all pages, neither lost nor repeated at a
    // page break.
    QCOMPARE(details, 150);
    QCOMPARE(tellerSums, total);
    QCOMPARE(texts(report.pages().last(), "GrandSum"), QStringList({ReportFormat::format(total, "%2.2m")}));
}

// A long report can be stopped while its pages are laid out or its records read: no half report stays,
// and the next preparation runs whole.
void TestReportEngine::progressStopsPreparing() {
    Report report;
    QVERIFY(report.load(path()));
    MemorySource data(expenseFields());
    for (int i = 0; i < 150; ++i)
        data.addRow(expense(i, QDate(2024, 5, 1 + i % 31), i % 2 ? "张三" : "李四", "餐饮", "项", 1));
    report.setSource(&data);
    QList<int> told;
    // The callback receives the pages done so far and returns whether to go on. It is told 0, 1
    // and then 2, where it returns false.
    report.setProgress([&told](int pages) {
        told << pages;
        return pages < 2;
    });
    // A stopped preparation returns false, sets cancelled(), and drops the pages it had already
    // laid out.
    QVERIFY(!report.prepare());
    QVERIFY(report.cancelled());
    QCOMPARE(report.pageCount(), 0);
    QCOMPARE(told, (QList<int>{0, 1, 2}));

    // A source may stop it too, while the records are read.
    struct StoppingSource : MemorySource {
        using MemorySource::MemorySource;
        // Throwing ReportCancelled from next() counts as a cancellation, not as an error.
        void next() override { throw ReportCancelled{}; }
    } stopping(expenseFields(), {expense(1, QDate(2024, 5, 1), "张三", "餐饮", "项", 1),
                                 expense(2, QDate(2024, 5, 2), "张三", "餐饮", "项", 1)});
    // Clears the page callback so that only the source can stop this run.
    report.setProgress({});
    report.setSource(&stopping);
    QVERIFY(!report.prepare());
    QVERIFY(report.cancelled());
    QCOMPARE(report.pageCount(), 0);

    // The full source again: after two stops, a run finishes, cancelled() is cleared and all pages
    // are present.
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    QVERIFY(!report.cancelled());
    QVERIFY(report.pageCount() >= 3);
}

// 10 and -10 add up to 0, so every share would divide by zero, and it prints "—" in place of a
// percentage.
void TestReportEngine::shareOfZeroTotalPrintsDash() {
    Report report;
    QVERIFY(report.load(path()));
    MemorySource data(expenseFields(), {expense(1, QDate(2024, 5, 1), "张三", "餐饮", "午餐", 10),
                                        expense(2, QDate(2024, 5, 2), "张三", "餐饮", "退款", -10)});
    report.setSource(&data);
    QVERIFY(report.prepare());
    const PreparedPage& page = report.pages().first();
    QCOMPARE(texts(page, "CategoryTotal"), QStringList({"餐饮 小计（2 笔，占 —）"}));
    QCOMPARE(texts(page, "TellerTotal"), QStringList({"张三 合计：2 笔，占总额 —"}));
}

// With no records, one page still holds the no-data band, the zero grand total and the page
// number, but no group headings.
void TestReportEngine::noRecordsPrintsNoDataBand() {
    Report report;
    QVERIFY(report.load(path()));
    MemorySource data(expenseFields());
    report.setSource(&data);
    QVERIFY(report.prepare());
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage& page = report.pages().first();
    QCOMPARE(texts(page, "NoRecords"), QStringList({"本期没有记录"}));
    QVERIFY(page.itemsNamed("TellerName").isEmpty());
    QCOMPARE(texts(page, "GrandSum"), QStringList({"￥0.00"}));
    QCOMPARE(texts(page, "PageNo"), QStringList({"第 1 / 1 页"}));
}

// The lookup ignores case but matches whole names only ("memo" finds nothing). It returns the
// loaded object itself, keeping its stored case, so editing its text changes what prepare prints.
void TestReportEngine::objectsFoundIgnoringCase() {
    Report report;
    QVERIFY(report.load(path()));
    ReportObject* memo = report.findObject("memo3");
    QVERIFY(memo);
    QCOMPARE(memo->name, QString("Memo3"));
    QCOMPARE(report.findObject("MEMO1")->text, QString("家庭支出统计报表"));
    QVERIFY(report.findObject("cross1"));
    QVERIFY(!report.findObject("memo"));
    memo->text = "( 2024年5月 )";
    MemorySource data = smallMonth();
    report.setSource(&data);
    QVERIFY(report.prepare());
    QCOMPARE(texts(report.pages().first(), "Memo3"), QStringList({"( 2024年5月 )"}));
}

void TestReportEngine::loadFailuresLeaveEmptyReportNamingFile_data() {
    // Each reason is the part the error must contain: the line of broken XML, the unknown element,
    // the bad attribute, the quoted refused value, the bad format or the expected root.
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << "不存在";
    QTest::newRow("not xml") << QByteArray("<report><title height='5'>") << "第 1 行";
    QTest::newRow("unknown element") << QByteArray("<report>\n<chapter/></report>")
                                     << "第 2 行：无法识别的元素 <chapter>";
    QTest::newRow("bad number") << QByteArray("<report><title height='abc'/></report>") << "height";
    QTest::newRow("not a number: nan") << QByteArray("<report><title height='nan'/></report>") << "“nan”";
    QTest::newRow("not a number: inf") << QByteArray("<report><title><text left='1' width='inf'/></title></report>")
                                       << "“inf”";
    QTest::newRow("bad format") << QByteArray("<report><title><text format='%x'/></title></report>") << "%x";
    QTest::newRow("wrong root") << QByteArray("<html/>") << "<report>";
}

void TestReportEngine::loadFailuresLeaveEmptyReportNamingFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The file lives in the temporary directory, which is removed with its contents when dir goes
    // out of scope.
    const QString file = dir.filePath("month1.fr3");
    if (!content.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Report report;
    // A good template is loaded first, so the test can show that the failed load clears it.
    QVERIFY(report.load(path()));
    QVERIFY(!report.load(file));
    QVERIFY2(report.errorText().contains(file), qPrintable(report.errorText()));
    QVERIFY2(report.errorText().contains(reason), qPrintable(report.errorText()));
    // The layout loaded before is gone, so nothing of it can be shown under the wrong name.
    QVERIFY(report.isEmpty());
    QVERIFY(!report.findObject("memo3"));
    MemorySource data = smallMonth();
    report.setSource(&data);
    // Preparing an empty report succeeds and produces no pages.
    QVERIFY(report.prepare());
    QCOMPARE(report.pageCount(), 0);
}

void TestReportEngine::unknownFieldFailsPrepareNamingObject() {
    Report report;
    // A field is written as [dataset."field"]. An unknown field fails prepare, and the error names
    // the object, the field and the name given to loadFromXml.
    QVERIFY(report.loadFromXml("<report><title height='10'><text name='Memo7'>[frxDBDataset1.\"nosuch\"]</text>"
                               "</title></report>",
                               "bad.fr3"));
    MemorySource data = smallMonth();
    report.setSource(&data);
    QVERIFY(!report.prepare());
    QVERIFY2(report.errorText().contains("Memo7") && report.errorText().contains("nosuch") &&
                 report.errorText().contains("bad.fr3"),
             qPrintable(report.errorText()));
    QCOMPARE(report.pageCount(), 0);

    QVERIFY(report.loadFromXml("<report><title height='10'><text name='M'>[other.\"moneye\"]</text>"
                               "</title></report>",
                               "bad.fr3"));
    // An unknown dataset name fails the same way and is named in the error.
    QVERIFY(!report.prepare());
    QVERIFY2(report.errorText().contains("other"), qPrintable(report.errorText()));
}

// Income 0.30 against expenses of 0.10 and 0.20 leaves a balance a hair below zero in doubles.
void TestReportEngine::balancedDayIsNeitherNegativeNorRed() {
    Report report;
    QVERIFY(report.loadFromXml(summaryXml(R"(width="620" height="200" left="2" right="2" top="1" bottom="1")"),
                               "inout.fr3"));
    // tt is 0.3 - 0.30000000000000004, about -5.6e-17: below zero in doubles but zero to the cent.
    MemorySource data({"ed", "et", "em", "sm", "tt"}, {{"2024-5-2", "张三", 0.1 + 0.2, 0.3, 0.3 - (0.1 + 0.2)}});
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const PreparedPage& page = report.pages().first();
    const PreparedItem* name = requireText(page, "张三");
    const double x = requireText(page, "2024-5-2")->rect.center().x();
    const PreparedItem* balance = itemAt(page, QPointF(x, name->rect.top() + 2.5 * 5));
    QVERIFY(balance);
    QCOMPARE(balance->text, QString("￥0.00"));
    QCOMPARE(balance->style.color, QColor(Qt::black));
}

void TestReportEngine::crossTabDatesInDateOrderWithTotalsAndRedNegatives() {
    Report report;
    QVERIFY(report.loadFromXml(summaryXml(R"(width="620" height="200" left="2" right="2" top="1" bottom="1")"),
                               "inout.fr3"));
    MemorySource data = summaryData();
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    QCOMPARE(report.pageCount(), 1);
    const PreparedPage& page = report.pages().first();

    for (const char* t : {"收支汇总", "日期", "人员", "全月合计", "人员合计"})
        QVERIFY2(requireText(page, t), t);
    QVERIFY(page.findText("全月合计")->style.bold);
    QVERIFY(page.findText("人员合计")->style.bold);
    const double x2 = requireText(page, "2024-5-2")->rect.center().x();
    const double x9 = requireText(page, "2024-5-9")->rect.center().x();
    const double x10 = requireText(page, "2024-5-10")->rect.center().x();
    const double xTotal = page.findText("全月合计")->rect.center().x();
    // The dates run 5-2, 5-9, 5-10 in date order, although as text "2024-5-10" sorts before
    // "2024-5-2". The month total column comes after them.
    QVERIFY(x2 < x9 && x9 < x10 && x10 < xTotal);

    // A person's block is three lines under the name: 收, 支, 收 - 支.
    auto cell = [&](const QString& person, double x, int line) {
        const PreparedItem* name = requireText(page, person);
        return itemAt(page, QPointF(x, name->rect.top() + (line + 0.5) * 5));
    };
    QVERIFY(page.findText("张三")->rect.top() < page.findText("李四")->rect.top());
    QVERIFY(page.findText("李四")->rect.top() < page.findText("人员合计")->rect.top());
    // The name heading spans the three lines of its block: 3 × 5 = 15.
    QCOMPARE(page.findText("张三")->rect.height(), 15.0);

    QCOMPARE(cell("张三", x2, 1)->text, QString("￥10.00"));
    // 张三 has no income on 5-2, so the cell is blank, not ￥0.00.
    QCOMPARE(cell("张三", x2, 0)->text, QString()); // no income that day: blank
    QCOMPARE(cell("张三", x2, 2)->text, QString("￥-10.00"));
    QCOMPARE(cell("张三", x2, 2)->style.color, QColor(Qt::red));
    QCOMPARE(cell("张三", x10, 2)->text, QString("￥100.00"));
    QCOMPARE(cell("张三", x10, 2)->style.color, QColor(Qt::black));
    QCOMPARE(cell("张三", x10, 0)->style.fill, QColor("#FFCF6A"));
    QCOMPARE(cell("张三", x10, 2)->style.fill, QColor("#FFFFFF"));
    QCOMPARE(cell("张三", xTotal, 0)->text, QString("￥100.00"));
    QCOMPARE(cell("张三", xTotal, 1)->text, QString("￥10.00"));
    QCOMPARE(cell("张三", xTotal, 2)->text, QString("￥90.00"));
    // 李四's balance is -15 + 50 = 35.
    QCOMPARE(cell("李四", xTotal, 2)->text, QString("￥35.00"));

    // On 5-2, only 李四 has income (50), since 张三's is missing.
    QCOMPARE(cell("人员合计", x2, 0)->text, QString("￥50.00"));
    QCOMPARE(cell("人员合计", x9, 2)->text, QString("￥-15.00"));
    QCOMPARE(cell("人员合计", x9, 2)->style.color, QColor(Qt::red));
    // Cells of the total block use totalFill, while the person blocks use the cell's own fill.
    QCOMPARE(cell("人员合计", x9, 2)->style.fill, QColor("#F0F0F0"));
    // The one 5-10 expense is missing, so even the total block stays blank there.
    QCOMPARE(cell("人员合计", x10, 1)->text, QString());
    QCOMPARE(cell("人员合计", xTotal, 0)->text, QString("￥155.00"));
    QCOMPARE(cell("人员合计", xTotal, 1)->text, QString("￥30.00"));
    QCOMPARE(cell("人员合计", xTotal, 2)->text, QString("￥125.00"));

    // Labels of the three lines, in each block.
    const double xLabel = page.findText("张三")->rect.right() + 1;
    QCOMPARE(cell("李四", xLabel, 0)->text, QString("收"));
    QCOMPARE(cell("李四", xLabel, 2)->text, QString("收 - 支"));
    QCOMPARE(cell("人员合计", xLabel, 1)->text, QString("支"));
}

void TestReportEngine::crossTabSubtotalsNestedColumns() {
    Report report;
    QVERIFY(report.loadFromXml(R"(<report><page paper="A3"/><summary height="0">
 <crosstab name="Cross1" columnsCaption="收入人, 收入项目" rowTotal="合计" columnTotal="合计" cellWidth="22">
  <row field="datee" caption="收入日期"/>
  <column field="teller" subtotal="小计"/><column field="item"/>
  <cell field="moneye" format="%2.2m"/>
 </crosstab></summary></report>)",
                               "builtin"));
    // Columns nest items under persons: 张三 has 早餐, 公交 and 午餐, 李四 has 晚餐 and 退票, so there is one
    // subtotal per person.
    MemorySource data = smallMonth();
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const PreparedPage& page = report.pages().first();
    QVERIFY(requireText(page, "收入日期"));
    QVERIFY(requireText(page, "收入人, 收入项目"));

    const PreparedItem* zhang = requireText(page, "张三");
    QList<const PreparedItem*> subtotals;
    for (const PreparedItem& item : page.items)
        if (item.text == "小计")
            subtotals.append(&item);
    QCOMPARE(subtotals.size(), 2);
    // 张三's heading spans his items and his sub-total.
    const PreparedItem* hisSubtotal =
        zhang->rect.contains(QPointF(subtotals[0]->rect.center().x(), zhang->rect.center().y())) ? subtotals[0]
                                                                                                 : subtotals[1];
    QVERIFY(zhang->rect.right() >= hisSubtotal->rect.right() - 1e-6);

    QList<const PreparedItem*> totals;
    for (const PreparedItem& item : page.items)
        if (item.text == "合计")
            totals.append(&item);
    QCOMPARE(totals.size(), 2); // the total row and the total column
    // The total row's label sits in the row-header column, left of the total column's header.
    const PreparedItem* totalRow = totals[0]->rect.left() < totals[1]->rect.left() ? totals[0] : totals[1];
    const PreparedItem* totalCol = totals[0] == totalRow ? totals[1] : totals[0];
    const double y = totalRow->rect.center().y();
    // At the total row, 张三's subtotal is 10 + 2 + 20.5 = 32.5, and the grand total is 57.5.
    QCOMPARE(itemAt(page, {hisSubtotal->rect.center().x(), y})->text, QString("￥32.50"));
    QCOMPARE(itemAt(page, {totalCol->rect.center().x(), y})->text, QString("￥57.50"));
    // The 2024-5-10 row (李四's dinner) is last among the dates and holds 30 in 李四's sub-total.
    const PreparedItem* lastDate = requireText(page, "2024-5-10");
    // The rows fall on 5-1, 5-2, 5-3, 5-5 and 5-10, so 5-10 comes after 5-5 in date order.
    QVERIFY(lastDate->rect.top() > requireText(page, "2024-5-5")->rect.top());
    QVERIFY(lastDate->rect.top() < totalRow->rect.top());
}

void TestReportEngine::crossTabWiderAndTallerThanPageContinues() {
    Report report;
    QVERIFY(report.loadFromXml(summaryXml(R"(width="620" height="35" left="2" right="2" top="1" bottom="1")"),
                               "inout.fr3"));
    MemorySource data({"ed", "et", "em", "sm", "tt"});
    for (int d = 1; d <= 30; ++d)
        for (const char* person : {"张三", "李四"})
            data.addRow({QDate(2024, 6, d), person, d * 1.0, 2.0 * d, d * 1.0});
    report.setSource(&data);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    // 30 dates and a total column at 25 mm need two strips of 616 mm; each strip is three blocks high and
    // a 35 mm page holds one block under the headings.
    QCOMPARE(report.pageCount(), 6);
    QStringList datesSeen;
    int totalsSeen = 0;
    for (const PreparedPage& page : report.pages()) {
        QVERIFY(page.findText("人员"));
        QVERIFY(page.findText("收支汇总"));
        for (const PreparedItem& item : page.items) {
            // Nothing may pass the right margin (620 - 2) or the bottom margin (35 - 1).
            QVERIFY(item.rect.right() <= 618 + 1e-6);
            QVERIFY(item.rect.bottom() <= 34 + 1e-6);
            if (item.text.startsWith("2024-6-") && !datesSeen.contains(item.text))
                datesSeen.append(item.text);
            if (item.text == "人员合计")
                ++totalsSeen;
        }
        // The first strip fills pages 0 to 2, top to bottom, before the second strip begins. Only
        // those pages carry the 2024-6-1 heading; the pointer difference gives the page index.
        QCOMPARE(page.findText("2024-6-1") != nullptr, &page - &report.pages()[0] < 3);
    }
    QCOMPARE(datesSeen.size(), 30);
    QCOMPARE(datesSeen.first(), QString("2024-6-1"));
    QCOMPARE(datesSeen.last(), QString("2024-6-30"));
    // The person-total heading appears once per strip, on that strip's last page.
    QCOMPARE(totalsSeen, 2);
    // The month's total column is on the last strip: 张三 earned 2 * (1 + ... + 30) = 930.
    QVERIFY(report.pages().last().findText("全月合计"));
    // Page 3 opens the second strip with 张三's block, which holds the total column: income 2 × 465
    // = 930.
    QVERIFY(report.pages()[3].findText("￥930.00"));
}

void TestReportEngine::readsDatasetOfDataLayer() {
    QTemporaryDir dir;
    const QString file = dir.filePath("kv.dat");
    // A real database file with expense rows, read through Dataset and DatasetSource, in place of
    // the in-memory source.
    Schema::createFile(file, TDM::DatabasePassword);
    TDM dm;
    QVERIFY(dm.openDatabase(file));
    for (auto [date, teller, money] : {std::tuple{"2024-05-02", "张三", 12.5}, std::tuple{"2024-05-10", "李四", 7.5}})
        dm.ADOCon.execNative(
            "insert into expenses (datee, teller, leibie, item, moneye) values (:d, :t, '餐饮', '午餐', :m)",
            {{"d", date}, {"t", teller}, {"m", money}});
    Dataset ds(dm.ADOCon, "monthreport");
    ds.setSql("select * from expenses order by teller,leibie,item,datee");
    ds.open();
    DatasetSource source(ds);
    Report report;
    QVERIFY(report.load(path()));
    report.setSource(&source);
    QVERIFY2(report.prepare(), qPrintable(report.errorText()));
    const PreparedPage& page = report.pages().first();
    // 12.5 + 7.5 = 20. Dates stored as "2024-05-02" text print as 2024-5-2; 张三's record leads, as
    // his group sorts first.
    QCOMPARE(texts(page, "GrandSum"), QStringList({"￥20.00"}));
    QCOMPARE(texts(page, "DetailDate"), QStringList({"2024-5-2", "2024-5-10"}));
    QCOMPARE(texts(page, "GrandRange"), QStringList({"2024-5-2 至 2024-5-10"}));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
