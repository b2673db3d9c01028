#include "ExcelWriter.h"

#include "CompoundFile.h"
#include "DbError.h"
#include "FileErrors.h"
#include "Format.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <cmath>

namespace ExcelWriter {
namespace {

enum Record : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    Font = 0x0031,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    Dimensions = 0x0200,
    Window2 = 0x023E,
    Blank = 0x0201,
    Number = 0x0203,
    LabelSst = 0x00FD,
    Rk = 0x027E,
};

constexpr quint16 Biff8 = 0x0600;
constexpr quint16 Utf16 = 1200;
constexpr int MaxRecordData = 8224; // the largest record data of BIFF8; longer ones go on in CONTINUE records
constexpr int MaxCellText = 32767;  // characters a cell holds
constexpr int StyleFormats = 15;    // the formats 0 to 14 are cell styles; cells use the first cell format after them
constexpr quint16 CellFormat = StyleFormats;
constexpr qint64 ProgressStep = 256;
// RK holds a whole number as a 30-bit signed value.
constexpr qint64 RkMin = -(qint64(1) << 29);
constexpr qint64 RkMax = (qint64(1) << 29) - 1;

void put16(QByteArray& b, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 2);
}
void put32(QByteArray& b, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 4);
}
void put64(QByteArray& b, quint64 v) {
    const quint64 le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 8);
}
void record(QByteArray& stream, quint16 number, const QByteArray& data = {}) {
    put16(stream, number);
    put16(stream, quint16(data.size()));
    stream += data;
}

// Text that fits Latin-1 is stored one byte a character, anything else as UTF-16.
bool needsWide(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return true;
    }
    return false;
}
void putChars(QByteArray& b, QStringView text, bool wide) {
    for (QChar c : text) {
        if (wide)
            put16(b, c.unicode());
        else
            b.append(char(c.unicode()));
    }
}
// A string with a one-byte length (sheet and font names).
void putShortString(QByteArray& b, const QString& text) {
    const bool wide = needsWide(text);
    b.append(char(text.size()));
    b.append(char(wide ? 1 : 0));
    putChars(b, text, wide);
}

QString cellText(QString text) {
    if (text.size() > MaxCellText) {
        qsizetype end = MaxCellText;
        if (text[end - 1].isHighSurrogate())
            --end; // never half a character
        text.truncate(end);
    }
    return text;
}

// The workbook's one table of texts (SST): every distinct text once; cells refer to it by index.
class SharedStrings {
public:
    quint32 indexOf(const QString& text) {
        ++m_references;
        const auto it = m_index.constFind(text);
        if (it != m_index.cend())
            return *it;
        const auto index = quint32(m_texts.size());
        m_texts.append(text);
        m_index.insert(text, index);
        return index;
    }

    // The SST record with its CONTINUE records, then EXTSST, whose buckets tell where every dsst-th text starts.
    void write(QByteArray& stream) const {
        const quint32 perBucket = std::max<quint32>(8, quint32((m_texts.size() + 127) / 128));
        QByteArray buckets;
        quint16 number = Sst;
        QByteArray data;
        put32(data, m_references);
        put32(data, quint32(m_texts.size()));
        auto flush = [&] {
            record(stream, number, data);
            data.clear();
            number = Continue;
        };
        for (qsizetype i = 0; i < m_texts.size(); ++i) {
            const QString& text = m_texts[i];
            const bool wide = needsWide(text);
            const int charSize = wide ? 2 : 1;
            // A text's length and flags never end a record: they stay with at least its first character.
            if (data.size() + 3 + (text.isEmpty() ? 0 : charSize) > MaxRecordData)
                flush();
            if (i % perBucket == 0) {
                put32(buckets, quint32(stream.size() + 4 + data.size()));
                put16(buckets, quint16(4 + data.size()));
                put16(buckets, 0);
            }
            put16(data, quint16(text.size()));
            data.append(char(wide ? 1 : 0));
            qsizetype done = 0;
            for (;;) {
                const qsizetype room = (MaxRecordData - data.size()) / charSize;
                const qsizetype n = std::min(room, text.size() - done);
                putChars(data, QStringView(text).mid(done, n), wide);
                done += n;
                if (done == text.size())
                    break;
                // The rest goes on in a CONTINUE record that starts with the flags again.
                flush();
                data.append(char(wide ? 1 : 0));
            }
        }
        flush();
        QByteArray ext;
        put16(ext, quint16(perBucket));
        ext += buckets;
        record(stream, ExtSst, ext);
    }

private:
    QList<QString> m_texts;
    QHash<QString, quint32> m_index;
    quint32 m_references = 0;
};

