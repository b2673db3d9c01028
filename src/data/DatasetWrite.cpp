// The dataset's records written back: append, edit, cancel and post, and deletes, by id, where the record
// still holds what was read for it.
#include "Dataset.h"

#include "Connection.h"
#include "DbError.h"
#include "Format.h"
#include "JetDialect.h"
#include "Statement.h"
#include "Transaction.h"

#include <QScopeGuard>

// Emits stateChanged only when the state really changes.
void Dataset::setState(State s) {
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged();
}

void Dataset::append() {
    requireOpen();
    // Without a table there is nothing to write to.
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("数据集 %1 是只读的，不能增加记录。").arg(m_name));
    leaveRow(-1);
    if (beforeInsert)
        beforeInsert(*this);
    // A new record goes after every record of the result; rows still unread will come in front of it
    // (or, once every row has its place, fill their places before it).
    const int row = int(m_order.size());
    // The new row takes the end of m_order, after any unread placeholders. m_rowsAdded puts it
    // into countIfReady. m_tail keeps showUnreadRows from laying unread places after it.
    emit aboutToInsertRow(row);
    m_order.push_back(newStorageRow());
    ++m_rowsAdded;
    if (m_cursor)
        ++m_tail;
    emit rowInserted(row);
    // An insert has no read values to compare, so m_original is emptied.
    m_original.clear();
    m_modified = false;
    setState(State::Insert);
    m_eof = m_bof = false;
    setCurrent(row);
    if (calcFields)
        runCalc(row);
    if (afterInsert)
        afterInsert(*this);
    m_modified = false; // defaults are not the user's changes: an untouched new row may be dropped
}

// Outside Browse this does nothing, so a second edit keeps the first snapshot. m_original gets
// every field's value in field order, and writeUpdate and cancel rely on that.
void Dataset::edit() {
    requireCurrent();
    if (m_state != State::Browse)
        return;
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("数据集 %1 是只读的，不能修改。").arg(m_name));
    m_original.clear();
    for (int f = 0; f < m_fields.size(); ++f)
        m_original.push_back(valueAt(m_current, f));
    m_modified = false;
    setState(State::Edit);
}

// forgetRow runs while the row still has its storage. resultEnd() is asked before the row leaves.
// m_rowsAdded drops for every row, result rows included: removing one row of 100 gives 100 + (-1)
// = 99 in countIfReady.
void Dataset::dropRow(int row) {
    forgetRow(row);
    const bool appended = row >= resultEnd();
    emit aboutToRemoveRow(row);
    eraseRow(row);
    --m_rowsAdded;
    if (appended && m_tail > 0)
        --m_tail;
    emit rowRemoved(row);
}

// The row now at the dropped place becomes current, or the last row when the dropped row was last.
// Dropping row 9 of 10 leaves 9 rows with row 8 current. An empty dataset has no current row and
// is at both eof and bof.
void Dataset::currentAfterDrop(int row) {
    m_current = -1;
    setCurrent(m_order.empty() ? -1 : std::min(row, int(m_order.size()) - 1));
    m_eof = m_bof = m_order.empty();
}

