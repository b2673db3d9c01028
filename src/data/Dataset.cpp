#include "Dataset.h"

#include "Connection.h"
#include "DbError.h"
#include "Format.h"
#include "JetDialect.h"
#include "Schema.h"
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
#include <sqlite3.h>
#include <thread>

namespace {

constexpr int FirstFetch = 4096;
constexpr int UnreadPageRows = 256; // rows not read yet are shown from pages of this many
constexpr size_t UnreadPagesKept = 16;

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

// A sum of the result as opened, run by the engine on another thread. Its statement runs on the cursor's
// handle, so it reads the very snapshot the cursor reads; the handle serialises the two.
// A read on another thread, on the cursor's handle (and so from its snapshot; the handle serialises it with
// the cursor's own reads). Its owner ends it through stop() before the cursor goes.
struct Dataset::BackgroundRead {
    std::unique_ptr<Statement> statement;
    uint64_t serial = 0; // tells a late completion call from the read running now
    std::atomic<bool> done = false;
    std::thread thread;

    void stop(bool interrupt) {
        if (interrupt && !done)
            sqlite3_interrupt(statement->db());
        thread.join();
        statement.reset();
    }
};

struct Dataset::SumJob : BackgroundRead {
    QList<int> fields;
    std::vector<double> values;
    qint64 count = -1;
    bool ok = false;
};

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
    return f.label.isEmpty() ? Schema::columnLabel(f.name) : f.label;
}

void Dataset::fieldsFromStatement(const Statement& st) {
    const int n = st.columnCount();
    m_resultToField.assign(size_t(n), -1);
    if (m_fixedFields.isEmpty()) {
        m_fields.clear();
        for (int i = 0; i < n; ++i) {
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
        const JetDialect::Shape shape = JetDialect::shape(m_sql);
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
        throw DbError(QStringLiteral("记录已不存在：数据已重新读取，请重新选择记录。"));
    const auto it = std::find(m_order.begin(), m_order.end(), uint32_t(bookmark));
    if (it == m_order.end())
        throw DbError(QStringLiteral("记录已不存在。"));
    moveTo(int(it - m_order.begin()));
}

QVariant Dataset::valueAt(int row, int field) const {
    if (row < 0 || row >= int(m_order.size()))
        return {};
    const uint32_t entry = m_order[size_t(row)];
    if (isUnread(entry))
        return unreadValue(int(entry & ~UnreadFlag), field);
    return m_store.get(entry, field);
}

bool Dataset::isRowRead(int row) const {
    return row >= 0 && row < int(m_order.size()) && !isUnread(m_order[size_t(row)]);
}

QString Dataset::textAt(int row, int field) const {
    const QVariant v = valueAt(row, field);
    if (v.isNull())
        return {};
    switch (m_fields[field].type) {
    case FieldType::Date:
        return Format::dateText(v.toDate());
    case FieldType::Float:
        return Format::general(v.toDouble());
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QVariant Dataset::value(const QString& field) const {
    const int f = requireField(field);
    requireCurrent();
    return valueAt(m_current, f);
}

QString Dataset::asText(const QString& field) const {
    const int f = requireField(field);
    requireCurrent();
    return textAt(m_current, f);
}

double Dataset::asFloat(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = true;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw DbError(QStringLiteral("“%1”不是有效的数字。").arg(v.toString()));
    return d;
}

qint64 Dataset::asInteger(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    bool ok = true;
    const qint64 i = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("“%1”不是有效的整数。").arg(v.toString()));
    return i;
}

bool Dataset::asBool(const QString& field) const {
    const QVariant v = value(field);
    return !v.isNull() && v.toLongLong() != 0;
}

QVariant Dataset::parseText(int field, const QString& raw) const {
    const FieldDef& f = m_fields[field];
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    switch (f.type) {
    case FieldType::Date: {
        const QDate d = Format::parseDate(text);
        if (!d.isValid())
            throw DbError(QStringLiteral("“%1”：“%2”不是有效的日期。").arg(fieldLabel(field), text));
        return d;
    }
    case FieldType::Float: {
        const auto d = Format::parseAmount(text);
        if (!d)
            throw DbError(QStringLiteral("“%1”：“%2”不是有效的数字。").arg(fieldLabel(field), text));
        checkStored(field, *d);
        return *d;
    }
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        const qint64 i = text.toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("“%1”：“%2”不是有效的整数。").arg(fieldLabel(field), text));
        return i;
    }
    case FieldType::Bool: {
        static const QStringList yes = {"-1", "1", "true", "yes", "是"};
        return yes.contains(text, Qt::CaseInsensitive);
    }
    default:
        checkStored(field, raw);
        return raw; // text keeps its blanks: trimming user input is the window's business
    }
}

// What no field may hold, whichever way the value came: checked on entry and again before a write.
void Dataset::checkStored(int field, const QVariant& value) const {
    if (value.isNull())
        return;
    const FieldDef& f = m_fields[field];
    if (f.type == FieldType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw DbError(QStringLiteral("“%1”不是有效的数字，未保存。").arg(fieldLabel(field)));
        // A trillion yuan is a typo in household accounts, and sums of such values lose their cents.
        if (std::fabs(d) >= 1e12)
            throw DbError(
                QStringLiteral("“%1”的数值太大（达到一万亿），请检查是否输错，未保存。").arg(fieldLabel(field)));
    } else if (f.type == FieldType::Text && value.toString().contains(QChar(0))) {
        throw DbError(QStringLiteral("“%1”含有不可见的空字符，未保存。").arg(fieldLabel(field)));
    }
}

// A value set from code: text goes through the same parsing as typed text, so "12元" is refused, not 0.
QVariant Dataset::checkedValue(int field, const QVariant& value) const {
    const FieldDef& f = m_fields[field];
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString && f.type != FieldType::Text && f.type != FieldType::Variant)
        return parseText(field, value.toString());
    if (f.type == FieldType::Float) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw DbError(QStringLiteral("“%1”：“%2”不是有效的数字。").arg(fieldLabel(field), value.toString()));
        checkStored(field, d);
        return d;
    }
    if (f.type == FieldType::Date) {
        const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!d.isValid())
            throw DbError(QStringLiteral("“%1”：“%2”不是有效的日期。").arg(fieldLabel(field), value.toString()));
        return d;
    }
    checkStored(field, value);
    return value;
}

