// The Excel writer's cell encoding. A sheet of any titles, values and footer is written and read back with a
// reader of its own: every record within the format's size limit, the stream read through to its end, the
// shared texts whole across CONTINUE records, and each cell holding what it was given (texts cut only at the
// cell limit and never inside a character, numbers bit for bit, whole numbers as RK or as numbers).
#include "ExcelWriter.h"
#include "Format.h"
#include "FuzzCheck.h"

#include <QDate>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// One cell as read back from the stream: its record type, position, and whichever value that type
// carries. The text comes from the shared texts, the bits from a number record, and the integer
// from an RK record.
struct Cell {
    quint16 type = 0;
    int row = 0, column = 0;
    QString text;
    quint64 bits = 0;   // a number's double
    qint64 integer = 0; // an RK's whole number
    bool isRk = false;
};

// Little-endian reads that stop the run instead of reading past the end of a record's data.
quint16 u16(const QByteArray& b, qsizetype at) {
    FUZZ_CHECK(at + 2 <= b.size());
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray& b, qsizetype at) {
    FUZZ_CHECK(at + 4 <= b.size());
    return qFromLittleEndian<quint32>(b.constData() + at);
}

struct Record {
    quint16 type;
    QByteArray data;
};

// Splits the stream into records, each a type and a data size (both 16-bit) followed by that many
// bytes. Every record must fit within 8224 bytes of data and within the stream, so the loop ends
// exactly at the stream's end.
QList<Record> records(const QByteArray& stream) {
    QList<Record> out;
    qsizetype at = 0;
    while (at < stream.size()) {
        const quint16 type = u16(stream, at);
        const quint16 size = u16(stream, at + 2);
        FUZZ_CHECK(size <= 8224, QStringLiteral("record %1 of %2 bytes").arg(type, 0, 16).arg(size));
        FUZZ_CHECK(at + 4 + size <= stream.size());
        out.append({type, stream.mid(at + 4, size)});
        at += 4 + size;
    }
    FUZZ_CHECK(at == stream.size());
    return out;
}

// The shared texts from the SST record (at index first) and the CONTINUE records after it.
QList<QString> sharedTexts(const QList<Record>& recs, qsizetype first) {
    // The SST data holds its count of unique texts at offset 4, and its texts start at offset 8.
    qsizetype r = first;
    QByteArray d = recs[r].data;
    qsizetype at = 8;
    const quint32 count = u32(d, 4);
    QList<QString> texts;
    const auto nextRecord = [&] {
        ++r;
        FUZZ_CHECK(r < recs.size() && recs[r].type == 0x003C, QStringLiteral("missing CONTINUE"));
        d = recs[r].data;
        at = 0;
    };
    for (quint32 i = 0; i < count; ++i) {
        // A new text may begin at the start of the next CONTINUE record when the previous one
        // ended exactly after a text.
        if (at == d.size())
            nextRecord();
        // The 3-byte text header (a 16-bit length, then a flags byte) is required to lie whole in
        // one record.
        FUZZ_CHECK(at + 3 <= d.size(), QStringLiteral("a text's header split across records"));
        const quint16 length = u16(d, at);
        // Bit 0 of the flags chooses 2-byte UTF-16 units over 1-byte units; the length counts
        // units, not bytes.
        bool wide = d[at + 2] & 1;
        at += 3;
        QString text;
        while (text.size() < length) {
            if (at == d.size()) {
                // A text that runs on into a CONTINUE record gets a fresh flags byte there, so its
                // width can change mid-text. For example, a 10-unit text with 4 units left in one
                // record continues after the next record's flags byte with the other 6 units.
                nextRecord();
                FUZZ_CHECK(d.size() >= 1);
                wide = d[0] & 1;
                at = 1;
            }
            if (wide) {
                text += QChar(u16(d, at));
                at += 2;
            } else {
                // A 1-byte unit is taken as the character with that code, from 0 to 255.
                text += QChar(uchar(d[at]));
                at += 1;
            }
        }
        texts.append(text);
    }
    // The last text must end exactly at the end of the last record read, and an EXTSST record must
    // come right after it.
    FUZZ_CHECK(at == d.size(), QStringLiteral("bytes after the last text"));
    FUZZ_CHECK(r + 1 < recs.size() && recs[r + 1].type == 0x00FF, QStringLiteral("no EXTSST after the SST"));
    return texts;
}

