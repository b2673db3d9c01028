// The pick lists of the person, method and note columns, shared by the grids of the entry and query pages.
#include "ColumnReader.h"
#include "DataGrid.h"
#include "TDM.h"
#include "TForm1.h"

namespace {

constexpr int TellerColumn = 3;
constexpr int MethodColumn = 4;
constexpr int NoteColumn = 8;

QStringList readScratch(const QString& sql, const QString& field) {
    return ColumnReader::read(*DM->ADOQcommon, sql, field);
}

} // namespace

void TForm1::fillPickLists(const QList<DataGrid*>& grids, int column, const QStringList& values, bool closed) {
    for (DataGrid* grid : grids)
        if (grid)
            grid->setPickList(column, closed ? values : QStringList(), values);
}

void TForm1::FillPeoplePickLists() {
    fillPickLists({DBGridEh1, DBGridEh5, DBGridEh8, DBGridEh9}, TellerColumn,
                  ColumnReader::read(*DM->ADOQpeopledrop, QStringLiteral("xingming")), true);
}

void TForm1::FillExpenseMethodPickLists() {
    fillPickLists({DBGridEh1, DBGridEh5}, MethodColumn,
                  readScratch(QStringLiteral("select zffs from zffs order by id"), QStringLiteral("zffs")), true);
}

void TForm1::FillExpenseNotePickLists() {
    fillPickLists({DBGridEh1, DBGridEh5}, NoteColumn,
                  readScratch(QStringLiteral("select * from beizhu order by id"), QStringLiteral("beizhu")), false);
}

void TForm1::FillIncomeMethodPickLists() {
    fillPickLists({DBGridEh8, DBGridEh9}, MethodColumn,
                  readScratch(QStringLiteral("select zffs from ssyfs order by id"), QStringLiteral("zffs")), true);
}

void TForm1::FillIncomeNotePickLists() {
    fillPickLists({DBGridEh8, DBGridEh9}, NoteColumn,
                  readScratch(QStringLiteral("select * from sbeizhu order by id"), QStringLiteral("beizhu")), false);
}
