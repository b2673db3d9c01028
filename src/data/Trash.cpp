/*
 * Keeps deleted rows in one shared trash table and brings them back. The sources table maps each
 * of the eleven accepted tables to a label and to the trash columns its rows fill, and every
 * function that builds SQL from a table name looks that name up there first. keep copies matching
 * rows with one insert-select stamped with the time and account, and moveToTrash adds the delete
 * of the same rows. restore reads each trash row back and puts it into its table. Record rows go
 * straight back under their id or a new one; dictionary rows go through restoreEntry's checks.
 * purgeIfDue uses the meta row trash_purged to purge at most once per day.
 */
#include "Trash.h"

#include "Codes.h"
#include "Connection.h"
#include "DbError.h"
#include "Transaction.h"

#include <QHash>

namespace Trash {
namespace {

// columns are both the trash columns and the same-named columns of the source table. For each
// dictionary, the entry's name is the last column, which restoreEntry relies on. Record and
// dictionary rows share trash columns such as leibie, zffs and beizhu, which is why listSql
// separates them by source.
struct Source {
    const char* label;
    QStringList columns;
};

// Built once on first use by a static local. The two record tables share one seven-column list;
// each of the nine dictionaries lists its own.
const QHash<QString, Source>& sources() {
    static const QHash<QString, Source> all = [] {
        const QStringList record{"datee", "teller", "leibie", "item", "moneye", "beizhu", "zffs"};
        QHash<QString, Source> s;
        s.insert("expenses", {"支出", record});
        s.insert("sincome", {"收入", record});
        s.insert("people", {"人员", {"xingming"}});
        s.insert("zffs", {"支付方式", {"zffs"}});
        s.insert("ssyfs", {"收入方式", {"zffs"}});
        s.insert("leibie", {"支出类别", {"bianma", "leibie"}});
        s.insert("sleibie", {"收入类别", {"bianma", "leibie"}});
        s.insert("xiangmu", {"支出项目", {"fbianma", "zbianma", "xiangmu"}});
        s.insert("sxiangmu", {"收入项目", {"fbianma", "zbianma", "xiangmu"}});
        s.insert("beizhu", {"支出备注", {"beizhu"}});
        s.insert("sbeizhu", {"收入备注", {"beizhu"}});
        return s;
    }();
    return all;
}

// Only these two tables are restored by a plain insert; every other accepted table goes through
// restoreEntry.
bool isRecordTable(const QString& table) {
    return table == QLatin1String("expenses") || table == QLatin1String("sincome");
}

// Throws for a table missing from sources, so keep, columnsOf and readRow refuse any name that is
// not listed before it is spliced into SQL.
const Source& sourceOf(const QString& table) {
    const auto it = sources().constFind(table);
    if (it == sources().constEnd())
        throw DbError(QStringLiteral("数据表“%1”的记录不能放入回收站。").arg(table));
    return *it;
}

// This text form sorts the same way as time, which listSql's ordering and purgeOld's comparison
// depend on.
QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One trash row as restore needs it.
struct Row {
    qint64 trashId = 0;
    QString source;
    QVariant recordId;
    QVariantMap values;
};

// Two queries are needed because the columns to read depend on the source found by the first. It
// returns nullopt when the trash row is gone. The values are keyed by column name so that
// insertRow writes them back to the same-named columns of the source table.
std::optional<Row> readRow(Connection& con, qint64 trashId) {
    Statement st = con.prepareNative(QStringLiteral("select source, recordid from trash where id = :id"));
    st.bind(QStringLiteral("id"), trashId);
    if (!st.step())
        return std::nullopt;
    Row row;
    row.trashId = trashId;
    row.source = st.text(0);
    row.recordId = st.value(1);
    const QStringList columns = sourceOf(row.source).columns;
    Statement values = con.prepareNative(
        QStringLiteral("select %1 from trash where id = :id").arg(columns.join(QStringLiteral(", "))));
    values.bind(QStringLiteral("id"), trashId);
    values.step();
    for (int c = 0; c < columns.size(); ++c)
        row.values.insert(columns[c], values.value(c));
    return row;
}

// A null id counts as taken, so the caller inserts without an id and the table assigns one.
bool idTaken(Connection& con, const QString& table, const QVariant& id) {
    return id.isNull() ||
           con.scalar(QStringLiteral("select count(*) from %1 where id = :id").arg(table), {{QStringLiteral("id"), id}})
                   .toInt() > 0;
}

// An invalid id leaves id out of the insert so the table picks one. QVariantMap iterates in key
// order, so values {teller, datee} with id 7 give "insert into t (id, datee, teller) values (:id,
// :datee, :teller)".
void insertRow(Connection& con, const QString& table, const QVariantMap& values, const QVariant& id) {
    QStringList cols, marks;
    QVariantMap params;
    if (id.isValid()) {
        cols << QStringLiteral("id");
        marks << QStringLiteral(":id");
        params.insert(QStringLiteral("id"), id);
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        cols << it.key();
        marks << QLatin1Char(':') + it.key();
        params.insert(it.key(), it.value());
    }
    con.execNative(QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   params);
}

// Income tables are the ones whose names start with 's' here: sleibie and sxiangmu versus leibie
// and xiangmu.
Codes::Kind kindOf(const QString& table) {
    return table.startsWith(QLatin1Char('s')) ? Codes::Kind::Income : Codes::Kind::Expense;
}

// A dictionary entry comes back unless its name is listed again; an item needs its category, and takes a new
// code when its own was given to another item meanwhile (a category likewise).
enum class DictOutcome { Restored, Present, Refused };

// row is changed in place when a code must be replaced. The order of checks matters: a name
// already listed returns Present before anything else, then an item whose category is missing is
// refused, and only then are code clashes resolved and the row inserted.
DictOutcome restoreEntry(Connection& con, Row& row, QString* why) {
    const QStringList columns = sourceOf(row.source).columns;
    const QString nameColumn = columns.last();
    const QString name = row.values.value(nameColumn).toString();
    // Only the name column is compared. An item name that is already listed under any category
    // therefore counts as present, even if the category differs.
    if (con.scalar(QStringLiteral("select count(*) from %1 where %2 = :name").arg(row.source, nameColumn),
                   {{QStringLiteral("name"), name}})
            .toInt() > 0)
        return DictOutcome::Present;
    if (row.source == QLatin1String("xiangmu") || row.source == QLatin1String("sxiangmu")) {
        const Codes::Kind kind = kindOf(row.source);
        const QString categories = kind == Codes::Kind::Expense ? QStringLiteral("leibie") : QStringLiteral("sleibie");
        const QString fcode = row.values.value(QStringLiteral("fbianma")).toString();
        if (con.scalar(QStringLiteral("select count(*) from %1 where bianma = :code").arg(categories),
                       {{QStringLiteral("code"), fcode}})
                .toInt() == 0) {
            *why = QStringLiteral("%1“%2”：它的类别已不存在，请先恢复或添加类别。").arg(sourceLabel(row.source), name);
            return DictOutcome::Refused;
        }
        // The stored (fbianma, zbianma) pair is already used by another item, so the restored item
        // gets the next free code within its own category.
        if (con.scalar(QStringLiteral("select count(*) from %1 where fbianma = :f and zbianma = :z").arg(row.source),
                       {{QStringLiteral("f"), fcode}, {QStringLiteral("z"), row.values.value("zbianma")}})
                .toInt() > 0)
            row.values[QStringLiteral("zbianma")] = Codes::nextItemCode(con, kind, fcode);
    } else if (row.source == QLatin1String("leibie") || row.source == QLatin1String("sleibie")) {
        if (con.scalar(QStringLiteral("select count(*) from %1 where bianma = :code").arg(row.source),
                       {{QStringLiteral("code"), row.values.value("bianma")}})
                .toInt() > 0)
            row.values[QStringLiteral("bianma")] = Codes::nextCategoryCode(con, kindOf(row.source));
    }
    // The trash id is kept when the table has no row with it; otherwise the table assigns a new
    // id.
    insertRow(con, row.source, row.values, idTaken(con, row.source, row.recordId) ? QVariant() : row.recordId);
    return DictOutcome::Restored;
}

} // namespace

bool accepts(const QString& table) {
    return sources().contains(table);
}

QStringList columnsOf(const QString& table) {
    return sourceOf(table).columns;
}

// Unlike sourceOf, this falls back to the table name itself instead of throwing, so lists and
// messages can show any source.
QString sourceLabel(const QString& table) {
    const auto it = sources().constFind(table);
    return it == sources().constEnd() ? table : QString::fromUtf8(it->label);
}

bool present(Connection& con) {
    if (con.isServer())
        return true; // the server's schema check requires every table
    return con.scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'trash'"))
               .toInt() > 0;
}

// where and table are spliced into the text, and table also becomes the quoted source value.
// Caller parameters named trash_at or trash_account are overwritten.
QList<qint64> keep(Connection& con, const QString& table, const QString& where, const QVariantMap& params,
                   const QString& account) {
    const QString columns = columnsOf(table).join(QStringLiteral(", "));
    QVariantMap all = params;
    all.insert(QStringLiteral("trash_at"), nowText());
    all.insert(QStringLiteral("trash_account"), account);
    const int rows = con.execNative(QStringLiteral("insert into trash (source, recordid, deletedat, account, %1) "
                                                   "select '%2', id, :trash_at, :trash_account, %1 from %2 where %3")
                                        .arg(columns, table, where),
                                    all);
    // The rows of one statement take consecutive ids, the last one reported.
    QList<qint64> ids;
    // For example, 3 rows with last id 12 give trash ids 10, 11 and 12. When nothing was inserted,
    // the list stays empty.
    const qint64 last = rows > 0 ? con.lastInsertId() : 0;
    for (qint64 id = last - rows + 1; rows > 0 && id <= last; ++id)
        ids << id;
    return ids;
}

QList<qint64> moveToTrash(Connection& con, const QString& table, const QString& where, const QVariantMap& params,
                          const QString& account) {
    Transaction tx(con);
    const QList<qint64> ids = keep(con, table, where, params, account);
    // With nothing copied there is nothing to delete. Leaving without commit rolls back an empty
    // transaction.
    if (ids.isEmpty())
        return ids;
    // The delete uses the caller's where and params unchanged, so it removes exactly the rows keep
    // just copied, in the same transaction.
    con.execNative(QStringLiteral("delete from %1 where %2").arg(table, where), params);
    tx.commit();
    return ids;
}

RestoreResult restore(Connection& con, const QList<qint64>& trashIds, Ids ids) {
    RestoreResult result;
    // All ids share this transaction, so a throw from any row, or from the KeepOnly refusals,
    // rolls back every row already restored, provided no outer transaction is open.
    Transaction tx(con);
    for (qint64 trashId : trashIds) {
        std::optional<Row> row = readRow(con, trashId);
        if (!row) {
            if (ids == Ids::KeepOnly)
                throw DbError::refusal(QStringLiteral("回收站里已没有这条记录（可能已被另一个程序恢复或清空）。"));
            continue; // restored or emptied by another copy meanwhile: nothing to do
        }
        if (isRecordTable(row->source)) {
            const bool taken = idTaken(con, row->source, row->recordId);
            if (taken && ids == Ids::KeepOnly)
                throw DbError::refusal(QStringLiteral("这条记录已被另一个程序恢复或重新使用了它的编号。"));
            // A record is put back without comparing it with what the table now holds. Only its id
            // can change.
            insertRow(con, row->source, row->values, taken ? QVariant() : row->recordId);
            ++result.restored;
            if (taken)
                ++result.newIds;
        } else {
            QString why;
            switch (restoreEntry(con, *row, &why)) {
            case DictOutcome::Restored:
                ++result.restored;
                break;
            case DictOutcome::Present:
                ++result.present;
                break;
            case DictOutcome::Refused:
                result.refused << why;
                // continue skips the trash delete below, so the refused row stays where it was.
                continue; // stays in the trash
            }
        }
        // This is reached for both Restored and Present: an entry whose name is listed again
        // leaves the trash without being inserted.
        con.execNative(QStringLiteral("delete from trash where id = :id"), {{QStringLiteral("id"), trashId}});
    }
    tx.commit();
    return result;
}

int empty(Connection& con) {
    Transaction tx(con);
    const int rows = con.execNative(QStringLiteral("delete from trash"));
    tx.commit();
    return rows;
}

// The limit is today's date minus KeepDays (90). This runs in the caller's transaction, if any,
// because it opens none of its own.
int purgeOld(Connection& con, const QDate& today) {
    // Text order is time order for "yyyy-MM-dd HH:mm:ss": a row of the limit day itself stays.
    return con.execNative(QStringLiteral("delete from trash where deletedat < :limit"),
                          {{QStringLiteral("limit"), today.addDays(-KeepDays).toString(Qt::ISODate)}});
}

int purgeIfDue(Connection& con, const QDate& today) {
    if (con.isReadOnly() || !present(con))
        return 0;
    const QString day = today.toString(Qt::ISODate);
    // Finding the stored day equal to today means a purge already ran today, on any copy that
    // shares the file.
    if (con.scalar(QStringLiteral("select value from meta where name = 'trash_purged'")).toString() == day)
        return 0;
    // The purge and the meta stamp commit together, so a failure leaves neither behind and the
    // next start tries again.
    Transaction tx(con);
    const int rows = purgeOld(con, today);
    con.execNative(con.isServer()
                       ? QStringLiteral("insert into meta (name, value) values ('trash_purged', :day) "
                                        "on conflict (name) do update set value = excluded.value")
                       : QStringLiteral("insert or replace into meta (name, value) values ('trash_purged', :day)"),
                   {{QStringLiteral("day"), day}});
    tx.commit();
    return rows;
}

// A dictionary row's name sits in whichever of xingming, xiangmu, leibie, zffs or beizhu its
// columns fill, and coalesce takes the first non-null. Record-only columns are nulled for
// dictionary rows because a category name also lives in leibie. Ties within one second fall back
// to id.
QString listSql() {
    // A dictionary entry shows its name in a column of its own, a record its fields.
    return QStringLiteral("select id, deletedat, coalesce(nullif(account, ''), '（未登录）') as account, source, "
                          "case when source in ('expenses', 'sincome') then null "
                          "else coalesce(xingming, xiangmu, leibie, zffs, beizhu) end as entry, "
                          "case when source in ('expenses', 'sincome') then datee end as datee, "
                          "case when source in ('expenses', 'sincome') then teller end as teller, "
                          "case when source in ('expenses', 'sincome') then leibie end as leibie, "
                          "case when source in ('expenses', 'sincome') then item end as item, "
                          "moneye, "
                          "case when source in ('expenses', 'sincome') then beizhu end as beizhu, "
                          "case when source in ('expenses', 'sincome') then zffs end as zffs, recordid "
                          "from trash order by deletedat desc, id desc");
}

} // namespace Trash
