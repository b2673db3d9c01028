// zorvane-bench [RECORDS]: builds a kv.dat with RECORDS expenses and as many incomes (default 1,000,000
// each) in a temporary directory and times what a user waits for. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/zorvane-bench
#include "Connection.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Format.h"
#include "MsgBox.h"
#include "Periods.h"
#include "Program.h"
#include "Report.h"
#include "ReportPreview.h"
#include "Schema.h"
#include "TDM.h"
#include "TForm1.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

template <typename F> double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void fill(const QString& path, int records) {
    Schema::createFile(path, TDM::DatabasePassword);
    Connection con;
    con.open(path, TDM::DatabasePassword);
    // Records spread over twenty years up to today, about 130 a day.
    const QDate last = Periods::today();
    const QDate first = last.addYears(-20);
    const qint64 days = first.daysTo(last) + 1;
    for (const char* table : {"expenses", "sincome"}) {
        con.beginTransaction();
        Statement st =
            con.prepareNative(QStringLiteral("insert into %1 (datee, teller, leibie, item, moneye, beizhu, zffs) "
                                             "values (:d, :t, '餐饮', '午饭', :m, '和朋友一起', '现金')")
                                  .arg(QLatin1String(table)));
        static const QStringList people = {"张三", "李四", "王芳", "赵六"};
        for (int i = 0; i < records; ++i) {
            st.reset();
            st.bind(QStringLiteral("d"), first.addDays(qint64(i) * days / records));
            st.bind(QStringLiteral("t"), people[i % people.size()]);
            st.bind(QStringLiteral("m"), double((i * 7919) % 50000) / 100.0);
            st.step();
        }
        con.commit();
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kv.dat"));
    std::printf("generating %d expenses and %d incomes ...\n", records, records);
    std::printf("generate:                          %8.0f ms\n", timeMs([&] { fill(path, records); }));
    MsgBox::setTestMode(true);

    const long baseKb = residentKb();
    std::printf("start-up objects (open file):      %8.1f ms\n", timeMs([&] { Program::createObjects(path); }));
    const QDate today = Periods::today();
    const double monthMs =
        timeMs([&] { Form1->OpenExpenseRange(Periods::monthBegin(today), Periods::monthEnd(today)); });
    std::printf("open current month in ADOQ:        %8.1f ms  (%d records)\n", monthMs, DM->ADOQ->recordCount());
    std::printf("month footer sum:                  %8.1f ms\n", timeMs([&] { DM->ADOQ->sum("moneye"); }));
    std::printf("31 expense day bars:               %8.1f ms\n", timeMs([&] { Form1->RefreshExpenseDayBars(); }));
    std::printf("31 income day bars:                %8.1f ms\n", timeMs([&] { Form1->RefreshIncomeDayBars(); }));

    // A full month in the entry grid, shown: open, paint, scroll to the end, footer sum.
    Form1->show();
    QApplication::processEvents();
    const QDate previous = Periods::sameDayPreviousMonth(today);
    const double shownMs = timeMs([&] {
        Form1->DateTimePicker3->setDate(previous.addDays(1)); // a change reopens the picked month
        QApplication::processEvents();
    });
    std::printf("full month in the shown grid:      %8.1f ms  (%d records)\n", shownMs, DM->ADOQ->recordCount());
    std::printf("scroll to its end and repaint:     %8.1f ms\n", timeMs([&] {
                    Form1->DBGridEh1->scrollToBottom();
                    QApplication::processEvents();
                }));
    QString footer;
    const double footerMs = timeMs([&] { footer = Form1->DBGridEh1->footerText(7); });
    std::printf("footer sum text:                   %8.1f ms  (%s)\n", footerMs, qPrintable(footer));

    Dataset* all = DM->ADOQchaxun;
    all->setSql(QStringLiteral("select * from expenses  order by datee,id ASC "));
    std::printf("all expenses, first rows:          %8.1f ms\n", timeMs([&] { all->open(); }));
    {
        // As the query page shows it: a grid with a footer sum; the sum runs in the background.
        DataGrid grid;
        grid.resize(900, 500);
        QList<GridColumn> columns = DataGrid::defaultColumns(*all);
        const int money = int(std::find_if(columns.begin(), columns.end(),
                                           [](const GridColumn& c) { return c.field == QLatin1String("moneye"); }) -
                              columns.begin());
        columns[money].footerSum = true;
        grid.setColumns(columns);
        grid.setDataset(all);
        std::printf("all expenses, grid's first paint:  %8.1f ms  (footer: %s)\n", timeMs([&] { grid.grab(); }),
                    qPrintable(grid.footerText(money)));
        QElapsedTimer wait;
        wait.start();
        if (grid.footerText(money) == QStringLiteral("…")) {
            QEventLoop loop; // sleeps until the sum arrives, as the program's own loop does
            QObject::connect(all, &Dataset::sumsReady, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::printf("  its footer sum shown after:      %8.1f ms  (%s)\n", double(wait.nsecsElapsed()) / 1e6,
                    qPrintable(grid.footerText(money)));
        const double endMs = timeMs([&] {
            grid.scrollToBottom();
            grid.grab();
        });
        const QModelIndex last = grid.model()->index(grid.model()->rowCount() - 1, 1);
        const double filledMs = timeMs([&] {
            while (last.data().toString().isEmpty()) {
                QEventLoop loop; // the page of the last rows is read in the background
                QObject::connect(all, &Dataset::unreadPageArrived, &loop, &QEventLoop::quit);
                loop.exec();
            }
        });
        std::printf("  scrolled to its end and painted: %8.1f ms, its rows filled %.1f ms later  (%d of %d rows shown, "
                    "%d read; last: %s)\n",
                    endMs, filledMs, grid.model()->rowCount(), records, all->fetchedCount(),
                    qPrintable(last.data().toString()));
        grid.setDataset(nullptr);
    }
    double total = 0;
    for (int round = 0; round < 2; ++round) { // the second with the pages cached
        all->close();
        all->open();
        QElapsedTimer wait;
        wait.start();
        if (!all->sumIfReady(QStringLiteral("moneye"))) {
            QEventLoop loop;
            QObject::connect(all, &Dataset::sumsReady, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::printf("all expenses, background sum alone: %7.1f ms\n", double(wait.nsecsElapsed()) / 1e6);
    }
    all->close();
    all->open();
    std::printf("all expenses, sum on this thread:  %8.1f ms\n", timeMs([&] { total = all->sum("moneye"); }));
    all->close();
    all->open();

    std::printf("engine's count(*) and sum(moneye): %7.1f ms\n",
                timeMs([&] { DM->ADOCon.scalar(QStringLiteral("select count(*), total(moneye) from expenses")); }));
    std::printf("engine's own sum(moneye):          %8.1f ms\n",
                timeMs([&] { DM->ADOCon.scalar(QStringLiteral("select sum(moneye) from expenses")); }));

    // Saves while that result is open and mostly unread: neither may read it, nor grow the process.
    const long beforeSaveKb = residentKb();
    Dataset* month = DM->ADOQ;
    const double editMs = timeMs([&] {
        month->first();
        month->setValue(QStringLiteral("moneye"), month->asFloat(QStringLiteral("moneye")) + 1);
        month->post(); // its after-post handler refreshes the day bars, as in the program
    });
    std::printf("save one edit, big result open:    %8.1f ms  (%d of %d rows read)\n", editMs, all->fetchedCount(),
                records);
    const double appendMs = timeMs([&] {
        all->append();
        all->setText(QStringLiteral("datee"), Format::dateText(today));
        all->setText(QStringLiteral("teller"), QStringLiteral("张三"));
        all->setText(QStringLiteral("moneye"), QStringLiteral("12.5"));
        all->post();
    });
    std::printf("append + save in the big result:   %8.1f ms  (%d rows read)\n", appendMs, all->fetchedCount());
    const double againMs = timeMs([&] {
        month->setValue(QStringLiteral("moneye"), month->asFloat(QStringLiteral("moneye")) - 1);
        month->post();
    });
    std::printf("save one edit again:               %8.1f ms\n", againMs);
    std::printf("resident before the saves: %ld MB, after: %ld MB\n", beforeSaveKb / 1024, residentKb() / 1024);
    std::printf("all expenses, read every row:      %8.1f ms\n", timeMs([&] { all->fetchAll(); }));
    std::printf("process growth: %ld MB, resident: %ld MB (sum %s)\n", (residentKb() - baseKb) / 1024,
                residentKb() / 1024, qPrintable(Format::money(total)));
    all->close();
    std::printf("after closing that result, resident: %ld MB\n", residentKb() / 1024);
    DM->ADOCon.execNative(QStringLiteral("drop index expenses_datee_moneye"));
    DM->ADOCon.execNative(QStringLiteral("drop index sincome_datee_moneye"));
    DM->ADOCon.execNative(QStringLiteral("update meta set value = '1' where name = 'schema_version'"));

    // Statistics reports through the reports page, from the press of "查看报表" to the preview painted, and
    // the income and expense summary of the current month.
    Form1->setProgramFolderForTesting(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    Form1->TreeView1->setCurrentItem(Form1->TreeView1->topLevelItem(0)->child(1)); // 支出人统计报表
    const auto showReport = [&](bool multi, const QString& y1, const QString& m1, const QString& m2) {
        (multi ? Form1->RadioButton2 : Form1->RadioButton1)->setChecked(true);
        Form1->ComboBox5->setCurrentText(y1);
        Form1->ComboBox6->setCurrentText(m1);
        Form1->ComboBox7->setCurrentText(y1);
        Form1->ComboBox8->setCurrentText(m2);
        const double ms = timeMs([&] {
            Form1->BitBtn15Click();
            QApplication::processEvents();
        });
        return std::pair{ms, Form1->frxReport1->pageCount()};
    };
    const QString yearText = QString::number(today.year()) + QStringLiteral("年");
    const QString monthText = QString::number(today.month()) + QStringLiteral("月");
    auto [oneMonthMs, oneMonthPages] = showReport(false, yearText, monthText, monthText);
    std::printf("report, one month, shown:          %8.1f ms  (%d records, %d pages)\n", oneMonthMs,
                DM->ADOQmonthreport->recordCount(), oneMonthPages);
    auto [yearMs, yearPages] = showReport(true, yearText, QStringLiteral("1月"), QStringLiteral("12月"));
    std::printf("report, one year, shown:           %8.1f ms  (%d records, %d pages)\n", yearMs,
                DM->ADOQmonthreport->recordCount(), yearPages);
    Form1->TreeView1->setCurrentItem(Form1->TreeView1->topLevelItem(0)->child(0)); // 支出综合统计报表
    auto [listMs, listPages] = showReport(false, yearText, monthText, monthText);
    std::printf("comprehensive report, one month:   %8.1f ms  (%d pages)\n", listMs, listPages);
    auto [listYearMs, listYearPages] = showReport(true, yearText, QStringLiteral("1月"), QStringLiteral("12月"));
    std::printf("comprehensive report, one year:    %8.1f ms  (%d pages)\n", listYearMs, listYearPages);
    std::printf("resident after it: %ld MB\n", residentKb() / 1024);
    std::printf("  of which the preview's own pages:%8.1f ms\n", timeMs([&] {
                    Form1->frxPreviewWindow->showReport(*Form1->frxReport1, QStringLiteral("x"));
                    QApplication::processEvents();
                }));
    std::printf("preview, page through to the end:  %8.1f ms\n", timeMs([&] {
                    for (int p = 1; p <= listPages; ++p) {
                        Form1->frxPreviewWindow->goToPage(p);
                        QApplication::processEvents();
                    }
                }));
    std::printf("income and expense summary, month: %8.1f ms\n", timeMs([&] {
                    Form1->RefreshIncomeExpenseSummary(Periods::monthBegin(today), Periods::monthEnd(today));
                    QApplication::processEvents();
                }));
    Program::destroyObjects();
    std::printf("opening as version 1 (upgrade):    %8.1f ms\n", timeMs([&] {
                    Connection con;
                    con.open(path, TDM::DatabasePassword);
                }));
    return 0;
}
