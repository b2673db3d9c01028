#pragma once

#include "ExcelSheet.h"

#include <QString>
#include <functional>

// Writes a sheet as a bare stream of BIFF records that spreadsheet programs open as an Excel file:
// BOF, CODEPAGE 936 (labels are GBK text, so they read right whatever the reader's locale), one cell
// record per cell row by row (titles, the rows, the footer), EOF.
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

// The refusal of a sheet too large, or an empty text when it fits.
QString sizeProblem(const ExcelSheet& sheet);

} // namespace ExcelWriter
