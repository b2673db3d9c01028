// The pick lists of the person, method and note columns, shared by the grids of the entry and query pages.
#include "PickLists.h"

#include "ColumnReader.h"
#include "DataGrid.h"
#include "Dictionaries.h"
#include "TDM.h"

namespace PickLists {

namespace {

constexpr int TellerColumn = 3;
constexpr int MethodColumn = 4;
constexpr int NoteColumn = 8;

using Dictionaries::Dict;

void fill(const QList<DataGrid*>& grids, int column, const QStringList& values, bool closed) {
    for (DataGrid* grid : grids)
        if (grid)
            grid->setPickList(column, closed ? values : QStringList(), values);
}

} // namespace

void fillPeople(const QList<DataGrid*>& grids) {
    fill(grids, TellerColumn, ColumnReader::read(*DM->ADOQpeopledrop, QStringLiteral("xingming")), true);
}

void fillMethods(const QList<DataGrid*>& grids, bool expenses) {
    fill(grids, MethodColumn, Dictionaries::entries(DM->ADOCon, expenses ? Dict::ExpenseMethods : Dict::IncomeMethods),
         true);
}

void fillNotes(const QList<DataGrid*>& grids, bool expenses) {
    fill(grids, NoteColumn, Dictionaries::entries(DM->ADOCon, expenses ? Dict::ExpenseNotes : Dict::IncomeNotes),
         false);
}

} // namespace PickLists
