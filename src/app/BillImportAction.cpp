// 导入账单… on the query page and in the navigation bar: the bill import dialog, after which the grids, their
// footers and the day bars show the new records.
#include "BillImportDialog.h"
#include "Connection.h"
#include "EntryPage.h"
#include "Guard.h"
#include "MsgBox.h"
#include "QueryPage.h"
#include "TDM.h"
#include "TForm1.h"

void TForm1::importBill() {
    if (DM->ADOCon.isReadOnly()) {
        MsgBox::warning(this, Connection::readOnlyMessage());
        return;
    }
    // A pending edit is stored first, so that the import's duplicate check sees it.
    if (!cxTabSheet4->leaveQueryEdits() || !cxTabSheet1->leaveEntryEdits())
        return;
    BillImportDialog dlg(DM->ADOCon, this);
    connect(&dlg, &BillImportDialog::imported, this, [this] { guard(this, [this] { refreshAfterRecordsChanged(); }); });
    dlg.exec();
}
