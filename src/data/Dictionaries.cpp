/*
 * Backs the nine pick-list dictionaries with SQL run through Connection. A private Info table maps
 * each Dict to its table, name column and label, and every public helper builds its statement from
 * that mapping. firstRow is the shared lookup behind find, add, addItem, categoryOfItem and
 * rename; it always takes the lowest id among rows whose name matches. Category and item codes
 * come from Codes inside the same Transaction as the insert. A write is committed only at the end
 * of a successful path. Paths that return early with Existing, NoCategory, Exists or Gone return
 * before commit.
 */
#include "Dictionaries.h"

#include "Connection.h"
#include "Dataset.h"
#include "DbError.h"
#include "JetDialect.h"
#include "Transaction.h"
#include "Trash.h"

namespace Dictionaries {
namespace {

// The table, its name column, and the label shown to the user.
struct Info {
    const char* table;
    const char* column;
    const char* label;
};

Info info(Dict d) {
    switch (d) {
    case Dict::People:
        return {"people", "xingming", "人员"};
    case Dict::ExpenseMethods:
        return {"zffs", "zffs", "支出方式"};
    case Dict::IncomeMethods:
        return {"ssyfs", "zffs", "收入方式"};
    case Dict::ExpenseCategories:
        return {"leibie", "leibie", "支出类别"};
    case Dict::IncomeCategories:
        return {"sleibie", "leibie", "收入类别"};
    case Dict::ExpenseItems:
        return {"xiangmu", "xiangmu", "支出项目"};
    case Dict::IncomeItems:
        return {"sxiangmu", "xiangmu", "收入项目"};
    case Dict::ExpenseNotes:
        return {"beizhu", "beizhu", "备注"};
    case Dict::IncomeNotes:
        return {"sbeizhu", "beizhu", "备注"};
    }
    // Reached only for a value outside the enum, which then behaves as the person dictionary.
    return {"people", "xingming", "人员"};
}

Codes::Kind kindOf(Dict d) {
    // Only the two income dictionaries named here yield Income. Every other Dict, including
    // methods and notes, yields Expense. In this file the result feeds code and table choices only
    // for categories and items.
    return d == Dict::IncomeCategories || d == Dict::IncomeItems ? Codes::Kind::Income : Codes::Kind::Expense;
}

// The engine's NOCASE rule: only the 26 ASCII letters fold, so the window's marker and the database agree
// on what "already there" means.
bool equalsNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Two different characters match only when both are ASCII and lower to the same letter. So
        // "Ab" equals "aB", but "É" and "é" differ. Differing ASCII non-letters stay unequal after
        // toLower.
        if (x >= 128 || y >= 128 || QChar::toLower(x) != QChar::toLower(y))
            return false;
    }
    return true;
}

QStringList readColumn(Connection& con, const QString& jetSql, const QString& name = {}, const QString& value = {}) {
    Statement st = con.prepare(jetSql);
    // Binds only when a parameter name is given; entries() passes none.
    if (!name.isEmpty())
        st.bind(name, value);
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

// The first row (in id order) of a dictionary whose name column equals the text: its name and, for
// categories and items, its code columns.
struct Row {
    QString name;
    QString code;  // bianma of a category, zbianma of an item
    QString fcode; // fbianma of an item
};

std::optional<Row> firstRow(Connection& con, Dict d, const QString& name) {
    const Info i = info(d);
    // Pads with '' literals so every dictionary's query has three columns. This keeps st.text(1)
    // and st.text(2) valid for people, methods and notes too.
    const QString codes = isCategory(d) ? QStringLiteral(", bianma, ''")
                          : isItem(d)   ? QStringLiteral(", zbianma, fbianma")
                                        : QStringLiteral(", '', ''");
    // Uses the engine's = on the name column, which is the case rule equalsNoCase mirrors. "top 1
    // … order by id" picks the earliest-added row.
    Statement st = con.prepare(QStringLiteral("select top 1 %1%2 from %3 where %1 = :name order by id")
                                   .arg(QLatin1String(i.column), codes, QLatin1String(i.table)));
    st.bind(QStringLiteral("name"), name);
    if (!st.step())
        return std::nullopt;
    return Row{st.text(0), st.text(1), st.text(2)};
}

QString categoryNameOfCode(Connection& con, Codes::Kind kind, const QString& code) {
    return con
        .scalar(
            QStringLiteral("select top 1 leibie from %1 where bianma = :code order by id").arg(table(categories(kind))),
            {{QStringLiteral("code"), code}})
        .toString();
}

QString requireText(Dict d, const QString& text) {
    const QString name = clean(text);
    // Text that is blank after trimming is refused as a warning rather than an error.
    if (name.isEmpty())
        throw DbError::refusal(QStringLiteral("请输入新的[%1]！").arg(label(d)));
    return name;
}

} // namespace

