#pragma once

#include "PreparedPage.h"
#include "ReportModel.h"
#include "ReportPages.h"

#include <QString>
#include <functional>
#include <optional>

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

    // Asked before each new page is planned with the number of pages so far; false stops preparing
    // (cancelled()).
    void setProgress(std::function<bool(int pages)> progress) { m_progress = std::move(progress); }

    // Discards the pages prepared before, reads the records and works out the pages: their number is known
    // when it returns, their items are filled in when a page is asked for. False with errorText() on a
    // fault of the template, or with no pages when stopped by the progress callback or by the source
    // throwing ReportCancelled. Errors of the data layer propagate as they are.
    bool prepare();
    bool cancelled() const { return m_cancelled; }
    // The pages prepared last, laid out on demand; null before the first prepare().
    std::shared_ptr<const ReportPages> prepared() const { return m_prepared; }
    int pageCount() const { return m_prepared ? m_prepared->count() : 0; }
    // Every page laid out, kept until the next prepare(): for small reports and for looking at all texts.
    const QList<PreparedPage>& pages() const;

private:
    ReportTemplate m_layout;
    QString m_fileName;
    QString m_error;
    ReportSource* m_source = nullptr;
    std::function<bool(int)> m_progress;
    bool m_cancelled = false;
    std::shared_ptr<const ReportPages> m_prepared;
    mutable std::optional<QList<PreparedPage>> m_all;
};
