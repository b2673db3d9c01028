// The preview window and the output paths: PDF through the renderer, the printer and the preview's own
// "保存为 PDF", read back with pdftotext.
#include "MsgBox.h"
#include "PageView.h"
#include "Report.h"
#include "ReportFixture.h"
#include "ReportPages.h"
#include "ReportPreview.h"
#include "ReportRenderer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>

using namespace ReportFixture;

namespace {

// Runs pdftotext in layout mode with "-" as the output so the text comes back on standard output.
// Stripping spaces means every expected string must also have its spaces removed before contains()
// is called, as the checks below do.
QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    // After 20 seconds without an exit the result is an empty string, so every later contains()
    // check fails instead of the test hanging.
    if (!p.waitForFinished(20000))
        return {};
    // Extraction adds or drops blanks between glyphs; compare without them.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
}

} // namespace

// One instance runs every slot, so dir, report and data outlive single tests: files written by
// earlier tests stay in dir until the run ends, and each test that reads report calls prepare
// first.
class TestReportPreview : public QObject {
    Q_OBJECT

private slots:
    // Switches MsgBox to test mode once for the whole run, so its boxes are recorded and answered
    // from a queue instead of waiting for a click.
    void initTestCase();
    // Clears what MsgBox recorded and queued, so shown() in a test lists only that test's boxes.
    void init();
    // Each answer a test queues must be used by a box. An answer left over means an expected
    // question or error never appeared, and the test fails here.
    void cleanup();

    void pdfHoldsTitlePeriodAndTotals();
    void printerPathDrawsTheSamePages();
    void toolbarPagesThroughReport();
    void zoomChoices_data();
    void zoomChoices();
    void saveAsPdfThroughFileDialog();
    void saveAsPdfCancelledWritesNothing();
    void saveAsPdfAsksBeforeReplacingWithAddedSuffix();
    void saveAsPdfToUnwritablePlaceTellsUser();
    void saveAsPdfThatCannotBeFinishedKeepsOldFile();
    void embeddedHasNoToolbarNorBorder();
    void tooWideTextShrinksToItsBox();
    void pagesOnDemandEqualPagesAllAtOnce();
    void pagingToLastAndBackDrawsOnlyPagesInView();
    void cancelledPdfLeavesNoFileAndOldFileIntact_data();
    void cancelledPdfLeavesNoFileAndOldFileIntact();

private:
    // Loads the report and gives it data. A negative count uses the smallMonth fixture; zero or
    // more builds that many synthetic expense rows.
    void prepare(int records);

    QTemporaryDir dir;
    Report report;
    // Owns the current source. Only its raw pointer is passed to report, so it is kept here and
    // replaced on the next prepare.
    std::unique_ptr<MemorySource> data;
};

void TestReportPreview::initTestCase() {
    MsgBox::setTestMode(true);
}

void TestReportPreview::init() {
    MsgBox::resetTest();
}

void TestReportPreview::cleanup() {
    QCOMPARE(MsgBox::pendingAnswers(), 0);
}

void TestReportPreview::prepare(int records) {
    QVERIFY(report.load(path()));
    // The period is written into memo3 before prepare, so it reaches every output path checked
    // below.
    report.findObject("memo3")->text = "( 2024年5月 )";
    if (records < 0) {
        data = std::make_unique<MemorySource>(smallMonth());
    } else {
        data = std::make_unique<MemorySource>(expenseFields());
        // For records = 200: i runs 0..199, dates fall on days 1..31 of May 2024, odd i gives 张三,
        // even i gives 李四, and each row is 10.
        for (int i = 0; i < records; ++i)
            data->addRow(expense(i, QDate(2024, 5, 1 + i % 31), i % 2 ? "张三" : "李四", "餐饮", "午餐", 10));
    }
    report.setSource(data.get());
    // prepare() must succeed before pageCount(), pages() or prepared() are read.
    QVERIFY(report.prepare());
}

void TestReportPreview::pdfHoldsTitlePeriodAndTotals() {
    prepare(-1);
    const QString file = dir.filePath("report.pdf");
    QString error;
    // writePdf fills error on failure, and QVERIFY2 prints it as the failure message.
    QVERIFY2(ReportRenderer::writePdf(*report.prepared(), file, "家庭支出统计报表", &error), qPrintable(error));
    const QString text = pdfText(file);
    // Each expected string loses its spaces to match pdfText. "第 1 / 1 页" therefore becomes
    // "第1/1页".
    for (const char* expected : {"家庭支出统计报表", "( 2024年5月 )", "支出人：张三", "￥32.50", "￥57.50", "56.5%",
                                 "第 1 / 1 页", "各支出人所占比例"})
        QVERIFY2(text.contains(QString::fromUtf8(expected).remove(' ')), expected);
}

