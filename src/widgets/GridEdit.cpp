/*
 * Helpers that grid windows share for leaving a record, deleting rows, asking before a delete,
 * writing a picker's choice into the current row and holding a tab switch until the grid's edit is
 * left. Each of them works through the DataGrid's dataset.
 */
#include "GridEdit.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "DbError.h"
#include "Format.h"
#include "Guard.h"

#include <QDialog>
#include <QMouseEvent>
#include <QTabBar>

namespace GridEdit {

namespace {

// At most this many records are named in the delete question; more would not fit a message.
constexpr int NamedRecords = 5;

} // namespace

bool leaveGridEdit(DataGrid* grid) {
    return grid->leaveRecord();
}

void deleteRecords(DataGrid* grid, const QList<int>& rows, const std::function<void()>& restore) {
    try {
        // On a DbError, restore runs first and the error is then rethrown to the caller.
        grid->dataset()->removeRows(rows);
    } catch (const DbError&) {
        restore();
        throw;
    }
}

QString deleteQuestion(DataGrid* grid, const QList<int>& rows) {
    QString text = QStringLiteral("你选择了 %1 条数据，真要删除吗？").arg(rows.size());
    Dataset* ds = grid->dataset();
    // With more rows than NamedRecords, or with no dataset, only the count sentence is asked.
    if (rows.size() > NamedRecords || !ds)
        return text;
    const QStringList fields{QStringLiteral("datee"), QStringLiteral("teller"), QStringLiteral("item")};
    const int money = ds->fieldIndex(QStringLiteral("moneye"));
    text += QLatin1Char('\n');
    for (int row : rows) {
        QStringList parts;
        for (const QString& f : fields)
            if (const int i = ds->fieldIndex(f); i >= 0)
                parts << ds->textAt(row, i);
        if (money >= 0)
            parts << Format::money(ds->valueAt(row, money).toDouble()).trimmed();
        parts.removeAll(QString());
        text += QLatin1Char('\n') + parts.join(QStringLiteral("  "));
    }
    return text;
}

void writePickerChoice(DataGrid* grid, QDialog* picker, const QString& item, const QString& category,
                       const std::function<void()>& prepare) {
    // Nothing happens while the picker is already shown or when the open cell editor cannot be
    // committed.
    if (picker->isVisible() || !grid->commitEditor())
        return;
    if (prepare)
        prepare();
    // The picker runs modally, and the grid takes the focus back whatever the result.
    const int result = picker->exec();
    grid->setFocus();
    if (result != QDialog::Accepted)
        return;
    Dataset* ds = grid->dataset();
    // The choice goes into the current row; a grid without records gets a new one to hold it.
    if (ds->isOpen() && ds->currentRow() < 0)
        ds->append();
    else
        ds->edit();
    ds->setValue(QStringLiteral("item"), item);
    ds->setValue(QStringLiteral("leibie"), category);
}

bool tabPressDropped(QWidget* parent, QTabBar* bar, QEvent* event, const std::function<bool()>& leave) {
    // Only a mouse press on a tab other than the current one is considered; the result is true
    // when that press must be dropped because leaving failed.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const int tab = bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (tab < 0 || tab == bar->currentIndex())
        return false;
    bool left = false;
    guard(parent, [&] { left = leave(); });
    return !left;
}

} // namespace GridEdit
