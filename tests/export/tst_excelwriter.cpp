// The Excel writer: the record layout byte by byte, a read-back by an independent reader (xlrd), the
// size limit, cancelling, write errors, the sheet of a dataset and the proposed file names.
#include "DatasetSheet.h"
#include "DbError.h"
#include "ExcelWriter.h"
#include "ExportFileName.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Kind = ExcelColumn::Kind;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The rows of the file's only sheet as xlrd reads them: one string per row, cells "type:value" joined by "|".
// Types are xlrd's: 0 empty, 1 text, 2 number.
QStringList readWithXlrd(const QString& path) {
    static const char* script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    rows.append('|'.join('%d:%s' % (c.ctype, c.value if c.ctype != 2 else repr(c.value)) for c in sheet.row(r)))
print(json.dumps([book.encoding] + rows))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        qWarning("xlrd failed (is python3-xlrd installed?): %s", p.readAllStandardError().constData());
        return {QStringLiteral("xlrd failed")};
    }
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        out << v.toString();
    return out;
}

// A sheet of n rows whose cells are never expected to be read.
ExcelSheet sheetOfRows(qint64 n) {
    ExcelSheet s;
    s.columns = {{"序号", Kind::RowNumber}, {"金额", Kind::Amount}};
    s.rowCount = n;
    s.cell = [](qint64 row, int) { return QVariant(double(row)); };
    s.footer = {"合计", 1.0};
    return s;
}

} // namespace

class TestExcelWriter : public QObject {
    Q_OBJECT
private slots:
    void recordLayout();
    void readBackByXlrd();
    void labelsOutOfGbkBecomeQuestionMarks();
    void integersOutsideRkRange();
    void lastRowFitsTheSheet();
    void tooManyRowsWritesNothing();
    void cancelLeavesNothing();
    void unwritableFolder();
    void sheetFromDetailDataset();
    void proposedFileNames();

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestExcelWriter::recordLayout() {
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{"序号", Kind::RowNumber}, {"日期", Kind::Text}, {"金额", Kind::Amount}, {"次数", Kind::Integer}},
        {{1, QDate(2024, 2, 1), 12.5, -5}, {2, QVariant(), QVariant(), 3}}, {"合计", "当月", 17.12346, QVariant()});
    const QString file = path("layout.xls");
    QCOMPARE(ExcelWriter::write(file, sheet), ExcelWriter::Result::Written);

    const QByteArray expected = QByteArray::fromHex(
        // BOF, then CODEPAGE 936
        "0908 0800 0000 1000 0000 0000"
        "4200 0200 a803"
        // row 0: the titles as GBK labels
        "0402 0c00 0000 0000 0000 0400 d0f2bac5"
        "0402 0c00 0000 0100 0000 0400 c8d5c6da"
        "0402 0c00 0000 0200 0000 0400 bdf0b6ee"
        "0402 0c00 0000 0300 0000 0400 b4cecafd"
        // row 1: blank number column, date text, NUMBER 12.5, RK -5
        "0102 0600 0100 0000 0000"
        "0402 1000 0100 0100 0000 0800 323032342d322d31"
        "0302 0e00 0100 0200 0000 0000000000002940"
        "7e02 0a00 0100 0300 0000 eeffffff"
        // row 2: nulls are blank, RK 3
        "0102 0600 0200 0000 0000"
        "0102 0600 0200 0100 0000"
        "0102 0600 0200 0200 0000"
        "7e02 0a00 0200 0300 0000 0e000000"
        // row 3: the footer, its sum rounded to four places, a missing text as an empty label
        "0402 0c00 0300 0000 0000 0400 bacfbcc6"
        "0402 0c00 0300 0100 0000 0400 b5b1d4c2"
        "0302 0e00 0300 0200 0000 560e2db29d1f3140"
        "0402 0800 0300 0300 0000 0000"
        // EOF
        "0a00 0000");
    QCOMPARE(readAll(file).toHex(' '), expected.toHex(' '));
}

void TestExcelWriter::readBackByXlrd() {
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{"序号", Kind::RowNumber},
         {"日期", Kind::Text},
         {"人员", Kind::Text},
         {"金额（元）", Kind::Amount},
         {"备注", Kind::Text}},
        {{QVariant(), "2024-2-1", "张三", -12.5, "午餐 it's 50%"}, {QVariant(), "2024-2-3", "李四", 0.1, QVariant()}},
        {"合计", "所有日期", "所有人员", -12.4, "所有备注"});
    const QString file = path("readback.xls");
    ExcelWriter::write(file, sheet);
    QCOMPARE(readWithXlrd(file),
             (QStringList{"cp936", "1:序号|1:日期|1:人员|1:金额（元）|1:备注",
                          "0:|1:2024-2-1|1:张三|2:-12.5|1:午餐 it's 50%",
                          "0:|1:2024-2-3|1:李四|2:0.1|0:", "1:合计|1:所有日期|1:所有人员|2:-12.4|1:所有备注"}));
}

void TestExcelWriter::labelsOutOfGbkBecomeQuestionMarks() {
    // An emoji and a Korean syllable have no GBK code; the characters around them survive.
    const ExcelSheet sheet =
        ExcelSheet::fromRows({{"备注", Kind::Text}}, {{QString::fromUtf8("早\U0001F600餐\uD55C!")}}, {QString()});
    const QString file = path("gbk.xls");
    ExcelWriter::write(file, sheet);
    QCOMPARE(readWithXlrd(file).value(2), QString("1:早?餐?!"));
}

