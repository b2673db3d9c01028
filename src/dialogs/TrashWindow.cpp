/*
 * Builds the non-modal trash window: a note, a read-only grid over DM->ADOQtrash, and restore,
 * empty and close buttons. Every show, and every restore or empty, ends in refresh. Refresh
 * reopens the query when the open file has a trash. It then sets the buttons and the note from
 * three things: whether the file is writable, whether an administrator is at work, and how many
 * rows wait. Restore and empty call into Trash, then tell the undo stack to forget the trash rows
 * they touched. A restore that brought anything back emits restored.
 */
#include "TrashWindow.h"

#include "DataGrid.h"
#include "Guard.h"
#include "MsgBox.h"
#include "TDM.h"
#include "Trash.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every column is read-only; the record-number column comes first, so the field columns start at
// index 1.
QList<GridColumn> trashColumns() {
    const auto col = [](const char* field, const char* title, int width) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.readOnly = true;
        return c;
    };
    QList<GridColumn> columns{
        GridColumn::recordNumber(),    col("deletedat", "删除时间", 150), col("account", "账户", 80),
        col("sourcename", "类型", 62), col("entry", "名称", 60),          col("datee", "日期", 80),
        col("teller", "人员", 55),     col("leibie", "类别", 55),         col("item", "项目", 60),
        col("moneye", "金额", 85),     col("zffs", "方式", 55),           col("beizhu", "备注", 100)};
    // Index 9 is "moneye" (record number 0, deletedat 1, … zffs 10), the one amount column.
    columns[9].money = true;
    return columns;
}

// For example, restored 3 and newIds 1, with nothing present or refused, gives two lines: the
// count, then the note about one renumbered record.
QString restoredMessage(const Trash::RestoreResult& r) {
    QStringList lines{QStringLiteral("已恢复 %1 条。").arg(r.restored)};
    if (r.newIds > 0)
        lines << QStringLiteral("其中 %1 条记录原来的编号已被占用，换了新编号。").arg(r.newIds);
    if (r.present > 0)
        lines << QStringLiteral("%1 个名称已在列表中，没有重复添加。").arg(r.present);
    if (!r.refused.isEmpty())
        lines << QStringLiteral("以下内容留在回收站：") << r.refused;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TrashWindow::TrashWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TrashWindow"));
    setWindowTitle(QStringLiteral("回收站"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    resize(960, 460);
    auto* layout = new QVBoxLayout(this);
    TrashNote = new QLabel(this);
    TrashNote->setObjectName(QStringLiteral("TrashNote"));
    TrashNote->setWordWrap(true);
    layout->addWidget(TrashNote);
    TrashGrid = new DataGrid(this);
    TrashGrid->setObjectName(QStringLiteral("TrashGrid"));
    TrashGrid->setAccessibleName(QStringLiteral("回收站里的记录"));
    TrashGrid->setDeleteEnabled(false);
    TrashGrid->setFooterVisible(false);
    TrashGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(TrashGrid, 1);
    auto* buttons = new QHBoxLayout;
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
        return b;
    };
    TrashRestore = button("TrashRestore", "恢复选中的记录");
    TrashRestore->setToolTip(QStringLiteral("选中的记录回到原来的位置，日期、金额不变（Ctrl+单击多选）"));
    TrashEmpty = button("TrashEmpty", "清空回收站");
    TrashClose = button("TrashClose", "关闭");
    buttons->addWidget(TrashRestore);
    buttons->addWidget(TrashEmpty);
    buttons->addStretch(1);
    buttons->addWidget(TrashClose);
    layout->addLayout(buttons);

    connectGuarded(TrashRestore, &QPushButton::clicked, this, &TrashWindow::RestoreClick);
    connectGuarded(TrashEmpty, &QPushButton::clicked, this, &TrashWindow::EmptyClick);
    // Closing is connected directly, not through connectGuarded, because it touches no data.
    connect(TrashClose, &QPushButton::clicked, this, &QDialog::close);
}

void TrashWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show lists the trash again, so changes made while the window was hidden appear.
    guard(this, [this] { refresh(); });
}