QString table(Dict d) {
    return QLatin1String(info(d).table);
}

QString column(Dict d) {
    return QLatin1String(info(d).column);
}

QString label(Dict d) {
    return QString::fromUtf8(info(d).label);
}

int width(Dict d) {
    return d == Dict::ExpenseNotes || d == Dict::IncomeNotes ? 255 : 50;
}

bool isCategory(Dict d) {
    return d == Dict::ExpenseCategories || d == Dict::IncomeCategories;
}

bool isItem(Dict d) {
    return d == Dict::ExpenseItems || d == Dict::IncomeItems;
}

Dict categories(Codes::Kind kind) {
    return kind == Codes::Kind::Expense ? Dict::ExpenseCategories : Dict::IncomeCategories;
}

Dict items(Codes::Kind kind) {
    return kind == Codes::Kind::Expense ? Dict::ExpenseItems : Dict::IncomeItems;
}

QList<Dict> fillOrder() {
    return {Dict::ExpenseMethods, Dict::ExpenseNotes, Dict::People,          Dict::ExpenseCategories,
            Dict::IncomeMethods,  Dict::IncomeNotes,  Dict::IncomeCategories};
}

QString clean(const QString& typed) {
    return typed.trimmed();
}

bool sameEntry(const QString& typed, const QString& entry) {
    // A picked entry is its own text exactly; a typed one is trimmed first.
    return equalsNoCase(typed, entry) || equalsNoCase(clean(typed), entry);
}

int indexOf(const QStringList& entries, const QString& typed) {
    for (int i = 0; i < entries.size(); ++i)
        if (sameEntry(typed, entries[i]))
            return i;
    return -1;
}

QStringList entries(Connection& con, Dict d) {
    const Info i = info(d);
    // Rows with a null name are left out of the list.
    return readColumn(con, QStringLiteral("select %1 from %2 where %1 is not null order by id")
                               .arg(QLatin1String(i.column), QLatin1String(i.table)));
}

std::optional<QString> find(Connection& con, Dict d, const QString& typed) {
    const QString name = clean(typed);
    // Blank typed text returns nullopt without querying.
    if (name.isEmpty())
        return std::nullopt;
    const auto row = firstRow(con, d, name);
    return row ? std::optional<QString>(row->name) : std::nullopt;
}

bool contains(Connection& con, Dict d, const QString& typed) {
    return find(con, d, typed).has_value();
}

QStringList itemsOfCode(Connection& con, Codes::Kind kind, const QString& categoryCode) {
    return readColumn(
        con, QStringLiteral("select xiangmu from %1 where fbianma = :code order by id").arg(table(items(kind))),
        QStringLiteral("code"), categoryCode);
}

void openItemsOfCode(Dataset& items, Codes::Kind kind, const QString& categoryCode) {
    items.close();
    // Quoted: a code may hold a quote.
    items.setSql(QStringLiteral("select * from ") + table(Dictionaries::items(kind)) +
                 QStringLiteral(" where fbianma = ") + JetDialect::quoted(categoryCode));
    items.open();
}

