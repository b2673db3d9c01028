#pragma once

#include "ReportModel.h"
#include "ReportTable.h"

#include <vector>

// A cross-tab worked out as a grid of cells: the heading rows and columns first, then the data. Spans
// never cross from the headings into the data, so the grid can be cut into pages along either axis with
// the headings repeated on each.
struct CrossTabGrid {
    struct Cell {
        int row = 0, col = 0, rowSpan = 1, colSpan = 1;
        QString text;
        TextStyle style;
    };

    std::vector<double> colWidths, rowHeights;
    int headerRows = 0, headerCols = 0;
    std::vector<bool> breakBefore; // per row: a page may start before it
    std::vector<Cell> cells;

    int rowCount() const { return int(rowHeights.size()); }
    int colCount() const { return int(colWidths.size()); }

    // Builds the grid over the records of the range; false with the reason when a field is missing.
    static bool build(const CrossTabDef& def, const ReportTable& table, RowRange records, CrossTabGrid& out,
                      QString* error);
};
