// The dataset's reads on other threads: the sums of the whole result and pages of rows not read yet.
#include "Dataset.h"

#include "Connection.h"
#include "DatasetJobs.h"
#include "DbError.h"
#include "JetDialect.h"

#include <QRegularExpression>

using DatasetReading::FirstFetch;
using DatasetReading::UnreadPageRows;
using DatasetReading::UnreadPagesKept;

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
    const auto st = onCursorHandle(aggregateSql({totalOf(expression)}));
    return st->step() ? st->real(0) : 0.0;
}

// A statement over this result with its parameters bound, on the cursor's handle: it reads the very snapshot
// the cursor reads, however much was written since.
std::unique_ptr<Statement> Dataset::onCursorHandle(const QString& sql) const {
    auto st = std::make_unique<Statement>(m_cursor->sibling(sql));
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
            parts << QStringLiteral("select %1 from (%2) as zorvane_m%3")
                         .arg(named.join(QStringLiteral(", ")), narrowedMember(member, aggregates))
                         .arg(parts.size());
        for (int i = 0; i < aggregates.size(); ++i)
            outer << totalOf(QStringLiteral("zorvane_a%1").arg(i));
        return QStringLiteral("select %1 from (%2) as zorvane_u")
            .arg(outer.join(QStringLiteral(", ")), parts.join(QStringLiteral(" union all ")));
    }
    const QString sql = JetDialect::translateUnordered(m_sql, m_con.dialect());
    static const QRegularExpression star(QStringLiteral("^\\s*select\\s+\\*\\s+(from\\s+\\w+(?:\\s+where\\s.*|\\s*))$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression shaping(QStringLiteral("\\b(union|group|distinct|limit|having|offset)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString list = aggregates.join(QStringLiteral(", "));
    const QRegularExpressionMatch m = star.match(sql);
    if (m.hasMatch() && !shaping.match(sql).hasMatch())
        return QStringLiteral("select %1 %2").arg(list, m.captured(1));
    return QStringLiteral("select %1 from (%2) as zorvane_r").arg(list, sql);
}

// The sum of an expression over a result, 0 where there is no row: SQLite's total(); the server has no
// such function.
QString Dataset::totalOf(const QString& expression) const {
    if (m_con.dialect() == JetDialect::Target::Postgres)
        return QStringLiteral("coalesce(sum(%1), 0)").arg(expression);
    return QStringLiteral("total(%1)").arg(expression);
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
        totals.append(totalOf(def.calculated ? def.sqlExpression : def.name));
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
        return QStringLiteral("select %1 from (%2) as zorvane_r limit %3 offset %4")
            .arg(list, JetDialect::translate(m_sql, m_con.dialect()))
            .arg(rows)
            .arg(first);
    const QString order = JetDialect::reversedOrder(m_orderTerms).join(QStringLiteral(", "));
    QString inner;
    if (m_members.size() == 1) {
        inner = m_members.first() + QStringLiteral(" order by ") + order;
    } else {
        QStringList parts;
        for (int i = 0; i < m_members.size(); ++i)
            parts << QStringLiteral("select *, %1 as zorvane_member from (%2) as zorvane_m%1").arg(i).arg(m_members[i]);
        inner = parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by ") + order +
                QStringLiteral(", zorvane_member desc");
    }
    return QStringLiteral("select %1 from (%2) as zorvane_r limit %3 offset %4")
        .arg(list, inner)
        .arg(rows)
        .arg(std::max(0, after));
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
