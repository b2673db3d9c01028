/*
 * Builds the income-item chooser as an ItemPicker set up from the data module's queries, and
 * routes BitBtn2 through connectGuarded to BitBtn2Click.
 */
#include "TForm9.h"

#include "Guard.h"
#include "TDM.h"

#include <QPushButton>

TForm9* Form9 = nullptr;

namespace {

// The picker writes its choice through these pointers into DM, so DM must exist before a TForm9 is
// built.
ItemPicker::Setup incomeSetup() {
    ItemPicker::Setup s;
    s.objectName = QStringLiteral("Form9");
    s.caption = QStringLiteral("收入项目选择");
    s.categories = DM->ADOQuery1;
    s.items = DM->ADOQuery2;
    s.kind = Codes::Kind::Income;
    s.selectedCategoryCode = &DM->SelectedIncomeCategoryCode;
    s.chosenItem = &DM->ChosenIncomeItem;
    s.chosenCategory = &DM->ChosenIncomeCategory;
    return s;
}

} // namespace

TForm9::TForm9(QWidget* parent) : ItemPicker(incomeSetup(), parent) {
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm9::BitBtn2Click);
}
