#pragma once

#include <QString>
#include <QStringList>

class Dataset;

// Reads one field of every row of a result: the source of the pick lists of every page.
namespace ColumnReader {

// The dataset is (re)opened, read to its end and closed again.
QStringList read(Dataset& source, const QString& field);
// The same for a statement run on a scratch dataset (ADOQcommon): close, set the SQL text, open, read, close.
QStringList read(Dataset& scratch, const QString& sql, const QString& field);

} // namespace ColumnReader