void TestReportPreview::printerPathDrawsTheSamePages() {
    prepare(-1);
    const QString file = dir.filePath("printed.pdf");
    // A high-resolution printer sends its output to a PDF file, so the printed pages can be read
    // back like the renderer's own PDF.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    QVERIFY(ReportRenderer::print(printer, *report.prepared()));
    const QString text = pdfText(file);
    QVERIFY(text.contains("家庭支出统计报表"));
    QVERIFY(text.contains("￥57.50"));
}

void TestReportPreview::toolbarPagesThroughReport() {
    // 200 rows of the small layout give at least four pages, enough to test first, prior, next and
    // last separately.
    prepare(200);
    const int n = report.pageCount();
    QVERIFY(n >= 4);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "家庭支出统计报表");
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.view()->pageCount(), n);
    auto* label = preview.findChild<QLabel*>("PreviewPageLabel");
    auto* first = preview.findChild<QToolButton*>("PreviewFirst");
    auto* prior = preview.findChild<QToolButton*>("PreviewPrior");
    auto* next = preview.findChild<QToolButton*>("PreviewNext");
    auto* last = preview.findChild<QToolButton*>("PreviewLast");
    QVERIFY(label && first && prior && next && last);
    // Page numbers are 1-based. Prior is disabled on page 1.
    QCOMPARE(label->text(), QString("第 1 / %1 页").arg(n));
    QVERIFY(!prior->isEnabled());
    // Trace: from 1, next twice gives 3; prior then gives 2; last gives n; first gives 1.
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(preview.currentPage(), 3);
    QCOMPARE(label->text(), QString("第 3 / %1 页").arg(n));
    QTest::mouseClick(prior, Qt::LeftButton);
    QCOMPARE(preview.currentPage(), 2);
    QTest::mouseClick(last, Qt::LeftButton);
    QCOMPARE(preview.currentPage(), n);
    QVERIFY(!next->isEnabled() && !last->isEnabled());
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(preview.currentPage(), 1);
    QVERIFY(preview.windowTitle().contains("家庭支出统计报表"));

    // Every toolbar button and the zoom box must carry an accessible name for screen readers.
    for (const char* name :
         {"PreviewFirst", "PreviewPrior", "PreviewNext", "PreviewLast", "PreviewPrint", "PreviewPdf", "PreviewClose"})
        QVERIFY2(!preview.findChild<QToolButton*>(name)->accessibleName().isEmpty(), name);
    QVERIFY(!preview.findChild<QComboBox*>("PreviewZoom")->accessibleName().isEmpty());

    // Close hides the window rather than only emitting a signal.
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewClose"), Qt::LeftButton);
    QVERIFY(!preview.isVisible());
}

void TestReportPreview::zoomChoices_data() {
    // The mode is stored as an int so QTest can carry the enum. A factor of 0.0 means only the
    // mode is checked.
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("factor");
    QTest::newRow("whole page") << "整页" << int(PageView::ZoomMode::FitInView) << 0.0;
    QTest::newRow("fit width") << "适合宽度" << int(PageView::ZoomMode::FitToWidth) << 0.0;
    QTest::newRow("50%") << "50%" << int(PageView::ZoomMode::Custom) << 0.5;
    QTest::newRow("100%") << "100%" << int(PageView::ZoomMode::Custom) << 1.0;
    QTest::newRow("200%") << "200%" << int(PageView::ZoomMode::Custom) << 2.0;
}

void TestReportPreview::zoomChoices() {
    QFETCH(QString, choice);
    QFETCH(int, mode);
    QFETCH(double, factor);
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "t");
    preview.show();
    auto* zoom = preview.findChild<QComboBox*>("PreviewZoom");
    zoom->setCurrentIndex(1); // start away from the first choice, so choosing it is a change
    const int index = zoom->findText(choice);
    QVERIFY(index >= 0);
    zoom->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which QComboBox emits only for a user's choice, so
    // the signal is emitted by hand to act like one.
    emit zoom->activated(index);
    QCOMPARE(int(preview.view()->zoomMode()), mode);
    // Only the percentage rows set a factor, and their factor must match exactly.
    if (factor > 0)
        QCOMPARE(preview.view()->zoomFactor(), factor);
}

