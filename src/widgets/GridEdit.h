#pragma once

#include <QList>
#include <QString>
#include <functional>

class DataGrid;
class QDialog;
class QEvent;
class QTabBar;
class QWidget;

// The edit protocol every page with a data grid follows: leaving a record, deleting the selected records,
// and taking a picker's choice into the current row.
namespace GridEdit {

// Before anything leaves or reloads the grid's records: the open cell editor is stored, an unchanged new
// row dropped and a pending change posted. When the post fails the user is shown the error and chooses
// between going back to the edit (false: the action does not happen) and discarding the change.
bool leaveGridEdit(DataGrid* grid);

// All or none: the rows go in one transaction. When one record cannot be deleted, none is, restore shows
// the records as the file holds them again, and the error goes on to the caller.
void deleteRecords(DataGrid* grid, const QList<int>& rows, const std::function<void()>& restore);

// "你选择了 n 条数据，真要删除吗？", followed by date, person, item and amount of each record when they are few.
QString deleteQuestion(DataGrid* grid, const QList<int>& rows);

// Shows the picker (prepare sets it up first, a filter typed on the cell say) and writes the chosen item and
// its category into the grid's current record. item and category are the picker's shared strings: they are
// read only after it closed.
void writePickerChoice(DataGrid* grid, QDialog* picker, const QString& item, const QString& category,
                       const std::function<void()>& prepare = {});

// A press on another tab of bar first leaves the pending edit (leave runs inside the guard of parent), while
// the grid and its editor are still on screen. True when the user went back to the edit: the press is dropped.
bool tabPressDropped(QWidget* parent, QTabBar* bar, QEvent* event, const std::function<bool()>& leave);

} // namespace GridEdit
