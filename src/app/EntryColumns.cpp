/*
 * Describes the columns of the expense and income entry grids and checks a new record before it is
 * stored. entryColumns builds one list for both kinds and picks each caption and footer text by
 * the flag. missingParts looks at the dataset's current row and names the required parts that are
 * still empty.
 */
#include "EntryColumns.h"

#include "Dataset.h"

QList<GridColumn> entryColumns(bool expenses) {
    // Picks the expense or income UTF-8 text, so both grids share a single column list.
    const auto text = [expenses](const char* e, const char* i) { return QString::fromUtf8(expenses ? e : i); };
    GridColumn id = GridColumn::of("id", {}, {});
    id.visible = false;
    GridColumn teller = GridColumn::of("teller", text("支出人", "收入人"), text("所有人员", "所有收入人"));
    teller.pickKind = PickKind::Closed;
    GridColumn method = GridColumn::of("zffs", text("支付方式", "收入方式"), text("所有支付方式", "所有收入方式"), 95);
    method.pickKind = PickKind::Closed;
    GridColumn category =
        GridColumn::of("leibie", text("支出类别", "收入类别"), text("所有支出类别", "所有收入类别"), 95);
    category.readOnly = true; // set together with the item by the picker
    category.opensPicker = true;
    GridColumn item = GridColumn::of("item", text("支出项目", "收入项目"), text("所有支出项目", "所有收入项目"), 110);
    // Both the edit button and the picker set the item, and the picker writes the category along
    // with it.
    item.editButton = item.opensPicker = true;
    GridColumn money = GridColumn::of("moneye", text("支出金额（元）", "收入金额（元）"), {}, 130);
    money.footerSum = money.money = money.redText = money.calculator = true;
    GridColumn note = GridColumn::of("beizhu", QStringLiteral("备注"), QStringLiteral("所有备注"), 260);
    note.pickKind = PickKind::Suggest;
    return {GridColumn::recordNumber(),
            id,
            GridColumn::of("datee", text("支出日期", "收入日期"), QStringLiteral("合计"), 90),
            teller,
            method,
            category,
            item,
            money,
            note};
}

QString missingParts(const Dataset& ds, bool expenses) {
    // Only a row being inserted is checked, so editing a stored record never gets this message.
    if (ds.state() != Dataset::State::Insert)
        return {};
    const QString word = expenses ? QStringLiteral("支出") : QStringLiteral("收入");
    QStringList missing;
    // Text is trimmed, so a category made only of spaces counts as missing, while the amount is
    // tested for null, so an amount of 0 counts as filled in.
    if (ds.asText(QStringLiteral("leibie")).trimmed().isEmpty())
        missing << QStringLiteral("[%1类别]").arg(word);
    if (ds.asText(QStringLiteral("item")).trimmed().isEmpty())
        missing << QStringLiteral("[%1项目]").arg(word);
    if (ds.value(QStringLiteral("moneye")).isNull())
        missing << QStringLiteral("[%1金额]").arg(word);
    if (missing.isEmpty())
        return {};
    // For example, an expense row without its category and amount gives
    // "这条新记录还没有填完：[支出类别]、[支出金额]没有填写。".
    return QStringLiteral("这条新记录还没有填完：%1没有填写。").arg(missing.join(QStringLiteral("、")));
}
