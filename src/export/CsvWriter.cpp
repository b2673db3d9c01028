/*
 * Turns an ExcelSheet into CSV bytes in memory, then writes them with QSaveFile, so a file appears
 * only complete. bytes builds a title line, then one line per row, checking the progress callback
 * every 1024 rows. write treats an empty result as a cancellation, and throws when the file cannot
 * be opened, written or committed.
 */
#include "CsvWriter.h"

#include "DbError.h"
#include "FileErrors.h"
#include "Format.h"

#include <QDate>
#include <QSaveFile>
#include <cmath>

namespace CsvWriter {
namespace {

constexpr qint64 ProgressStep = 1024;

// Null becomes an empty field, and dates become ISO text. Integer and amount columns use
// Format::general when the value converts to a finite number; anything else falls back to its
// plain text.
QString cellText(ExcelColumn::Kind kind, const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return Format::isoDate(v.toDate());
    if (kind == ExcelColumn::Kind::Amount || kind == ExcelColumn::Kind::Integer) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && std::isfinite(d))
            return Format::general(d);
    }
    return v.toString();
}

} // namespace

// Only text with a comma, quote or line break is quoted, with inner quotes doubled: a"b becomes
// "a""b".
QByteArray field(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QByteArray bytes(const ExcelSheet& sheet, const Progress& progress) {
    QByteArray out("\xEF\xBB\xBF");
    const int columns = int(sheet.columns.size());
    auto line = [&](const auto& cellOf) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out += ',';
            out += field(cellOf(c));
        }
        out += "\r\n";
    };
    line([&](int c) { return sheet.columns[c].title; });
    for (qint64 r = 0; r < sheet.rowCount; ++r) {
        if (progress && r % ProgressStep == 0 && !progress(r, sheet.rowCount))
            return {};
        line([&](int c) {
            const ExcelColumn::Kind kind = sheet.columns[c].kind;
            // The record-number column reads no value; row r is written as r + 1.
            return kind == ExcelColumn::Kind::RowNumber ? QString::number(r + 1) : cellText(kind, sheet.cell(r, c));
        });
    }
    return out;
}

Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress) {
    const QByteArray data = bytes(sheet, progress);
    // bytes always starts with the byte-order mark, so an empty result can only mean a
    // cancellation; a final progress call at the total can cancel too.
    if (data.isEmpty() || (progress && !progress(sheet.rowCount, sheet.rowCount)))
        return Result::Cancelled;
    QSaveFile file(path);
    const auto fail = [&] { throw FileErrors::cannotSave(path, file, data.size()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(data) != data.size() || !file.commit())
        fail();
    return Result::Written;
}

} // namespace CsvWriter