void Dataset::setText(const QString& field, const QString& text) {
    const int f = requireField(field);
    requireCurrent();
    setTextAt(m_current, f, text);
}

void Dataset::setTextAt(int row, int field, const QString& text) {
    if (row >= int(m_order.size()))
        fetchMore(row - int(m_order.size()) + 1);
    readRow(row); // a row shown but not read yet
    setValueAt(row, field, parseText(field, text));
}

void Dataset::setValue(const QString& field, const QVariant& value) {
    const int f = requireField(field);
    requireCurrent();
    setValueAt(m_current, f, value);
}

void Dataset::setValueAt(int row, int field, const QVariant& value) {
    if (row >= int(m_order.size()))
        fetchMore(row - int(m_order.size()) + 1);
    requireOpen();
    readRow(row);
    const FieldDef& f = m_fields[field];
    if (m_inCalc) {
        if (!f.calculated)
            throw DbError(QStringLiteral("计算字段的处理只能设置计算字段。"));
        if (m_loading)
            m_store.set(storageRow(row), field, value);
        else
            changeCell(row, field, value);
        return;
    }
    if (f.readOnly || f.calculated)
        throw DbError(QStringLiteral("“%1”是只读字段，不能修改。").arg(fieldLabel(field)));
    const QVariant checked = checkedValue(field, value);
    if (row != m_current) {
        moveTo(row);
        row = m_current;
    }
    if (m_state == State::Browse)
        edit();
    storeValue(row, field, checked);
    m_modified = true;
    if (calcFields)
        runCalc(row);
    emit rowChanged(row);
}

void Dataset::storeValue(int row, int field, const QVariant& value) {
    changeCell(row, field, value);
}

void Dataset::changeCell(int row, int field, const QVariant& value) {
    const uint32_t r = storageRow(row);
    const double before = m_store.number(r, field);
    m_store.set(r, field, value);
    m_changes[size_t(field)] += m_store.number(r, field) - before;
}

// A row leaves the dataset: its values leave the sums.
void Dataset::forgetRow(int row) {
    for (int f = 0; f < m_fields.size(); ++f)
        m_changes[size_t(f)] -= m_store.number(storageRow(row), f);
}

void Dataset::runCalc(int row) {
    const int saved = m_current;
    m_current = row;
    m_inCalc = true;
    try {
        calcFields(*this);
    } catch (...) {
        m_inCalc = false;
        m_current = saved;
        throw;
    }
    m_inCalc = false;
    m_current = saved;
}

