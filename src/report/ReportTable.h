#pragma once

#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class ReportSource;

// The records a report is prepared from, copied once from its source; dates in date text become dates.
struct ReportTable {
    QStringList fields;
    std::vector<QVariantList> rows;

    int fieldIndex(const QString& name) const; // letter case ignored; -1 when absent
    int size() const { return int(rows.size()); }
    const QVariant& at(int row, int field) const { return rows[size_t(row)][field]; }
    // The sum of a field over every record (empty values left out), worked out once: a share in every group
    // footer of a long report would otherwise add up the whole table each time. Rows may be reordered, never
    // changed, once it has been asked for.
    double total(int field) const;

    static ReportTable read(ReportSource& source);

private:
    mutable std::vector<std::optional<double>> m_totals;
};

// A run of records [begin, end).
struct RowRange {
    int begin = 0, end = 0;
    bool empty() const { return end <= begin; }
};
