#pragma once

#include "ExcelSheet.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Writes a sheet's titles and rows as CSV: UTF-8 with a byte-order mark (so spreadsheet programs read the
// Chinese right), fields quoted by RFC 4180 when they hold a comma, a quote or a line break, CRLF line ends,
// ISO dates, amounts with a dot and no thousands separator, row numbers from 1. The footer is left out: a
// sum row would read as one more record. The file appears only when complete, as with the other writers.
namespace CsvWriter {

using Progress = std::function<bool(qint64 written, qint64 total)>;
enum class Result { Written, Cancelled };

// One field as it stands in a line: quoted when it has to be.
QByteArray field(const QString& text);

// The whole file's bytes; empty when progress cancelled.
QByteArray bytes(const ExcelSheet& sheet, const Progress& progress = {});

// Throws DbError with a message for the user when the file cannot be written.
Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress = {});

} // namespace CsvWriter
