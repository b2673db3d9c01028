// Undo of the last saves and deletes, and the trash window: what happens on the pages after records came back.
#include "DataGrid.h"
#include "EntryPage.h"
#include "Guard.h"
#include "MsgBox.h"
#include "QueryPage.h"
#include "TDM.h"
#include "TForm1.h"
#include "TrashWindow.h"

#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <optional>

// Ctrl+Z counts only on the entry and query pages. The undo buttons follow every change that can
// alter what an undo would do: a new entry on the undo stack, a dataset entering or leaving an
// edit, and a switch of the main page or of the entry or query page's inner tabs. It uses
// DM->undoStack, so it runs only once the data module exists.
void TForm1::connectUndo() {
    // In a cell editor or any text field Ctrl+Z takes back typing; the field takes the key before this does.
    auto* key = new QShortcut(QKeySequence::Undo, this);
    // The shortcut belongs to the whole window, so the page is checked here; on any other page the
    // key does nothing.
    connect(key, &QShortcut::activated, this, [this] {
        if (cxPageControl1->currentWidget() == cxTabSheet1 || cxPageControl1->currentWidget() == cxTabSheet4)
            guard(this, [this] { UndoClick(); });
    });
    connect(DM->undoStack, &UndoStack::changed, this, [this] {
        updateUndoButtons();
        // A delete or an undo changes what the trash holds.
        if (FormTrash && FormTrash->isVisible())
            guard(FormTrash, [this] { FormTrash->refresh(); });
    });
    // Starting or ending an edit in one of these datasets decides whether the buttons offer to
    // drop that edit or to take back a save.
    for (Dataset* ds : {DM->ADOQ, DM->ADOQincom, DM->ADOQchaxun, DM->ADOQschaxun})
        connect(ds, &Dataset::stateChanged, this, &TForm1::updateUndoButtons);
    connect(cxPageControl1, &QTabWidget::currentChanged, this, &TForm1::updateUndoButtons);
    connect(cxTabSheet1->cxPageControl6, &QTabWidget::currentChanged, this, &TForm1::updateUndoButtons);
    connect(cxTabSheet4->cxPageControl3, &QTabWidget::currentChanged, this, &TForm1::updateUndoButtons);
    updateUndoButtons();
}

// Only the grid in view on the entry or query page counts. It is returned when its dataset is open
// and in any state but Browse, which means a row holds unsaved changes. Any other page, no grid,
// or a closed dataset gives nullptr.
DataGrid* TForm1::gridWithPendingEdit() const {
    DataGrid* grid = nullptr;
    if (cxPageControl1->currentWidget() == cxTabSheet1)
        grid = cxTabSheet1->shownEntryGrid();
    else if (cxPageControl1->currentWidget() == cxTabSheet4)
        grid = cxTabSheet4->shownResultGrid();
    Dataset* ds = grid ? grid->dataset() : nullptr;
    return ds && ds->isOpen() && ds->state() != Dataset::State::Browse ? grid : nullptr;
}

void TForm1::updateUndoButtons() {
    // Without a data module there is no stack to ask, and the buttons keep the state they have.
    if (!DM)
        return;
    QString tip;
    bool enabled = true;
    // An edit not yet saved comes before the undo stack, and the tooltip says which of the two a
    // click would take back. The buttons are disabled only when neither is there.
    if (gridWithPendingEdit())
        tip = QStringLiteral("撤销（Ctrl+Z）：放弃这一行还没保存的修改");
    else if (DM->undoStack->canUndo())
        tip = QStringLiteral("撤销（Ctrl+Z）：%1").arg(DM->undoStack->nextText());
    else {
        tip = QStringLiteral("没有可以撤销的保存或删除（Ctrl+Z）");
        enabled = false;
    }
    // Both buttons always share one state. The accessible description repeats the tooltip so a
    // screen reader tells the same thing.
    for (QToolButton* b : {cxTabSheet1->UndoButton1, cxTabSheet4->UndoButton2}) {
        b->setEnabled(enabled);
        b->setToolTip(tip);
        b->setAccessibleDescription(tip);
    }
}

void TForm1::UndoClick() {
    if (cxPageControl1->currentWidget() != cxTabSheet1 && cxPageControl1->currentWidget() != cxTabSheet4)
        return;
    if (DataGrid* grid = gridWithPendingEdit()) {
        // The open cell editor is committed first so the dataset holds its text before it is
        // cancelled. When the commit returns false, the row stays as it is.
        if (!grid->commitEditor())
            return;
        grid->dataset()->cancel();
        updateUndoButtons();
        return;
    }
    if (!DM->undoStack->canUndo())
        return;
    // The error is kept and shown only after the refresh, so the message appears over grids that
    // already show the current records.
    std::optional<DbError> refused;
    try {
        DM->undoLastChange();
    } catch (const DbError& e) {
        refused = e;
    }
    // Also after a refusal: the grids then show what the other copy left.
    refreshAfterRecordsChanged();
    if (refused)
        showError(this, DbError(QStringLiteral("无法撤销：%1\n没有改动任何数据。").arg(refused->message()),
                                refused->detail(), refused->kind()));
}

void TForm1::refreshAfterRecordsChanged() {
    cxTabSheet1->refreshAfterRecordsChanged();
    cxTabSheet4->reloadResults();
    // This comes last so the buttons follow the stack and the datasets as they are after the
    // reload.
    updateUndoButtons();
}

void TForm1::dxNavBar1Item11Click() {
    // The trash window is made on the first click. Its restored signal is connected only here, so
    // a record restored from it triggers a single refresh.
    if (!FormTrash) {
        FormTrash = new TrashWindow(this);
        connect(FormTrash, &TrashWindow::restored, this,
                [this] { guard(this, [this] { refreshAfterRecordsChanged(); }); });
    }
    // A window already showing reads its records again, and a hidden one is shown as it was left.
    // Raise and activate bring it in front when it was behind the main window.
    if (FormTrash->isVisible())
        FormTrash->refresh();
    FormTrash->show();
    FormTrash->raise();
    FormTrash->activateWindow();
}
