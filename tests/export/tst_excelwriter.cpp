// The Excel writer: the records of the workbook stream, the compound document around it, read-backs by two
// independent readers (xlrd and LibreOffice) up to the largest sheet, the size limit, cancelling, write errors,
// the sheet of a dataset and the proposed file names.
#include "CompoundFile.h"
#include "DatasetSheet.h"
#include "DbError.h"
#include "ExcelWriter.h"
#include "ExportFileName.h"
#include "FileErrors.h"
#include "SheetReaders.h"
#include "TestDb.h"

#include <QRegularExpression>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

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

struct BiffRecord {
    quint16 number;
    QByteArray data;
    qsizetype offset; // of its header in the stream
};

QList<BiffRecord> recordsOf(const QByteArray& stream) {
    QList<BiffRecord> out;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 number = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        out.append({number, stream.mid(at + 4, length), at});
        at += 4 + length;
        if (number == 0x000A && at < stream.size() && stream.mid(at).count('\0') == stream.size() - at)
            break; // the padding after the last EOF
    }
    return out;
}

QString hexOf(const BiffRecord& r) {
    return QString::number(r.number, 16).rightJustified(4, '0') + ' ' + QString::fromLatin1(r.data.toHex());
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

// A sheet of one text column titled "t" whose rows hold the given texts; its footer is empty.
ExcelSheet sheetOfTexts(const QStringList& texts) {
    QList<QVariantList> rows;
    for (const QString& t : texts)
        rows.append({t});
    return ExcelSheet::fromRows({{"t", Kind::Text}}, rows, {QString()});
}

const QByteArray CompoundSignature = QByteArray::fromHex("d0cf11e0a1b11ae1");

} // namespace

class TestExcelWriter : public QObject {
    Q_OBJECT
private slots:
    void recordLayout();
    void compoundDocument();
    void readBack();
    void unicodeTexts();
    void textsAcrossRecords();
    void integersOutsideRkRange();
    void largestSheetReadBack();
    void tooManyRowsWritesNothing();
    void cancelLeavesNothing();
    void unwritableTarget_data();
    void unwritableTarget();
    void readOnlyFolder();
    void failedWriteKeepsOldFile();
    void fullDiskReason();
    void sheetFromDetailDataset();
    void proposedFileNames();

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestExcelWriter::recordLayout() {
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{"序号", Kind::RowNumber}, {"日期", Kind::Text}, {"金额", Kind::Amount}, {"次数", Kind::Integer}},
        {{1, QDate(2024, 2, 1), 12.5, -5}, {2, QVariant(), QVariant(), 3}}, {"合计", "日期", 17.12346, QVariant()});
    const QByteArray stream = ExcelWriter::workbookStream(sheet);
    const QList<BiffRecord> records = recordsOf(stream);
    QVERIFY(records.size() > 10);

    // The globals: a BIFF8 workbook BOF, code page UTF-16, and the sheet's entry pointing at the sheet's BOF.
    QCOMPARE(hexOf(records[0]).left(13), QString("0809 00060500"));
    QCOMPARE(hexOf(records[1]), QString("0042 b004"));
    qsizetype sheetAt = -1;
    QStringList shared;
    for (const BiffRecord& r : records) {
        if (r.number == 0x0085) {
            sheetAt = qFromLittleEndian<quint32>(r.data.constData());
            QCOMPARE(r.data.mid(4).toHex(), QByteArray("0000") + "0600" + QByteArray("Sheet1").toHex());
        }
        if (r.number == 0x00FC)
            QCOMPARE(r.data.left(8).toHex(), QByteArray("08000000"
                                                        "07000000")); // 8 references, 7 texts
    }
    QVERIFY(sheetAt > 0);
    const qsizetype sheetIndex =
        std::find_if(records.begin(), records.end(), [&](const BiffRecord& r) { return r.offset == sheetAt; }) -
        records.begin();
    QVERIFY(sheetIndex < records.size());
    QCOMPARE(hexOf(records[sheetIndex]).left(13), QString("0809 00061000"));

    // The sheet: its extent (rows 0 to 3, columns 0 to 3), then one record per cell, all of cell format 15.
    QStringList sheetRecords;
    for (qsizetype i = sheetIndex + 1; i < records.size(); ++i)
        sheetRecords << hexOf(records[i]);
    QCOMPARE(sheetRecords.value(0), QString("0200 0000000004000000000004000000"));
    QCOMPARE(sheetRecords.mid(2), (QStringList{
                                      // row 0: the titles, texts 0 to 3 of the shared table
                                      "00fd 000000000f0000000000",
                                      "00fd 000001000f0001000000",
                                      "00fd 000002000f0002000000",
                                      "00fd 000003000f0003000000",
                                      // row 1: the record's number RK 1, the date as ISO text, NUMBER 12.5, RK -5
                                      "027e 010000000f0006000000",
                                      "00fd 010001000f0004000000",
                                      "0203 010002000f000000000000002940",
                                      "027e 010003000f00eeffffff",
                                      // row 2: RK 2, nulls are blank, RK 3
                                      "027e 020000000f000a000000",
                                      "0201 020001000f00",
                                      "0201 020002000f00",
                                      "027e 020003000f000e000000",
                                      // row 3: the footer: "合计" is new, "日期" is text 1 again, the sum rounded
                                      // to four places, a missing text as an empty one
                                      "00fd 030000000f0005000000",
                                      "00fd 030001000f0001000000",
                                      "0203 030002000f00560e2db29d1f3140",
                                      "00fd 030003000f0006000000",
                                      "000a ",
                                  }));
}

