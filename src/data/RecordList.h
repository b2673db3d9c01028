#pragma once

#include <QDate>
#include <QList>
#include <QVariant>

class Connection;

// The expenses and incomes of a period as one list, for exports outside the windows (zorvane-cli): date
// order, expenses before incomes on a day. Each row: date (QDate), 收支 ("支出"/"收入"), person, method,
// category, item, amount (expenses negative, as the detail tab shows them), note.
namespace RecordList {

QList<QVariantList> between(Connection& con, const QDate& from, const QDate& to);

} // namespace RecordList
