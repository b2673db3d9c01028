#pragma once

#include "PreparedPage.h"
#include "ReportModel.h"

#include <QString>

class ReportSource;

// A report: one template layout at a time, the dataset it reads, and the pages prepared from both.
// Loading replaces the whole layout; a template that cannot be loaded leaves the report empty and
// errorText() says why, naming the file.
class Report {
public:
    bool load(const QString& path);
    bool loadFromXml(const QByteArray& xml, const QString& sourceName);
    void clear();

    const QString& errorText() const { return m_error; }
    const QString& fileName() const { return m_fileName; }
    bool isEmpty() const;

    ReportTemplate& layout() { return m_layout; }
    const ReportTemplate& layout() const { return m_layout; }

    // The object of that name, letter case ignored; null when there is none.
    ReportObject* findObject(const QString& name);

    // The source behind the template's dataset name ("frxDBDataset1"); not owned.
    void setSource(ReportSource* source) { m_source = source; }

    // Discards the pages prepared before and lays the report out again; false with errorText() on a
    // fault of the template. Errors of the data layer propagate as they are.
    bool prepare();
    const QList<PreparedPage>& pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

private:
    ReportTemplate m_layout;
    QString m_fileName;
    QString m_error;
    ReportSource* m_source = nullptr;
    QList<PreparedPage> m_pages;
};
