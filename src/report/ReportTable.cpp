#include "ReportTable.h"

#include "ReportFormat.h"
#include "ReportSource.h"

int ReportTable::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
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