// One worksheet's cell records; its texts go to the shared strings.
class SheetWriter {
public:
    explicit SheetWriter(SharedStrings& strings) : m_strings(strings) {}

    QByteArray& cells() { return m_cells; }

    void blank(int row, int column) { cell(Blank, row, column, 0); }
    void number(int row, int column, double value) {
        cell(Number, row, column, 8);
        put64(m_cells, std::bit_cast<quint64>(value));
    }
    void integer(int row, int column, qint64 value) {
        if (value < RkMin || value > RkMax)
            return number(row, column, double(value));
        cell(Rk, row, column, 4);
        put32(m_cells, quint32(qint32(value) * 4 + 2));
    }
    void label(int row, int column, const QString& text) {
        cell(LabelSst, row, column, 4);
        put32(m_cells, m_strings.indexOf(cellText(text)));
    }

    void value(int row, int column, ExcelColumn::Kind kind, const QVariant& v) {
        if (kind == ExcelColumn::Kind::RowNumber)
            return integer(row, column, row); // the record's number, counted from 1 below the titles
        if (v.isNull())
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
            number(row, column, Format::bankersRound(v.toDouble(), 4));
        else
            label(row, column, text(v));
    }

private:
    // Each cell record's data begins with row, column and the cell's format.
    void cell(quint16 number, int row, int column, int rest) {
        put16(m_cells, number);
        put16(m_cells, quint16(6 + rest));
        put16(m_cells, quint16(row));
        put16(m_cells, quint16(column));
        put16(m_cells, CellFormat);
    }
    static QString text(const QVariant& v) {
        // ISO with zero padding, so that dates sort as dates in a spreadsheet that reads them as text.
        if (v.typeId() == QMetaType::QDate)
            return Format::isoDate(v.toDate());
        return v.toString();
    }

    SharedStrings& m_strings;
    QByteArray m_cells;
};

QByteArray bof(quint16 type) {
    QByteArray d;
    put16(d, Biff8);
    put16(d, type);
    put16(d, 0x0DBB); // build and year of the writing program, as Excel 97 writes them
    put16(d, 0x07CC);
    put32(d, 0);      // file history
    put32(d, 0x0006); // the lowest BIFF version that can read the file: BIFF8
    return d;
}

// The workbook globals before the sheet: code page, window, font, the formats every cell refers to, the style,
// the sheet's entry, the shared strings.
QByteArray globals(const SharedStrings& strings, QString sheetName) {
    QByteArray g;
    record(g, Bof, bof(0x0005));
    {
        QByteArray d;
        put16(d, Utf16);
        record(g, CodePage, d);
    }
    {
        QByteArray d;
        for (quint16 w : {0, 0, 0x3A98, 0x2710, 0x0038, 0, 0, 1, 0x0258})
            put16(d, w);
        record(g, Window1, d);
    }
    // Four fonts, as readers expect (the number 4 is never used); every format refers to the first.
    for (int i = 0; i < 4; ++i) {
        QByteArray d;
        for (quint16 w : {200, 0, 0x7FFF, 400, 0}) // 10 points, plain, the window's text color, normal weight
            put16(d, w);
        d.append(char(0));    // no underline
        d.append(char(0));    // font family
        d.append(char(0x86)); // GB2312 character set
        d.append(char(0));
        putShortString(d, QStringLiteral("宋体"));
        record(g, Font, d);
    }
    // Formats: the style formats, then the one cell format, all with the General number format.
    for (int i = 0; i <= StyleFormats; ++i) {
        QByteArray d;
        put16(d, 0);                                  // font
        put16(d, 0);                                  // number format: General
        put16(d, i < StyleFormats ? 0xFFF5 : 0x0001); // a style (locked), or a locked cell of style 0
        d.append(char(0x20));                         // aligned at the bottom
        d.append(char(0));
        d.append(char(0));
        d.append(char(i < StyleFormats ? 0xF4 : 0x00)); // which attributes a style leaves to its cells
        put32(d, 0);                                    // no borders
        put32(d, 0);
        put16(d, 0x20C0); // pattern colors: the window's
        record(g, Xf, d);
    }
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style "Normal" on format 0
        d.append(char(0));
        d.append(char(char(0xFF)));
        record(g, Style, d);
    }
    QByteArray sheetEntry;
    put32(sheetEntry, 0); // where the sheet's BOF starts; filled in below
    put16(sheetEntry, 0); // a visible worksheet
    if (sheetName.size() > 31)
        sheetName.truncate(31);
    putShortString(sheetEntry, sheetName);
    const qsizetype sheetEntryAt = g.size() + 4;
    record(g, BoundSheet, sheetEntry);
    strings.write(g);
    record(g, Eof);
    qToLittleEndian(quint32(g.size()), g.data() + sheetEntryAt); // the sheet follows the globals
    return g;
}

