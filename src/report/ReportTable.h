#pragma once

#include <QStringList>
#include <QVariant>
#include <vector>

class ReportSource;

// The records a report is prepared from, copied once from its source; dates in date text become dates.
struct ReportTable {
    QStringList fields;
    std::vector<QVariantList> rows;

    int fieldIndex(const QString& name) const; // letter case ignored; -1 when absent
    int size() const { return int(rows.size()); }
    const QVariant& at(int row, int field) const { return rows[size_t(row)][field]; }

    static ReportTable read(ReportSource& source);
};

// A run of records [begin, end).
struct RowRange {
    int begin = 0, end = 0;
    bool empty() const { return end <= begin; }
};