QStringList categoryCodesWithItemsLike(Connection& con, Codes::Kind kind, const QString& text) {
    // instr() is SQLite's, strpos() the server's: both find the text anywhere, wildcards taken as they are.
    const QString find = con.isServer() ? QStringLiteral("strpos") : QStringLiteral("instr");
    // Both sides are lowered so letter case is ignored. distinct gives each category code once
    // even when several of its items match.
    return readColumn(con,
                      QStringLiteral("select distinct fbianma from %1 where %2(lower(xiangmu), lower(:text)) > 0")
                          .arg(table(items(kind)), find),
                      QStringLiteral("text"), clean(text));
}

std::optional<QStringList> itemsOfCategory(Connection& con, Codes::Kind kind, const QString& categoryName) {
    const auto code = Codes::findCategoryCode(con, kind, clean(categoryName));
    if (!code)
        return std::nullopt;
    // A category with no items yields an empty list, not nullopt.
    return itemsOfCode(con, kind, *code);
}

std::optional<ItemCategory> categoryOfItem(Connection& con, Codes::Kind kind, const QString& itemName) {
    const QString name = clean(itemName);
    if (name.isEmpty())
        return std::nullopt;
    const auto row = firstRow(con, items(kind), name);
    if (!row)
        return std::nullopt;
    // The name is looked up from the item's fbianma. If no category holds that code, the name is
    // empty and the code is still reported.
    return ItemCategory{row->fcode, categoryNameOfCode(con, kind, row->fcode)};
}

AddResult add(Connection& con, Dict d, const QString& text) {
    if (isItem(d))
        throw DbError::refusal(QStringLiteral("[%1]须在它的类别下添加。").arg(label(d)));
    const QString name = requireText(d, text);
    const Info i = info(d);
    // The lookup, the code and the insert see one state of the file: another copy adding at the same
    // moment waits, then finds this entry or the next code.
    Transaction tx(con);
    if (const auto have = firstRow(con, d, name))
        return {AddStatus::Existing, have->name, have->code, {}, {}};
    AddResult result{AddStatus::Added, name, {}, {}, {}};
    if (isCategory(d)) {
        // The code is drawn inside the open transaction, after the existence check.
        result.code = Codes::nextCategoryCode(con, kindOf(d));
        con.exec(QStringLiteral("insert into %1(bianma,leibie) values(:code, :name)").arg(QLatin1String(i.table)),
                 {{QStringLiteral("code"), result.code}, {QStringLiteral("name"), name}});
    } else {
        // People, methods and notes store only the name column.
        con.exec(
            QStringLiteral("insert into %1(%2) values(:name)").arg(QLatin1String(i.table), QLatin1String(i.column)),
            {{QStringLiteral("name"), name}});
    }
    tx.commit();
    return result;
}

AddResult addItem(Connection& con, Codes::Kind kind, const QString& categoryName, const QString& itemName) {
    const QString category = clean(categoryName);
    if (category.isEmpty())
        throw DbError::refusal(QStringLiteral("请先选择[%1]！").arg(label(categories(kind))));
    const Dict d = items(kind);
    const QString name = requireText(d, itemName);
    Transaction tx(con);
    // The item table is searched across all categories before the category is checked. So an
    // existing item is reported even when the named category does not exist.
    if (const auto have = firstRow(con, d, name))
        return {AddStatus::Existing, have->name, have->code, have->fcode, categoryNameOfCode(con, kind, have->fcode)};
    const auto parent = firstRow(con, categories(kind), category);
    if (!parent)
        return {AddStatus::NoCategory, name, {}, {}, category};
    // The item code is numbered within the parent's bianma.
    const QString code = Codes::nextItemCode(con, kind, parent->code);
    con.exec(QStringLiteral("insert into %1(fbianma,zbianma,xiangmu) values(:fcode, :code, :name)").arg(table(d)),
             {{QStringLiteral("fcode"), parent->code}, {QStringLiteral("code"), code}, {QStringLiteral("name"), name}});
    tx.commit();
    // Returns the category name as stored, which may differ in case from what was typed.
    return {AddStatus::Added, name, code, parent->code, parent->name};
}

QString noCategoryMessage(Codes::Kind kind) {
    const QString what = label(categories(kind));
    return QStringLiteral("你所输入的[%1]是新的，请先保存[%1]！").arg(what);
}