QByteArray sheetHead(int rows, int columns) {
    QByteArray h;
    record(h, Bof, bof(0x0010));
    QByteArray dim;
    put32(dim, 0);
    put32(dim, quint32(rows));
    put16(dim, 0);
    put16(dim, quint16(columns));
    put16(dim, 0);
    record(h, Dimensions, dim);
    QByteArray window;
    for (quint16 w : {0x06B6, 0, 0, 0x0040, 0, 0, 0, 0, 0}) // the grid shown, the sheet selected; default colors
        put16(window, w);
    record(h, Window2, window);
    return h;
}

} // namespace

QString sizeProblem(const ExcelSheet& sheet) {
    if (sheet.rowCount > MaxRecords)
        return QStringLiteral("查询结果超过 %1 行，一张 Excel 工作表放不下，无法导出。请缩小查询范围后再导出。")
            .arg(MaxRecords);
    if (sheet.columns.size() > MaxColumns)
        return QStringLiteral("表格超过 %1 列，一张 Excel 工作表放不下，无法导出。").arg(MaxColumns);
    return {};
}

QByteArray workbookStream(const ExcelSheet& sheet, const Progress& progress) {
    const QString problem = sizeProblem(sheet);
    if (!problem.isEmpty())
        throw DbError::refusal(problem);
    SharedStrings strings;
    SheetWriter w(strings);
    const int columns = int(sheet.columns.size());
    // Room for every cell record at once (a number's is the longest): no copying as the sheet grows.
    w.cells().reserve((sheet.rowCount + 2) * columns * 18);
    for (int c = 0; c < columns; ++c)
        w.label(0, c, sheet.columns[c].title);
    for (qint64 r = 0; r < sheet.rowCount; ++r) {
        if (progress && r % ProgressStep == 0 && !progress(r, sheet.rowCount))
            return {};
        for (int c = 0; c < columns; ++c)
            w.value(int(r + 1), c, sheet.columns[c].kind,
                    sheet.columns[c].kind == ExcelColumn::Kind::RowNumber ? QVariant() : sheet.cell(r, c));
    }
    const int footerRow = int(sheet.rowCount + 1);
    for (int c = 0; c < columns; ++c)
        w.footer(footerRow, c, sheet.footer.value(c, QString()));

    QByteArray stream = globals(strings, QStringLiteral("Sheet1"));
    stream.reserve(stream.size() + w.cells().size() + 256);
    stream += sheetHead(footerRow + 1, columns);
    stream += w.cells();
    record(stream, Eof);
    return stream;
}

Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress) {
    const QString problem = sizeProblem(sheet);
    if (!problem.isEmpty())
        throw DbError::refusal(problem);

    bool cancelled = false;
    const Progress step = [&](qint64 written, qint64 total) {
        cancelled = progress && !progress(written, total);
        return !cancelled;
    };
    const QByteArray stream = workbookStream(sheet, step);
    if (cancelled || (progress && !progress(sheet.rowCount, sheet.rowCount)))
        return Result::Cancelled;

    // The temporary file lies in the target's own folder, so the final rename never crosses file systems; any
    // failure before the commit removes it and leaves an existing file as it was.
    QSaveFile file(path);
    const qint64 size = CompoundFile::fileSize(stream.size());
    const auto fail = [&] { throw FileErrors::cannotSave(path, file, size); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // A failed write may only show at the commit, when the buffer goes to the disk.
    if (!CompoundFile::write(file, QStringLiteral("Workbook"), stream) || !file.commit())
        fail();
    return Result::Written;
}

} // namespace ExcelWriter
