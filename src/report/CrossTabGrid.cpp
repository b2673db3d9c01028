/*
 * Builds a cross-tab in stages. It resolves the row, column and cell fields, collects the distinct
 * row and column keys in ascending order, and sums each cell field for each pair of leaf keys. An
 * Axis for each direction then turns its sorted keys into entries (leaves, sub-totals, a total)
 * with headings. The grid cells come last: heading cells from the Axis headings, then one value
 * for each row entry, cell field and column entry, summed from the leaf sums the two entries
 * cover.
 */
#include "CrossTabGrid.h"

#include "Format.h"
#include "ReportFormat.h"

#include <map>

namespace {

// Compares keys field by field with ReportFormat::compare, and the first unequal field decides;
// equal keys are not less, so each map below keeps one entry per distinct key.
struct KeyLess {
    bool operator()(const QVariantList& a, const QVariantList& b) const {
        for (qsizetype i = 0; i < a.size(); ++i)
            if (const int c = ReportFormat::compare(a[i], b[i]))
                return c < 0;
        return false;
    }
};

// One row (or column) of the data area: a key, a sub-total of a level, or the grand total. It covers the
// leaf keys [first, last).
struct Entry {
    enum class Kind { Leaf, Subtotal, Total };
    Kind kind;
    int level; // the dimension a sub-total closes
    int first, last;
};

// A heading cell over a run of entries: the value of one dimension, or a total's caption.
struct Heading {
    int level;    // the dimension (row or column index within the heading area)
    int span = 1; // how many dimensions deep it reaches (a total's caption covers the levels below)
    int entry;    // first entry covered
    int count;    // entries covered
    QString text;
    bool total = false;
};

// Orders the distinct keys and lays out entries and headings for one axis.
class Axis {
public:
    Axis(const QList<CrossTabDimension>& dims, const QString& totalCaption) : m_dims(dims), m_total(totalCaption) {}

    // The keys must be sorted and distinct, as the map in CrossTabGrid::build gives them, because
    // walk groups runs of equal values. The total entry and its caption come after every other
    // entry, and the caption reaches through all the dimensions.
    void build(const std::vector<QVariantList>& keys) {
        m_keys = &keys;
        walk(0, 0, int(keys.size()));
        if (!m_total.isEmpty()) {
            m_headings.push_back({0, int(m_dims.size()), int(entries.size()), 1, m_total, true});
            entries.push_back({Entry::Kind::Total, -1, 0, int(keys.size())});
        }
    }

    std::vector<Entry> entries;
    const std::vector<Heading>& headings() const { return m_headings; }

private:
    // Splits [first, last) into runs of equal value at this level. Each run recurses one level
    // deeper, or becomes a leaf at the innermost level, then gets its sub-total if the dimension
    // has a caption, then its heading over all the entries the run made. With year and month, a
    // year sub-total, and keys (2023,1), (2023,2), (2024,1), the entries are leaf, leaf,
    // sub-total, leaf, sub-total, and the 2023 heading covers entries 0 to 2.
    void walk(int level, int first, int last) {
        const auto& keys = *m_keys;
        const bool innermost = level == m_dims.size() - 1;
        for (int a = first; a < last;) {
            int b = a + 1;
            while (b < last && ReportFormat::compare(keys[b][level], keys[a][level]) == 0)
                ++b;
            const int start = int(entries.size());
            if (innermost)
                entries.push_back({Entry::Kind::Leaf, level, a, b});
            else
                walk(level + 1, a, b);
            const CrossTabDimension& d = m_dims[level];
            if (!innermost && !d.subtotal.isEmpty()) {
                // The sub-total caption sits one level below the value it closes and reaches
                // through the remaining levels, so it lines up under that value's heading.
                m_headings.push_back(
                    {level + 1, int(m_dims.size()) - level - 1, int(entries.size()), 1, d.subtotal, true});
                entries.push_back({Entry::Kind::Subtotal, level, a, b});
            }
            m_headings.push_back(
                {level, 1, start, int(entries.size()) - start, ReportFormat::format(keys[a][level], d.format)});
            a = b;
        }
    }

