#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// One column of an exported sheet: its title and how its values are written.
struct ExcelColumn {
    enum class Kind {
        RowNumber, // the record-number column: no value of its own, numbered from 1 by the writers
        Text,      // text
        Date,      // a date (a QDate value): ISO text where a format has no dates of its own
        Integer,   // whole numbers
        Amount,    // money: the raw value
    };
    QString title;
    Kind kind = Kind::Text;
};

// A grid as the writers (Excel, xlsx, CSV) see it: titles, the rows of values and the footer row. A null value
// is written as an empty cell.
struct ExcelSheet {
    QList<ExcelColumn> columns;
    qint64 rowCount = 0;
    std::function<QVariant(qint64 row, int column)> cell;
    // One entry per column: a number is a sum, anything else a text (null as an empty text).
    QVariantList footer;

    static ExcelSheet fromRows(const QList<ExcelColumn>& columns, const QList<QVariantList>& rows,
                               const QVariantList& footer);
};
