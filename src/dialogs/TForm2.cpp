/*
 * Makes the expense picker by handing ItemPicker the data module's expense datasets and expense
 * strings. The Setup reads DM while the constructor runs, so DM must exist by then.
 */
#include "TForm2.h"

#include "Guard.h"
#include "TDM.h"

#include <QPushButton>

TForm2* Form2 = nullptr;

namespace {

ItemPicker::Setup expenseSetup() {
    ItemPicker::Setup s;
    s.objectName = QStringLiteral("Form2");
    s.caption = QStringLiteral("支出项目选择");
    s.categories = DM->ADOQclass;
    s.items = DM->ADOQuery;
    s.kind = Codes::Kind::Expense;
    s.selectedCategoryCode = &DM->SelectedExpenseCategoryCode;
    s.chosenItem = &DM->ChosenExpenseItem;
    s.chosenCategory = &DM->ChosenExpenseCategory;
    return s;
}

} // namespace

TForm2::TForm2(QWidget* parent) : ItemPicker(expenseSetup(), parent) {
    // 确定 does what a double-click on an item does.
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm2::DBGridEh2DblClick);
}
