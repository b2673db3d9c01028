/*
 * Maps each query tab to the file name the save dialog proposes, and each export format to its
 * dialog filter text. It then maps a chosen path and filter back to a format. exportFormatFor
 * compares the selected filter with exportFilter's strings, so the dialog must be given exactly
 * those strings, as exportFilters builds them.
 */
#include "ExportFileName.h"

QString proposedExportFileName(QueryFilter::Tab tab) {
    switch (tab) {
    case QueryFilter::Tab::Expenses:
        return QStringLiteral("支出.xls");
    case QueryFilter::Tab::Incomes:
        return QStringLiteral("收入.xls");
    case QueryFilter::Tab::Detail:
        return QStringLiteral("收支（详）.xls");
    case QueryFilter::Tab::Balance:
        return QStringLiteral("收支（总）.xls");
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return {};
}

QString exportFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xls:
        return QStringLiteral("excel (*.xls)");
    case ExportFormat::Xlsx:
        return QStringLiteral("excel 2007 (*.xlsx)");
    case ExportFormat::Csv:
        return QStringLiteral("CSV (*.csv)");
    }
    return {};
}

// ";;" separates filters in Qt's file dialog, and Xls comes first so it is the default.
QString exportFilters() {
    return exportFilter(ExportFormat::Xls) + QStringLiteral(";;") + exportFilter(ExportFormat::Xlsx) +
           QStringLiteral(";;") + exportFilter(ExportFormat::Csv);
}

ExportFormat exportFormatFor(const QString& path, const QString& selectedFilter) {
    // Only the last path component counts, lowercased, so "Report.XLSX" gives Xlsx.
    const QString name = path.section(QLatin1Char('/'), -1).toLower();
    if (name.endsWith(QLatin1String(".xlsx")))
        return ExportFormat::Xlsx;
    if (name.endsWith(QLatin1String(".csv")))
        return ExportFormat::Csv;
    if (name.endsWith(QLatin1String(".xls")))
        return ExportFormat::Xls;
    // Xls needs no test here because it is already the fallback below.
    for (ExportFormat f : {ExportFormat::Xlsx, ExportFormat::Csv})
        if (selectedFilter == exportFilter(f))
            return f;
    return ExportFormat::Xls;
}