void TestReportPreview::saveAsPdfThroughFileDialog() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "家庭支出统计报表");
    // The queued name answers the next file dialog instead of a user.
    FileDialog::queueFileName(dir.filePath("saved")); // no suffix given: ".pdf" is added
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    // A successful save shows no message box.
    QVERIFY(MsgBox::shown().isEmpty());
    const QString text = pdfText(dir.filePath("saved.pdf"));
    QVERIFY(text.contains("家庭支出统计报表"));
    // The period appears as "(2024年5月)" because pdfText removes its spaces.
    QVERIFY(text.contains("(2024年5月)"));
}

void TestReportPreview::saveAsPdfCancelledWritesNothing() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "x");
    // dir is shared with earlier tests, so the file count is compared with the count before, not
    // with zero.
    const int before = int(QDir(dir.path()).entryList(QDir::Files).size());
    // An empty name acts as a cancelled dialog: no file may be written and no message shown.
    FileDialog::queueFileName(QString());
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(int(QDir(dir.path()).entryList(QDir::Files).size()), before);
}

// "saved" typed, "saved.pdf" already there: the dialog only saw "saved", so the window asks before replacing.
void TestReportPreview::saveAsPdfAsksBeforeReplacingWithAddedSuffix() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "x");
    const QString existing = dir.filePath("kept.pdf");
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    FileDialog::queueFileName(dir.filePath("kept"));
    // The first round answers No: exactly one question box appears, and the file still holds its
    // four bytes.
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown().first().icon, MsgBox::Icon::Question);
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("mine"));
    f.close();

    FileDialog::queueFileName(dir.filePath("kept"));
    // The second round answers Yes, so kept.pdf is replaced by the real PDF.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    QVERIFY(pdfText(existing).contains("(2024年5月)"));
}

void TestReportPreview::saveAsPdfToUnwritablePlaceTellsUser() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "x");
    // The folder does not exist, so the write fails. The queued Ok closes the one error box, whose
    // text must name the path.
    const QString file = dir.filePath("no-such-folder/out.pdf");
    FileDialog::queueFileName(file);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown().first().icon, MsgBox::Icon::Critical);
    QVERIFY2(MsgBox::shown().first().text.contains(file), qPrintable(MsgBox::shown().first().text));
}

// The disk fills up half-way through replacing a PDF: the old file stays whole, nothing else is left behind,
// and the user reads the cause in Chinese with the file's path.
void TestReportPreview::saveAsPdfThatCannotBeFinishedKeepsOldFile() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "x");
    const QString file = dir.filePath("old.pdf");
    // 20000 bytes is well past the 4096-byte limit set below, so the old file could never be
    // rewritten under that limit.
    const QByteArray old(20000, 'o');
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // Hidden files are listed too, so a leftover temporary file would show up in the later
    // comparison.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    FileDialog::queueFileName(file);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    // No file of this process may grow past 4 KB: the write fails as on a full disk.
    struct rlimit was {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &was), 0);
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    // The limit and signal handler are restored right after the click, before any check can return
    // early. Later tests and pdftotext then run without the limit.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(MsgBox::shown().size(), 1);
    const MsgBox::Shown box = MsgBox::shown().first();
    QCOMPARE(box.icon, MsgBox::Icon::Critical);
    // The message must begin with the fixed Chinese prefix and the path in native separators.
    QVERIFY2(box.text.startsWith("无法保存文件“" + QDir::toNativeSeparators(file) + "”："), qPrintable(box.text));
    QVERIFY2(box.text.contains("原有的同名文件保持不变"), qPrintable(box.text));
    // The path is removed first, because it may contain Latin letters. After that, no run of three
    // Latin letters may remain, which rules out untranslated system text; the detail must still
    // carry something.
    const QString words = QString(box.text).remove(QDir::toNativeSeparators(file));
    QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(box.text)); // no English words
    QVERIFY(!box.detail.isEmpty());
}

void TestReportPreview::embeddedHasNoToolbarNorBorder() {
    prepare(-1);
    ReportPreview preview(ReportPreview::Style::Embedded);
    // With the embedded style the view has no frame and there is no toolbar or PDF button, even
    // when the preview is named.
    preview.setObjectName("frxPreview1");
    preview.showReport(report, "收支汇总");
    QVERIFY(!preview.findChild<QWidget*>("PreviewToolbar"));
    QVERIFY(!preview.findChild<QToolButton*>("PreviewPdf"));
    QCOMPARE(preview.view()->frameShape(), QFrame::NoFrame);
    // The smallMonth data fits on one page.
    QCOMPARE(preview.view()->pageCount(), 1);
}

