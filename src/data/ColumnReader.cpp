/*
 * Collects one field of every row into a string list, reopening the dataset first so reading
 * starts at its first row, and closing it after.
 */
#include "ColumnReader.h"

#include "Dataset.h"

namespace ColumnReader {

QStringList read(Dataset& source, const QString& field) {
    source.close();
    source.open();
    QStringList values;
    for (source.first(); !source.eof(); source.next())
        values << source.asText(field);
    source.close();
    return values;
}

QStringList read(Dataset& scratch, const QString& sql, const QString& field) {
    scratch.close();
    scratch.setSql(sql);
    return read(scratch, field);
}

} // namespace ColumnReader
