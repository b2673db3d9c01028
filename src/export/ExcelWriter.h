#pragma once

#include "ExcelSheet.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Writes a sheet as a binary Excel file of the BIFF8 kind (Excel 97 to 2003): a compound document whose
// "Workbook" stream holds the workbook globals (code page UTF-16, fonts, cell formats, the sheet's entry, the
// shared table of texts) and one worksheet with one cell record per cell row by row (titles, the rows, the
// footer). Texts are Unicode, so Chinese reads right in any reader and locale.
// The file appears only when complete: it is written beside the target and renamed at the end, so an
// error or a cancel leaves any existing file as it was and no partial one.
namespace ExcelWriter {

// Row numbers are 16 bits: the titles, the records and the footer fill rows 0 to 65535 at most.
constexpr qint64 MaxRecords = 65534;
constexpr int MaxColumns = 256;

// Told the rows written so far and the total; returning false cancels.
using Progress = std::function<bool(qint64 written, qint64 total)>;

enum class Result { Written, Cancelled };

// Throws DbError with a message for the user when the sheet is too large (before anything is written)
// or the file cannot be written.
Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress = {});

// The "Workbook" stream of the sheet, as write() puts it into the file; empty when progress cancelled.
// Throws DbError when the sheet is too large.
QByteArray workbookStream(const ExcelSheet& sheet, const Progress& progress = {});

// The refusal of a sheet too large, or an empty text when it fits.
QString sizeProblem(const ExcelSheet& sheet);

} // namespace ExcelWriter