// An amount wider than its cell is drawn smaller, not cut at its edge; a text that fits keeps its size.
void TestReportPreview::tooWideTextShrinksToItsBox() {
    // A small image serves only as the paint device for font metrics.
    QImage device(10, 10, QImage::Format_RGB32);
    TextStyle style;
    style.size = 10;
    const QString amount = "￥12,345.67";
    // With 1e6 of room nothing needs to shrink, so natural is the amount's width at 10 points.
    const double natural =
        QFontMetricsF(ReportRenderer::fittedFont(style, amount, 1e6, &device), &device).horizontalAdvance(amount);
    // One unit more room than needed keeps 10 points. At 80% of natural the font shrinks until the
    // text fits.
    QCOMPARE(ReportRenderer::fittedFont(style, amount, natural + 1, &device).pointSizeF(), 10.0);
    const QFont fitted = ReportRenderer::fittedFont(style, amount, natural * 0.8, &device);
    QVERIFY(fitted.pointSizeF() < 10);
    QVERIFY(QFontMetricsF(fitted, &device).horizontalAdvance(amount) <= natural * 0.8);
    // Far too narrow: it stops shrinking at a size that can still be read.
    QCOMPARE(ReportRenderer::fittedFont(style, amount, natural * 0.1, &device).pointSizeF(), 6.0);
}

namespace {

// Name, place and text of every item of a page, in placement order.
QStringList pageTexts(const PreparedPage& page) {
    // Each item becomes "name x,y text", so a QCOMPARE difference shows which item moved or
    // changed.
    QStringList out;
    for (const PreparedItem& item : page.items)
        out << QString("%1 %2,%3 %4").arg(item.name).arg(item.rect.x()).arg(item.rect.y()).arg(item.text);
    return out;
}

} // namespace

// Pages made one at a time, in any order, hold what one walk over the whole report puts on them: group
// headers carried over, line numbers, page numbers and count, a page footer summing its own page's records,
// and a cross-tab spread over pages across and down.
void TestReportPreview::pagesOnDemandEqualPagesAllAtOnce() {
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    const QByteArray pageNo = "<text name=\"PageNo\"";
    QVERIFY(xml.contains(pageNo));
    // A page-footer sum of moneye is inserted just before the PageNo element, so each page shows a
    // total over its own records.
    xml.replace(pageNo, "<text name=\"PageSum\" left=\"60\" top=\"2\" width=\"30\" height=\"6\" format=\"%2.2m\">"
                        "[SUM(moneye)]</text>\n    " +
                            pageNo);
    MemorySource data(expenseFields());
    // For example, i = 53 gives person 人13, category 类别5 and amount 1 + 53 % 7 = 5.
    for (int i = 0; i < 400; ++i) // 40 persons and 12 categories: the cross-tab runs two pages across, several down
        data.addRow(expense(i, QDate(2024, 5, 1 + i % 31), QString("人%1").arg(i % 40, 2, 10, QChar('0')),
                            QString("类别%1").arg(i % 12), "午餐", 1 + i % 7));
    // Builds a fresh report from the same XML and data each time, so the all-at-once and on-demand
    // reports share no prepared state.
    const auto prepared = [&] {
        auto r = std::make_unique<Report>();
        r->loadFromXml(xml, "household");
        r->findObject("memo3")->text = "( 2024年5月 )";
        r->setSource(&data);
        return r;
    };
    auto whole = prepared();
    QVERIFY2(whole->prepare(), qPrintable(whole->errorText()));
    const QList<PreparedPage>& all = whole->pages();
    const int n = int(all.size());
    QVERIFY2(n >= 12, qPrintable(QString::number(n)));
    QCOMPARE(whole->pageCount(), n);
    int crossPages = 0;
    for (const PreparedPage& p : all)
        crossPages += !p.itemsNamed("Cross1").isEmpty();
    QVERIFY(crossPages >= 3);
    QCOMPARE(texts(all.last(), "PageNo"), QStringList{QString("第 %1 / %1 页").arg(n)});

    auto onDemand = prepared();
    QVERIFY(onDemand->prepare());
    const std::shared_ptr<const ReportPages> pages = onDemand->prepared();
    QCOMPARE(pages->count(), n);
    QList<int> order;
    // For n = 13 the order is 12,10,…,0 then 1,3,…,11. For n = 12 it is 11,9,…,1 then 0,2,…,10.
    // Each page is asked for once, starting at the last.
    for (int i = n - 1; i >= 0; i -= 2) // last first, then backwards by twos, then the rest forwards
        order << i;
    for (int i = n % 2 == 0 ? 0 : 1; i < n; i += 2)
        order << i;
    for (int i : order)
        QCOMPARE(pageTexts(pages->page(i)), pageTexts(all[i]));
}

