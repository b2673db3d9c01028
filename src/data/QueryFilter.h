#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

class Connection;

// The query page's filters turned into SQL: the where and having texts, the statement of each result
// tab, the footer texts that say which filter was in force, and the item list of the item box.
// Every value is quoted; a note's "%" and "_" match themselves.
namespace QueryFilter {

// The result tabs, in the order of the page control.
enum class Tab { Expenses, Incomes, Detail, Balance };

// The start texts of the five combo boxes: a box showing its start text sets no condition.
QString allPeople();     // "所有人员"
QString allMethods();    // "所有方式"
QString allCategories(); // "所有类别"
QString allItems();      // "所有项目"
QString allNotes();      // "所有备注"

// The states of the filter controls, as the page reads them. Texts are taken as typed (untrimmed).
struct Controls {
    bool currentMonth = true;    // 当月
    bool allDates = false;       // 所有日期
    bool pickersEnabled = false; // the two date pickers
    QDate from, to;
    QString person = allPeople();
    QString method = allMethods();
    QString category = allCategories();
    QString item = allItems();
    QString note = allNotes();
    Tab tab = Tab::Expenses;
};

// Leading and trailing blanks and control characters (everything up to U+0020) removed.
QString trimmed(const QString& text);

struct Conditions {
    QString where = QStringLiteral(" ");  // for the record tables
    QString having = QStringLiteral(" "); // for the grouped balance subqueries: date and person only
};

// The where and having texts in the Jet dialect. On the detail and balance tabs only the date and
// person filters count.
Conditions conditions(const Controls& c);

// The statement of the active tab in the Jet dialect, ordered by date and id (the balance has no order).
QString statement(const Controls& c);

// The footer texts of the active tab's grid, by grid column.
QMap<int, QString> footerTexts(const Controls& c);

// The items of the item box for a category typed or picked (the start text first), read from the expense
// tables or, on the income tab, from the income tables.
QStringList itemList(Connection& con, Tab tab, const QString& categoryText);

} // namespace QueryFilter