// The file is a compound document whose "Workbook" stream is the workbook stream, padded to the 4,096 bytes
// below which a stream would belong in the mini stream.
void TestExcelWriter::compoundDocument() {
    const ExcelSheet sheet = sheetOfRows(3);
    const QString file = path("container.xls");
    QCOMPARE(ExcelWriter::write(file, sheet), ExcelWriter::Result::Written);
    const QByteArray bytes = readAll(file);
    const QByteArray stream = ExcelWriter::workbookStream(sheet);
    QVERIFY(stream.size() < 4096);
    QCOMPARE(bytes.left(8), CompoundSignature);
    QCOMPARE(bytes.size(), CompoundFile::fileSize(stream.size()));
    QCOMPARE(bytes.size() % 512, 0);
    QCOMPARE(bytes.mid(512, stream.size()), stream);
    QCOMPARE(bytes.mid(512 + stream.size(), 4096 - stream.size()), QByteArray(4096 - stream.size(), '\0'));
    const qsizetype dirAt = 512 * (1 + qFromLittleEndian<quint32>(bytes.constData() + 48));
    QCOMPARE(bytes.mid(dirAt + 128, 18), QByteArray::fromHex("57006f0072006b0062006f006f006b000000"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + dirAt + 128 + 120), 4096u);
}

void TestExcelWriter::readBack() {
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
             (QStringList{"1:序号|1:日期|1:人员|1:金额（元）|1:备注", "2:1.0|1:2024-2-1|1:张三|2:-12.5|1:午餐 it's 50%",
                          "2:2.0|1:2024-2-3|1:李四|2:0.1|0:", "1:合计|1:所有日期|1:所有人员|2:-12.4|1:所有备注"}));
    QCOMPARE(readWithLibreOffice(file),
             (QStringList{"序号|日期|人员|金额（元）|备注", "1|2024-2-1|张三|-12.5|午餐 it's 50%",
                          "2|2024-2-3|李四|0.1|", "合计|所有日期|所有人员|-12.4|所有备注"}));
}