void Dataset::setState(State s) {
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged();
}

void Dataset::append() {
    requireOpen();
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("数据集 %1 是只读的，不能增加记录。").arg(m_name));
    leaveRow(-1);
    if (beforeInsert)
        beforeInsert(*this);
    // A new record goes after every record of the result; rows still unread will come in front of it
    // (or, once every row has its place, fill their places before it).
    const int row = int(m_order.size());
    emit aboutToInsertRow(row);
    m_order.push_back(newStorageRow());
    ++m_rowsAdded;
    if (m_cursor)
        ++m_tail;
    emit rowInserted(row);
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

void Dataset::currentAfterDrop(int row) {
    m_current = -1;
    setCurrent(m_order.empty() ? -1 : std::min(row, int(m_order.size()) - 1));
    m_eof = m_bof = m_order.empty();
}

void Dataset::cancel() {
    if (m_state == State::Insert) {
        const int row = m_current;
        dropRow(row);
        m_state = State::Browse;
        m_modified = false;
        currentAfterDrop(row);
        emit stateChanged();
    } else if (m_state == State::Edit) {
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

void Dataset::validate(int row) const {
    for (int f = 0; f < m_fields.size(); ++f) {
        const FieldDef& def = m_fields[f];
        if (def.calculated || def.readOnly)
            continue;
        const QVariant v = valueAt(row, f);
        if (v.isNull())
            continue;
        if (def.type == FieldType::Text && def.width > 0 && Format::characters(v.toString()) > def.width)
            throw DbError(QStringLiteral("“%1”的内容超过 %2 个字符，未保存。").arg(fieldLabel(f)).arg(def.width));
        checkStored(f, v);
    }
}

bool Dataset::post() {
    requireOpen();
    if (m_state == State::Browse || dropUntouchedInsert())
        return false;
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
    if (change.id.isValid())
        reportChange(change);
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
        if (now.isNull() == was.isNull() && (now.isNull() || now == was))
            continue;
        sets << QStringLiteral("%1 = :p%2").arg(def.name).arg(f);
        checks << QStringLiteral("%1 is :o%2").arg(def.name).arg(f);
        params[QStringLiteral("p%1").arg(f)] = now;
        params[QStringLiteral("o%1").arg(f)] = was;
        change.before.insert(def.name, was);
        change.after.insert(def.name, now);
    }
    if (sets.isEmpty())
        return;
    params[QStringLiteral("id")] = valueAt(row, id);
    const QString sql = QStringLiteral("update %1 set %2 where id = :id and %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), checks.join(QStringLiteral(" and ")));
    if (m_con.execNative(sql, params) == 0)
        throw DbError(QStringLiteral("这条记录已被其他程序修改或删除，请刷新后重试。"));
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
        if (f == id || def.calculated || def.readOnly || def.type == FieldType::AutoInc ||
            std::find(m_resultToField.begin(), m_resultToField.end(), f) == m_resultToField.end())
            continue; // only what was read can be compared
        checks << QStringLiteral("%1 is :o%2").arg(def.name).arg(f);
        params[QStringLiteral("o%1").arg(f)] = valueAt(row, f);
        change.before.insert(def.name, valueAt(row, f));
    }
    const QString where = checks.join(QStringLiteral(" and "));
    Transaction tx(m_con);
    if (keepDeleted)
        change.keptAs = keepDeleted(m_table, where, params);
    if (m_con.execNative(QStringLiteral("delete from %1 where %2").arg(m_table, where), params) == 0)
        throw DbError(QStringLiteral("这条记录已被其他程序修改或删除，请刷新后重试。"));
    tx.commit();
    dropRow(row);
    currentAfterDrop(row);
    reportChange(change);
    if (afterDelete)
        afterDelete(*this);
}

double Dataset::sum(const QString& field) {
    if (m_state == State::Inactive)
        return 0.0;
    const int f = requireField(field);
    if (m_sumJob && m_sumJob->fields.contains(f))
        finishSumJob(false); // its answer is on the way: waiting costs less than asking again
    auto it = m_resultSums.find(f);
    if (it == m_resultSums.end()) {
        const FieldDef& def = m_fields[f];
        if (m_cursor && def.calculated && def.sqlExpression.isEmpty())
            fetchAll(); // the engine cannot compute it: every row is read, once
        double result = 0.0;
        if (m_cursor) {
            result = engineSum(f);
        } else {
            for (int r = 0; r < int(m_order.size()); ++r)
                result += m_store.number(storageRow(r), f);
            result -= m_changes[size_t(f)];
        }
        it = m_resultSums.insert(f, result);
    }
    return *it + m_changes[size_t(f)];
}

// The sum over the result as opened. Run on the cursor's own handle while the cursor is unfinished, it
// reads the very snapshot the cursor reads, however much was written since.
double Dataset::engineSum(int field) {
    const FieldDef& def = m_fields[field];
    const QString expression = def.calculated ? def.sqlExpression : def.name;
    const auto st = onCursorHandle(aggregateSql({QStringLiteral("total(%1)").arg(expression)}));
    return st->step() ? st->real(0) : 0.0;
}

// A statement over this result with its parameters bound, on the cursor's handle: it reads the very snapshot
// the cursor reads, however much was written since.
std::unique_ptr<Statement> Dataset::onCursorHandle(const QString& sql) const {
    auto st = std::make_unique<Statement>(m_cursor->db(), sql);
    for (auto p = m_params.begin(); p != m_params.end(); ++p)
        if (st->hasParameter(p.key()))
            st->bind(p.key(), p.value());
    return st;
}

// Aggregates over the result as a statement. A plain "select * from … where …" takes them in place of the
// star: the engine then reads only the columns they name, from an index that holds them (the date and amount
// index serves a period's sum without touching the rows). Anything else is wrapped whole.
// A member "select *, <more> from <table> [where …]" selects only the table's columns the aggregates name
// (besides its other items): the engine then reads them from an index that holds them, not from the rows.
QString Dataset::narrowedMember(const QString& member, const QStringList& aggregates) const {
    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+\\*\\s*(,.*?)?\\s+(from\\s+\\w+(?:\\s+where\\s.*)?)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression shaping(QStringLiteral("\\b(group|distinct|limit|having|offset|select)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]\\w*"));
    const QRegularExpressionMatch m = shape.match(member);
    if (!m.hasMatch() || shaping.match(m.captured(1) + QLatin1Char(' ') + m.captured(2)).hasMatch())
        return member;
    const QString more = m.captured(1);
    QStringList columns;
    for (const QString& aggregate : aggregates)
        for (auto it = word.globalMatch(aggregate); it.hasNext();) {
            const QString name = it.next().captured();
            const int f = fieldIndex(name);
            const bool alias = more.contains(QRegularExpression(QStringLiteral("\\bas\\s+%1\\b").arg(name),
                                                                QRegularExpression::CaseInsensitiveOption));
            if (f >= 0 && !m_fields[f].calculated && !alias && !columns.contains(name, Qt::CaseInsensitive))
                columns << name;
        }
    if (columns.isEmpty())
        columns << QStringLiteral("id");
    return QStringLiteral("select %1%2 %3").arg(columns.join(QStringLiteral(", ")), more, m.captured(2));
}

QString Dataset::aggregateSql(const QStringList& aggregates) const {
    if (m_members.size() > 1) {
        // A union of several tables adds up member by member, each summed with its own table's index,
        // instead of building the whole united result first.
        QStringList parts, outer;
        QStringList named;
        for (int i = 0; i < aggregates.size(); ++i)
            named << QStringLiteral("%1 as zorvane_a%2").arg(aggregates[i]).arg(i);
        for (const QString& member : m_members)
            parts << QStringLiteral("select %1 from (%2)")
                         .arg(named.join(QStringLiteral(", ")), narrowedMember(member, aggregates));
        for (int i = 0; i < aggregates.size(); ++i)
            outer << QStringLiteral("total(zorvane_a%1)").arg(i);
        return QStringLiteral("select %1 from (%2)")
            .arg(outer.join(QStringLiteral(", ")), parts.join(QStringLiteral(" union all ")));
    }
    const QString sql = JetDialect::translateUnordered(m_sql);
    static const QRegularExpression star(QStringLiteral("^\\s*select\\s+\\*\\s+(from\\s+\\w+(?:\\s+where\\s.*|\\s*))$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression shaping(QStringLiteral("\\b(union|group|distinct|limit|having|offset)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString list = aggregates.join(QStringLiteral(", "));
    const QRegularExpressionMatch m = star.match(sql);
    if (m.hasMatch() && !shaping.match(sql).hasMatch())
        return QStringLiteral("select %1 %2").arg(list, m.captured(1));
    return QStringLiteral("select %1 from (%2)").arg(list, sql);
}

std::optional<double> Dataset::sumIfReady(const QString& field) {
    if (m_state == State::Inactive)
        return 0.0;
    const int f = requireField(field);
    const FieldDef& def = m_fields[f];
    if (!m_cursor || m_resultSums.contains(f) || (def.calculated && def.sqlExpression.isEmpty()))
        return sum(field);
    if (!m_sumsWanted.contains(f))
        m_sumsWanted.append(f);
    startSumJob();
    return std::nullopt;
}

std::optional<int> Dataset::countIfReady() const {
    if (m_state == State::Inactive)
        return 0;
    if (!m_cursor)
        return int(m_order.size());
    if (m_resultCount < 0)
        return std::nullopt;
    return m_resultCount + m_rowsAdded;
}

void Dataset::startSumJob() {
    if (m_sumJob || !m_cursor)
        return;
    QList<int> fields;
    QStringList totals{QStringLiteral("count(*)")};
    for (int f : m_sumsWanted) {
        if (m_resultSums.contains(f))
            continue;
        const FieldDef& def = m_fields[f];
        fields.append(f);
        totals.append(QStringLiteral("total(%1)").arg(def.calculated ? def.sqlExpression : def.name));
    }
    if (fields.isEmpty() && m_resultCount >= 0)
        return;
    auto job = std::make_unique<SumJob>();
    job->fields = fields;
    job->statement = onCursorHandle(aggregateSql(totals));
    const uint64_t serial = job->serial = ++m_readSerial;
    SumJob* raw = job.get();
    raw->thread = std::thread([this, raw, serial] {
        try {
            if (raw->statement->step()) {
                raw->count = raw->statement->int64(0);
                for (int i = 0; i < raw->fields.size(); ++i)
                    raw->values.push_back(raw->statement->real(i + 1));
                raw->ok = true;
            }
        } catch (...) {
            // Interrupted or failed: the sum is asked of the engine again when it is needed.
        }
        raw->done = true;
        // This object outlives the thread (finishSumJob joins it), and a queued call to a deleted object
        // is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                // Fields asked for while it ran get their own turn.
                if (m_sumJob && m_sumJob->serial == serial && finishSumJob(false))
                    startSumJob();
            },
            Qt::QueuedConnection);
    });
    m_sumJob = std::move(job);
}

bool Dataset::finishSumJob(bool interrupt) {
    if (!m_sumJob)
        return false;
    std::unique_ptr<SumJob> job = std::move(m_sumJob);
    job->stop(interrupt);
    if (!job->ok)
        return false;
    m_resultCount = int(job->count);
    for (int i = 0; i < job->fields.size(); ++i)
        if (!m_resultSums.contains(job->fields[i]))
            m_resultSums.insert(job->fields[i], job->values[size_t(i)]);
    showUnreadRows();
    emit sumsReady();
    return true;
}

struct Dataset::UnreadPage {
    ColumnStore rows; // read as the cursor reads, so values look the same once it gets there
};

// Where a page statement's columns go: the calculated fields the engine computes come first, then the
// result's own columns.
struct Dataset::PageColumns {
    std::vector<int> toField;    // result column -> field or -1
    std::vector<int> calculated; // fields whose values lead each row, in this order
    QStringList expressions;     // their expressions
};

// A page read on another thread: skipping to a far page of a large or united result takes the engine
// time, which painting must not wait for.
struct Dataset::PageJob : BackgroundRead {
    int first = 0;
    uint32_t generation = 0;
    std::shared_ptr<UnreadPage> page;
    PageColumns columns;
    bool reversed = false;
};

// The count is known: every row of the result gets its place, those not read yet as places to fill.
// Only while nothing was appended: such a record stays after every row of the result.
void Dataset::showUnreadRows() {
    if (!m_cursor || m_tail > 0 || !m_done.empty() || m_resultCount <= m_rowsRead)
        return;
    m_done.assign(size_t(m_resultCount), false);
    std::fill(m_done.begin(), m_done.begin() + m_rowsRead, true);
    m_fillFrom = m_order.size();
    m_order.reserve(size_t(m_resultCount));
    for (int place = m_rowsRead; place < m_resultCount; ++place)
        m_order.push_back(UnreadFlag | uint32_t(place));
    m_unreadLeft = m_resultCount - m_rowsRead;
}

void Dataset::eraseRow(int row) {
    m_order.erase(m_order.begin() + row);
    if (size_t(row) < m_fillFrom)
        --m_fillFrom;
}

void Dataset::waitForCount() {
    if (!m_cursor || m_resultCount >= 0)
        return;
    startSumJob();
    finishSumJob(false);
}

void Dataset::readRow(int row) {
    requireOpen();
    if (row < 0 || row >= int(m_order.size()) || !isUnread(m_order[size_t(row)]))
        return;
    const int place = int(m_order[size_t(row)] & ~UnreadFlag);
    // Close behind the cursor the cursor itself is quickest; anywhere else only the page around the row
    // is read, never the rows before it.
    if (place >= m_rowsRead && place - m_rowsRead < 2 * FirstFetch)
        fetchMore(std::max(place - m_rowsRead + 1, FirstFetch));
    if (isUnread(m_order[size_t(row)]))
        readPageAround(row);
}

void Dataset::readPageAround(int row) {
    const int place = int(m_order[size_t(row)] & ~UnreadFlag);
    const int first = place - place % UnreadPageRows;
    std::shared_ptr<UnreadPage> page;
    if (m_pageJob && m_pageJob->first == first)
        finishPageJob(false); // that very page is on its way
    if (const auto it = m_unreadPages.find(first); it != m_unreadPages.end()) {
        page = it->second;
        m_unreadPages.erase(it);
    } else {
        page = readPage(first);
    }
    const int count = int(page->rows.rowCount());
    // The page's places stand in result order around the row, one entry each at most.
    std::vector<int> filled;
    Span span;
    const auto take = [&](int i) {
        const uint32_t entry = m_order[size_t(i)];
        if (!isUnread(entry))
            return true;
        const int p = int(entry & ~UnreadFlag);
        if (p < first || p >= first + count)
            return false;
        if (!m_done[size_t(p)]) {
            const uint32_t stored = newStorageRow();
            for (int f = 0; f < m_fields.size(); ++f)
                m_store.set(stored, f, page->rows.get(uint32_t(p - first), f));
            m_order[size_t(i)] = stored;
            m_done[size_t(p)] = true;
            --m_unreadLeft;
            filled.push_back(i);
            span.add(i);
        }
        return true;
    };
    for (int i = row; i >= std::max(0, row - count) && take(i); --i) {
    }
    for (int i = row + 1; i < std::min(int(m_order.size()), row + count + 1) && take(i); ++i) {
    }
    calcLoaded(filled);
    if (span.first >= 0)
        emit rowsFetched(span.first, span.last - span.first + 1);
    if (isUnread(m_order[size_t(row)]))
        throw DbError(QStringLiteral("数据集 %1 没有第 %2 条记录。").arg(m_name).arg(row + 1));
}

Dataset::PageColumns Dataset::pageColumns() const {
    PageColumns columns;
    columns.toField = m_resultToField;
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_fields[f].calculated && !m_fields[f].sqlExpression.isEmpty()) {
            columns.calculated.push_back(f);
            columns.expressions << m_fields[f].sqlExpression;
        }
    return columns;
}

