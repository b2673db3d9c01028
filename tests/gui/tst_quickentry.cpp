// The quick-entry window: saving records with their checks, the dictionaries' lists and fields, adding and
// deleting entries, and the rename dialog.
#include "CalcEdit.h"
#include "DataGrid.h"
#include "DayBar.h"
#include "DictCombo.h"
#include "DictList.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TForm6.h"
#include "TForm8.h"

int main() { return 0; }