void TestExcelWriter::unicodeTexts() {
    // Beyond GBK (an emoji, a Korean syllable), Latin-1 stored a byte a character, and a text mixing both.
    const QStringList texts = {QString::fromUtf8("早\U0001F600餐\uD55C!"), QString::fromUtf8("café"),
                               QString::fromUtf8("ä中")};
    const QString file = path("unicode.xls");
    ExcelWriter::write(file, sheetOfTexts(texts));
    QCOMPARE(readWithXlrd(file).mid(1, 3), (QStringList{"1:" + texts[0], "1:" + texts[1], "1:" + texts[2]}));
    QCOMPARE(readWithLibreOffice(file).mid(1, 3), texts);
}

// Shared texts fill records of at most 8,224 bytes and go on in CONTINUE records. The table's data starts with
// 8 bytes of counts and the title "t" (4 bytes); a first text of n one-byte characters then fills the record to
// 15 + n bytes, so each case puts the next text at one edge of the record. Readers cope with a text's length
// and flags alone at the end of a record, but Excel never writes one: the record's length shows where it broke.
void TestExcelWriter::textsAcrossRecords() {
    struct Case {
        const char* name;
        int used;
        QString next;
        int sstLength; // the SST record's data: where the first break falls
    };
    const QString wide = QString::fromUtf8("中文字");
    const QList<Case> cases = {
        {"no room for a length and flags", 8222, wide, 8222},
        {"room for the flags but no character", 8221, "abc", 8221},
        {"room for one character of three", 8220, "abc", 8224},
        {"wide, with a byte left over", 8216, wide, 8223},
        {"record full, then an empty text", 8224, "", 8224},
        {"a wide text over three records", 100, QString(10000, QChar(0x4E2D)), 8223},
    };
    QStringList files;
    for (const Case& c : cases) {
        const QStringList texts = {QString(c.used - 15, 'x'), c.next, QStringLiteral("尾")};
        files << path(QString("sst %1.xls").arg(files.size()));
        ExcelWriter::write(files.last(), sheetOfTexts(texts));
        int continues = 0;
        for (const BiffRecord& r : recordsOf(ExcelWriter::workbookStream(sheetOfTexts(texts)))) {
            continues += r.number == 0x003C;
            if (r.number == 0x00FC)
                QVERIFY2(r.data.size() == c.sstLength, c.name);
        }
        QVERIFY2(continues == (c.next.size() > 5000 ? 2 : 1), c.name);
        QVERIFY2(readWithXlrd(files.last()) == QStringList({"1:t", "1:" + texts[0], "1:" + c.next, "1:尾", "1:"}),
                 c.name);
    }
    const QList<QStringList> calc = readWithLibreOffice(files);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QStringList expected = {"t", QString(cases[i].used - 15, 'x'), cases[i].next, "尾"};
        QVERIFY2(calc.value(i) == expected, cases[i].name);
    }
}

void TestExcelWriter::integersOutsideRkRange() {
    // RK holds 30 bits; larger whole numbers go out as NUMBER with the same value.
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{"n", Kind::Integer}}, {{(1 << 29) - 1}, {-(1 << 29)}, {qint64(1) << 29}, {-(qint64(1) << 29) - 1}},
        {QVariant()});
    const QString file = path("rk.xls");
    ExcelWriter::write(file, sheet);
    QCOMPARE(readWithXlrd(file).mid(1, 4),
             (QStringList{"2:536870911.0", "2:-536870912.0", "2:536870912.0", "2:-536870913.0"}));
    QStringList kinds;
    for (const BiffRecord& r : recordsOf(ExcelWriter::workbookStream(sheet))) {
        if (r.number == 0x027E || r.number == 0x0203)
            kinds << QString::number(r.number, 16);
    }
    QCOMPARE(kinds, (QStringList{"27e", "27e", "203", "203"}));
}

