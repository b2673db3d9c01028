/*
 * Holds report records copied from a ReportSource. read takes the field names, then every row,
 * passing each value through ReportFormat::normalized. fieldIndex finds a field by name with
 * letter case ignored. total caches the sum of each field in m_totals.
 */
#include "ReportTable.h"

#include "ReportFormat.h"
#include "ReportSource.h"

int ReportTable::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

double ReportTable::total(int field) const {
    // The cache is rebuilt, with every sum dropped, whenever its size differs from the field
    // count, for example after fields was replaced.
    if (m_totals.size() != size_t(fields.size()))
        m_totals.assign(size_t(fields.size()), std::nullopt);
    std::optional<double>& sum = m_totals[size_t(field)];
    if (!sum) {
        double s = 0;
        for (const QVariantList& row : rows)
            if (!row[field].isNull())
                s += row[field].toDouble();
        sum = s;
    }
    return *sum;
}

ReportTable ReportTable::read(ReportSource& source) {
    ReportTable t;
    t.fields = source.fieldNames();
    const int n = int(t.fields.size());
    for (source.first(); !source.eof(); source.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(ReportFormat::normalized(source.value(i)));
        t.rows.push_back(std::move(row));
    }
    return t;
}
