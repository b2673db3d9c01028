#pragma once

#include "ExcelSheet.h"

#include <QString>
#include <functional>

// Writes a sheet as an Office Open XML workbook (.xlsx) through libxlsxwriter: the title row bold and frozen,
// amounts as numbers in a yuan format, dates as real dates, row numbers as numbers, columns as wide as their
// texts, and the footer's sums as SUM formulas over the rows (their values stored too, so readers that do not
// calculate see them). Up to a million rows. Like the .xls writer, the file appears only when complete: it is
// written beside the target under another name and renamed at the end.
namespace XlsxWriter {

// The rows of the records: the titles and the footer take the two others of an .xlsx sheet's 1,048,576.
constexpr qint64 MaxRecords = 1048574;
constexpr int MaxColumns = 16384;

// Told the rows written so far and the total; returning false cancels.
using Progress = std::function<bool(qint64 written, qint64 total)>;

enum class Result { Written, Cancelled };

// The refusal of a sheet too large, or an empty text when it fits.
QString sizeProblem(const ExcelSheet& sheet);

// Throws DbError with a message for the user when the sheet is too large or the file cannot be written.
Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress = {});

// The width of a text in the units of a column width: a CJK or other wide character counts two.
double textWidth(const QString& text);

} // namespace XlsxWriter
