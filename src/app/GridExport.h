#pragma once

#include <QString>

class DataGrid;
class QWidget;

// Writes every row of a grid's result (not only the selected ones) to a file the user chooses: .xls (the
// default), .xlsx or CSV, by the name's extension or the filter chosen. Asks before replacing a file, shows
// progress with "取消" when writing takes longer than a second, and says "数据已导出！" with the path when done.
// A result too large for the chosen format is refused with a message and nothing written. Errors are thrown
// (DbError) for the handler's guard to show.
void exportGrid(QWidget* parent, DataGrid* grid, const QString& proposedName);

// A "导出…" entry in the grid's context menu, exporting it as above (a pending edit of the grid is stored first).
void addExportAction(QWidget* window, DataGrid* grid, const QString& proposedName);
