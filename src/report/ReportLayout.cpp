/*
 * Lays report pages out in two kinds of walk over one flat list of steps. plan() compiles each
 * text object and checks the chart and group fields. It sorts the records so each group's records
 * are adjacent, and builds the steps: title, first page header, groups with their details, then
 * summary. It then walks them without emitting anything, recording in m_starts where each page
 * begins. page() and allPages() walk again from a recorded start, emit items only for the pages
 * asked for, and end the walk with the Stop exception once those are complete. The walk's state
 * lives in members, so walks cannot overlap; cross-tab grids stay cached across walks.
 */
#include "ReportLayout.h"

#include "CrossTabGrid.h"
#include "Format.h"
#include "ReportFormat.h"
#include "ReportSource.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <map>

namespace {

// Sums the value field per distinct category over the records. The map orders categories with
// ReportFormat::compare, so labels come out ascending rather than in data order, and categories
// that compare equal, such as 1 and 1.0, merge into one entry.
std::shared_ptr<ChartData> chartData(const ChartDef& def, const ReportTable& t, RowRange records, int cat, int val) {
    auto data = std::make_shared<ChartData>();
    data->type = def.type;
    data->title = def.title;
    struct Less {
        bool operator()(const QVariant& a, const QVariant& b) const { return ReportFormat::compare(a, b) < 0; }
    };
    std::map<QVariant, double, Less> sums;
    for (int r = records.begin; r < records.end; ++r)
        sums[t.at(r, cat)] += t.at(r, val).toDouble();
    for (const auto& [k, v] : sums) {
        data->labels.append(ReportFormat::format(k, QString()));
        data->values.append(v);
    }
    return data;
}

} // namespace

ReportLayout::ReportLayout(const ReportTemplate& layout, ReportTable& table) : m_t(layout), m_table(table) {}

ReportLayout::~ReportLayout() = default;

// Stops at the first failing object, in band order. Compiled expressions stay in m_exprs keyed by
// each object's address, so the template's objects must keep their addresses while this layout is
// used.
bool ReportLayout::compile(QString* error) {
    const auto bands = m_t.bands();
    for (const Band* band : bands)
        for (const ReportObject& o : band->objects) {
            QString why;
            bool ok = true;
            if (o.kind == ReportObject::Kind::Text) {
                ok = m_exprs[&o].compile(o.text, m_table, m_t.dataset, &why);
            } else if (o.kind == ReportObject::Kind::Chart) {
                // The ok check short-circuits, so only the first missing chart field is reported.
                for (const QString& f : {o.chart->category, o.chart->value})
                    if (ok && m_table.fieldIndex(f) < 0) {
                        why = QStringLiteral("数据集中没有字段“%1”").arg(f);
                        ok = false;
                    }
            }
            if (!ok) {
                *error = QStringLiteral("对象 %1：%2").arg(o.name.isEmpty() ? QStringLiteral("(无名)") : o.name, why);
                return false;
            }
        }
    // Group fields are checked after every object, so an object's error is the one reported when
    // both fail.
    for (const GroupDef& g : m_t.groups)
        if (m_table.fieldIndex(g.field) < 0) {
            *error = QStringLiteral("分组字段“%1”不在数据集中").arg(g.field);
            return false;
        }
    return true;
}

