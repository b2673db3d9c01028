#pragma once

#include <QList>

class DataGrid;

// The pick lists of the person, method and note columns, read from the dictionaries into the grids of the
// entry and query pages (expense grids, income grids: each page hands in its own).
namespace PickLists {

void fillPeople(const QList<DataGrid*>& grids);
void fillMethods(const QList<DataGrid*>& grids, bool expenses);
void fillNotes(const QList<DataGrid*>& grids, bool expenses);

} // namespace PickLists
