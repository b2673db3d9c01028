#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Connection;

// Deleted records and dictionary entries wait in the trash table until they are restored, the trash is
// emptied, or they are older than KeepDays. A row is copied there in the transaction that deletes it, so a
// delete and its copy stand or fall together.
namespace Trash {

constexpr int KeepDays = 90;

// The tables whose deletes go to the trash: the two record tables and the nine dictionaries.
bool accepts(const QString& table);
// The columns a table's rows carry into the trash, id aside.
QStringList columnsOf(const QString& table);
// "支出", "收入", "人员", "支出类别", ...: what a trash row was, for lists and messages.
QString sourceLabel(const QString& table);

// False on a file of a version before the trash (opened read-only, so never upgraded).
bool present(Connection& con);

// Copies the rows of table that match where (SQLite text over the table's own columns, with its named
// parameters) into the trash, stamped with the time and the account. Runs in the caller's transaction;
// returns the ids of the trash rows written, empty when nothing matched.
QList<qint64> keep(Connection& con, const QString& table, const QString& where, const QVariantMap& params,
                   const QString& account);
// keep() and the delete of the same rows, in one transaction. Returns the trash ids (empty: nothing matched,
// nothing changed).
QList<qint64> moveToTrash(Connection& con, const QString& table, const QString& where, const QVariantMap& params,
                          const QString& account);

// How a restore treats a record whose id was taken meanwhile.
enum class Ids {
    KeepWhereFree, // it comes back under a new id
    KeepOnly,      // the restore is refused (an undo puts back exactly what it removed)
};

struct RestoreResult {
    int restored = 0;    // rows back in their tables
    int newIds = 0;      // of them, under a new id because theirs was taken
    int present = 0;     // dictionary entries whose name is listed again already: only left the trash
    QStringList refused; // why some stayed in the trash, one line each
};

// Puts trash rows back into their tables, each with the values it had, in one transaction, and takes them out
// of the trash. An item whose category is gone stays in the trash (named in refused). With Ids::KeepOnly a
// taken id, or a trash row that is no longer there, refuses the whole restore (DbError) and nothing changes.
RestoreResult restore(Connection& con, const QList<qint64>& trashIds, Ids ids = Ids::KeepWhereFree);

// Removes every row from the trash; returns how many.
int empty(Connection& con);
// Removes the rows deleted before the day KeepDays before today.
int purgeOld(Connection& con, const QDate& today);
// purgeOld once a day: at the first start of a day on a writable file. Returns the rows removed.
int purgeIfDue(Connection& con, const QDate& today);

// The statement that lists the trash, newest first, for a read-only dataset.
QString listSql();

} // namespace Trash