void Dataset::cancel() {
    // A cancelled insert drops its row. The state is set directly, so stateChanged goes out only
    // once, after the current row has moved.
    if (m_state == State::Insert) {
        const int row = m_current;
        dropRow(row);
        m_state = State::Browse;
        m_modified = false;
        currentAfterDrop(row);
        emit stateChanged();
    } else if (m_state == State::Edit) {
        // Restoring through storeValue also takes the edit back out of m_changes. Calculated
        // fields are recomputed instead of restored.
        for (int f = 0; f < m_fields.size(); ++f)
            if (!m_fields[f].calculated)
                storeValue(m_current, f, m_original[size_t(f)]);
        if (calcFields)
            runCalc(m_current);
        m_original.clear();
        m_modified = false;
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

// Calculated and read-only fields are skipped. Width is counted with Format::characters, so a
// field of width 10 refuses 11 characters.
void Dataset::validate(int row) const {
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef& def = m_fields[f];
        if (def.calculated || def.readOnly)
            continue;
        const QVariant v = valueAt(row, f);
        if (v.isNull())
            continue;
        if (def.type == FieldType::Text && def.width > 0 && Format::characters(v.toString()) > def.width)
            throw DbError::refusal(
                QStringLiteral("“%1”的内容超过 %2 个字符，未保存。").arg(fieldLabel(f)).arg(def.width));
        checkStored(f, v);
    }
}

bool Dataset::post() {
    requireOpen();
    if (m_state == State::Browse || dropUntouchedInsert())
        return false;
    // beforePost may still change values, so it runs before validate.
    if (beforePost)
        beforePost(*this);
    const int row = m_current;
    validate(row);
    Change change;
    change.table = m_table;
    if (m_state == State::Insert)
        writeInsert(row, change);
    else
        writeUpdate(row, change);
    m_original.clear();
    m_modified = false;
    setState(State::Browse);
    emit rowChanged(row);
    // Only a change that got an id is reported. An update that changed no column leaves the id
    // invalid, and nothing is reported.
    if (change.id.isValid())
        reportChange(change);
    // A saved row that no longer belongs to the result leaves the dataset after its change has
    // been reported.
    if (belongsToResult && !belongsToResult(*this)) {
        dropRow(row);
        currentAfterDrop(row);
    }
    if (afterPost)
        afterPost(*this);
    return true;
}

void Dataset::reportChange(const Change& change) {
    if (m_batch)
        m_batch->append(change);
    else if (changesWritten)
        changesWritten({change});
}

void Dataset::writeInsert(int row, Change& change) {
    QStringList cols, marks;
    QVariantMap params;
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef& def = m_fields[f];
        // Calculated, read-only and AutoInc fields are not written. Parameters are named p<field
        // index>, and when no column is left, "default values" is used.
        if (def.calculated || def.readOnly || def.type == FieldType::AutoInc)
            continue;
        cols << def.name;
        marks << QStringLiteral(":p%1").arg(f);
        params[QStringLiteral("p%1").arg(f)] = valueAt(row, f);
    }
    const QString sql = cols.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_table)
                                       : QStringLiteral("insert into %1 (%2) values (%3)")
                                             .arg(m_table, cols.join(QStringLiteral(", ")), marks.join(", "));
    m_con.execNative(sql, params);
    const int id = fieldIndex(QStringLiteral("id"));
    // The new id is stored through changeCell. change.after holds only the columns that were
    // written. Without an id field, change.id stays invalid and post reports nothing.
    if (id >= 0) {
        changeCell(row, id, m_con.lastInsertId());
        change.kind = Change::Kind::Insert;
        change.id = valueAt(row, id);
        for (int f = 0; f < m_fields.size(); ++f)
            if (params.contains(QStringLiteral("p%1").arg(f)))
                change.after.insert(m_fields[f].name, valueAt(row, f));
    }
}