// Reads records in stream order, so cells come out in the order the writer wrote them; the caller
// checks that order against the sheet's rows and columns. Texts are filled when the SST record is
// met, so a text cell before it fails the index check.
QList<Cell> readCells(const QByteArray& stream, int& dimensionRows, int& dimensionColumns) {
    const QList<Record> recs = records(stream);
    QList<QString> texts;
    QList<Cell> cells;
    // Two of these records, each starting with 0x0600, are required, and the stream must end with
    // record 0x000A.
    int bofs = 0;
    for (qsizetype i = 0; i < recs.size(); ++i) {
        const Record& rec = recs[i];
        const QByteArray& d = rec.data;
        switch (rec.type) {
        case 0x0809:
            FUZZ_CHECK(u16(d, 0) == 0x0600);
            ++bofs;
            break;
        case 0x00FC:
            texts = sharedTexts(recs, i);
            break;
        case 0x0200:
            dimensionRows = int(u32(d, 4));
            dimensionColumns = u16(d, 10);
            break;
        case 0x0201:
        case 0x0203:
        case 0x00FD:
        case 0x027E: {
            Cell c;
            c.type = rec.type;
            // Every cell record starts with its row and column as 16-bit values.
            c.row = u16(d, 0);
            c.column = u16(d, 2);
            if (rec.type == 0x0203) {
                // A number record is 14 bytes: row, column, a 16-bit field not read here, and the
                // double at offset 6.
                FUZZ_CHECK(d.size() == 14);
                std::memcpy(&c.bits, d.constData() + 6, 8);
                c.bits = qFromLittleEndian(c.bits);
            } else if (rec.type == 0x00FD) {
                // A shared-text cell holds a 32-bit index into the SST's texts at offset 6.
                FUZZ_CHECK(d.size() == 10);
                const quint32 index = u32(d, 6);
                FUZZ_CHECK(index < quint32(texts.size()));
                c.text = texts[index];
            } else if (rec.type == 0x027E) {
                FUZZ_CHECK(d.size() == 10);
                const quint32 rk = u32(d, 6);
                // Only RKs with low bits 2 are accepted. The value is the upper 30 bits, sign-kept
                // by the arithmetic shift: for example, 0x16 gives 5.
                FUZZ_CHECK((rk & 3) == 2, QStringLiteral("RK %1").arg(rk, 0, 16));
                c.integer = qint32(rk) >> 2;
                c.isRk = true;
            } else {
                // A cell with no value carries only its row, its column and one more 16-bit field.
                FUZZ_CHECK(d.size() == 6);
            }
            cells.append(c);
            break;
        }
        default:
            break;
        }
    }
    FUZZ_CHECK(bofs == 2 && recs.last().type == 0x000A);
    return cells;
}

// Up to 24 bytes decoded as UTF-8. One time in eight the text is repeated up to 3000 times, giving
// up to 72000 units.
QString anyText(FuzzedDataProvider& in) {
    const std::string s = in.ConsumeRandomLengthString(24);
    QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
    // Now and then a long one, to cross record boundaries and the cell's limit.
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        t = t.repeated(in.ConsumeIntegralInRange(1, 3000));
    return t;
}

// Values of every kind the sheet may meet, including nulls, dates over the full year range and
// booleans; case 3 gives any bit pattern.
QVariant anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
        return {};
    case 1:
        return anyText(in);
    case 2:
        return in.ConsumeFloatingPoint<double>();
    case 3: {
        double d;
        const auto raw = in.ConsumeIntegral<quint64>();
        std::memcpy(&d, &raw, 8);
        return d; // NaN and infinities too
    }
    case 4:
        return in.ConsumeIntegral<qint64>();
    case 5:
        return QDate::fromJulianDay(
            in.ConsumeIntegralInRange<qint64>(QDate(1, 1, 1).toJulianDay(), QDate(9999, 12, 31).toJulianDay()));
    default:
        return in.ConsumeBool();
    }
}

// The text a cell should hold: at most 32767 UTF-16 units, cut one shorter when unit 32766 is a
// high surrogate so no pair is split. For example, a 40000-unit text with an emoji's first half at
// 32766 keeps 32766 units.
QString cellText(QString t) {
    if (t.size() > 32767)
        t.truncate(t[32766].isHighSurrogate() ? 32766 : 32767);
    return t;
}
// Dates are expected as their stored ISO text, and other values as QVariant gives them as text.
QString textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QDate ? Format::isoDate(v.toDate()) : v.toString();
}

