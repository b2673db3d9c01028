// The dataset: its fields and statement, opening and closing, reading rows and moving between them.
#include "Dataset.h"

#include "DatasetJobs.h"

#include "ColumnLabel.h"
#include "Connection.h"
#include "DbError.h"
#include "Format.h"
#include "JetDialect.h"
#include "Statement.h"
#include "Transaction.h"

#include <QCollator>
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <atomic>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <thread>

namespace {

using DatasetReading::FirstFetch;

FieldType typeFromDeclared(const QString& declared) {
    if (declared.startsWith(QLatin1String("DATE")))
        return FieldType::Date;
    if (declared.startsWith(QLatin1String("INT")))
        return FieldType::Integer;
    if (declared.startsWith(QLatin1String("DOUBLE")) || declared.startsWith(QLatin1String("REAL")) ||
        declared.startsWith(QLatin1String("FLOAT")))
        return FieldType::Float;
    if (declared.startsWith(QLatin1String("BOOL")))
        return FieldType::Bool;
    if (declared.startsWith(QLatin1String("TEXT")) || declared.startsWith(QLatin1String("VARCHAR")))
        return FieldType::Text;
    return FieldType::Variant;
}

} // namespace

Dataset::Dataset(Connection& con, const QString& name, QObject* parent) : QObject(parent), m_con(con), m_name(name) {
    setObjectName(name);
}

Dataset::~Dataset() {
    finishSumJob(true);
    finishPageJob(true);
}

void Dataset::setFields(const FieldList& fields) {
    m_fixedFields = fields;
}

void Dataset::setSql(const QString& jetSql) {
    // Refused rather than kept for the next open: until then the old rows would pass for the new query's,
    // and closing here would drop a pending edit unseen.
    if (m_state != State::Inactive && jetSql != m_sql)
        throw DbError(QStringLiteral("数据集 %1 正在使用，须先关闭才能更换查询语句。").arg(m_name));
    m_sql = jetSql;
}

void Dataset::setParam(const QString& name, const QVariant& value) {
    m_params[name] = value;
}

void Dataset::requireOpen() const {
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("数据集 %1 没有打开。").arg(m_name));
}

int Dataset::requireField(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("数据集 %1 没有字段 %2。").arg(m_name, name));
    return i;
}

void Dataset::requireCurrent() const {
    requireOpen();
    if (m_current < 0)
        throw DbError(QStringLiteral("数据集 %1 没有当前记录。").arg(m_name));
}

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Dataset::fieldLabel(int i) const {
    const FieldDef& f = m_fields[i];
    return f.label.isEmpty() ? columnLabel(f.name) : f.label;
}

void Dataset::fieldsFromStatement(const Statement& st) {
    const int n = st.columnCount();
    m_resultToField.assign(size_t(n), -1);
    if (m_fixedFields.isEmpty()) {
        m_fields.clear();
        for (int i = 0; i < n; ++i) {
            if (st.columnName(i) == QLatin1String("zorvane_member"))
                continue; // only the order of a union on the server (see JetDialect)
            FieldDef f{st.columnName(i), typeFromDeclared(st.declaredType(i))};
            if (f.name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 && f.type == FieldType::Integer)
                f.type = FieldType::AutoInc, f.readOnly = true;
            m_resultToField[size_t(i)] = int(m_fields.size());
            m_fields.append(f);
        }
    } else {
        m_fields = m_fixedFields;
        for (int i = 0; i < n; ++i) {
            const int f = fieldIndex(st.columnName(i));
            if (f >= 0 && !m_fields[f].calculated && !std::count(m_resultToField.begin(), m_resultToField.end(), f))
                m_resultToField[size_t(i)] = f;
        }
    }
    m_store.reset(m_fields);
}

void Dataset::open() {
    if (m_state != State::Inactive)
        return;
    auto st = std::make_unique<Statement>(m_con.prepareRead(m_sql));
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        if (st->hasParameter(it.key()))
            st->bind(it.key(), it.value());
    emit aboutToReset();
    fieldsFromStatement(*st);
    try {
        const JetDialect::Shape shape = JetDialect::shape(m_sql, m_con.dialect());
        m_members = shape.members;
        m_orderTerms = shape.order;
    } catch (const DbError&) {
        m_members.clear(); // the statement ran, so this cannot fail; it only costs the quicker reads
        m_orderTerms.clear();
    }
    m_order.clear();
    m_unreadLeft = 0;
    m_done.clear();
    m_fillFrom = 0;
    m_tail = 0;
    m_changes.assign(size_t(m_fields.size()), 0.0);
    m_resultSums.clear();
    m_sumsWanted.clear();
    m_resultCount = -1;
    m_rowsAdded = 0;
    m_rowsRead = 0;
    m_unreadPages.clear();
    m_pageWanted = -1;
    ++m_generation;
    m_cursor = std::move(st);
    m_state = State::Browse;
    try {
        readRows(FirstFetch);
    } catch (...) {
        releaseCursor();
        m_state = State::Inactive;
        m_store.clear();
        m_order.clear();
        m_unreadLeft = 0;
        m_done.clear();
        emit reset();
        throw;
    }
    if (m_cursor) {
        try {
            m_con.keepSpareReader();
        } catch (const DbError&) {
            // Only a convenience: the next read that needs a reader opens one and reports its failure.
        }
    }
    m_current = m_order.empty() ? -1 : 0;
    m_eof = m_bof = m_order.empty();
    if (!m_sortField.isEmpty() && fieldIndex(m_sortField) >= 0) {
        fetchAll(); // the rows are reset below: nobody has seen them in their first order
        applySort();
        m_current = m_order.empty() ? -1 : 0;
    }
    emit reset();
    emit stateChanged();
    emit currentChanged(m_current);
}

