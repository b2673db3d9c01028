#pragma once

#include "PreparedPage.h"
#include "ReportExpression.h"
#include "ReportModel.h"
#include "ReportTable.h"

#include <functional>
#include <unordered_map>

class CrossTabGrid;

// Lays a template's bands out over pages: the title, then per group a header, the nested groups or the
// detail records and a footer, then the summary; page headers and footers on every page. Page counts in
// texts are filled in once every page exists.
class ReportLayout {
public:
    ReportLayout(const ReportTemplate& layout, ReportTable& table);

    // Told the number of pages laid out before each new page; false stops the layout with ReportCancelled.
    void setProgress(std::function<bool(int pages)> progress) { m_progress = std::move(progress); }

    // False with the reason (naming the object) in *error.
    bool run(QList<PreparedPage>& pages, QString* error);

private:
    struct Scope {
        int row = -1;
        RowRange records;
        int line = 0;
    };

    bool compile(QString* error);
    void sortForGroups();
    void walk(int level, RowRange records);
    double heightAfterHeader(int level) const;
    void place(const Band& band, const Scope& scope, double keepWith = 0);
    void emitObject(const ReportObject& o, const Scope& scope, double top);
    void emitCrossTab(const ReportObject& o, const Scope& scope, double top);
    void emitGridSlice(const CrossTabGrid& g, const std::vector<int>& cols, int rowFirst, int rowLast, double x,
                       double y, const QString& name);
    void startPage();
    void finishPage();
    bool fits(double height) const { return m_y + height <= m_limit + 1e-6; }
    bool pageHasBody() const { return m_y > m_bodyTop + 1e-6; }

    const ReportTemplate& m_t;
    ReportTable& m_table;
    std::unordered_map<const ReportObject*, ReportExpression> m_exprs;
    QList<PreparedPage>* m_pages = nullptr;
    PreparedPage* m_page = nullptr;
    double m_y = 0, m_bodyTop = 0, m_limit = 0;
    RowRange m_pageRows;
    bool m_pageRowsSet = false;
    QString m_error;
    std::function<bool(int)> m_progress;
};
