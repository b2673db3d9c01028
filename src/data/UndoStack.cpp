/*
 * Remembers the record changes of this run as steps and takes the newest one back. record appends
 * a step with text from describe and keeps at most Depth steps. undo pops the newest step and
 * reverses its changes, newest first, in one transaction. Each reversal is guarded by the values
 * the step left in the record. A guard that no longer matches raises Overtaken, which drops the
 * step, while any other error puts the step back. forgetTrashRows drops steps whose trash copies
 * are gone, and every change to the list emits changed.
 */
#include "UndoStack.h"

#include "JetDialect.h"

#include "Connection.h"
#include "DbError.h"
#include "Format.h"
#include "Statement.h"
#include "Transaction.h"
#include "Trash.h"

#include <algorithm>

namespace {

// "2024-3-5 张三 午饭 ￥12.00": enough of a record for the user to know it.
QString recordText(const QVariantMap& values) {
    QStringList parts;
    const QVariant date = values.value(QStringLiteral("datee"));
    if (!date.isNull()) {
        // The date may arrive as a QDate or as text. Text that Format::parseDate cannot read is
        // shown as it stands.
        const QDate d = date.typeId() == QMetaType::QDate ? date.toDate() : Format::parseDate(date.toString());
        parts << (d.isValid() ? Format::dateText(d) : date.toString());
    }
    for (const char* column : {"teller", "item"})
        parts << values.value(QString::fromLatin1(column)).toString();
    const QVariant money = values.value(QStringLiteral("moneye"));
    if (!money.isNull())
        parts << Format::money(money.toDouble()).trimmed();
    // Empty parts are removed so no double spaces appear. A record with nothing to show gives an
    // empty string, and describe then leaves out the parentheses.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// The file no longer holds what the step left: this step can never be taken back.
struct Overtaken : DbError {
    // This is a refusal-kind DbError. undo catches this exact type to give the step up instead of
    // keeping it.
    explicit Overtaken(const QString& message = QStringLiteral("这条记录已被其他程序修改或删除，无法撤销。"))
        : DbError(message, {}, Kind::Refusal) {}
};

} // namespace

UndoStack::UndoStack(Connection& con, QObject* parent) : QObject(parent), m_con(con) {}

void UndoStack::record(const QList<Dataset::Change>& changes) {
    // Empty change lists are ignored, so every step holds at least one change, and describe may
    // take first().
    if (changes.isEmpty())
        return;
    m_steps.push_back({changes, describe(changes)});
    while (int(m_steps.size()) > Depth)
        m_steps.pop_front();
    emit changed();
}

QString UndoStack::describe(const QList<Dataset::Change>& changes) const {
    const Dataset::Change& first = changes.first();
    const QString what = Trash::sourceLabel(first.table);
    // A step with several changes is described by count and by the first change's table alone.
    if (changes.size() > 1)
        return QStringLiteral("删除 %1 条%2记录").arg(changes.size()).arg(what);
    QVariantMap values = first.before;
    // Only a delete describes its before values. A save re-reads the stored row by id, and if that
    // row is gone the before values are used.
    if (first.kind != Dataset::Change::Kind::Delete) {
        // The record as saved, whatever columns the save changed.
        Statement st = m_con.prepareNative(
            QStringLiteral("select datee, teller, item, moneye from %1 where id = :id").arg(first.table));
        st.bind(QStringLiteral("id"), first.id);
        if (st.step())
            values = {{QStringLiteral("datee"), st.value(0)},
                      {QStringLiteral("teller"), st.value(1)},
                      {QStringLiteral("item"), st.value(2)},
                      {QStringLiteral("moneye"), st.value(3)}};
    }
    QString verb;
    switch (first.kind) {
    case Dataset::Change::Kind::Insert:
        verb = QStringLiteral("新增");
        break;
    case Dataset::Change::Kind::Update:
        verb = QStringLiteral("修改");
        break;
    case Dataset::Change::Kind::Delete:
        verb = QStringLiteral("删除");
        break;
    }
    const QString record = recordText(values);
    return record.isEmpty() ? QStringLiteral("%1%2记录").arg(verb, what)
                            : QStringLiteral("%1%2记录（%3）").arg(verb, what, record);
}

QString UndoStack::nextText() const {
    return m_steps.empty() ? QString() : m_steps.back().text;
}

QStringList UndoStack::nextTables() const {
    QStringList tables;
    // Tables are listed in the order they first appear in the step, each once.
    if (!m_steps.empty())
        for (const Dataset::Change& c : m_steps.back().changes)
            if (!tables.contains(c.table))
                tables << c.table;
    return tables;
}

void UndoStack::clear() {
    if (m_steps.empty())
        return;
    m_steps.clear();
    emit changed();
}

void UndoStack::forgetTrashRows(const QList<qint64>& ids) {
    // An empty ids matches every step that kept at least one trash row. Steps without kept rows
    // never match.
    const auto keptThere = [&ids](const Step& step) {
        for (const Dataset::Change& c : step.changes)
            for (qint64 kept : c.keptAs)
                if (ids.isEmpty() || ids.contains(kept))
                    return true;
        return false;
    };
    const auto end = std::remove_if(m_steps.begin(), m_steps.end(), keptThere);
    if (end == m_steps.end())
        return;
    m_steps.erase(end, m_steps.end());
    emit changed();
}

void UndoStack::undo(const QString& account) {
    if (m_steps.empty())
        return;
    // The step is popped before any write. On Overtaken it stays off the stack; the catch-all
    // below pushes the copy back.
    const Step step = m_steps.back();
    m_steps.pop_back();
    try {
        Transaction tx(m_con);
        // Changes are reversed newest first. The transaction rolls them all back if any one
        // throws.
        for (auto it = step.changes.crbegin(); it != step.changes.crend(); ++it)
            undoChange(*it, account);
        tx.commit();
    } catch (const Overtaken&) {
        // Given up: a step another copy overtook never becomes possible again.
        emit changed();
        throw;
    } catch (...) {
        m_steps.push_back(step); // the file was busy or failed: the step may work another time
        throw;
    }
    emit changed();
}

void UndoStack::undoChange(const Dataset::Change& change, const QString& account) {
    // Every condition holds the record to the values this step left in it.
    const auto condition = [&change, this](const QVariantMap& values, QVariantMap& params) {
        QStringList checks{QStringLiteral("id = :id")};
        params.insert(QStringLiteral("id"), change.id);
        int n = 0;
        for (auto it = values.begin(); it != values.end(); ++it, ++n) {
            checks << JetDialect::sameValue(it.key(), QStringLiteral("w%1").arg(n), m_con.dialect());
            params.insert(QStringLiteral("w%1").arg(n), it.value());
        }
        return checks.join(QStringLiteral(" and "));
    };
    switch (change.kind) {
    case Dataset::Change::Kind::Insert: {
        QVariantMap params;
        const QString where = condition(change.after, params);
        // The record created by the save leaves through the trash, like any delete. No match means
        // another copy changed or removed it.
        if (Trash::moveToTrash(m_con, change.table, where, params, account).isEmpty())
            throw Overtaken();
        break;
    }
    case Dataset::Change::Kind::Update: {
        QVariantMap params;
        const QString where = condition(change.after, params);
        QStringList sets;
        int n = 0;
        for (auto it = change.before.begin(); it != change.before.end(); ++it, ++n) {
            // Set parameters use the b prefix and guard parameters the w prefix, so both sets fit
            // in one map. For example, before {teller: A} gives "set teller = :b0".
            sets << QStringLiteral("%1 = :b%2").arg(it.key()).arg(n);
            params.insert(QStringLiteral("b%1").arg(n), it.value());
        }
        if (m_con.execNative(
                QStringLiteral("update %1 set %2 where %3").arg(change.table, sets.join(QStringLiteral(", ")), where),
                params) == 0)
            throw Overtaken();
        break;
    }
    case Dataset::Change::Kind::Delete:
        if (change.keptAs.isEmpty())
            throw Overtaken(QStringLiteral("删除的记录没有放入回收站，无法撤销。"));
        // These checks run before restore so that the user gets a specific message. restore with
        // KeepOnly refuses the same cases anyway.
        for (qint64 kept : change.keptAs) {
            // Restored or emptied by another copy, or its id in use again: the record is not this step's any more.
            const QVariant recordId = m_con.scalar(QStringLiteral("select recordid from trash where id = :id"),
                                                   {{QStringLiteral("id"), kept}});
            // A null recordid means the trash row with that id no longer exists.
            if (recordId.isNull())
                throw Overtaken(QStringLiteral("删除的记录已不在回收站里（已被恢复，或回收站已清空），无法撤销。"));
            if (m_con
                    .scalar(QStringLiteral("select count(*) from %1 where id = :id").arg(change.table),
                            {{QStringLiteral("id"), recordId}})
                    .toInt() > 0)
                throw Overtaken(QStringLiteral("这条记录已被另一个程序恢复，无法撤销。"));
        }
        Trash::restore(m_con, change.keptAs, Trash::Ids::KeepOnly);
        break;
    }
}