// The largest sheet, laid out as the expense grid, read by both readers: its footer lands on row 65535, the last
// a 16-bit row number can name; the file (over 7 MB) needs more allocation table than the header can list.
void TestExcelWriter::largestSheetReadBack() {
    const qint64 n = ExcelWriter::MaxRecords;
    ExcelSheet sheet;
    sheet.columns = {{"序号", Kind::RowNumber},        {"支出日期", Kind::Text}, {"支出人", Kind::Text},
                     {"支付方式", Kind::Text},         {"支出类别", Kind::Text}, {"支出项目", Kind::Text},
                     {"支出金额（元）", Kind::Amount}, {"备注", Kind::Text}};
    const QStringList people = {"张三", "李四", "王五"};
    sheet.rowCount = n;
    sheet.cell = [&people](qint64 row, int column) -> QVariant {
        switch (column) {
        case 1:
            return QString("2024-4-%1").arg(row % 30 + 1);
        case 2:
            return people[row % 3];
        case 3:
            return QStringLiteral("现金");
        case 4:
            return QStringLiteral("餐饮");
        case 5:
            return QStringLiteral("午餐");
        case 6:
            return double(row) + 0.25;
        default:
            return QStringLiteral("第%1条记录的备注").arg(row);
        }
    };
    sheet.footer = {"合计", "所有日期", "所有人员", "所有方式", "所有类别", "所有项目", 123.5, "所有备注"};
    const QString file = path("largest.xls");
    QCOMPARE(ExcelWriter::write(file, sheet), ExcelWriter::Result::Written);
    QVERIFY(QFileInfo(file).size() > 109 * 128 * 512);

    const QStringList xlrd = readWithXlrd(file);
    QCOMPARE(xlrd.size(), 65536);
    QCOMPARE(xlrd[0], QString("1:序号|1:支出日期|1:支出人|1:支付方式|1:支出类别|1:支出项目|1:支出金额（元）|1:备注"));
    QCOMPARE(xlrd[1], QString("2:1.0|1:2024-4-1|1:张三|1:现金|1:餐饮|1:午餐|2:0.25|1:第0条记录的备注"));
    QCOMPARE(xlrd[40001],
             QString("2:40001.0|1:2024-4-11|1:李四|1:现金|1:餐饮|1:午餐|2:40000.25|1:第40000条记录的备注"));
    QCOMPARE(xlrd[65534],
             QString("2:65534.0|1:2024-4-14|1:李四|1:现金|1:餐饮|1:午餐|2:65533.25|1:第65533条记录的备注"));
    QCOMPARE(xlrd[65535], QString("1:合计|1:所有日期|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:123.5|1:所有备注"));

    const QStringList calc = readWithLibreOffice(file);
    QCOMPARE(calc.size(), 65536);
    QCOMPARE(calc[0], QString("序号|支出日期|支出人|支付方式|支出类别|支出项目|支出金额（元）|备注"));
    QCOMPARE(calc[1], QString("1|2024-4-1|张三|现金|餐饮|午餐|0.25|第0条记录的备注"));
    QCOMPARE(calc[40001], QString("40001|2024-4-11|李四|现金|餐饮|午餐|40000.25|第40000条记录的备注"));
    QCOMPARE(calc[65534], QString("65534|2024-4-14|李四|现金|餐饮|午餐|65533.25|第65533条记录的备注"));
    QCOMPARE(calc[65535], QString("合计|所有日期|所有人员|所有方式|所有类别|所有项目|123.5|所有备注"));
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
    // A cancel on the last report, when every row is done, also writes nothing.
    QCOMPARE(ExcelWriter::write(existing, sheetOfRows(10), [](qint64 written, qint64) { return written == 0; }),
             ExcelWriter::Result::Cancelled);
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
    QVERIFY(readAll(existing).startsWith(CompoundSignature));
}

// Each refusal names the file with its whole path and says why in Chinese.
void TestExcelWriter::unwritableTarget_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "no such folder/支出.xls"
                                    << "文件夹“%1/no such folder”不存在";
    QTest::newRow("a file as folder") << "plain file/支出.xls"
                                      << "“%1/plain file”不是文件夹";
    QTest::newRow("a folder as file") << "a folder"
                                      << "这个名字是一个文件夹";
}

