#include "Report.h"

#include "ReportLayout.h"
#include "ReportSource.h"
#include "ReportTable.h"
#include "TemplateReader.h"

#include <QFile>
#include <QFileInfo>

QList<Band*> ReportTemplate::bands() {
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

void Report::clear() {
    m_layout = ReportTemplate();
    m_fileName.clear();
    m_error.clear();
    m_pages.clear();
}

bool Report::isEmpty() const {
    auto& t = const_cast<ReportTemplate&>(m_layout);
    const auto bands = t.bands();
    return std::none_of(bands.begin(), bands.end(), [](const Band* b) { return b->present; });
}

bool Report::load(const QString& path) {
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
    m_pages.clear();
    m_error.clear();
    m_cancelled = false;
    try {
        ReportTable table;
        if (m_source)
            table = ReportTable::read(*m_source);
        ReportLayout layout(m_layout, table);
        layout.setProgress(m_progress);
        QString why;
        if (!layout.run(m_pages, &why)) {
            m_error = QStringLiteral("报表“%1”无法生成，%2").arg(m_fileName, why);
            return false;
        }
    } catch (const ReportCancelled&) {
        // Half a report is no report.
        m_pages.clear();
        m_cancelled = true;
        m_error = QStringLiteral("报表的生成已取消。");
        return false;
    }
    return true;
}