// Backwards only where the order leaves no ties: its last term is the record id, and a union's members
// are told apart (ties between them keep the order in which the engine unites them, the first member's
// row first).
bool Dataset::canReadBackwards() const {
    if (m_members.isEmpty() || m_orderTerms.isEmpty() || m_resultCount < 0)
        return false;
    const QString last = m_orderTerms.last().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
    return last.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
}

// A page of the result by its place: from the start, or for a page in the second half, from the end in
// the opposite order (the engine walks the index backwards and stops after the page; OFFSET would step
// through every earlier row).
QString Dataset::pageSql(int first, int rows, bool& reversed) const {
    const PageColumns columns = pageColumns();
    const QString list = columns.expressions.isEmpty()
                             ? QStringLiteral("*")
                             : columns.expressions.join(QStringLiteral(", ")) + QStringLiteral(", *");
    const int after = m_resultCount - first - rows;
    reversed = canReadBackwards() && after < first;
    if (!reversed)
        return QStringLiteral("select %1 from (%2) limit %3 offset %4")
            .arg(list, JetDialect::translate(m_sql))
            .arg(rows)
            .arg(first);
    const QString order = JetDialect::reversedOrder(m_orderTerms).join(QStringLiteral(", "));
    QString inner;
    if (m_members.size() == 1) {
        inner = m_members.first() + QStringLiteral(" order by ") + order;
    } else {
        QStringList parts;
        for (int i = 0; i < m_members.size(); ++i)
            parts << QStringLiteral("select *, %1 as zorvane_member from (%2)").arg(i).arg(m_members[i]);
        inner = parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by ") + order +
                QStringLiteral(", zorvane_member desc");
    }
    return QStringLiteral("select %1 from (%2) limit %3 offset %4").arg(list, inner).arg(rows).arg(std::max(0, after));
}

