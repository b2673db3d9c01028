// The .xlsx and CSV writers: what openpyxl (python3-openpyxl) and LibreOffice read from an .xlsx (values,
// real dates, Chinese text and emoji, the bold frozen title row, column widths, the footer's SUM formulas), a
// sheet past the .xls row limit, cancel and write errors leaving no file; CSV quoting, BOM, dates and amounts;
// and which format a chosen name and filter mean.
#include "CsvWriter.h"
#include "DbError.h"
#include "ExcelWriter.h"
#include "ExportFileName.h"
#include "SheetReaders.h"
#include "XlsxWriter.h"

#include <QJsonObject>
#include <QStandardPaths>

using Kind = ExcelColumn::Kind;

namespace {

ExcelSheet sampleSheet() {
    return ExcelSheet::fromRows({{"序号", Kind::RowNumber},
                                 {"日期", Kind::Date},
                                 {"人员", Kind::Text},
                                 {"金额（元）", Kind::Amount},
                                 {"次数", Kind::Integer},
                                 {"备注", Kind::Text}},
                                {{QVariant(), QDate(2026, 11, 1), "张三", 12.5, 2, QString::fromUtf8("早餐\U0001F600")},
                                 {QVariant(), QDate(2026, 11, 30), "李四", -0.1, QVariant(), "a,\"b\"\nc"},
                                 {QVariant(), QVariant(), "王五", 1234.56, 1, QVariant()}},
                                {"合计", "所有日期", "所有人员", 1246.96, QVariant(), "所有备注"});
}

// Reports openpyxl as present only if python3 starts, finishes within 60 seconds and exits with 0.
// A python3 that is missing or hangs counts as absent, so the callers skip instead of failing.
bool haveOpenpyxl() {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import openpyxl"});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The sheet as openpyxl reads it, as JSON: cells (type and value), the formats, bold, frozen pane and widths.
QJsonObject readWithOpenpyxl(const QString& path) {
    // Loads the workbook twice: once as written, to see formulas, and once with data_only=True, to
    // get cached values. "v" is the value, "f" is the formula text on formula cells only, and
    // datetimes become "date:" plus the ISO date so JSON can carry them.
    static const char* script = R"(
import json, sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
vals = openpyxl.load_workbook(sys.argv[1], data_only=True).active
def cell(c, v):
    x = v.value
    if isinstance(x, datetime.datetime): x = 'date:' + x.date().isoformat()
    return {'v': x, 'f': c.value if c.data_type == 'f' else None, 'fmt': c.number_format, 'bold': bool(c.font.b)}
rows = [[cell(c, vals.cell(row=c.row, column=c.column)) for c in r] for r in ws.iter_rows()]
widths = {k: ws.column_dimensions[k].width for k in ws.column_dimensions}
print(json.dumps({'rows': rows, 'freeze': ws.freeze_panes, 'widths': widths, 'max_row': ws.max_row}))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", QString::fromUtf8(script), path});
    // The five-minute wait allows for the 70,000-row sheet. qFail records the failure but does not
    // leave the function, so callers get an empty object.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("openpyxl could not read the file: " + QString::fromUtf8(p.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Indexes are zero-based into the JSON rows. Row 0 is the title row, record i sits at row i, and
// the footer sits at rowCount + 1.
QJsonObject cellAt(const QJsonObject& sheet, int row, int column) {
    return sheet["rows"].toArray()[row].toArray()[column].toObject();
}

} // namespace

class TestXlsxCsv : public QObject {
    Q_OBJECT
private slots:
    void xlsxReadBackByOpenpyxl();
    void xlsxReadBackByLibreOffice();
    void xlsxPastTheXlsLimit();
    void xlsxCancelAndErrorsLeaveNothing();
    void csvBytes();
    void csvField_data();
    void csvField();
    void csvCancel();
    void formatOfName_data();
    void formatOfName();

private:
    // One temporary folder serves every slot of this object, so each test uses its own file name
    // inside it.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

// Expects five rows: the titles, three records and the footer. A freeze pane at "A2" keeps only
// the title row fixed.
void TestXlsxCsv::xlsxReadBackByOpenpyxl() {
    if (!haveOpenpyxl())
        QSKIP(
            "python3-openpyxl is not installed: the .xlsx read-back cannot run (scripts/install-deps.sh installs it)");
    const QString file = path("sample.xlsx");
    QCOMPARE(XlsxWriter::write(file, sampleSheet()), XlsxWriter::Result::Written);
    const QJsonObject s = readWithOpenpyxl(file);
    QCOMPARE(s["max_row"].toInt(), 5);
    QCOMPARE(s["freeze"].toString(), QString("A2"));
    for (int c = 0; c < 6; ++c)
        QVERIFY(cellAt(s, 0, c)["bold"].toBool());
    QCOMPARE(cellAt(s, 0, 3)["v"].toString(), QString("金额（元）"));
    // Row numbers, real dates, texts with an emoji, amounts as numbers in the yuan format, whole numbers.
    QCOMPARE(cellAt(s, 1, 0)["v"].toDouble(), 1.0);
    QCOMPARE(cellAt(s, 3, 0)["v"].toDouble(), 3.0);
    QCOMPARE(cellAt(s, 1, 1)["v"].toString(), QString("date:2026-11-01"));
    QCOMPARE(cellAt(s, 1, 1)["fmt"].toString(), QString("yyyy-mm-dd"));
    QCOMPARE(cellAt(s, 2, 1)["v"].toString(), QString("date:2026-11-30"));
    // The third record's null date stays an empty cell rather than a zero date.
    QVERIFY(cellAt(s, 3, 1)["v"].isNull());
    QCOMPARE(cellAt(s, 1, 5)["v"].toString(), QString::fromUtf8("早餐\U0001F600"));
    QCOMPARE(cellAt(s, 2, 5)["v"].toString(), QString("a,\"b\"\nc"));
    QCOMPARE(cellAt(s, 2, 3)["v"].toDouble(), -0.1);
    // Amounts are stored as numbers and shown through the yuan format. The value -0.1 therefore
    // survives exactly while displaying as money.
    QCOMPARE(cellAt(s, 2, 3)["fmt"].toString(), QString("\"￥\"#,##0.00"));
    QCOMPARE(cellAt(s, 1, 4)["v"].toDouble(), 2.0);
    // The footer: texts, and the sum as a formula over the records with its value.
    QCOMPARE(cellAt(s, 4, 0)["v"].toString(), QString("合计"));
    // The sum covers D2:D4, the three records in spreadsheet numbering with the titles on row 1.
    // Its cached value matches the footer's 1246.96.
    QCOMPARE(cellAt(s, 4, 3)["f"].toString(), QString("=SUM(D2:D4)"));
    QCOMPARE(cellAt(s, 4, 3)["v"].toDouble(), 1246.96);
    QVERIFY(cellAt(s, 4, 3)["bold"].toBool());
    // A null footer cell under the Integer column stays empty; no sum is written there.
    QVERIFY(cellAt(s, 4, 4)["v"].isNull());
    // Widths fit the texts: the Chinese title counts two a character, the note column is wider than the
    // number column.
    const QJsonObject w = s["widths"].toObject();
    QVERIFY2(w["D"].toDouble() >= XlsxWriter::textWidth("金额（元）"), qPrintable(QString::number(w["D"].toDouble())));
    QVERIFY(w["F"].toDouble() > w["A"].toDouble());
    // Six is 1 + 1 for "ab" plus 2 for 中 plus 2 for the emoji. The emoji thus counts as one wide
    // character although it is two UTF-16 units.
    QCOMPARE(XlsxWriter::textWidth(QString::fromUtf8("ab中\U0001F600")), 6.0);
}

void TestXlsxCsv::xlsxReadBackByLibreOffice() {
    // Skips when no soffice is on the search path.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed: the second .xlsx read-back cannot run");
    const QString file = path("calc.xlsx");
    XlsxWriter::write(file, sampleSheet());
    const QStringList rows = readWithLibreOffice(file);
    QCOMPARE(rows.value(0), QString("序号|日期|人员|金额（元）|次数|备注"));
    // LibreOffice shows amounts through the yuan format, so 12.5 reads ￥12.50 and -0.1 reads
    // -￥0.10.
    QCOMPARE(rows.value(1), QString::fromUtf8("1|2026-11-01|张三|￥12.50|2|早餐\U0001F600"));
    QCOMPARE(rows.value(2), QString("2|2026-11-30|李四|-￥0.10||a,\"b\"\nc"));
    QCOMPARE(rows.value(3), QString("3||王五|￥1,234.56|1|"));
    QCOMPARE(rows.value(4), QString("合计|所有日期|所有人员|￥1,246.96||所有备注"));
}

// 70,000 rows: more than an .xls sheet holds, written whole; the .xls writer refuses the same sheet.
void TestXlsxCsv::xlsxPastTheXlsLimit() {
    // Each cell is row % 100. The footer's 3465000 is 700 runs of 0 to 99, each summing to 4950.
    ExcelSheet sheet;
    sheet.columns = {{"序号", Kind::RowNumber}, {"金额", Kind::Amount}};
    sheet.rowCount = 70000;
    sheet.cell = [](qint64 row, int) { return QVariant(double(row % 100)); };
    sheet.footer = {"合计", 3465000.0};
    // A non-empty sizeProblem is the .xls writer's refusal, while the .xlsx writer accepts the
    // same 70,000 rows.
    QVERIFY(!ExcelWriter::sizeProblem(sheet).isEmpty());
    QVERIFY(XlsxWriter::sizeProblem(sheet).isEmpty());
    const QString file = path("big.xlsx");
    qint64 last = -1;
    QCOMPARE(XlsxWriter::write(file, sheet,
                               [&](qint64 done, qint64) {
                                   last = done;
                                   return true;
                               }),
             XlsxWriter::Result::Written);
    // The last progress report equals the row count, so the progress callback sees the whole
    // sheet.
    QCOMPARE(last, 70000);
    if (!haveOpenpyxl())
        QSKIP("python3-openpyxl is not installed: the large sheet was written but cannot be read back");
    const QJsonObject s = readWithOpenpyxl(file);
    // max_row 70002 is the title, 70,000 records and the footer. The footer's formula therefore
    // spans B2:B70001.
    QCOMPARE(s["max_row"].toInt(), 70002);
    QCOMPARE(cellAt(s, 70000, 0)["v"].toDouble(), 70000.0);
    QCOMPARE(cellAt(s, 70001, 1)["f"].toString(), QString("=SUM(B2:B70001)"));
    // One record past XlsxWriter::MaxRecords makes write throw a DbError before any file appears.
    sheet.rowCount = XlsxWriter::MaxRecords + 1;
    QVERIFY_THROWS_EXCEPTION(DbError, XlsxWriter::write(path("toobig.xlsx"), sheet));
    QVERIFY(!QFile::exists(path("toobig.xlsx")));
}

// A cancel or a failure leaves an existing file as it was and no temporary file beside it.
void TestXlsxCsv::xlsxCancelAndErrorsLeaveNothing() {
    // A folder of its own makes the entry list see only this test's files.
    QTemporaryDir dir;
    const QString file = dir.filePath("old.xlsx");
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    ExcelSheet sheet = sampleSheet();
    // A callback that returns false on its first report cancels both writers. The CSV writer
    // targets the same .xlsx name and must also leave the old bytes untouched.
    QCOMPARE(XlsxWriter::write(file, sheet, [](qint64, qint64) { return false; }), XlsxWriter::Result::Cancelled);
    QCOMPARE(CsvWriter::write(file, sheet, [](qint64, qint64) { return false; }), CsvWriter::Result::Cancelled);
    QFile check(file);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("keep me"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
    try {
        XlsxWriter::write(dir.filePath("no/such/folder/x.xlsx"), sheet);
        QFAIL("written into a missing folder");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith("无法保存文件“"), qPrintable(e.message()));
    }
    // Written over: the old file replaced whole.
    QCOMPARE(XlsxWriter::write(file, sheet), XlsxWriter::Result::Written);
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // "PK" opens a ZIP archive, which an .xlsx is. The old seven bytes are therefore gone and no
    // second file remains.
    QCOMPARE(again.read(2), QByteArray("PK"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
}

void TestXlsxCsv::csvBytes() {
    // Expects a UTF-8 BOM, CRLF line ends and plain amounts such as 1234.56 without currency or
    // grouping. Empty cells become empty fields, and the footer line is absent. The note with a
    // comma, quotes and a line feed is quoted, with each quote doubled.
    const QByteArray bytes = CsvWriter::bytes(sampleSheet());
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), QString::fromUtf8("序号,日期,人员,金额（元）,次数,备注\r\n"
                                                                "1,2026-11-01,张三,12.5,2,早餐\U0001F600\r\n"
                                                                "2,2026-11-30,李四,-0.1,,\"a,\"\"b\"\"\nc\"\r\n"
                                                                "3,,王五,1234.56,1,\r\n"));
    const QString file = path("out.csv");
    QCOMPARE(CsvWriter::write(file, sampleSheet()), CsvWriter::Result::Written);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file on disk is byte for byte what bytes() returns.
    QCOMPARE(f.readAll(), bytes);
}

// Only a comma, quote, CR or LF forces quoting. An empty text stays an empty field rather than "",
// and Chinese passes through as unquoted UTF-8.
void TestXlsxCsv::csvField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "abc" << QByteArray("abc");
    QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
    QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("Chinese") << "张三" << QString("张三").toUtf8();
}

void TestXlsxCsv::csvField() {
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(CsvWriter::field(text), field);
}

void TestXlsxCsv::csvCancel() {
    // A cancelled bytes() returns an empty array, and writing into a missing folder throws.
    QVERIFY(CsvWriter::bytes(sampleSheet(), [](qint64, qint64) { return false; }).isEmpty());
    QVERIFY_THROWS_EXCEPTION(DbError, CsvWriter::write(path("missing/x.csv"), sampleSheet()));
}

// A .xls, .xlsx or .csv extension decides the format in any letter case, overriding the filter.
// Without one, the filter decides. The extension of a folder in the path is ignored, and an
// unknown extension with no filter falls back to Xls.
void TestXlsxCsv::formatOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("format");
    const QString xls = exportFilter(ExportFormat::Xls);
    const QString xlsx = exportFilter(ExportFormat::Xlsx);
    const QString csv = exportFilter(ExportFormat::Csv);
    QTest::newRow("xls by name") << "/a/支出.xls" << xlsx << int(ExportFormat::Xls);
    QTest::newRow("xlsx by name") << "/a/支出.XLSX" << xls << int(ExportFormat::Xlsx);
    QTest::newRow("csv by name") << "/a/b.csv" << xls << int(ExportFormat::Csv);
    QTest::newRow("no extension, xls filter") << "/a/支出" << xls << int(ExportFormat::Xls);
    QTest::newRow("no extension, xlsx filter") << "/a/支出" << xlsx << int(ExportFormat::Xlsx);
    QTest::newRow("no extension, csv filter") << "/a.csv/支出" << csv << int(ExportFormat::Csv);
    QTest::newRow("folder named like a file") << "/a.xlsx/支出" << xls << int(ExportFormat::Xls);
    QTest::newRow("other extension") << "/a/b.txt" << QString() << int(ExportFormat::Xls);
}

void TestXlsxCsv::formatOfName() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(int, format);
    QCOMPARE(int(exportFormatFor(name, filter)), format);
    // The .xls filter comes first in the list of filters.
    QVERIFY(exportFilters().startsWith(exportFilter(ExportFormat::Xls)));
}

QTEST_GUILESS_MAIN(TestXlsxCsv)
#include "tst_xlsxcsv.moc"
