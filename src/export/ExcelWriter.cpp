#include "ExcelWriter.h"

#include "DbError.h"
#include "Format.h"
#include "GbkEncoder.h"

#include <QDate>
#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <cmath>

namespace ExcelWriter {
namespace {

enum Record : quint16 {
    Bof = 0x0809,
    CodePage = 0x0042,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    Rk = 0x027E,
    Eof = 0x000A,
};

constexpr quint16 Gbk = 936;
constexpr int MaxRecordData = 2080; // the largest record of this BIFF version
constexpr qint64 ProgressStep = 256;
// RK holds a whole number as a 30-bit signed value.
constexpr qint64 RkMin = -(qint64(1) << 29);
constexpr qint64 RkMax = (qint64(1) << 29) - 1;

double roundedToFourPlaces(double value) {
    return Format::bankersRound(value, 4);
}

class Stream {
public:
    explicit Stream(QSaveFile& file) : m_file(file) {}

    void record(quint16 number, const QByteArray& data = {}) {
        word(number);
        word(quint16(data.size()));
        m_buffer += data;
        if (m_buffer.size() >= 64 * 1024)
            flush();
    }
    void cell(quint16 number, int row, int column, const QByteArray& rest = {}) {
        QByteArray data;
        data.reserve(6 + rest.size());
        appendWord(data, quint16(row));
        appendWord(data, quint16(column));
        appendWord(data, 0); // format index
        data += rest;
        record(number, data);
    }
    void flush() {
        if (m_file.write(m_buffer) != m_buffer.size())
            throw DbError(QStringLiteral("无法写入文件“%1”：%2").arg(m_file.fileName(), m_file.errorString()));
        m_buffer.clear();
    }
    static void appendWord(QByteArray& data, quint16 w) {
        const quint16 le = qToLittleEndian(w);
        data.append(reinterpret_cast<const char*>(&le), 2);
    }

private:
    void word(quint16 w) { appendWord(m_buffer, w); }

    QSaveFile& m_file;
    QByteArray m_buffer;
};

class SheetWriter {
public:
    explicit SheetWriter(QSaveFile& file) : m_out(file) {}

    void begin() {
        QByteArray bof;
        for (quint16 w : {quint16(0x0000), quint16(0x0010), quint16(0x0000), quint16(0x0000)})
            Stream::appendWord(bof, w);
        m_out.record(Bof, bof);
        QByteArray codePage;
        Stream::appendWord(codePage, Gbk);
        m_out.record(CodePage, codePage);
    }
    void end() {
        m_out.record(Eof);
        m_out.flush();
    }

    void blank(int row, int column) { m_out.cell(Blank, row, column); }
    void number(int row, int column, double value) {
        const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(value));
        m_out.cell(Number, row, column, QByteArray(reinterpret_cast<const char*>(&bits), 8));
    }
    void integer(int row, int column, qint64 value) {
        if (value < RkMin || value > RkMax)
            return number(row, column, double(value));
        const quint32 rk = qToLittleEndian(quint32(qint32(value) * 4 + 2));
        m_out.cell(Rk, row, column, QByteArray(reinterpret_cast<const char*>(&rk), 4));
    }
    void label(int row, int column, const QString& text) {
        QByteArray bytes = fitted(m_gbk.encode(text));
        QByteArray data;
        Stream::appendWord(data, quint16(bytes.size()));
        data += bytes;
        m_out.cell(Label, row, column, data);
    }

    void value(int row, int column, ExcelColumn::Kind kind, const QVariant& v) {
        if (kind == ExcelColumn::Kind::RowNumber || v.isNull())
            return blank(row, column);
        bool ok = false;
        switch (kind) {
        case ExcelColumn::Kind::Integer: {
            const qint64 i = v.toLongLong(&ok);
            if (ok)
                return integer(row, column, i);
            break;
        }
        case ExcelColumn::Kind::Amount: {
            const double d = v.toDouble(&ok);
            if (ok && std::isfinite(d))
                return number(row, column, d);
            break;
        }
        default:
            break;
        }
        label(row, column, text(v));
    }

    void footer(int row, int column, const QVariant& v) {
        if (Format::isNumber(v) && std::isfinite(v.toDouble()))
            number(row, column, roundedToFourPlaces(v.toDouble()));
        else
            label(row, column, text(v));
    }

private:
    static QString text(const QVariant& v) {
        if (v.typeId() == QMetaType::QDate)
            return Format::dateText(v.toDate());
        return v.toString();
    }
    // Cuts a text too long for one record at a character boundary (GBK lead bytes are 0x81 and up).
    static QByteArray fitted(QByteArray bytes) {
        const qsizetype limit = MaxRecordData - 8;
        if (bytes.size() <= limit)
            return bytes;
        qsizetype end = 0;
        while (end < bytes.size()) {
            const qsizetype step = quint8(bytes[end]) >= 0x81 ? 2 : 1;
            if (end + step > limit)
                break;
            end += step;
        }
        bytes.truncate(end);
        return bytes;
    }

    Stream m_out;
    GbkEncoder m_gbk;
};

} // namespace

QString sizeProblem(const ExcelSheet& sheet) {
    if (sheet.rowCount > MaxRecords)
        return QStringLiteral("查询结果超过 %1 行，一张 Excel 工作表放不下，无法导出。请缩小查询范围后再导出。")
            .arg(MaxRecords);
    if (sheet.columns.size() > MaxColumns)
        return QStringLiteral("表格超过 %1 列，一张 Excel 工作表放不下，无法导出。").arg(MaxColumns);
    return {};
}

Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress) {
    const QString problem = sizeProblem(sheet);
    if (!problem.isEmpty())
        throw DbError(problem);

    QSaveFile file(path);
    // The target's own folder holds the temporary file, so the final rename never crosses file systems.
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));

    SheetWriter w(file);
    w.begin();
    const int columns = int(sheet.columns.size());
    for (int c = 0; c < columns; ++c)
        w.label(0, c, sheet.columns[c].title);
    for (qint64 r = 0; r < sheet.rowCount; ++r) {
        if (progress && r % ProgressStep == 0 && !progress(r, sheet.rowCount)) {
            file.cancelWriting();
            return Result::Cancelled;
        }
        for (int c = 0; c < columns; ++c)
            w.value(int(r + 1), c, sheet.columns[c].kind,
                    sheet.columns[c].kind == ExcelColumn::Kind::RowNumber ? QVariant() : sheet.cell(r, c));
    }
    const int footerRow = int(sheet.rowCount + 1);
    for (int c = 0; c < columns; ++c)
        w.footer(footerRow, c, sheet.footer.value(c, QString()));
    w.end();
    if (progress && !progress(sheet.rowCount, sheet.rowCount)) {
        file.cancelWriting();
        return Result::Cancelled;
    }
    if (!file.commit())
        throw DbError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    return Result::Written;
}

} // namespace ExcelWriter
