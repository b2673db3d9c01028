// The query page's tool bar: deleting and saving the rows found, and exporting a result tab (GridExport.cpp).
#include "DataGrid.h"
#include "ExportFileName.h"
#include "GridEdit.h"
#include "GridExport.h"
#include "Guard.h"
#include "MsgBox.h"
#include "QueryPage.h"
#include "TDM.h"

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

    exportGrid(this, grid, proposedExportFileName(tab));
}