void Dataset::sortBy(const QString& field, bool ascending) {
    m_sortField = field;
    m_sortAscending = ascending;
    if (m_state == State::Inactive || field.isEmpty())
        return;
    requireField(field);
    leaveRow(-1);
    fetchAll();
    const int keep = m_current;
    const uint32_t keepRow = keep >= 0 ? storageRow(keep) : 0;
    emit aboutToReset();
    applySort();
    m_current = keep >= 0 ? int(std::find(m_order.begin(), m_order.end(), keepRow) - m_order.begin()) : -1;
    emit reset();
    emit currentChanged(m_current);
}

void Dataset::applySort() {
    const int f = fieldIndex(m_sortField);
    if (f < 0 || m_cursor)
        return; // unread rows would come after the sorted ones
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const FieldType type = m_fields[f].type;
    const auto less = [&](uint32_t a, uint32_t b) {
        const QVariant x = m_store.get(a, f), y = m_store.get(b, f);
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        switch (type) {
        case FieldType::Date:
            return x.toDate() < y.toDate();
        case FieldType::Text:
            return collator.compare(x.toString(), y.toString()) < 0;
        default:
            return m_store.number(a, f) < m_store.number(b, f);
        }
    };
    // Only the rows of the result: records appended since stay after them.
    const auto end = m_order.begin() + resultEnd();
    if (m_sortAscending)
        std::stable_sort(m_order.begin(), end, less);
    else
        std::stable_sort(m_order.begin(), end, [&](uint32_t a, uint32_t b) { return less(b, a); });
}

void Dataset::close() {
    if (m_state == State::Inactive)
        return;
    emit aboutToReset();
    releaseCursor();
    const bool large = m_order.size() > 100000;
    m_store.clear();
    m_order.clear();
    m_order.shrink_to_fit();
    m_unreadLeft = 0;
    m_done.clear();
    m_done.shrink_to_fit();
    m_fillFrom = 0;
#ifdef __GLIBC__
    // The allocator keeps freed memory for later; a large result's goes back to the system when closed.
    if (large)
        malloc_trim(0);
#endif
    m_tail = 0;
    m_changes.clear();
    m_resultSums.clear();
    m_unreadPages.clear();
    m_original.clear();
    m_modified = false;
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    emit reset();
    emit stateChanged();
    emit currentChanged(-1);
}

void Dataset::execSql() {
    m_con.exec(m_sql, m_params);
}

// Finalized at once: an unfinished statement would pin its snapshot, and with it old pages of the log.
void Dataset::releaseCursor() {
    // Taken first: a sum that arrives while the reads stop finds no cursor whose unread rows it could show.
    std::unique_ptr<Statement> cursor = std::move(m_cursor);
    finishSumJob(true);
    finishPageJob(true);
    m_pageWanted = -1;
    m_unreadPages.clear();
    const bool held = bool(cursor);
    cursor.reset();
    // The finished read no longer pins old pages: saves made meanwhile can now reach the file itself.
    if (held && m_con.isOpen())
        m_con.checkpoint();
    m_tail = 0; // nothing more comes before the appended rows: they are simply the last ones
}

uint32_t Dataset::newStorageRow() {
    const uint32_t row = m_store.appendRow();
    if (row >= UnreadFlag)
        throw DbError(QStringLiteral("记录太多，无法全部读出。"));
    return row;
}

void Dataset::loadCursorRow(uint32_t row, int cols) {
    for (int c = 0; c < cols; ++c)
        if (m_resultToField[size_t(c)] >= 0)
            m_store.load(row, m_resultToField[size_t(c)], *m_cursor, c);
}

