#pragma once

#include "PreparedPage.h"
#include "ReportExpression.h"
#include "ReportModel.h"
#include "ReportTable.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

struct CrossTabGrid;

// Lays a template's bands out over pages: the title, then per group a header, the nested groups or the
// detail records and a footer, then the summary; page headers and footers on every page.
//
// Pages are made when they are asked for. plan() walks every band once without filling anything in: band
// heights alone decide where pages break, so it learns the page count and where each page starts for a
// small fraction of the work. page() then fills in one page by walking again from that page's start, so a
// report of a thousand pages costs the pages looked at, not the thousand.
class ReportLayout {
public:
    ReportLayout(const ReportTemplate& layout, ReportTable& table);
    ~ReportLayout();

    // Told the number of pages planned before each new page; false stops planning with ReportCancelled.
    void setProgress(std::function<bool(int pages)> progress) { m_progress = std::move(progress); }

    // Compiles the texts and finds the page breaks; false with the reason (naming the object) in *error.
    bool plan(QString* error);
    int pageCount() const { return int(m_starts.size()); }
    // Page index (from 0) with its items; plan() must have succeeded.
    PreparedPage page(int index);

    // Every page in one walk; plan() must have succeeded.
    QList<PreparedPage> allPages();

private:
    struct Scope {
        int row = -1;
        RowRange records;
        int line = 0;
    };
    // One band to place, in the order of the walk over the records.
    struct Step {
        enum class Kind : quint8 { Title, FirstPageHeader, NoData, GroupHeader, Detail, GroupFooter, Summary };
        Kind kind;
        int level = 0;
        RowRange records;
        int line = 0;
    };
    // Where a page begins: the step whose band opens it. A page that a cross-tab spills onto starts inside
    // its step and can only be reached by walking from an earlier page.
    struct PageStart {
        int step = 0;
        bool atStep = true;
    };
    struct Stop {}; // the last page asked for is complete

    bool compile(QString* error);
    void sortForGroups();
    void addSteps(int level, RowRange records);
    void walk(int firstPage, int emitFrom, int emitTo, QList<PreparedPage>* out);
    void perform(const Step& step);
    double heightAfterHeader(int level) const;
    void place(const Band& band, const Scope& scope, double keepWith = 0);
    void emitObject(const ReportObject& o, const Scope& scope, double top);
    void emitCrossTab(const ReportObject& o, const Scope& scope, double top);
    void emitGridSlice(const CrossTabGrid& g, const std::vector<int>& cols, int rowFirst, int rowLast, double x,
                       double y, const QString& name);
    void newPage(bool atStep);
    void beginPage(int index);
    void finishPage();
    bool emitting() const { return m_out && m_pageNo >= m_emitFrom; }
    bool fits(double height) const { return m_y + height <= m_limit + 1e-6; }
    bool pageHasBody() const { return m_y > m_bodyTop + 1e-6; }

    const ReportTemplate& m_t;
    ReportTable& m_table;
    std::unordered_map<const ReportObject*, ReportExpression> m_exprs;
    std::map<std::tuple<const ReportObject*, int, int>, std::shared_ptr<CrossTabGrid>> m_grids;
    std::vector<Step> m_steps;
    std::vector<PageStart> m_starts;
    bool m_planned = false;
    bool m_planning = false;

    // The walk under way.
    int m_step = 0;
    int m_pageNo = 0;
    int m_emitFrom = 0, m_emitTo = 0;
    QList<PreparedPage>* m_out = nullptr;
    PreparedPage m_page;
    double m_y = 0, m_bodyTop = 0, m_limit = 0;
    RowRange m_pageRows;
    bool m_pageRowsSet = false;
    QString m_error;
    std::function<bool(int)> m_progress;
};