// Going to the last page of a long report and back draws the pages looked at, not the ones between; the
// page a screen reader hears is the page shown.
void TestReportPreview::pagingToLastAndBackDrawsOnlyPagesInView() {
    // 600 rows give at least twelve pages, so paging from first to last skips many pages in
    // between.
    prepare(600);
    const int n = report.pageCount();
    QVERIFY(n >= 12);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "家庭支出统计报表");
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.view()->pageCount(), n);
    // Showing page 1 may draw at most two pages, not the whole report.
    QVERIFY2(preview.view()->pagesDrawn() <= 2, qPrintable(QString::number(preview.view()->pagesDrawn())));
    auto* label = preview.findChild<QLabel*>("PreviewPageLabel");
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewLast"), Qt::LeftButton);
    // Pending paint events are processed before the counters and label are read.
    QCoreApplication::processEvents();
    QCOMPARE(preview.currentPage(), n);
    QCOMPARE(label->text(), QString("第 %1 / %1 页").arg(n));
    // The view's accessible description is the spoken text of the page on screen, page number
    // included.
    QCOMPARE(preview.view()->accessibleDescription(), ReportPreview::spokenText(report.pages().last()));
    QVERIFY(preview.view()->accessibleDescription().contains(QString("第 %1 / %1 页").arg(n)));
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPrior"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(preview.currentPage(), n - 1);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewFirst"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(preview.currentPage(), 1);
    QCOMPARE(label->text(), QString("第 1 / %1 页").arg(n));
    QCOMPARE(preview.view()->accessibleDescription(), ReportPreview::spokenText(report.pages().first()));
    // After visiting the last page, the one before it and the first, at most eight pages have been
    // drawn in all.
    QVERIFY2(preview.view()->pagesDrawn() <= 8, qPrintable(QString::number(preview.view()->pagesDrawn())));
}

void TestReportPreview::cancelledPdfLeavesNoFileAndOldFileIntact_data() {
    QTest::addColumn<bool>("oldFile");
    // One row writes a new file; the other replaces an existing one.
    QTest::newRow("new file") << false;
    QTest::newRow("replacing a file") << true;
}

// "取消" half-way through a PDF: no new file, no temporary file left, the old file as it was, no message.
void TestReportPreview::cancelledPdfLeavesNoFileAndOldFileIntact() {
    QFETCH(bool, oldFile);
    // 300 rows give at least six pages, so stopping at page 4 happens in the middle of writing.
    prepare(300);
    QVERIFY(report.pageCount() >= 6);
    // A folder of its own, so the listing shows only this test's files.
    QTemporaryDir folder;
    const QString file = folder.filePath("report.pdf");
    const QByteArray old("an older report");
    if (oldFile) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    ReportPreview preview(ReportPreview::Style::Window);
    preview.showReport(report, "x");
    ReportPreview::setCancelOutputAtPageForTesting(4);
    // Resets the cancel page even if a check below returns early, so later tests are not
    // cancelled.
    auto restore = qScopeGuard([] { ReportPreview::setCancelOutputAtPageForTesting(0); });
    FileDialog::queueFileName(file);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    // A cancel shows no message, and the folder listing, hidden files included, must match the one
    // before.
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);
    if (oldFile) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    }

    // Not stopped, the same button writes every page.
    ReportPreview::setCancelOutputAtPageForTesting(0);
    FileDialog::queueFileName(file);
    QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    QVERIFY(MsgBox::shown().isEmpty());
    // With no cancel the PDF holds the last page's footer "第n/n页", spaces removed, so every page
    // was written.
    QVERIFY(pdfText(file).contains(QString("第%1/%1页").arg(report.pageCount())));
}

// Creates the application and runs every private slot in declaration order, with init and cleanup
// around each.
QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
