#pragma once

#include <QDate>
#include <QString>

// The per-date-and-person balance: one row per date and person with ed (date), et (person), em (expense
// total, null when none), sm (income total, null when none) and tt (sm - em, a missing side counted as 0).
// Jet writes it as a left join united with a right join that refer to their own output aliases; the engine
// has neither, so it is built here, in the engine's own form. Its conditions filter the records before
// they are grouped, so the date index serves them.
namespace Balance {

// From the Jet having text that every grouped subquery carries (" having datee between #..# and #..#
// and teller = '..' "): it may name only datee and teller, the grouped columns, so it filters the records
// before grouping with the same result. A blank text selects every record. Throws DbError when the text
// is neither blank nor a having clause.
QString statement(const QString& jetHaving = QStringLiteral(" "));

// The balance of the days first to last, both included (the income and expense summary).
QString statement(const QDate& first, const QDate& last);

} // namespace Balance