    const QList<CrossTabDimension>& m_dims;
    QString m_total;
    const std::vector<QVariantList>* m_keys = nullptr;
    std::vector<Heading> m_headings;
};

bool resolve(const ReportTable& t, const QString& field, int& index, QString* error) {
    index = t.fieldIndex(field);
    if (index < 0)
        *error = QStringLiteral("数据集中没有字段“%1”").arg(field);
    return index >= 0;
}

} // namespace

bool CrossTabGrid::build(const CrossTabDef& def, const ReportTable& table, RowRange records, CrossTabGrid& out,
                         QString* error) {
    // The first field that cannot be found ends the build with its reason, and out is left
    // unchanged.
    std::vector<int> rowF, colF, cellF;
    for (const auto& d : def.rows)
        if (int i; resolve(table, d.field, i, error))
            rowF.push_back(i);
        else
            return false;
    for (const auto& d : def.columns)
        if (int i; resolve(table, d.field, i, error))
            colF.push_back(i);
        else
            return false;
    for (const auto& c : def.cells)
        if (int i; resolve(table, c.field, i, error))
            cellF.push_back(i);
        else
            return false;

    // Distinct keys in ascending order, and each record's place among them.
    auto keyOf = [&](int r, const std::vector<int>& fields) {
        QVariantList k;
        k.reserve(qsizetype(fields.size()));
        for (int f : fields)
            k.append(table.at(r, f));
        return k;
    };
    // The maps sort the keys and drop duplicates; the ints are later set to each key's position,
    // so a record finds its row and column by lookup.
    std::map<QVariantList, int, KeyLess> rowIndex, colIndex;
    for (int r = records.begin; r < records.end; ++r) {
        rowIndex.emplace(keyOf(r, rowF), 0);
        colIndex.emplace(keyOf(r, colF), 0);
    }
    std::vector<QVariantList> rowKeys, colKeys;
    for (auto& [k, i] : rowIndex) {
        i = int(rowKeys.size());
        rowKeys.push_back(k);
    }
    for (auto& [k, i] : colIndex) {
        i = int(colKeys.size());
        colKeys.push_back(k);
    }

    // Leaf sums: value and whether anything was summed, per row key, column key and cell field.
    const size_t nCells = cellF.size(), nCols = colKeys.size();
    // The sums are laid out by row key, then column key, then cell field. With 3 column keys and 2
    // cell fields, row key 1, column key 2, field 1 sits at (1*3+2)*2+1 = 11.
    std::vector<double> sum(rowKeys.size() * nCols * nCells, 0.0);
    std::vector<unsigned char> seen(sum.size(), 0);
    for (int r = records.begin; r < records.end; ++r) {
        // operator[] only finds keys here: each was inserted by the first pass over the same
        // records.
        const size_t base = (size_t(rowIndex[keyOf(r, rowF)]) * nCols + size_t(colIndex[keyOf(r, colF)])) * nCells;
        for (size_t k = 0; k < nCells; ++k) {
            const QVariant& v = table.at(r, cellF[k]);
            // A null adds nothing and leaves seen clear, so a pair of keys with no values shows a
            // blank cell rather than a zero.
            if (v.isNull())
                continue;
            sum[base + k] += v.toDouble();
            seen[base + k] = 1;
        }
    }

    Axis rows(def.rows, def.rowTotal), cols(def.columns, def.columnTotal);
    rows.build(rowKeys);
    cols.build(colKeys);

    CrossTabGrid g;
    // A label column appears when there are several cell fields, or when any cell has a label, to
    // name the line each value is on.
    const bool labels = nCells > 1 || std::any_of(def.cells.begin(), def.cells.end(),
                                                  [](const CrossTabCell& c) { return !c.label.isEmpty(); });
    const int nR = int(def.rows.size()), nC = int(def.columns.size());
    const int captionRow = def.corner.isEmpty() && def.columnsCaption.isEmpty() ? 0 : 1;
    g.headerCols = nR + (labels ? 1 : 0);
    g.headerRows = captionRow + nC;
    for (const auto& d : def.rows)
        g.colWidths.push_back(d.size > 0 ? d.size : def.rowHeaderWidth);
    if (labels)
        g.colWidths.push_back(def.labelWidth);
    // Leaf columns take the last column dimension's size when it is set; sub-total and total
    // columns always take cellWidth.
    for (const Entry& e : cols.entries) {
        const double leafWidth = def.columns.last().size;
        g.colWidths.push_back(e.kind == Entry::Kind::Leaf && leafWidth > 0 ? leafWidth : def.cellWidth);
    }
    g.rowHeights.assign(size_t(g.headerRows), def.headerHeight);
    g.breakBefore.assign(size_t(g.headerRows), false);
    // Each row entry takes one grid line per cell field. A page may break only before the entry's
    // first line, so its values stay together.
    for (size_t e = 0; e < rows.entries.size(); ++e)
        for (size_t k = 0; k < nCells; ++k) {
            g.rowHeights.push_back(def.cellHeight);
            g.breakBefore.push_back(k == 0);
        }

    TextStyle plain = def.style;
    plain.frame = Frame{true, true, true, true, def.border, 0.2};
    plain.fill = QColor();
    TextStyle heading = plain;
    heading.fill = def.headerFill;
    heading.align = Qt::AlignCenter;
    TextStyle totalHeading = heading;
    totalHeading.bold = true;
    auto add = [&g](int row, int col, int rowSpan, int colSpan, const QString& text, const TextStyle& style) {
        g.cells.push_back({row, col, rowSpan, colSpan, text, style});
    };

    if (captionRow) {
        add(0, 0, 1, g.headerCols, def.corner, heading);
        add(0, g.headerCols, 1, int(cols.entries.size()), def.columnsCaption, heading);
    }
    for (int j = 0; j < nR; ++j)
        add(captionRow, j, nC, 1, def.rows[j].caption, heading);
    if (labels)
        add(captionRow, nR, nC, 1, QString(), heading);
    // A heading's span runs along the dimensions, which go down for columns and across for rows.
    // Here the span is the row span and count is the column span; for row headings below the two
    // swap, and each entry covers lines grid rows.
    for (const Heading& h : cols.headings())
        add(captionRow + h.level, g.headerCols + h.entry, h.span, h.count, h.text, h.total ? totalHeading : heading);
    const int lines = int(nCells);
    for (const Heading& h : rows.headings())
        add(g.headerRows + h.entry * lines, h.level, h.count * lines, h.span, h.text, h.total ? totalHeading : heading);

    for (size_t e = 0; e < rows.entries.size(); ++e) {
        const Entry& re = rows.entries[e];
        const bool totalRow = re.kind == Entry::Kind::Total;
        for (size_t k = 0; k < nCells; ++k) {
            const CrossTabCell& cd = def.cells[qsizetype(k)];
            const int gridRow = g.headerRows + int(e * nCells + k);
            if (labels) {
                TextStyle s = heading;
                s.fill = totalRow ? cd.totalLabelFill : cd.labelFill;
                add(gridRow, nR, 1, 1, cd.label, s);
            }
            for (size_t f = 0; f < cols.entries.size(); ++f) {
                const Entry& ce = cols.entries[f];
                double v = 0;
                bool any = false;
                // The value adds up the leaf sums in the rectangle of row keys and column keys
                // that both entries cover, so sub-totals and totals come straight from the leaves.
                // For example, the total row against a sub-total column adds every row key over
                // that sub-total's column keys.
                for (int a = re.first; a < re.last; ++a)
                    for (int b = ce.first; b < ce.last; ++b) {
                        const size_t i = (size_t(a) * nCols + size_t(b)) * nCells + k;
                        v += sum[i];
                        any = any || seen[i];
                    }
                TextStyle s = plain;
                s.fill = totalRow ? cd.totalFill : cd.fill;
                s.align = Qt::AlignRight | Qt::AlignVCenter;
                if (cd.redNegative && any && Format::shownValue(v, 2) < 0) // a hair below zero shows as 0.00
                    s.color = Qt::red;
                // Where nothing was summed the cell is empty but keeps its fill and frame.
                add(gridRow, g.headerCols + int(f), 1, 1, any ? ReportFormat::format(v, cd.format) : QString(), s);
            }
        }
    }
    out = std::move(g);
    return true;
}