void TestExcelWriter::unwritableTarget() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    writeFile(dir.filePath("plain file"), "x");
    QVERIFY(QDir(dir.path()).mkdir("a folder"));
    const QString file = dir.filePath(name);
    try {
        ExcelWriter::write(file, sheetOfRows(1));
        QFAIL("an unwritable file was written");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(QString("无法保存文件“%1”：").arg(file)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason.contains("%1") ? reason.arg(dir.path()) : reason),
                 qPrintable(e.message()));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"a folder", "plain file"}));
}

void TestExcelWriter::readOnlyFolder() {
    if (geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    QTemporaryDir dir;
    const QString file = dir.filePath("支出.xls");
    writeFile(file, "keep me");
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    try {
        ExcelWriter::write(file, sheetOfRows(1));
        QFAIL("a file was written into a read-only folder");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QString("没有在文件夹“%1”中保存文件的权限").arg(dir.path())),
                 qPrintable(e.message()));
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readAll(file), QByteArray("keep me"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"支出.xls"});
}

// A write that fails halfway (here the process may not write files over 64 KB, as a full disk refuses more):
// the existing file stays byte for byte as it was and no temporary file is left.
void TestExcelWriter::failedWriteKeepsOldFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("支出.xls");
    ExcelWriter::write(file, sheetOfRows(5));
    const QByteArray before = readAll(file);
    QVERIFY(before.startsWith(CompoundSignature));

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        ExcelWriter::write(file, sheetOfRows(20000));
    } catch (const DbError& e) {
        message = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    QVERIFY2(message.startsWith(QString("无法保存文件“%1”：").arg(file)), qPrintable(message));
    QVERIFY2(message.endsWith("原有的同名文件保持不变。"), qPrintable(message));
    QVERIFY2(!QString(message).remove(file).contains(QRegularExpression("[A-Za-z]{3,}")), qPrintable(message));
    QCOMPARE(readAll(file), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"支出.xls"});
}

// A write that failed for want of room says so, with what the file needed; with room enough the same failure is
// the device's.
void TestExcelWriter::fullDiskReason() {
    QTemporaryDir dir;
    const QString file = dir.filePath("支出.xls");
    const QString full = FileErrors::reason(file, QFileDevice::WriteError, "No space left on device", qint64(1) << 60);
    QVERIFY2(full.startsWith("磁盘空间不足：需要 1099511627776.0 MB，只剩 ") && full.endsWith(" MB"), qPrintable(full));
    QCOMPARE(FileErrors::reason(file, QFileDevice::WriteError, "No space left on device"), QString("磁盘空间不足"));
    QCOMPARE(FileErrors::reason(file, QFileDevice::WriteError, "Input/output error", 1),
             QString("磁盘或存储设备读写出错"));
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
        *ds, columns, {"合计", "当月", "所有人员", "所有方式", "所有类别", "所有项目", 87.5, "所有备注"},
        ExcelWriter::MaxRecords);
    QCOMPARE(sheet.rowCount, 2);
    const QString file = path("detail.xls");
    ExcelWriter::write(file, sheet);
    const QStringList rows = readWithXlrd(file);
    QCOMPARE(rows.value(1), QString("2:1.0|1:2024-02-01|1:张三|1:|1:|1:|2:100.0|1:"));
    QCOMPARE(rows.value(2), QString("2:2.0|1:2024-02-02|1:张三|1:现金|1:|1:|2:-12.5|1:午餐"));
    QCOMPARE(rows.value(3), QString("1:合计|1:当月|1:所有人员|1:所有方式|1:所有类别|1:所有项目|2:87.5|1:所有备注"));

    try {
        sheetFromDataset(*ds, {{"x", "nosuchfield"}}, {}, ExcelWriter::MaxRecords);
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