void TestExcelWriter::integersOutsideRkRange() {
    // RK holds 30 bits; larger whole numbers go out as NUMBER with the same value.
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{"n", Kind::Integer}}, {{(1 << 29) - 1}, {-(1 << 29)}, {qint64(1) << 29}, {-(qint64(1) << 29) - 1}},
        {QVariant()});
    const QString file = path("rk.xls");
    ExcelWriter::write(file, sheet);
    QCOMPARE(readWithXlrd(file).mid(2, 4),
             (QStringList{"2:536870911.0", "2:-536870912.0", "2:536870912.0", "2:-536870913.0"}));
    const QByteArray bytes = readAll(file);
    QCOMPARE(bytes.count(QByteArray::fromHex("7e020a00")), 2);
    QCOMPARE(bytes.count(QByteArray::fromHex("03020e00")), 2);
}

void TestExcelWriter::lastRowFitsTheSheet() {
    // The largest sheet: its footer lands on row 65535, the last a 16-bit row number can name.
    const QString file = path("largest.xls");
    QCOMPARE(ExcelWriter::write(file, sheetOfRows(ExcelWriter::MaxRecords)), ExcelWriter::Result::Written);
    const QByteArray bytes = readAll(file);
    const QByteArray footerSum = bytes.mid(bytes.size() - 4 - 18, 18);
    QCOMPARE(footerSum.left(8).toHex(), QByteArray("03020e00ffff0100"));
}

void TestExcelWriter::tooManyRowsWritesNothing() {
    const QString fresh = path("toomany.xls");
    const QString existing = path("existing.xls");
    writeFile(existing, "keep me");
    for (const QString& file : {fresh, existing}) {
        try {
            ExcelWriter::write(file, sheetOfRows(ExcelWriter::MaxRecords + 1));
            QFAIL("a sheet of 65535 records was written");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains("65534") && e.message().contains("无法导出"), qPrintable(e.message()));
        }
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(readAll(existing), QByteArray("keep me"));
    QCOMPARE(QDir(m_dir.path()).entryList({"toomany*", "existing.xls.*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestExcelWriter::cancelLeavesNothing() {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("fresh.xls");
    const QString existing = dir.filePath("existing.xls");
    writeFile(existing, "keep me");
    for (const QString& file : {fresh, existing}) {
        QList<qint64> calls;
        const auto result = ExcelWriter::write(file, sheetOfRows(1000), [&](qint64 written, qint64 total) {
            calls << written;
            return total == 1000 && written < 512;
        });
        QCOMPARE(result, ExcelWriter::Result::Cancelled);
        QCOMPARE(calls, (QList<qint64>{0, 256, 512}));
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(readAll(existing), QByteArray("keep me"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.xls"});

    // Without a cancel the last report is the whole.
    QList<qint64> calls;
    ExcelWriter::write(existing, sheetOfRows(300), [&](qint64 written, qint64) {
        calls << written;
        return true;
    });
    QCOMPARE(calls, (QList<qint64>{0, 256, 300}));
    QVERIFY(readAll(existing).startsWith(QByteArray::fromHex("09080800")));
}

void TestExcelWriter::unwritableFolder() {
    const QString file = path("no such folder/支出.xls");
    try {
        ExcelWriter::write(file, sheetOfRows(1));
        QFAIL("a file was written into a missing folder");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
}

void TestExcelWriter::sheetFromDetailDataset() {
    TestDb db;
    db.addRecord("expenses", {2024, 2, 2}, "张三", 12.5, "现金", "午餐");
    db.addRecord("sincome", {2024, 2, 1}, "张三", 100);
    Dataset* ds = db.dm->ADOQscinome;
    ds->setSql("select *,'-1' as flag  from expenses  order by datee,id ASC union all select *,'1' as flag from "
               "sincome  order by datee,id ASC ");
    ds->open();
    const QList<DatasetColumn> columns = {
        {"序号", ""},       {"日期", "datee"}, {"人员", "teller"},       {"方式", "zffs"},
        {"类别", "leibie"}, {"项目", "item"},  {"金额（元）", "moneyy"}, {"备注", "beizhu"}};
    const ExcelSheet sheet = sheetFromDataset(
        *ds, columns, {"合计", "当月", "所有人员", "所有方式", "所有类别", "所有项目", 87.5, "所有备注"});
    QCOMPARE(sheet.rowCount, 2);
    const QString file = path("detail.xls");
    ExcelWriter::write(file, sheet);
    const QStringList rows = readWithXlrd(file);
    QCOMPARE(rows.value(2), QString("0:|1:2024-2-1|1:张三|1:|1:|1:|2:100.0|1:"));
    QCOMPARE(rows.value(3), QString("0:|1:2024-2-2|1:张三|1:现金|1:|1:|2:-12.5|1:午餐"));
    QCOMPARE(rows.value(4), QString("1:合计|1:当月|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:87.5|1:所有备注"));

    try {
        sheetFromDataset(*ds, {{"x", "nosuchfield"}}, {});
        QFAIL("a column of a missing field was accepted");
    } catch (const DbError&) {
    }
}

void TestExcelWriter::proposedFileNames() {
    QCOMPARE(proposedExportFileName(QueryFilter::Tab::Expenses), QString("支出.xls"));
    QCOMPARE(proposedExportFileName(QueryFilter::Tab::Incomes), QString("收入.xls"));
    QCOMPARE(proposedExportFileName(QueryFilter::Tab::Detail), QString("收支（详）.xls"));
    QCOMPARE(proposedExportFileName(QueryFilter::Tab::Balance), QString("收支（总）.xls"));
}

QTEST_GUILESS_MAIN(TestExcelWriter)
#include "tst_excelwriter.moc"