void Dataset::writeUpdate(int row, Change& change) {
    const int id = fieldIndex(QStringLiteral("id"));
    if (id < 0 || valueAt(row, id).isNull())
        throw DbError(QStringLiteral("数据集 %1 的记录没有编号，无法保存。").arg(m_name));
    // Only the columns changed in this edit, and only while the record still holds what this copy read for
    // them: another copy's save of the same record is never silently undone.
    QStringList sets, checks;
    QVariantMap params;
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef& def = m_fields[f];
        if (def.calculated || def.readOnly || def.type == FieldType::AutoInc)
            continue;
        const QVariant now = valueAt(row, f);
        const QVariant& was = m_original[size_t(f)];
        // Null equals null. Null against a value, such as null becoming 0, counts as a change.
        if (now.isNull() == was.isNull() && (now.isNull() || now == was))
            continue;
        sets << QStringLiteral("%1 = :p%2").arg(def.name).arg(f);
        checks << JetDialect::sameValue(def.name, QStringLiteral("o%1").arg(f), m_con.dialect());
        params[QStringLiteral("p%1").arg(f)] = now;
        params[QStringLiteral("o%1").arg(f)] = was;
        change.before.insert(def.name, was);
        change.after.insert(def.name, now);
    }
    // With no changed column no statement runs, and change.id stays invalid.
    if (sets.isEmpty())
        return;
    params[QStringLiteral("id")] = valueAt(row, id);
    const QString sql = QStringLiteral("update %1 set %2 where id = :id and %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), checks.join(QStringLiteral(" and ")));
    // No row updated means the id is gone or some checked column no longer holds the value that
    // was read.
    if (m_con.execNative(sql, params) == 0)
        throw DbError::refusal(QStringLiteral("这条记录已被其他程序修改或删除，请刷新后重试。"));
    change.kind = Change::Kind::Update;
    change.id = valueAt(row, id);
}

void Dataset::removeRows(const QList<int>& rows) {
    // Rows shift as records go: take each record's bookmark before deleting any.
    QList<Bookmark> marks;
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        moveTo(row); // a row shown but not read yet is read first
        marks << bookmark();
    }
    // m_batch makes reportChange collect every delete here. The guard clears it if a remove
    // throws. changesWritten gets all of them in one call, only after the commit.
    QList<Change> batch;
    m_batch = &batch;
    auto stopCollecting = qScopeGuard([this] { m_batch = nullptr; });
    Transaction all(m_con);
    for (Bookmark mark : marks) {
        gotoBookmark(mark);
        remove();
    }
    all.commit();
    m_batch = nullptr;
    if (changesWritten && !batch.isEmpty())
        changesWritten(batch);
}

void Dataset::remove() {
    requireCurrent();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit is cancelled first, so the comparison below uses the values as read, not unsaved
    // ones.
    if (m_state == State::Edit)
        cancel();
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("数据集 %1 是只读的，不能删除。").arg(m_name));
    const int row = m_current;
    const int id = fieldIndex(QStringLiteral("id"));
    if (id < 0 || valueAt(row, id).isNull())
        throw DbError(QStringLiteral("数据集 %1 的记录没有编号，无法删除。").arg(m_name));
    // Only while the record still holds what this copy read (or last saved): a delete never takes another
    // copy's edit with it unseen.
    QStringList checks{QStringLiteral("id = :id")};
    QVariantMap params{{QStringLiteral("id"), valueAt(row, id)}};
    Change change{Change::Kind::Delete, m_table, valueAt(row, id), {}, {}, {}};
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef& def = m_fields[f];
        // Only fields that map from a result column are compared. The others were never read.
        if (f == id || def.calculated || def.readOnly || def.type == FieldType::AutoInc ||
            std::find(m_resultToField.begin(), m_resultToField.end(), f) == m_resultToField.end())
            continue; // only what was read can be compared
        checks << JetDialect::sameValue(def.name, QStringLiteral("o%1").arg(f), m_con.dialect());
        params[QStringLiteral("o%1").arg(f)] = valueAt(row, f);
        change.before.insert(def.name, valueAt(row, f));
    }
    const QString where = checks.join(QStringLiteral(" and "));
    // keepDeleted runs in the same transaction as the delete, with the same where clause and
    // parameters, before the delete.
    Transaction tx(m_con);
    if (keepDeleted)
        change.keptAs = keepDeleted(m_table, where, params);
    if (m_con.execNative(QStringLiteral("delete from %1 where %2").arg(m_table, where), params) == 0)
        throw DbError::refusal(QStringLiteral("这条记录已被其他程序修改或删除，请刷新后重试。"));
    tx.commit();
    // The row leaves the dataset only after the commit. A refusal or failure above leaves it in
    // place.
    dropRow(row);
    currentAfterDrop(row);
    reportChange(change);
    if (afterDelete)
        afterDelete(*this);
}
