// The query page's tool bar: deleting and saving the rows found, and exporting a result tab to an Excel file.
#include "DataGrid.h"
#include "DatasetSheet.h"
#include "ExcelWriter.h"
#include "ExportFileName.h"
#include "GridEdit.h"
#include "Guard.h"
#include "MsgBox.h"
#include "QueryPage.h"
#include "TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTabWidget>

namespace {

QString captionOf(bool expenses) {
    return expenses ? QStringLiteral("[ 支出查询 ]操作框提示你") : QStringLiteral("[ 收入查询 ]操作框提示你");
}

} // namespace

void QueryPage::SpeedButton4Click() {
    const auto tab = QueryFilter::Tab(cxPageControl3->currentIndex());
    if (tab != QueryFilter::Tab::Expenses && tab != QueryFilter::Tab::Incomes)
        return;
    const bool expenses = tab == QueryFilter::Tab::Expenses;
    DataGrid* grid = expenses ? DBGridEh5 : DBGridEh9;
    Dataset* ds = grid->dataset();
    if (!ds || !ds->isOpen() || ds->isEmpty())
        return;
    const QList<int> rows = grid->selectedRows();
    if (rows.isEmpty()) {
        MsgBox::information(this, QStringLiteral("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"),
                            captionOf(expenses));
        return;
    }
    if (!MsgBox::question(this, GridEdit::deleteQuestion(grid, rows), captionOf(expenses)))
        return;
    if (!GridEdit::leaveGridEdit(grid))
        return;
    // After a rollback the result shows every record the file still holds.
    GridEdit::deleteRecords(grid, rows, [ds] {
        ds->close();
        ds->open();
    });
    grid->clearRowSelection();
    emit entryRecordsChanged(expenses);
}

void QueryPage::SpeedButton5Click() {
    const auto tab = QueryFilter::Tab(cxPageControl3->currentIndex());
    if (tab != QueryFilter::Tab::Expenses && tab != QueryFilter::Tab::Incomes)
        return;
    const bool expenses = tab == QueryFilter::Tab::Expenses;
    DataGrid* grid = expenses ? DBGridEh5 : DBGridEh9;
    if (!grid->commitEditor())
        return;
    Dataset* ds = grid->dataset();
    try {
        if (ds->isOpen() && ds->state() == Dataset::State::Insert && !ds->isModified())
            ds->cancel(); // a new row nobody typed into: nothing to store
        else if (ds->isOpen())
            ds->post();
    } catch (const DbError& e) {
        // The edit stays in the grid for the user to mend; nothing was saved.
        showError(this, e, captionOf(expenses));
        return;
    }
    MsgBox::plain(this, QStringLiteral("数据修改成功！"), captionOf(expenses));
    emit entryRecordsChanged(expenses);
}

void QueryPage::SpeedButton6Click() {
    const auto tab = QueryFilter::Tab(cxPageControl3->currentIndex());
    DataGrid* grid = shownResultGrid();
    Dataset* ds = grid->dataset();
    if (!ds || !ds->isOpen())
        return;
    // The file holds what the grid shows: a pending edit is stored first.
    if (!leaveQueryEdits())
        return;

    // The sheet is measured before the file dialog: a result too large for one sheet is refused before the user
    // has chosen a name for it.
    QList<DatasetColumn> columns;
    QVariantList footer;
    for (int c = 0; c < grid->columns().size(); ++c) {
        const GridColumn& col = grid->column(c);
        if (!col.visible)
            continue;
        columns.append({col.title, col.field});
        if (col.footerSum)
            footer << ds->sum(col.field);
        else
            footer << grid->footerText(c);
    }
    const ExcelSheet sheet = sheetFromDataset(*ds, columns, footer);
    const QString tooLarge = ExcelWriter::sizeProblem(sheet);
    if (!tooLarge.isEmpty()) {
        MsgBox::warning(this, tooLarge);
        return;
    }

    const QString path = FileDialog::getSaveFileName(this, QStringLiteral("导出到excel"), proposedExportFileName(tab),
                                                     QStringLiteral("excel (*.xls)"), false);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path) &&
        !MsgBox::question(this, QStringLiteral("文件已存在，要覆盖吗？"), QStringLiteral("Zorvane")))
        return;

    QProgressDialog progress(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("Zorvane"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    const auto step = [&progress](qint64 written, qint64 total) {
        progress.setValue(total > 0 ? int(written * 100 / total) : 100);
        return !progress.wasCanceled();
    };
    // A write error reaches the user through the handler's guard, naming the file and the reason.
    if (ExcelWriter::write(path, sheet, step) == ExcelWriter::Result::Cancelled)
        return;
    progress.reset();
    MsgBox::plain(this,
                  QStringLiteral("数据已导出！\n%1").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}
