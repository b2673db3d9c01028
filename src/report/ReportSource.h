#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

class Dataset;

// Thrown by a source or a progress callback to stop preparing a report; Report::prepare() catches it.
struct ReportCancelled {};

// What a report reads: named fields and a forward walk over records. The engine copies the records once
// when it prepares, so a source is never asked to go back.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual QStringList fieldNames() const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual QVariant value(int field) const = 0;
};

// A table held in memory: for built-in data and for tests.
class MemorySource : public ReportSource {
public:
    explicit MemorySource(QStringList fields, QList<QVariantList> rows = {})
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    void addRow(const QVariantList& row) { m_rows.append(row); }

    QStringList fieldNames() const override { return m_fields; }
    void first() override { m_pos = 0; }
    void next() override { ++m_pos; }
    bool eof() const override { return m_pos >= m_rows.size(); }
    QVariant value(int field) const override { return m_rows[m_pos].value(field); }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
};

// An open dataset of the data layer, read from its first record to its end.
class DatasetSource : public ReportSource {
public:
    explicit DatasetSource(Dataset& ds) : m_ds(ds) {}

    QStringList fieldNames() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(int field) const override;

private:
    Dataset& m_ds;
};
