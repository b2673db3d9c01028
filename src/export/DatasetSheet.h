#pragma once

#include "ExcelSheet.h"

class Dataset;

// A result grid's columns over a dataset: the title and the field each visible column shows (no field
// for the record-number column).
struct DatasetColumn {
    QString title;
    QString field;
};

// The sheet of a dataset's rows for the writers: integer fields as whole numbers, floating-point fields as
// amounts, date fields as dates, everything else as the text the grid shows. Reads the rest of the result
// first, but stops once it holds more than maxRows rows, so a refusal does not read a million rows.
// The dataset must stay open and unchanged while the sheet is written.
ExcelSheet sheetFromDataset(Dataset& ds, const QList<DatasetColumn>& columns, const QVariantList& footer,
                            qint64 maxRows);