void expectText(const Cell& c, const QString& text) {
    FUZZ_CHECK(c.type == 0x00FD, QStringLiteral("cell %1,%2 type %3").arg(c.row).arg(c.column).arg(c.type, 0, 16));
    FUZZ_CHECK(c.text == cellText(text), QStringLiteral("cell %1,%2").arg(c.row).arg(c.column));
    FUZZ_CHECK(c.text.isEmpty() || !c.text.back().isHighSurrogate());
}
// Compared bit for bit, so NaN payloads and the sign of zero count.
void expectNumber(const Cell& c, double v) {
    FUZZ_CHECK(c.type == 0x0203 && c.bits == std::bit_cast<quint64>(v),
               QStringLiteral("cell %1,%2: %3").arg(c.row).arg(c.column).arg(v));
}
// A whole number may be written as an RK or as a number; either form must hold exactly v.
void expectInteger(const Cell& c, qint64 v) {
    if (c.isRk)
        FUZZ_CHECK(c.integer == v, QStringLiteral("cell %1,%2: %3").arg(c.row).arg(c.column).arg(v));
    else
        expectNumber(c, double(v));
}

} // namespace

// Builds 1 to 6 columns and 0 to 12 rows with one value per column, plus a footer no longer than
// the row. It then checks the cells row by row: the titles, the data, then the footer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    QList<ExcelColumn> columns(in.ConsumeIntegralInRange(1, 6));
    for (ExcelColumn& c : columns) {
        c.title = anyText(in);
        c.kind = ExcelColumn::Kind(in.ConsumeIntegralInRange(0, 3));
    }
    QList<QVariantList> rows(in.ConsumeIntegralInRange(0, 12));
    for (QVariantList& r : rows)
        for (qsizetype c = 0; c < columns.size(); ++c)
            r.append(anyValue(in));
    QVariantList footer;
    const int footerCells = in.ConsumeIntegralInRange(0, int(columns.size()));
    for (int c = 0; c < footerCells; ++c)
        footer.append(anyValue(in));

    const QByteArray stream = ExcelWriter::workbookStream(ExcelSheet::fromRows(columns, rows, footer));
    int dimensionRows = -1, dimensionColumns = -1;
    const QList<Cell> cells = readCells(stream, dimensionRows, dimensionColumns);
    const int width = int(columns.size());
    // The written sheet has a title row and a footer row around the data, and a cell at every
    // position, even an empty one.
    FUZZ_CHECK(dimensionRows == rows.size() + 2 && dimensionColumns == width);
    FUZZ_CHECK(cells.size() == (rows.size() + 2) * width);
    qsizetype k = 0;
    for (int r = 0; r < rows.size() + 2; ++r) {
        for (int col = 0; col < width; ++col, ++k) {
            const Cell& c = cells[k];
            FUZZ_CHECK(c.row == r && c.column == col);
            if (r == 0) {
                expectText(c, columns[col].title);
                continue;
            }
            if (r == rows.size() + 1) {
                // Footer positions past the footer's values are expected as empty text.
                const QVariant v = footer.value(col, QString());
                // Finite footer numbers are expected rounded to 4 decimals; non-finite ones come
                // back as text.
                if (Format::isNumber(v) && std::isfinite(v.toDouble()))
                    expectNumber(c, Format::bankersRound(v.toDouble(), 4));
                else
                    expectText(c, textOf(v));
                continue;
            }
            const QVariant v = rows[r - 1][col];
            const ExcelColumn::Kind kind = columns[col].kind;
            bool ok = false;
            if (kind == ExcelColumn::Kind::RowNumber) {
                // A row-number column ignores its value.
                expectInteger(c, r); // the record's number, from 1
            } else if (v.isNull()) {
                FUZZ_CHECK(c.type == 0x0201);
            } else if (kind == ExcelColumn::Kind::Integer && (v.toLongLong(&ok), ok)) {
                expectInteger(c, v.toLongLong());
            } else if (kind == ExcelColumn::Kind::Amount && (v.toDouble(&ok), ok) && std::isfinite(v.toDouble())) {
                expectNumber(c, v.toDouble());
            } else {
                expectText(c, textOf(v));
            }
        }
    }
    return 0;
}
