// zorvane-cli run as scripts run it: the import with its summary, a second import adding nothing, a dry run
// storing nothing, bad input refused with exit status 1 and one line, the export of a period as CSV and .xlsx,
// and a backup that opens with the key.
#include "BillFixtures.h"
#include "Connection.h"
#include "Schema.h"
#include "TDM.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one CLI run: code stays -1 when the process has not finished within the wait, and
// becomes -2 when it ended abnormally instead of exiting with a status of its own.
struct Run {
    int code = -1;
    QString out, err;
};

// Starts the binary whose path the ZORVANE_CLI macro gives and waits up to 120 s; both streams are
// read only after it has finished and are decoded as UTF-8, so the Chinese summaries compare as
// text.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ZORVANE_CLI), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Counts expenses plus incomes by opening the file directly with the data key, so a test checks
// what a run really stored and not only what it printed.
int records(const QString& path) {
    Connection con;
    con.open(path, TDM::DatabasePassword);
    return con.scalar("select (select count(*) from expenses) + (select count(*) from sincome)").toInt();
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void importTwiceAndDryRun();
    void badInput_data();
    void badInput();
    void exportAndBackup();

private:
    QTemporaryDir m_dir;
    QString m_db, m_bill;
};

// Runs before each test function: a new data file whose name carries the current milliseconds, so
// functions sharing the one temporary folder never share a file, and a bill made by
// BillFixtures::generated(40, 2026-11-01), passed through the wechat and gbk fixtures and written
// to bill.csv.
void TestCli::init() {
    m_db = m_dir.filePath(QStringLiteral("kv%1.dat").arg(QDateTime::currentMSecsSinceEpoch()));
    Schema::createFile(m_db, TDM::DatabasePassword);
    m_bill = m_dir.filePath("bill.csv");
    QFile f(m_bill);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(BillFixtures::gbk(BillFixtures::wechat(BillFixtures::generated(40, QDate(2026, 11, 1)))));
}

// One bill, four runs: the dry run reports 38 of the 40 rows yet stores none; the real import
// stores 38; a repeat imports 0 and leaves the count at 38; --kind income then reports the 36
// expenses as not of the chosen kind.
void TestCli::importTwiceAndDryRun() {
    Run r = cli({"--file", m_db, "import", m_bill, "--person", "张三", "--dry-run"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.trimmed(),
             QString("（试运行，未保存）导入 38 条（支出 36 条，收入 2 条）；跳过 2 条：非收入或支出 2 条。"));
    QCOMPARE(records(m_db), 0);
    r = cli({"--file", m_db, "import", m_bill, "--person", "张三"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.trimmed(), QString("导入 38 条（支出 36 条，收入 2 条）；跳过 2 条：非收入或支出 2 条。"));
    QCOMPARE(records(m_db), 38);
    r = cli({"--file", m_db, "import", m_bill, "--person", "张三"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("导入 0 条"), qPrintable(r.out));
    QCOMPARE(records(m_db), 38);
    // Only incomes: the expenses are left out; all of them are there already anyway.
    r = cli({"--file", m_db, "import", m_bill, "--person", "张三", "--kind", "income"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("不是所选的收支类别 36 条"), qPrintable(r.out));
}

// Each row gives the arguments and a fragment the single error line must contain; badInput swaps
// the whole arguments BILL and NOTABILL for real paths, and puts "--file m_db" in front of rows
// that carry no --file.
void TestCli::badInput_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no person") << QStringList{"import", "BILL"} << "请用 --person 指定人员";
    QTest::newRow("bad kind") << QStringList{"import", "BILL", "--person", "a", "--kind", "x"}
                              << "--kind 只能是 expense 或 income";
    QTest::newRow("missing bill") << QStringList{"import", "/no/such.csv", "--person", "a"} << "无法打开账单文件";
    QTest::newRow("no header") << QStringList{"import", "NOTABILL", "--person", "a"} << "没有找到可识别的表头";
    QTest::newRow("unknown command") << QStringList{"delete"} << "未知的命令";
    QTest::newRow("export without format")
        << QStringList{"export", "--from", "2026-1-1", "--to", "2026-2-1", "o"} << "请指定 --csv 或 --xlsx 之一";
    // 2026-2-30 names no real day, so it must be refused and quoted back as typed.
    QTest::newRow("bad date") << QStringList{"export", "--from", "2026-2-30", "--to", "2026-3-1", "--csv", "o"}
                              << "--from 的日期“2026-2-30”无效";
    QTest::newRow("reversed period") << QStringList{"export", "--from", "2026-3-1", "--to", "2026-2-1", "--csv", "o"}
                                     << "开始日期晚于结束日期";
    // The only row with its own --file, pointing at a path that does not exist, so nothing is put
    // in front of it.
    QTest::newRow("missing data file") << QStringList{"--file", "/no/such/kv.dat", "backup", "o"} << "数据文件不存在";
}

// Every refusal must end with exit status 1 and exactly one stderr line that starts with the
// program name, and must leave the data file without records.
void TestCli::badInput() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    // Plain two-column text with no recognised header, which stands in for NOTABILL.
    const QString other = m_dir.filePath("other.csv");
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("just,some\nwords,here\n");
    f.close();
    // The anchored patterns replace only arguments that equal the placeholder exactly, so
    // "/no/such.csv" and the other arguments stay as they are.
    args.replaceInStrings(QRegularExpression("^BILL$"), m_bill)
        .replaceInStrings(QRegularExpression("^NOTABILL$"), other);
    if (!args.contains("--file"))
        args = QStringList{"--file", m_db} + args;
    const Run r = cli(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("zorvane-cli: ") && r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(r.err.count('\n'), 1);
    if (QFile::exists(m_db))
        QCOMPARE(records(m_db), 0);
}

// Imports once, exports 2026-11-01 alone as CSV and all of November as .xlsx, then backs up and
// opens the copy with the key.
void TestCli::exportAndBackup() {
    QCOMPARE(cli({"--file", m_db, "import", m_bill, "--person", "张三"}).code, 0);
    const QString csv = m_dir.filePath("out.csv");
    Run r = cli({"--file", m_db, "export", "--from", "2026-11-01", "--to", "2026-11-01", "--csv", csv});
    QCOMPARE(r.code, 0);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // mid(3) drops the first three bytes before decoding; rows are split on CRLF with empty pieces
    // dropped, so a final CRLF adds no blank entry to the 20 counted.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QString("序号,日期,收支,人员,方式,类别,项目,金额（元）,备注"));
    QCOMPARE(lines.size(), 1 + 19); // the first day's 20 rows less its transfer
    // Amounts of expenses are written as negative numbers; the empty fields are the category and
    // item columns.
    QCOMPARE(lines.value(1), QString("1,2026-11-01,支出,张三,零钱,,,-1,美味餐厅 消费0"));
    QVERIFY2(lines.value(19).startsWith("19,2026-11-01,收入,张三,,,,"), qPrintable(lines.value(19)));
    const QString xlsx = m_dir.filePath("out.xlsx");
    // Dates without leading zeros must parse as well.
    QCOMPARE(cli({"--file", m_db, "export", "--from", "2026-11-1", "--to", "2026-11-30", "--xlsx", xlsx}).code, 0);
    // Only the size is checked; the workbook's content is not read.
    QVERIFY(QFileInfo(xlsx).size() > 1000);

    const QString copy = m_dir.filePath("copy.dat");
    r = cli({"--file", m_db, "backup", copy});
    QCOMPARE(r.code, 0);
    // The backup copy opens with the same key and holds all 38 imported records.
    QCOMPARE(records(copy), 38);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
