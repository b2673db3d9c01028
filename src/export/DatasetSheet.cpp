#include "DatasetSheet.h"

#include "Dataset.h"
#include "DbError.h"

namespace {

ExcelColumn::Kind kindOf(const Dataset& ds, int field) {
    if (field < 0)
        return ExcelColumn::Kind::RowNumber;
    switch (ds.field(field).type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return ExcelColumn::Kind::Integer;
    case FieldType::Float:
        return ExcelColumn::Kind::Amount;
    case FieldType::Date:
        return ExcelColumn::Kind::Date;
    default:
        return ExcelColumn::Kind::Text;
    }
}

} // namespace

ExcelSheet sheetFromDataset(Dataset& ds, const QList<DatasetColumn>& columns, const QVariantList& footer,
                            qint64 maxRows) {
    ExcelSheet sheet;
    std::vector<int> fields;
    for (const DatasetColumn& col : columns) {
        const int field = col.field.isEmpty() ? -1 : ds.fieldIndex(col.field);
        if (!col.field.isEmpty() && field < 0)
            throw DbError(QStringLiteral("数据集 %1 没有字段 %2。").arg(ds.name(), col.field));
        fields.push_back(field);
        sheet.columns.append({col.title, kindOf(ds, field)});
    }
    // Every row from the first, up to one past what a sheet holds (such a sheet is then refused). A row
    // not read yet may stand among them: its place in the result is filled by reading on.
    int rows = 0;
    while (rows <= maxRows) {
        if (rows < ds.rowCount() && ds.isRowRead(rows)) {
            ++rows;
        } else if (rows < ds.rowCount()) {
            ds.readRow(rows);
        } else if (ds.canFetchMore()) {
            ds.fetchMore(4096);
        } else {
            break;
        }
    }
    sheet.rowCount = rows;
    sheet.footer = footer;
    Dataset* source = &ds;
    sheet.cell = [source, fields](qint64 row, int column) -> QVariant {
        return source->valueAt(int(row), fields[size_t(column)]);
    };
    return sheet;
}
