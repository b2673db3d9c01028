#pragma once

#include "QueryFilter.h"

#include <QString>

// The file name the save dialog proposes for the export of a query result tab.
QString proposedExportFileName(QueryFilter::Tab tab);

// The kinds of file an export writes, and the filters of its save dialog (.xls first: the default).
enum class ExportFormat { Xls, Xlsx, Csv };
QString exportFilters();
QString exportFilter(ExportFormat format);
// The name's own extension decides (.xlsx, .csv, .xls, in any case); a name without one of these is used as
// typed and written in the format of the filter chosen, .xls when that is none of them.
ExportFormat exportFormatFor(const QString& path, const QString& selectedFilter);