// Records of a group must be adjacent: order them by the group fields, keeping the data order within.
// A group that does not sort keeps its values in order of first appearance.
void ReportLayout::sortForGroups() {
    // With no sorting group the rows stay as they are, so records of a non-sorting group that are
    // not adjacent form separate groups in addSteps.
    if (std::none_of(m_t.groups.begin(), m_t.groups.end(), [](const GroupDef& g) { return g.sort; }))
        return;
    struct Key {
        int field;
        bool sort;
        QHash<QString, int> firstSeen;
    };
    std::vector<Key> keys;
    for (const GroupDef& g : m_t.groups) {
        Key k{m_table.fieldIndex(g.field), g.sort, {}};
        // Each distinct value's text gets the index of its first appearance; values B, A, B give
        // B→0 and A→1, so B records sort before A records.
        if (!g.sort)
            for (const QVariantList& row : m_table.rows) {
                const QString value = row[k.field].toString();
                if (!k.firstSeen.contains(value))
                    k.firstSeen.insert(value, int(k.firstSeen.size()));
            }
        keys.push_back(std::move(k));
    }
    const auto less = [&](const QVariantList& a, const QVariantList& b) {
        for (const Key& k : keys) {
            int c;
            if (k.sort) {
                c = ReportFormat::compare(a[k.field], b[k.field]);
            } else {
                // Keyed by toString, so values of different types with the same text share a rank.
                const int x = k.firstSeen.value(a[k.field].toString()), y = k.firstSeen.value(b[k.field].toString());
                c = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (c)
                return c < 0;
        }
        // Equal keys compare as not less, and stable_sort keeps the data order within a group.
        return false;
    };
    // The records usually come in group order already: one look over them is cheaper than a sort.
    if (!std::is_sorted(m_table.rows.begin(), m_table.rows.end(), less))
        std::stable_sort(m_table.rows.begin(), m_table.rows.end(), less);
}

bool ReportLayout::plan(QString* error) {
    // Cleared first, so a failed or empty plan leaves pageCount() at 0.
    m_starts.clear();
    m_steps.clear();
    m_planned = false;
    const auto bands = m_t.bands();
    // With no present band, planning succeeds with zero pages.
    if (std::none_of(bands.begin(), bands.end(), [](const Band* b) { return b->present; }))
        return true;
    if (!compile(error))
        return false;
    sortForGroups();
    const RowRange all{0, m_table.size()};
    // Title and first page header run their aggregates over every record.
    m_steps.push_back({Step::Kind::Title, 0, all});
    m_steps.push_back({Step::Kind::FirstPageHeader, 0, all});
    if (all.empty())
        m_steps.push_back({Step::Kind::NoData, 0, all});
    else
        addSteps(0, all);
    m_steps.push_back({Step::Kind::Summary, 0, all});

    // The guard resets m_planning even when the progress callback leads to a ReportCancelled
    // throw.
    m_planning = true;
    const auto done = qScopeGuard([this] { m_planning = false; });
    if (m_progress && !m_progress(0))
        throw ReportCancelled{};
    // Page 0 starts at step 0, and newPage appends one entry per further page, so m_starts.size()
    // is the page count.
    m_starts.push_back({0, true});
    walk(0, 0, 0, nullptr);
    // m_error is set only by a cross-tab that fails to build; discarding the starts leaves
    // pageCount() at 0.
    if (!m_error.isEmpty()) {
        *error = m_error;
        m_starts.clear();
        return false;
    }
    m_planned = true;
    return true;
}

PreparedPage ReportLayout::page(int index) {
    Q_ASSERT(m_planned && index >= 0 && index < pageCount());
    // Only a page that opens with a band can be walked from; one a cross-tab spilled onto is reached from
    // the page where that cross-tab began.
    int from = index;
    // E.g. if a cross-tab that began on page 2 spilled onto pages 3 and 4, page(4) walks from page
    // 2; pages 2 and 3 are laid out but not emitted, because emitting() starts at page 4.
    while (from > 0 && !m_starts[size_t(from)].atStep)
        --from;
    QList<PreparedPage> out;
    walk(from, index, index + 1, &out);
    return out.isEmpty() ? PreparedPage{m_t.page, {}} : out.first();
}

QList<PreparedPage> ReportLayout::allPages() {
    QList<PreparedPage> pages;
    if (pageCount() > 0)
        walk(0, 0, pageCount(), &pages);
    return pages;
}

// The flat list of bands the records call for, in the order they are placed.
void ReportLayout::addSteps(int level, RowRange records) {
    if (level == m_t.groups.size()) {
        for (int r = records.begin; r < records.end; ++r)
            m_steps.push_back({Step::Kind::Detail, level, {r, r + 1}, r - records.begin + 1});
        return;
    }
    const int field = m_table.fieldIndex(m_t.groups[level].field);
    for (int a = records.begin; a < records.end;) {
        int b = a + 1;
        // A run ends at the first record that compares unequal to the run's first record, so
        // grouping relies on sortForGroups having made equal values adjacent.
        while (b < records.end && ReportFormat::compare(m_table.at(b, field), m_table.at(a, field)) == 0)
            ++b;
        m_steps.push_back({Step::Kind::GroupHeader, level, {a, b}});
        addSteps(level + 1, {a, b});
        m_steps.push_back({Step::Kind::GroupFooter, level, {a, b}});
        a = b;
    }
}

// Walks the steps from the start of page firstPage, keeping the pages [emitFrom, emitTo) in *out (none
// when out is null: planning), and stops once the last of them is complete.
void ReportLayout::walk(int firstPage, int emitFrom, int emitTo, QList<PreparedPage>* out) {
    m_out = out;
    m_emitFrom = emitFrom;
    m_emitTo = emitTo;
    m_error.clear();
    try {
        // A walk that starts on a later page still gets that page's page header, because beginPage
        // places it for every index above 0.
        beginPage(firstPage);
        for (m_step = m_starts[size_t(firstPage)].step; m_step < int(m_steps.size()); ++m_step)
            perform(m_steps[size_t(m_step)]);
        // Closes the last page when the steps run out; a Stop thrown by newPage skips this, since
        // that page was already finished there.
        finishPage();
    } catch (const Stop&) {
    }
    m_out = nullptr;
}

void ReportLayout::perform(const Step& s) {
    const RowRange all{0, m_table.size()};
    switch (s.kind) {
    case Step::Kind::Title:
        place(m_t.title, {all.empty() ? -1 : 0, all, 0});
        break;
    case Step::Kind::FirstPageHeader:
        place(m_t.pageHeader, {all.empty() ? -1 : 0, all, 0});
        // m_bodyTop marks where the body begins below the header, so pageHasBody() ignores the
        // header's height.
        m_bodyTop = m_y;
        break;
    case Step::Kind::NoData:
        place(m_t.noData, {-1, all, 0});
        break;
    case Step::Kind::GroupHeader:
        // The extra height keeps the header on the same page as the first band placed under it.
        place(m_t.groups[s.level].header, {s.records.begin, s.records, 0}, heightAfterHeader(s.level));
        break;
    case Step::Kind::Detail: {
        const int r = s.records.begin;
        place(m_t.detail, {r, s.records, s.line});
        // m_pageRows tracks the first and last detail record placed on the page, for the page
        // footer's scope.
        if (!m_pageRowsSet) {
            m_pageRows = {r, r + 1};
            m_pageRowsSet = true;
        }
        m_pageRows.end = r + 1;
        break;
    }
    case Step::Kind::GroupFooter:
        place(m_t.groups[s.level].footer, {s.records.end - 1, s.records, 0});
        break;
    case Step::Kind::Summary:
        place(m_t.summary, {all.empty() ? -1 : all.end - 1, all, 0});
        break;
    }
}

// The height a group header needs below it so it is not left alone at the foot of a page.
double ReportLayout::heightAfterHeader(int level) const {
    // The next deeper present group header, else the detail band, else nothing.
    for (int l = level + 1; l < m_t.groups.size(); ++l)
        if (m_t.groups[l].header.present)
            return m_t.groups[l].header.height;
    return m_t.detail.present ? m_t.detail.height : 0;
}

void ReportLayout::beginPage(int index) {
    m_pageNo = index;
    m_page = PreparedPage();
    m_page.setup = m_t.page;
    m_y = m_bodyTop = m_t.page.top;
    // m_limit is the lowest y that body bands may reach: above the bottom margin and the page
    // footer's space.
    m_limit = m_t.page.paper.height() - m_t.page.bottom - (m_t.pageFooter.present ? m_t.pageFooter.height : 0);
    m_pageRowsSet = false;
    m_pageRows = {};
    if (index > 0) {
        // Later pages repeat the page header with no current record and an empty scope.
        place(m_t.pageHeader, {-1, {}, 0});
        m_bodyTop = m_y;
    }
}

// Ends the page under way and begins the next; atStep tells whether the next opens with the band of the
// current step or continues inside it.
void ReportLayout::newPage(bool atStep) {
    finishPage();
    const int next = m_pageNo + 1;
    // While planning, each new page records where it starts and reports progress. While emitting,
    // reaching m_emitTo ends the walk, and finishPage has already appended the last wanted page.
    if (m_planning) {
        if (m_progress && !m_progress(next))
            throw ReportCancelled{};
        m_starts.push_back({m_step, atStep});
    } else if (next >= m_emitTo) {
        throw Stop{};
    }
    beginPage(next);
}

void ReportLayout::finishPage() {
    if (!emitting())
        return;
    if (m_t.pageFooter.present) {
        m_y = m_t.page.paper.height() - m_t.page.bottom - m_t.pageFooter.height;
        // The footer's current record is the last detail on the page, or -1 with none: details 40
        // to 64 give row 64 and scope {40, 65}.
        const Scope scope{m_pageRowsSet ? m_pageRows.end - 1 : -1, m_pageRows, 0};
        for (const ReportObject& o : m_t.pageFooter.objects)
            emitObject(o, scope, m_y);
    }
    m_out->append(std::move(m_page));
    // Reset after the move so the next page starts from an empty value.
    m_page = PreparedPage();
}

void ReportLayout::place(const Band& band, const Scope& scope, double keepWith) {
    // An absent band, or a band not marked printWhenEmpty when the table is empty, takes no space.
    if (!band.present || (!band.printWhenEmpty && m_table.size() == 0))
        return;
    // A page break happens only when the page already holds body bands, so a band taller than an
    // empty page is placed anyway rather than breaking page after page.
    if (!fits(band.height + keepWith) && pageHasBody())
        newPage(true);
    const double top = m_y;
    m_y += band.height;
    for (const ReportObject& o : band.objects)
        if (o.kind != ReportObject::Kind::CrossTab)
            emitObject(o, scope, top);
    // A cross-tab grows the band downwards, over as many pages as it needs.
    for (const ReportObject& o : band.objects)
        if (o.kind == ReportObject::Kind::CrossTab)
            emitCrossTab(o, scope, top);
}

void ReportLayout::emitObject(const ReportObject& o, const Scope& scope, double top) {
    if (!emitting())
        return; // planning, or a page before the one asked for: only heights count
    PreparedItem item;
    item.name = o.name;
    item.rect = o.rect.translated(m_t.page.left, top);
    item.style = o.style;
    switch (o.kind) {
    case ReportObject::Kind::Text: {
        ReportExpression::Context c;
        c.table = &m_table;
        c.row = scope.row;
        c.scope = scope.records;
        c.report = {0, m_table.size()};
        c.line = scope.line;
        c.page = m_pageNo + 1;
        c.totalPages = pageCount();
        c.objectFormat = o.format;
        double first = 0;
        // at() throws for an object compile() did not see; compile() covers every object of every
        // band.
        item.text = m_exprs.at(&o).evaluate(c, &first);
        // first stays 0 when no result is numeric, so only a negative first number turns the text
        // red.
        if (o.redNegative && Format::shownValue(first, 2) < 0) // a hair below zero shows as 0.00
            item.style.color = Qt::red;
        break;
    }
    case ReportObject::Kind::Line:
        item.kind = PreparedItem::Kind::Line;
        break;
    case ReportObject::Kind::Rect:
        item.kind = PreparedItem::Kind::Rect;
        break;
    case ReportObject::Kind::Chart:
        item.kind = PreparedItem::Kind::Chart;
        item.chart = chartData(*o.chart, m_table, scope.records, m_table.fieldIndex(o.chart->category),
                               m_table.fieldIndex(o.chart->value));
        break;
    case ReportObject::Kind::CrossTab:
        return;
    }
    m_page.items.append(std::move(item));
}

void ReportLayout::emitCrossTab(const ReportObject& o, const Scope& scope, double top) {
    // Built once and kept: every walk to a page after it needs its size again.
    std::shared_ptr<CrossTabGrid>& built = m_grids[{&o, scope.records.begin, scope.records.end}];
    if (!built) {
        auto grid = std::make_shared<CrossTabGrid>();
        QString why;
        if (!CrossTabGrid::build(*o.crossTab, m_table, scope.records, *grid, &why)) {
            // Only the first failure is kept. The empty cache entry is erased, and the cross-tab
            // places nothing.
            if (m_error.isEmpty())
                m_error = QStringLiteral("对象 %1：%2").arg(o.name, why);
            m_grids.erase({&o, scope.records.begin, scope.records.end});
            return;
        }
        built = std::move(grid);
    }
    const CrossTabGrid& g = *built;
    const double x = m_t.page.left + o.rect.left();
    // The usable width runs from the object's left edge to the right edge of the page body.
    const double width = m_t.page.bodyWidth() - o.rect.left();

    // Column slices: the heading columns, then as many data columns as the width holds (at least one).
    double headW = 0;
    for (int c = 0; c < g.headerCols; ++c)
        headW += g.colWidths[size_t(c)];
    std::vector<std::vector<int>> slices;
    // E.g. headings 30 wide, data columns 20 each, width 100: 30+20+20+20 = 90, and a fourth would
    // make 110, so this slice takes three. The do-while takes one data column even when it alone
    // is too wide.
    for (int c = g.headerCols; c < g.colCount();) {
        std::vector<int> cols;
        for (int h = 0; h < g.headerCols; ++h)
            cols.push_back(h);
        double w = headW;
        do {
            w += g.colWidths[size_t(c)];
            cols.push_back(c++);
        } while (c < g.colCount() && w + g.colWidths[size_t(c)] <= width + 1e-6);
        slices.push_back(std::move(cols));
    }
    if (slices.empty()) { // no data columns: the headings alone
        std::vector<int> cols;
        for (int h = 0; h < g.headerCols; ++h)
            cols.push_back(h);
        slices.push_back(std::move(cols));
    }

    double headH = 0;
    for (int r = 0; r < g.headerRows; ++r)
        headH += g.rowHeights[size_t(r)];
    m_y = top + o.rect.top();
    for (size_t s = 0; s < slices.size(); ++s) {
        // Each later slice begins a new page that continues inside this step, so that page cannot
        // be walked from.
        if (s > 0)
            newPage(false);
        int r = g.headerRows;
        do {
            // Moves to a new page when the headings plus the next row do not fit and the page
            // already has body content.
            if (!fits(headH + (r < g.rowCount() ? g.rowHeights[size_t(r)] : 0)) && pageHasBody())
                newPage(false);
            // Rows up to the last break that still fits; a block taller than a whole page is cut by lines.
            double h = headH;
            int end = r, lastBreak = r;
            while (end < g.rowCount() && fits(h + g.rowHeights[size_t(end)])) {
                h += g.rowHeights[size_t(end)];
                ++end;
                if (end < g.rowCount() && g.breakBefore[size_t(end)])
                    lastBreak = end;
            }
            // Pulls the end back to the last allowed break after r, so a block stays whole when an
            // earlier break fits.
            if (end < g.rowCount() && lastBreak > r)
                end = lastBreak;
            if (end == r && r < g.rowCount())
                end = r + 1; // not even one line fits: place it anyway rather than loop
            if (emitting())
                emitGridSlice(g, slices[s], r, end, x, m_y, o.name);
            // m_y advances whether or not items are emitted, so planning and emitting reach the
            // same page breaks.
            m_y += headH;
            for (int i = r; i < end; ++i)
                m_y += g.rowHeights[size_t(i)];
            r = end;
        } while (r < g.rowCount());
    }
}

// Heading rows repeat above every row block. A spanning cell is cut to its visible columns and
// rows, and a cell with no visible column or row is skipped.
void ReportLayout::emitGridSlice(const CrossTabGrid& g, const std::vector<int>& cols, int rowFirst, int rowLast,
                                 double x, double y, const QString& name) {
    // Positions of the visible columns and rows; -1 for the hidden ones.
    std::vector<double> colX(size_t(g.colCount()), -1), rowY(size_t(g.rowCount()), -1);
    for (int c : cols) {
        colX[size_t(c)] = x;
        x += g.colWidths[size_t(c)];
    }
    for (int r = 0; r < g.headerRows; ++r) {
        rowY[size_t(r)] = y;
        y += g.rowHeights[size_t(r)];
    }
    for (int r = rowFirst; r < rowLast; ++r) {
        rowY[size_t(r)] = y;
        y += g.rowHeights[size_t(r)];
    }
    for (const CrossTabGrid::Cell& cell : g.cells) {
        double left = -1, right = 0, topY = -1, bottom = 0;
        for (int c = cell.col; c < cell.col + cell.colSpan; ++c)
            if (colX[size_t(c)] >= 0) {
                if (left < 0)
                    left = colX[size_t(c)];
                right = colX[size_t(c)] + g.colWidths[size_t(c)];
            }
        for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
            if (rowY[size_t(r)] >= 0) {
                if (topY < 0)
                    topY = rowY[size_t(r)];
                bottom = rowY[size_t(r)] + g.rowHeights[size_t(r)];
            }
        if (left < 0 || topY < 0)
            continue;
        PreparedItem item;
        item.name = name;
        item.rect = QRectF(left, topY, right - left, bottom - topY);
        item.text = cell.text;
        item.style = cell.style;
        m_page.items.append(std::move(item));
    }
}
