#pragma once

#include "Codes.h"

#include <QString>
#include <QStringList>
#include <optional>

class Connection;
class Dataset;

// The nine pick-list dictionaries of the quick-entry window: reading them, adding entries (categories and
// items with their codes), deleting and renaming. An entry is identified by its text. Texts compare as the
// engine compares the name columns: the whole text, ASCII letter case ignored; typed text is trimmed first.
// Every write runs in one transaction, so two copies of the program working at once stay consistent.
namespace Dictionaries {

enum class Dict {
    People,            // people.xingming, shared by both pages
    ExpenseMethods,    // zffs.zffs
    IncomeMethods,     // ssyfs.zffs
    ExpenseCategories, // leibie.leibie, code bianma
    IncomeCategories,  // sleibie.leibie
    ExpenseItems,      // xiangmu.xiangmu, codes fbianma + zbianma
    IncomeItems,       // sxiangmu.xiangmu
    ExpenseNotes,      // beizhu.beizhu
    IncomeNotes,       // sbeizhu.beizhu
};

QString table(Dict d);
QString column(Dict d);
// The kind of entry as the window's group boxes name it ("支出类别", "备注", ...); persons are "人员".
QString label(Dict d);
// The longest text an entry may hold, in characters (notes 255, every other name 50).
int width(Dict d);
bool isCategory(Dict d);
bool isItem(Dict d);
Dict categories(Codes::Kind kind);
Dict items(Codes::Kind kind);
// The dictionaries the quick-entry window fills each time it is shown, in the order it fills them (the item
// lists are not among them: they follow the chosen category).
QList<Dict> fillOrder();

// ---- Matching typed text against entries (the window's "new" marker) ----

// Typed text as it is looked up and stored: leading and trailing blanks removed.
QString clean(const QString& typed);
// True when typed text names this entry: whole text, ASCII letter case ignored, blanks around typed text ignored.
bool sameEntry(const QString& typed, const QString& entry);
// Position of the first entry the typed text names, or -1 (the text is new).
int indexOf(const QStringList& entries, const QString& typed);

// ---- Reading ----

// Every entry of a dictionary in the order the entries were added (id order).
QStringList entries(Connection& con, Dict d);
// The stored text of the first entry the typed text names, or nullopt when the dictionary lacks it.
std::optional<QString> find(Connection& con, Dict d, const QString& typed);
bool contains(Connection& con, Dict d, const QString& typed);

// The items under a category code, in id order.
QStringList itemsOfCode(Connection& con, Codes::Kind kind, const QString& categoryCode);
// Opens a dataset over the item table's rows under a category code (every column, the table's order): the
// picker's item list. A failed open leaves it closed.
void openItemsOfCode(Dataset& items, Codes::Kind kind, const QString& categoryCode);
// The items of the category with this name, in id order; nullopt when there is no such category.
std::optional<QStringList> itemsOfCategory(Connection& con, Codes::Kind kind, const QString& categoryName);

// The codes of the categories holding an item whose name contains this text (letter case ignored).
QStringList categoryCodesWithItemsLike(Connection& con, Codes::Kind kind, const QString& text);

struct ItemCategory {
    QString code; // the item's fbianma
    QString name; // the category holding that code; empty when none does
};
// The category of an item typed by name (the first added item of that name decides); nullopt: no such item.
std::optional<ItemCategory> categoryOfItem(Connection& con, Codes::Kind kind, const QString& itemName);

// ---- Adding ----

enum class AddStatus {
    Added,      // one row inserted
    Existing,   // the dictionary already holds the text (perhaps added by another copy): nothing written
    NoCategory, // an item's category is not in its table: nothing written
};

struct AddResult {
    AddStatus status = AddStatus::Added;
    QString name;         // the entry as stored: the new one, or the one already there
    QString code;         // categories: bianma; items: zbianma
    QString categoryCode; // items: fbianma
    QString categoryName; // items: the name of the category the item is under
};

// Adds a person, method, note or category (with the next category code). Empty text is refused with DbError.
AddResult add(Connection& con, Dict d, const QString& text);
// Adds an item under the named category with the next code within it. An item of that name under any
// category counts as existing. Empty texts are refused with DbError.
AddResult addItem(Connection& con, Codes::Kind kind, const QString& categoryName, const QString& itemName);
// "你所输入的[支出类别]是新的，请先保存[支出类别]！" and its income twin.
QString noCategoryMessage(Codes::Kind kind);

// ---- Deleting ----

// True when the database holds an item under the code of a category of this name (the category may not go).
bool hasItems(Connection& con, Dict category, const QString& name);
// "请先删除相关的[支出项目]！" and its income twin.
QString itemsFirstMessage(Codes::Kind kind);

// Deletes every entry with this text and returns how many rows went (0: another copy deleted it already).
// A category with any item under its code in the database is refused with DbError
// "请先删除相关的[支出项目]！" (income "…[收入项目]！") and nothing is deleted. The rows go to the trash,
// stamped with account.
int remove(Connection& con, Dict d, const QString& entry, const QString& account = {});

// ---- Renaming ----

// The dictionary the rename dialog works on, from its label text and, for notes, its flag ("0" expense,
// "1" income). Texts compare exactly; every other combination is the person dictionary.
Dict renameTarget(const QString& label, const QString& noteFlag);

enum class RenameStatus {
    Renamed, // the rows holding the old name hold the new one
    Empty,   // the new name is empty after trimming
    Exists,  // the dictionary already holds the new name (the entry itself included)
    Gone,    // no row holds the old name any more (another copy deleted or renamed it)
};

struct RenameResult {
    RenameStatus status = RenameStatus::Renamed;
    QString newName; // trimmed
    int rows = 0;    // rows changed
};

// Renames the entry in its dictionary table only: records keep the name they were saved with, and items stay
// with a renamed category (they find it by code).
RenameResult rename(Connection& con, Dict d, const QString& oldName, const QString& newText);
// The message for the user: "修改成功", "不能为空！", "已存在同名数据，不能修改！" or that the entry is gone.
QString renameMessage(const RenameResult& result, const QString& oldName);

} // namespace Dictionaries
