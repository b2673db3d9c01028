/*
 * Holds one report template and turns it, with the records read from an optional source, into
 * pages. prepare() reads the records into a ReportTable and gives them, with a copy of the
 * template, to LaidOutPages. LaidOutPages plans the page count at once and lays out each page only
 * when it is asked for. Report keeps that object as a shared ReportPages and builds the full page
 * list lazily in pages().
 */
#include "Report.h"

#include "ReportLayout.h"
#include "ReportSource.h"
#include "ReportTable.h"
#include "TemplateReader.h"

#include <QFile>
#include <QFileInfo>

QList<Band*> ReportTemplate::bands() {
    // Fixed bands come first, then each group's header and footer in group order. The pointers
    // point into groups, so they last only while groups is not resized.
    QList<Band*> list{&title, &pageHeader, &detail, &noData, &summary, &pageFooter};
    for (GroupDef& g : groups)
        list << &g.header << &g.footer;
    return list;
}

QList<const PreparedItem*> PreparedPage::itemsNamed(const QString& name) const {
    QList<const PreparedItem*> found;
    for (const PreparedItem& item : items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(&item);
    return found;
}

const PreparedItem* PreparedPage::findText(const QString& text) const {
    for (const PreparedItem& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

QList<const Band*> ReportTemplate::bands() const {
    QList<const Band*> list{&title, &pageHeader, &detail, &noData, &summary, &pageFooter};
    for (const GroupDef& g : groups)
        list << &g.header << &g.footer;
    return list;
}

namespace {

// A report's pages, each laid out when it is asked for, from the records and a copy of the layout taken
// when it was prepared.
class LaidOutPages : public ReportPages {
public:
    LaidOutPages(const ReportTemplate& layout, ReportTable table)
        : m_template(layout), m_table(std::move(table)), m_layout(m_template, m_table) {}

    ReportLayout& layout() { return m_layout; }
    int count() const override { return m_layout.pageCount(); }

    PreparedPage page(int index) const override {
        // A page is asked for again as it is painted, spoken and printed: the last few are kept.
        for (const auto& [at, page] : m_recent)
            if (at == index)
                return page;
        PreparedPage page = m_layout.page(index);
        // The newest page goes first, and past four the oldest is dropped; pages are returned by
        // value, so a caller's copy outlives the cache.
        m_recent.prepend({index, page});
        if (m_recent.size() > 4)
            m_recent.removeLast();
        return page;
    }

    QList<PreparedPage> all() const override { return m_layout.allPages(); }

private:
    const ReportTemplate m_template;
    ReportTable m_table;
    mutable ReportLayout m_layout;
    mutable QList<QPair<int, PreparedPage>> m_recent;
};

class PageList : public ReportPages {
public:
    explicit PageList(QList<PreparedPage> pages) : m_pages(std::move(pages)) {}
    int count() const override { return int(m_pages.size()); }
    // value() returns an empty page for an index out of range.
    PreparedPage page(int index) const override { return m_pages.value(index); }
    QList<PreparedPage> all() const override { return m_pages; }

private:
    QList<PreparedPage> m_pages;
};

} // namespace

QList<PreparedPage> ReportPages::all() const {
    QList<PreparedPage> list;
    for (int i = 0; i < count(); ++i)
        list.append(page(i));
    return list;
}

std::shared_ptr<const ReportPages> ReportPages::fromList(QList<PreparedPage> pages) {
    return std::make_shared<PageList>(std::move(pages));
}

void Report::clear() {
    // The source and the progress callback stay set; only the template, file name, error and
    // prepared pages are reset.
    m_layout = ReportTemplate();
    m_fileName.clear();
    m_error.clear();
    m_prepared.reset();
    m_all.reset();
}

const QList<PreparedPage>& Report::pages() const {
    if (!m_all)
        m_all = m_prepared ? m_prepared->all() : QList<PreparedPage>();
    return *m_all;
}

bool Report::isEmpty() const {
    auto& t = const_cast<ReportTemplate&>(m_layout);
    const auto bands = t.bands();
    return std::none_of(bands.begin(), bands.end(), [](const Band* b) { return b->present; });
}

bool Report::load(const QString& path) {
    // Clears first, so a failed load leaves an empty report. loadFromXml clears again and names
    // the file by its absolute path.
    clear();
    m_fileName = path;
    const QString shown = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!file.exists()) {
        m_error = QStringLiteral("报表模板文件“%1”不存在。").arg(shown);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取报表模板文件“%1”：%2").arg(shown, file.errorString());
        return false;
    }
    return loadFromXml(file.readAll(), shown);
}

bool Report::loadFromXml(const QByteArray& xml, const QString& sourceName) {
    clear();
    m_fileName = sourceName;
    QString why;
    if (!TemplateReader::read(xml, m_layout, &why)) {
        // The reader may have filled part of the layout before it failed.
        m_layout = ReportTemplate();
        m_error = QStringLiteral("报表模板文件“%1”有错误，%2").arg(sourceName, why);
        return false;
    }
    return true;
}

ReportObject* Report::findObject(const QString& name) {
    for (Band* band : m_layout.bands())
        for (ReportObject& o : band->objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

bool Report::prepare() {
    // Earlier pages are dropped before anything can fail, so a failed or cancelled run leaves
    // prepared() null.
    m_prepared.reset();
    m_all.reset();
    m_error.clear();
    m_cancelled = false;
    try {
        ReportTable table;
        // Without a source the table stays empty.
        if (m_source)
            table = ReportTable::read(*m_source);
        auto pages = std::make_shared<LaidOutPages>(m_layout, std::move(table));
        pages->layout().setProgress(m_progress);
        QString why;
        const bool planned = pages->layout().plan(&why);
        // The callback is detached after planning, so laying out pages later never calls it.
        pages->layout().setProgress({});
        if (!planned) {
            m_error = QStringLiteral("报表“%1”无法生成，%2").arg(m_fileName, why);
            return false;
        }
        m_prepared = std::move(pages);
    } catch (const ReportCancelled&) {
        // Half a report is no report.
        m_cancelled = true;
        m_error = QStringLiteral("报表的生成已取消。");
        return false;
    }
    return true;
}