void Dataset::loadPage(Statement& st, UnreadPage& page, const PageColumns& columns, bool reversed) {
    ColumnStore& rows = page.rows;
    const int lead = int(columns.calculated.size());
    while (st.step()) {
        const uint32_t row = rows.appendRow();
        for (size_t c = 0; c < columns.toField.size(); ++c)
            if (columns.toField[c] >= 0)
                rows.load(row, columns.toField[c], st, lead + int(c));
        for (int i = 0; i < lead; ++i)
            rows.load(row, columns.calculated[size_t(i)], st, i);
    }
    if (reversed)
        rows.reverse();
}

std::shared_ptr<Dataset::UnreadPage> Dataset::readPage(int first) {
    auto page = std::make_shared<UnreadPage>();
    page->rows.reset(m_fields);
    bool reversed = false;
    const auto st = onCursorHandle(pageSql(first, std::min(UnreadPageRows, m_resultCount - first), reversed));
    loadPage(*st, *page, pageColumns(), reversed);
    return page;
}

// A value of a row shown but not read yet: from a page read past the cursor, the very rows the cursor
// will read. A page not at hand yet is asked for and the row shows blank until unreadPageArrived().
QVariant Dataset::unreadValue(int place, int field) const {
    if (!m_cursor || place < 0 || place >= m_resultCount || field < 0 || field >= m_fields.size())
        return {};
    const int first = place - place % UnreadPageRows;
    auto it = m_unreadPages.find(first);
    if (it == m_unreadPages.end()) {
        m_pageWanted = first; // the latest wish wins: pages scrolled past are not read
        const_cast<Dataset*>(this)->startPageJob();
        return {};
    }
    const ColumnStore& rows = it->second->rows;
    const int r = place - first;
    return r < int(rows.rowCount()) ? rows.get(uint32_t(r), field) : QVariant();
}