// The calculated values of rows as read belong to the result, not to this dataset's changes.
void Dataset::calcLoaded(const std::vector<int>& rows) {
    if (!calcFields)
        return;
    m_loading = true;
    try {
        for (int r : rows)
            runCalc(r);
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

Dataset::Span Dataset::readRows(int limit) {
    Span span;
    if (!m_cursor)
        return span;
    const int cols = m_cursor->columnCount();
    std::vector<int> loaded;
    if (!m_done.empty()) {
        // Every row of the result has its place already: each one read fills its own, and one read before
        // as part of a page stays as it is (it may have been edited since).
        for (int n = 0; n < limit; ++n) {
            if (!m_cursor->step()) {
                releaseCursor();
                break;
            }
            const size_t place = size_t(m_rowsRead++);
            if (place >= m_done.size() || m_done[place])
                continue;
            while (m_fillFrom < m_order.size() && !isUnread(m_order[m_fillFrom]))
                ++m_fillFrom;
            if (m_fillFrom >= m_order.size() || (m_order[m_fillFrom] & ~UnreadFlag) != place)
                throw DbError(QStringLiteral("数据集 %1 的记录顺序与读出的不一致，请重新打开。").arg(m_name));
            const uint32_t row = newStorageRow();
            loadCursorRow(row, cols);
            m_order[m_fillFrom] = row;
            m_done[place] = true;
            --m_unreadLeft;
            loaded.push_back(int(m_fillFrom));
            span.add(int(m_fillFrom));
        }
        calcLoaded(loaded);
        return span;
    }
    const int at = resultEnd();
    std::vector<uint32_t> fresh;
    fresh.reserve(size_t(std::min(limit, FirstFetch)));
    while (int(fresh.size()) < limit) {
        if (!m_cursor->step()) {
            releaseCursor();
            break;
        }
        const uint32_t row = newStorageRow();
        loadCursorRow(row, cols);
        fresh.push_back(row);
    }
    const int read = int(fresh.size());
    m_rowsRead += read;
    m_order.insert(m_order.begin() + at, fresh.begin(), fresh.end());
    if (m_current >= at)
        m_current += read; // an appended row, now behind the new ones
    for (int r = at; r < at + read; ++r)
        loaded.push_back(r);
    calcLoaded(loaded);
    if (read > 0) {
        span.first = at;
        span.last = at + read - 1;
    }
    return span;
}

void Dataset::fetchMore(int rows) {
    if (!m_cursor || rows <= 0)
        return;
    const int current = m_current;
    const Span span = readRows(rows);
    if (span.first >= 0)
        emit rowsFetched(span.first, span.last - span.first + 1);
    if (m_current != current)
        emit currentChanged(m_current);
}

void Dataset::fetchAll() {
    while (m_cursor)
        fetchMore(65536);
}

int Dataset::recordCount() {
    if (m_state == State::Inactive)
        return 0;
    fetchAll();
    return int(m_order.size());
}

bool Dataset::isEmpty() {
    return m_state == State::Inactive || m_order.empty();
}

void Dataset::setCurrent(int row) {
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
}

void Dataset::moveTo(int row) {
    requireOpen();
    if (row >= int(m_order.size()))
        fetchMore(row - int(m_order.size()) + 1);
    if (row < 0 || row >= int(m_order.size()))
        throw DbError(QStringLiteral("数据集 %1 没有第 %2 条记录。").arg(m_name).arg(row + 1));
    readRow(row);
    if (row != m_current)
        row = leaveRow(row);
    m_eof = m_bof = false;
    setCurrent(row);
}

// Leaving the current record posts its pending change, or drops a new record nobody changed.
// Returns the target row as it is afterwards.
int Dataset::leaveRow(int target) {
    if (m_state == State::Browse)
        return target;
    const int row = m_current;
    if (dropUntouchedInsert())
        return target > row ? target - 1 : target;
    const int rows = int(m_order.size());
    post();
    const bool dropped = int(m_order.size()) < rows; // the saved record left the result
    return dropped && target > row ? target - 1 : target;
}

bool Dataset::dropUntouchedInsert() {
    if (m_state != State::Insert || m_modified)
        return false;
    cancel();
    return true;
}

void Dataset::first() {
    requireOpen();
    if (m_order.empty()) {
        m_eof = m_bof = true;
        return;
    }
    moveTo(0);
    m_bof = true;
}

void Dataset::next() {
    requireOpen();
    if (m_cursor && m_current + 1 == resultEnd())
        fetchMore(FirstFetch);
    if (m_current + 1 < int(m_order.size())) {
        moveTo(m_current + 1);
    } else {
        leaveRow(-1);
        m_eof = true;
    }
}

void Dataset::prior() {
    requireOpen();
    if (m_current > 0)
        moveTo(m_current - 1);
    else
        m_bof = true;
}

void Dataset::last() {
    requireOpen();
    waitForCount(); // the last row is then read with its page, not after every other one
    if (m_done.empty())
        fetchAll();
    if (m_order.empty()) {
        m_eof = m_bof = true;
        return;
    }
    moveTo(int(m_order.size()) - 1);
    m_eof = true;
}

// Storage rows are never reused within one opening, so a deleted record's bookmark finds nothing.
Dataset::Bookmark Dataset::bookmark() const {
    requireCurrent();
    return Bookmark(m_generation) << 32 | storageRow(m_current);
}

void Dataset::gotoBookmark(Bookmark bookmark) {
    requireOpen();
    if (uint32_t(bookmark >> 32) != m_generation)
        throw DbError::refusal(QStringLiteral("记录已不存在：数据已重新读取，请重新选择记录。"));
    const auto it = std::find(m_order.begin(), m_order.end(), uint32_t(bookmark));
    if (it == m_order.end())
        throw DbError::refusal(QStringLiteral("记录已不存在。"));
    moveTo(int(it - m_order.begin()));
}
