/*
 * Wraps an in-memory list of rows as a sheet; the cell function keeps its own copy of the list,
 * and a missing column reads as null.
 */
#include "ExcelSheet.h"

ExcelSheet ExcelSheet::fromRows(const QList<ExcelColumn>& columns, const QList<QVariantList>& rows,
                                const QVariantList& footer) {
    ExcelSheet sheet;
    sheet.columns = columns;
    sheet.rowCount = rows.size();
    sheet.cell = [rows](qint64 row, int column) { return rows[row].value(column); };
    sheet.footer = footer;
    return sheet;
}