void TrashWindow::refresh() {
    Dataset* ds = DM->ADOQtrash;
    // The query is closed before the check, so a file with no trash leaves the grid over a closed
    // dataset rather than an old list.
    ds->close();
    // A file from before the trash, opened read-only, has none to list.
    const bool present = DM->ADOCon.isOpen() && Trash::present(DM->ADOCon);
    if (present)
        ds->open();
    if (TrashGrid->dataset() != ds)
        TrashGrid->setDataset(ds);
    TrashGrid->setColumns(trashColumns());
    // Rows are positions in a freshly reopened query, so an old selection would point at other
    // records.
    TrashGrid->clearRowSelection();
    // Restore needs a writable file with rows; emptying also needs an administrator. For example,
    // a non-administrator with 5 rows in a writable file gets restore enabled, empty disabled, and
    // the tooltip and note say why.
    const bool writable = present && !DM->ADOCon.isReadOnly();
    const bool admin = DM->accounts.administratorAtWork();
    // With no trash the query stays closed, so its count is not read.
    const int rows = present ? ds->recordCount() : 0;
    TrashRestore->setEnabled(writable && rows > 0);
    TrashEmpty->setEnabled(writable && admin && rows > 0);
    TrashEmpty->setToolTip(admin ? QStringLiteral("永久删除回收站里的全部记录")
                                 : QStringLiteral("只有管理员登录后才能清空回收站"));
    QString note = QStringLiteral("回收站里有 %1 条。删除满 %2 天的记录在那之后第一次启动程序时自动清除。")
                       .arg(rows)
                       .arg(Trash::KeepDays);
    if (!writable)
        note += QStringLiteral("数据文件是只读的，不能恢复或清空。");
    else if (!admin)
        note += QStringLiteral("只有管理员可以清空回收站。");
    TrashNote->setText(note);
    TrashNote->setAccessibleName(note);
}

void TrashWindow::RestoreClick() {
    Dataset* ds = DM->ADOQtrash;
    // A closed query means the file has no trash; an empty one leaves nothing to restore.
    if (!ds->isOpen() || ds->isEmpty())
        return;
    const QList<int> rows = TrashGrid->selectedRows();
    if (rows.isEmpty()) {
        MsgBox::information(this,
                            QStringLiteral("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"));
        return;
    }
    QList<qint64> ids;
    // Each selected grid row yields the trash row's id; the grid rows themselves are only
    // positions.
    const int id = ds->fieldIndex(QStringLiteral("id"));
    for (int row : rows)
        ids << ds->valueAt(row, id).toLongLong();
    // Oldest first: entries deleted in one go come back in the order they had.
    std::sort(ids.begin(), ids.end());
    Trash::RestoreResult result;
    try {
        result = Trash::restore(DM->ADOCon, ids);
    } catch (const DbError&) {
        refresh();
        throw;
    }
    // Every id asked for is passed, including any whose content was refused.
    DM->undoStack->forgetTrashRows(ids);
    refresh();
    // Only a restore that changed or confirmed something in the tables tells the other windows to
    // follow.
    if (result.restored > 0 || result.present > 0)
        emit restored();
    MsgBox::information(this, restoredMessage(result), QStringLiteral("回收站"));
}

void TrashWindow::EmptyClick() {
    Dataset* ds = DM->ADOQtrash;
    // The conditions that enable the button are checked again here before anything is deleted.
    if (!DM->accounts.administratorAtWork() || !ds->isOpen() || ds->isEmpty())
        return;
    // The question shows the current row count; answering no leaves the trash untouched.
    if (!MsgBox::question(
            this,
            QStringLiteral("真的要清空回收站吗？\n回收站里的 %1 条将被永久删除，不能再恢复。").arg(ds->recordCount()),
            QStringLiteral("回收站")))
        return;
    Trash::empty(DM->ADOCon);
    DM->undoStack->forgetTrashRows({});
    refresh();
}