bool hasItems(Connection& con, Dict category, const QString& name) {
    if (!isCategory(category))
        return false;
    const Codes::Kind kind = kindOf(category);
    // The subquery takes every category row with this name. So items under any of several
    // same-named categories with different codes all count.
    const QVariant held = con.scalar(
        QStringLiteral("select count(*) from %1 where fbianma in (select bianma from %2 where leibie = :name)")
            .arg(table(items(kind)), table(category)),
        {{QStringLiteral("name"), name}});
    return held.toLongLong() > 0;
}

QString itemsFirstMessage(Codes::Kind kind) {
    return QStringLiteral("请先删除相关的[%1]！").arg(label(items(kind)));
}

int remove(Connection& con, Dict d, const QString& entry, const QString& account) {
    const Info i = info(d);
    Transaction tx(con);
    // Whatever a list shows: an item under any row of this name keeps the category alive. The check and the
    // delete are one transaction, so no copy adds an item in between.
    if (hasItems(con, d, entry))
        throw DbError::refusal(itemsFirstMessage(kindOf(d)));
    // The entry waits in the trash, copied in the delete's transaction.
    Trash::keep(con, QLatin1String(i.table), QStringLiteral("%1 = :name").arg(QLatin1String(i.column)),
                {{QStringLiteral("name"), entry}}, account);
    // Deletes every row the engine's = matches, with the same condition the trash copy used. So
    // the trash holds exactly the rows that go.
    const int rows = con.exec(
        QStringLiteral("delete * from %1 where %2 = :name").arg(QLatin1String(i.table), QLatin1String(i.column)),
        {{QStringLiteral("name"), entry}});
    tx.commit();
    return rows;
}

Dict renameTarget(const QString& label, const QString& noteFlag) {
    static const struct {
        const char* label;
        Dict dict;
    } byLabel[] = {{"支付方式", Dict::ExpenseMethods},   {"支出类别", Dict::ExpenseCategories},
                   {"支出项目", Dict::ExpenseItems},     {"收入方式", Dict::IncomeMethods},
                   {"收入类别", Dict::IncomeCategories}, {"收入项目", Dict::IncomeItems}};
    for (const auto& entry : byLabel)
        if (label == QString::fromUtf8(entry.label))
            return entry.dict;
    if (label == QStringLiteral("备注")) {
        if (noteFlag == QLatin1String("0"))
            return Dict::ExpenseNotes;
        if (noteFlag == QLatin1String("1"))
            return Dict::IncomeNotes;
    }
    // Also reached for "备注" with a flag other than "0" or "1".
    return Dict::People;
}

RenameResult rename(Connection& con, Dict d, const QString& oldName, const QString& newText) {
    RenameResult result;
    result.newName = clean(newText);
    if (result.newName.isEmpty()) {
        result.status = RenameStatus::Empty;
        return result;
    }
    const Info i = info(d);
    Transaction tx(con);
    // The whole table counts, the entry itself included: an item name under any category is taken.
    if (firstRow(con, d, result.newName)) {
        result.status = RenameStatus::Exists;
        return result;
    }
    result.rows = con.exec(
        QStringLiteral("update %1 set %2 = :new where %2 = :old").arg(QLatin1String(i.table), QLatin1String(i.column)),
        {{QStringLiteral("new"), result.newName}, {QStringLiteral("old"), oldName}});
    // No row held the old name, so the method returns before commit and reports Gone.
    if (result.rows == 0) {
        result.status = RenameStatus::Gone;
        return result;
    }
    tx.commit();
    return result;
}

QString renameMessage(const RenameResult& result, const QString& oldName) {
    switch (result.status) {
    case RenameStatus::Renamed:
        return QStringLiteral("修改成功");
    case RenameStatus::Empty:
        return QStringLiteral("不能为空！");
    case RenameStatus::Exists:
        return QStringLiteral("已存在同名数据，不能修改！");
    case RenameStatus::Gone:
        break;
    }
    // Gone and any value outside the enum end here, naming the old entry.
    return QStringLiteral("“%1”已不在数据库中（可能已被另一个程序删除或修改），没有修改任何数据。").arg(oldName);
}

} // namespace Dictionaries