void Dataset::startPageJob() {
    if (m_pageJob || !m_cursor || m_pageWanted < 0)
        return;
    const int first = m_pageWanted;
    m_pageWanted = -1;
    if (m_unreadPages.count(first))
        return;
    auto job = std::make_unique<PageJob>();
    job->first = first;
    job->generation = m_generation;
    job->columns = pageColumns();
    job->page = std::make_shared<UnreadPage>();
    job->page->rows.reset(m_fields);
    try {
        job->statement = onCursorHandle(pageSql(first, std::min(UnreadPageRows, m_resultCount - first), job->reversed));
    } catch (const DbError&) {
        return; // shown blank: painting is no place for an error; going to such a row reports it
    }
    const uint64_t serial = job->serial = ++m_readSerial;
    PageJob* raw = job.get();
    raw->thread = std::thread([this, raw, serial] {
        try {
            loadPage(*raw->statement, *raw->page, raw->columns, raw->reversed);
        } catch (...) {
            raw->page.reset(); // interrupted or failed: asked again when still wanted
        }
        raw->done = true;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (m_pageJob && m_pageJob->serial == serial)
                    finishPageJob(false);
            },
            Qt::QueuedConnection);
    });
    m_pageJob = std::move(job);
}

void Dataset::finishPageJob(bool interrupt) {
    if (!m_pageJob)
        return;
    std::unique_ptr<PageJob> job = std::move(m_pageJob);
    job->stop(interrupt);
    if (interrupt || !job->page || job->generation != m_generation || !m_cursor)
        return;
    if (m_unreadPages.size() >= UnreadPagesKept) // the page farthest from this one goes
        m_unreadPages.erase(job->first - m_unreadPages.begin()->first >
                                    std::prev(m_unreadPages.end())->first - job->first
                                ? m_unreadPages.begin()
                                : std::prev(m_unreadPages.end()));
    m_unreadPages.emplace(job->first, std::move(job->page));
    emit unreadPageArrived();
    startPageJob();
}
