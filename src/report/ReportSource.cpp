/*
 * Adapts a Dataset to ReportSource: names come from its field list and the walk from its cursor; a
 * closed dataset reads as ended, and first() leaves it alone.
 */
#include "ReportSource.h"

#include "Dataset.h"

QStringList DatasetSource::fieldNames() const {
    QStringList names;
    for (const FieldDef& f : m_ds.fields())
        names.append(f.name);
    return names;
}

void DatasetSource::first() {
    if (m_ds.isOpen())
        m_ds.first();
}

void DatasetSource::next() {
    m_ds.next();
}

bool DatasetSource::eof() const {
    return !m_ds.isOpen() || m_ds.eof();
}

QVariant DatasetSource::value(int field) const {
    return m_ds.valueAt(m_ds.currentRow(), field);
}
