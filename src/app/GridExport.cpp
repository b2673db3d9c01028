/*
 * Exports a grid's open dataset to a file chosen in a save dialog, as .xls, .xlsx or CSV. The
 * sheet is built from the grid's visible columns and footer, checked against the format's size
 * limits, then written through the matching writer with a progress callback. The Cancel button of
 * the progress dialog feeds that callback. addExportAction adds a context-menu entry that stores
 * the grid's pending edit before exporting.
 */
#include "GridExport.h"

#include "CsvWriter.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "DatasetSheet.h"
#include "ExcelWriter.h"
#include "ExportFileName.h"
#include "Guard.h"
#include "MsgBox.h"
#include "XlsxWriter.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

// Empty means the sheet fits the format; CSV is never checked.
QString tooLarge(ExportFormat format, const ExcelSheet& sheet) {
    switch (format) {
    case ExportFormat::Xls:
        return ExcelWriter::sizeProblem(sheet);
    case ExportFormat::Xlsx:
        return XlsxWriter::sizeProblem(sheet);
    case ExportFormat::Csv:
        return {};
    }
    return {};
}

// CSV has no format cap, so the largest int less one is used as its limit.
qint64 rowLimit(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xls:
        return ExcelWriter::MaxRecords;
    case ExportFormat::Xlsx:
        return XlsxWriter::MaxRecords;
    case ExportFormat::Csv:
        break;
    }
    return std::numeric_limits<int>::max() - 1;
}

} // namespace

void exportGrid(QWidget* parent, DataGrid* grid, const QString& proposedName) {
    Dataset* ds = grid->dataset();
    if (!ds || !ds->isOpen())
        return;
    QString filter = exportFilter(ExportFormat::Xls);
    const QString path = FileDialog::getSaveFileName(parent, QStringLiteral("导出到excel"), proposedName,
                                                     exportFilters(), false, &filter);
    if (path.isEmpty())
        return;
    // The format comes from the path's extension or the chosen filter; the dialog starts on the
    // .xls filter.
    const ExportFormat format = exportFormatFor(path, filter);

    // The file holds what the grid shows: its visible columns in order, and its footer.
    QList<DatasetColumn> columns;
    QVariantList footer;
    for (int c = 0; c < grid->columns().size(); ++c) {
        const GridColumn& col = grid->column(c);
        if (!col.visible)
            continue;
        columns.append({col.title, col.field});
        // A summed column writes the dataset's total; any other writes the grid's footer text at
        // the same grid index c, hidden columns included in that count.
        if (col.footerSum)
            footer << ds->sum(col.field);
        else
            footer << grid->footerText(c);
    }
    // The row limit is applied while the sheet is built, and the size check runs on the result.
    const ExcelSheet sheet = sheetFromDataset(*ds, columns, footer, rowLimit(format));
    const QString problem = tooLarge(format, sheet);
    if (!problem.isEmpty()) {
        MsgBox::warning(parent, problem);
        return;
    }
    // Declining to overwrite returns before anything is written.
    if (QFileInfo::exists(path) &&
        !MsgBox::question(parent, QStringLiteral("文件已存在，要覆盖吗？"), QStringLiteral("Zorvane")))
        return;

    QProgressDialog progress(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(QStringLiteral("Zorvane"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only once writing has taken longer than 1000 ms.
    progress.setMinimumDuration(1000);
    const auto step = [&progress](qint64 written, qint64 total) {
        // For example, 250 of 1000 rows gives 25; a zero total shows 100. Returning false after
        // Cancel tells the writer to stop.
        progress.setValue(total > 0 ? int(written * 100 / total) : 100);
        return !progress.wasCanceled();
    };
    // A write error reaches the user through the handler's guard, naming the file and the reason.
    bool written = false;
    switch (format) {
    case ExportFormat::Xls:
        written = ExcelWriter::write(path, sheet, step) == ExcelWriter::Result::Written;
        break;
    case ExportFormat::Xlsx:
        written = XlsxWriter::write(path, sheet, step) == XlsxWriter::Result::Written;
        break;
    case ExportFormat::Csv:
        written = CsvWriter::write(path, sheet, step) == CsvWriter::Result::Written;
        break;
    }
    // Any result other than Written, such as a cancel, ends without a message.
    if (!written)
        return;
    // The progress dialog closes before the success message shows.
    progress.reset();
    MsgBox::plain(parent,
                  QStringLiteral("数据已导出！\n%1").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void addExportAction(QWidget* window, DataGrid* grid, const QString& proposedName) {
    auto* action = new QAction(QStringLiteral("导出…"), grid);
    action->setObjectName(grid->objectName() + QStringLiteral("Export"));
    grid->addAction(action);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // If the pending edit cannot be stored, nothing is exported.
    connectGuarded(action, &QAction::triggered, window, [window, grid, proposedName] {
        if (grid->commitEditor())
            exportGrid(window, grid, proposedName);
    });
}
