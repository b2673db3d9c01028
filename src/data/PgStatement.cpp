/*
 * Runs statements on a libpq session in the way a SQLite statement is used: prepare, bind, step
 * and read columns. The constructor rewrites :name parameters as $n, prepares the text under a
 * name that is unique to its session, and reads the result's column names and type oids. bind
 * keeps each value as text. The first step runs the statement: a query on a reader, or inside a
 * writer's transaction, is read through a cursor in batches of FetchRows, and anything else runs
 * at once. PgSession is shared by all statements on one connection: its mutex, its nextName
 * counter and its openCursors count coordinate them. A reader's first cursor opens a
 * repeatable-read transaction, and closing its last cursor rolls that transaction back. pgError
 * and readable turn server failures into messages for the user, keeping the server's text as
 * detail.
 */
#include "PgStatement.h"

#include "Format.h"
#include "JetDialect.h"
#include "Schema.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>

namespace {

// Rows fetched from a cursor at once: few enough to stay small, many enough that round trips do not count.
constexpr int FetchRows = 2000;

// Type oids of the server's built-in types (pg_type.dat); they never change.
enum Oid : unsigned {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    NumericOid = 1700,
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A null result means no reply came, which is told as a lost connection. The specific SQLSTATEs
// are tested first. The 08 and 57 classes, and a connection whose status is bad, are tested only
// after them, and anything else falls to the generic message.
QString readable(const pg_result* result, pg_conn* conn) {
    if (!result)
        return QStringLiteral("与数据库服务器的连接已断开，数据未改变。");
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString code = QString::fromLatin1(state ? state : "");
    const auto field = [result](int which) {
        const char* v = PQresultErrorField(result, which);
        return QString::fromUtf8(v ? v : "");
    };
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return QStringLiteral("数据库正被其他程序占用，请稍后再试。");
    if (code == QLatin1String("23502"))
        return QStringLiteral("“%1”不能为空，未保存。").arg(Schema::columnLabel(field(PG_DIAG_COLUMN_NAME)));
    if (code == QLatin1String("23514")) {
        // The checks carry the names the SQLite file gives them: len_COLUMN_WIDTH, date_COLUMN, num_COLUMN.
        static const QRegularExpression check(QStringLiteral("^(len|date|num)_([a-z]+)(?:_(\\d+))?$"));
        const auto m = check.match(field(PG_DIAG_CONSTRAINT_NAME));
        if (m.hasMatch()) {
            const QString label = Schema::columnLabel(m.captured(2));
            if (m.captured(1) == QLatin1String("len"))
                return QStringLiteral("“%1”的内容超过 %2 个字符，未保存。").arg(label, m.captured(3));
            if (m.captured(1) == QLatin1String("date"))
                return QStringLiteral("“%1”不是有效的日期，未保存。").arg(label);
            return QStringLiteral("“%1”不是有效的数字，未保存。").arg(label);
        }
    }
    // Date format errors are reported against the datee column, whatever column caused them.
    if (code == QLatin1String("22007") || code == QLatin1String("22008"))
        return QStringLiteral("“%1”不是有效的日期，未保存。").arg(Schema::columnLabel(QStringLiteral("datee")));
    if (code == QLatin1String("22P02") || code == QLatin1String("22003"))
        return QStringLiteral("输入的值不是有效的数字或日期，未保存。");
    if (code == QLatin1String("53100"))
        return QStringLiteral("数据库服务器的磁盘已满，无法保存。");
    if (code == QLatin1String("25006"))
        return QStringLiteral("数据库服务器只允许查看，不能保存。");
    if (code == QLatin1String("42501"))
        return QStringLiteral("数据库服务器上的这个用户没有这项操作的权限。");
    if (code == QLatin1String("P0001"))
        return field(PG_DIAG_MESSAGE_PRIMARY); // a trigger's own refusal was written for the user's eyes
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57")) ||
        (conn && PQstatus(conn) == CONNECTION_BAD))
        return QStringLiteral("与数据库服务器的连接已断开，数据未改变。");
    return QStringLiteral("数据库操作没有完成，数据未改变。");
}

// Every parameter goes to the server as text. A QDateTime keeps only its date, and a bool becomes
// -1 or 0 as the yes/no columns hold. A double is written with 17 significant digits so it reads
// back as the same double: 0.1 becomes "0.10000000000000001". A NUL is refused because libpq reads
// parameters as C strings, which would end there.
QByteArray textOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return Format::isoDate(value.toDate()).toUtf8();
    case QMetaType::QDateTime:
        return Format::isoDate(value.toDateTime().date()).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArray("-1") : QByteArray("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            throw DbError(QStringLiteral("金额不是有效的数字，未保存。"));
        return QByteArray::number(v, 'g', 17);
    }
    default: {
        const QString s = value.toString();
        if (s.contains(QChar(0)))
            throw DbError(JetDialect::nulMessage());
        return s.toUtf8();
    }
    }
}

} // namespace

// The cancel object is taken while the connection is known, and stays null when the connection is
// null.
PgSession::PgSession(pg_conn* c) : conn(c), cancel(c ? PQgetCancel(c) : nullptr) {}

PgSession::~PgSession() {
    if (cancel)
        PQfreeCancel(cancel);
    if (conn)
        PQfinish(conn);
}

// This does not lock the session's mutex, so another thread can call it while a statement is
// waiting on the server. PQcancel's error text is not used.
void PgStatement::interrupt() {
    if (!m_session || !m_session->cancel)
        return;
    char error[256];
    PQcancel(m_session->cancel, error, int(sizeof error));
}

// The detail joins the server's message (or the connection's, when there is no result), the
// SQLSTATE and the statement text. The user's text comes from readable.
DbError pgError(pg_conn* conn, const pg_result* result, const QString& sql) {
    QString detail = QString::fromUtf8(result ? PQresultErrorMessage(result)
                                       : conn ? PQerrorMessage(conn)
                                              : "")
                         .trimmed();
    if (result) {
        if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            detail += QStringLiteral("（SQLSTATE %1）").arg(QString::fromLatin1(state));
    }
    if (!sql.trimmed().isEmpty())
        detail += QLatin1Char('\n') + sql.trimmed();
    return DbError(readable(result, conn), detail);
}

// Meant for commands without parameters. A result with rows is accepted too, so a command such as
// "select pg_advisory_xact_lock(..)" succeeds. The result is cleared before throwing.
void pgCommand(PgSession& session, const QString& sql) {
    PGresult* r = PQexec(session.conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const DbError error = pgError(session.conn, r, sql);
        PQclear(r);
        throw error;
    }
    PQclear(r);
}

// Makes one pass over the text. Quoted strings and names, comments, dollar-quoted strings and ::
// casts are copied unchanged. Each :name becomes $k, where k is one more than the name's index in
// names, and a repeated name reuses its number. For example, "a = :x or b = :y or c = :x" becomes
// "a = $1 or b = $2 or c = $1", with names [x, y].
QString PgStatement::numbered(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto copyUntil = [&](qsizetype end) {
        out += sql.mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted string or name; a doubled quote stands for one. E'..' strings also escape with a backslash.
            const bool backslash = c == QLatin1Char('\'') && i > 0 && sql[i - 1].toLower() == QLatin1Char('e') &&
                                   (i < 2 || !isWordChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < n) {
                if (backslash && sql[j] == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated string or name is copied through to the end of the text.
            copyUntil(std::min(j + 1, n));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            copyUntil(end < 0 ? n : end);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == QLatin1Char('$') && (i == 0 || !isWordChar(sql[i - 1]))) {
            // A dollar-quoted string: $tag$ ... $tag$ (a $ followed by digits is a number placeholder).
            qsizetype j = i + 1;
            // A tag is read up to its first digit or non-word character. So "$1" stops at once and
            // only the '$' is copied, while "$fn$" is copied through its closing "$fn$".
            while (j < n && isWordChar(sql[j]) && !sql[j].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                copyUntil(end < 0 ? n : end + tag.size());
            } else {
                copyUntil(i + 1);
            }
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            copyUntil(i + 2); // a cast
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype k = names->indexOf(name);
            if (k < 0) {
                names->append(name);
                k = names->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(k + 1);
            i = j;
        } else {
            qsizetype j = i + 1;
            // The last branch always advances at least one character. It stops before any
            // character that may start one of the tokens above.
            while (j < n && !QStringLiteral("'\"-/$:").contains(sql[j]))
                ++j;
            copyUntil(j);
        }
    }
    return out;
}

PgStatement::PgStatement(std::shared_ptr<PgSession> session, const QString& sql)
    : m_session(std::move(session)), m_sql(sql) {
    if (!m_session || !m_session->conn)
        throw DbError(QStringLiteral("数据库没有打开，无法执行操作。"));
    m_text = numbered(sql, &m_params);
    m_values.resize(size_t(m_params.size()));
    // Every parameter starts as null, so one that is never bound is sent as SQL null.
    m_isNull.assign(size_t(m_params.size()), true);
    // Holding the session's mutex keeps the name counter and these round trips from interleaving
    // with another statement on the same connection.
    const std::lock_guard lock(m_session->mutex);
    m_name = "zs" + QByteArray::number(++m_session->nextName);
    pg_conn* conn = m_session->conn;
    PGresult* r = PQprepare(conn, m_name.constData(), m_text.toUtf8().constData(), int(m_params.size()), nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const DbError error = pgError(conn, r, sql);
        PQclear(r);
        // Clearing the name keeps release from deallocating a statement that was never prepared.
        // After a failed describe, release does deallocate it.
        m_name.clear();
        throw error;
    }
    PQclear(r);
    // The columns are known before the first step, as a prepared SQLite statement has them.
    r = PQdescribePrepared(conn, m_name.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const DbError error = pgError(conn, r, sql);
        PQclear(r);
        release();
        throw error;
    }
    m_returnsRows = PQnfields(r) > 0;
    // Only a query can be a cursor (an insert with returning, say, cannot).
    const QString head = m_text.trimmed().left(7).toLower();
    m_cursorable = head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with")) ||
                   head.startsWith(QLatin1String("values")) || head.startsWith(QLatin1String("("));
    for (int i = 0; i < PQnfields(r); ++i) {
        m_columns << QString::fromUtf8(PQfname(r, i));
        m_types << PQftype(r, i);
    }
    PQclear(r);
}

PgStatement::~PgStatement() {
    release();
}

PgStatement::PgStatement(PgStatement&& other) noexcept
    : m_session(std::move(other.m_session)), m_sql(std::move(other.m_sql)), m_text(std::move(other.m_text)),
      m_name(std::move(other.m_name)), m_cursor(std::move(other.m_cursor)), m_returnsRows(other.m_returnsRows),
      m_cursorable(other.m_cursorable), m_params(std::move(other.m_params)), m_values(std::move(other.m_values)),
      m_isNull(std::move(other.m_isNull)), m_columns(std::move(other.m_columns)), m_types(std::move(other.m_types)),
      m_result(std::exchange(other.m_result, nullptr)), m_row(other.m_row), m_ran(other.m_ran), m_done(other.m_done),
      m_changes(other.m_changes) {
    // The moved-from object no longer owns the prepared name or the cursor, so its destructor
    // neither deallocates nor closes them.
    other.m_name.clear();
    other.m_cursor.clear();
}

void PgStatement::release() {
    if (!m_session) {
        PQclear(m_result);
        m_result = nullptr;
        return;
    }
    const std::lock_guard lock(m_session->mutex);
    try {
        closeCursor();
    } catch (...) {
        // Ending a statement must not throw: the server drops the cursor with the session or the transaction.
    }
    PQclear(m_result);
    m_result = nullptr;
    // In a failed transaction the server refuses every command until rollback, so the prepared
    // statement is left in place there. It is also left when the connection is gone.
    if (!m_name.isEmpty() && m_session && m_session->conn && PQstatus(m_session->conn) == CONNECTION_OK &&
        PQtransactionStatus(m_session->conn) != PQTRANS_INERROR)
        PQclear(PQexec(m_session->conn, ("deallocate " + m_name).constData()));
    m_name.clear();
}

bool PgStatement::hasParameter(const QString& name) const {
    return m_params.contains(name);
}

void PgStatement::bind(const QString& name, const QVariant& value) {
    const qsizetype index = m_params.indexOf(name);
    if (index < 0)
        throw DbError(QStringLiteral("SQL 语句没有参数 %1").arg(name));
    bind(int(index) + 1, value);
}

// The conversion happens at bind time, so textOf's refusals (a NUL, a non-finite number) are
// thrown here rather than at step.
void PgStatement::bind(int index, const QVariant& value) {
    if (index < 1 || index > m_params.size())
        throw DbError(QStringLiteral("SQL 语句没有第 %1 个参数").arg(index));
    const bool null = value.isNull() || !value.isValid();
    m_values[size_t(index - 1)] = null ? QByteArray() : textOf(value);
    m_isNull[size_t(index - 1)] = null;
}

// Clears the previous run's state first. Null parameters are passed as null pointers, which libpq
// sends as SQL null.
void PgStatement::run() {
    const std::lock_guard lock(m_session->mutex);
    m_ran = true;
    m_done = false;
    m_row = -1;
    m_changes = 0;
    PQclear(m_result);
    m_result = nullptr;
    std::vector<const char*> values(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_isNull[i] ? nullptr : m_values[i].constData();
    pg_conn* conn = m_session->conn;
    // A select is read through a cursor, in batches, on a reader and within a transaction of the writer
    // (where a cursor can live); anything else (and a select outside a transaction on the writer) at once.
    if (m_returnsRows && m_cursorable && (m_session->reader || PQtransactionStatus(conn) == PQTRANS_INTRANS)) {
        // One snapshot for every cursor open on a reader; the last one to close ends it.
        if (m_session->reader && m_session->openCursors == 0 && PQtransactionStatus(conn) == PQTRANS_IDLE)
            pgCommand(*m_session, QStringLiteral("begin transaction isolation level repeatable read, read only"));
        // Cursor names share the statement counter, for example "zc7", so they are unique within
        // the session.
        const QByteArray cursor = "zc" + QByteArray::number(++m_session->nextName);
        // DECLARE needs the query's text, so this sends the numbered text with the values rather
        // than executing the prepared name.
        const QByteArray declare = "declare " + cursor + " no scroll cursor for " + m_text.toUtf8();
        PGresult* r =
            PQexecParams(conn, declare.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const DbError error = pgError(conn, r, m_sql);
            PQclear(r);
            // When the declare fails and no other cursor is open, rolling back returns the reader
            // to idle, ending the transaction that was just begun.
            if (m_session->reader && m_session->openCursors == 0)
                PQclear(PQexec(conn, "rollback"));
            throw error;
        }
        PQclear(r);
        m_cursor = cursor;
        // The count is raised before the first fetch, so a query with no rows, whose fetch closes
        // the cursor at once, brings the count back to what it was.
        ++m_session->openCursors;
        fetch();
        return;
    }
    PGresult* r = PQexecPrepared(conn, m_name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const DbError error = pgError(conn, r, m_sql);
        PQclear(r);
        m_done = true;
        throw error;
    }
    // PQcmdTuples gives an empty string for commands without a count, which atoi turns into 0.
    m_changes = std::atoi(PQcmdTuples(r));
    // lastInsertId reads this flag to skip its savepoint once the session has inserted.
    if (std::strncmp(PQcmdStatus(r), "INSERT", 6) == 0)
        m_session->inserted = true;
    m_result = r;
}

// Replaces the current batch with the next one of up to FetchRows rows, using for example "fetch
// forward 2000 from zc3". An empty batch closes the cursor.
void PgStatement::fetch() {
    const std::lock_guard lock(m_session->mutex);
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    const QByteArray sql = "fetch forward " + QByteArray::number(FetchRows) + " from " + m_cursor;
    PGresult* r = PQexec(m_session->conn, sql.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const DbError error = pgError(m_session->conn, r, m_sql);
        PQclear(r);
        m_done = true;
        throw error;
    }
    m_result = r;
    if (PQntuples(r) == 0)
        closeCursor(); // read to its end: the snapshot goes, as a finished SQLite read lets go of its own
}

// The name is emptied first, so a second call, or one after a throw, does nothing. On a reader,
// the last cursor rolls back the read-only transaction, which ends its snapshot. On a writer, the
// cursor is closed by name only inside a healthy transaction; otherwise ending the transaction
// drops it.
void PgStatement::closeCursor() {
    if (m_cursor.isEmpty())
        return;
    const QByteArray cursor = std::exchange(m_cursor, QByteArray());
    if (!m_session || !m_session->conn)
        return;
    const std::lock_guard lock(m_session->mutex);
    --m_session->openCursors;
    pg_conn* conn = m_session->conn;
    if (PQstatus(conn) != CONNECTION_OK)
        return;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (m_session->reader && m_session->openCursors == 0) {
        // Ending the read-only transaction drops every cursor of it.
        if (status != PQTRANS_IDLE)
            pgCommand(*m_session, QStringLiteral("rollback"));
    } else if (status == PQTRANS_INTRANS) {
        pgCommand(*m_session, QStringLiteral("close ") + QString::fromLatin1(cursor));
    }
}

// Example with 4500 rows: batches of 2000, 2000 and 500 are read, then an empty fetch closes the
// cursor and step returns false. A command without rows leaves an empty result, so its first step
// returns false.
bool PgStatement::step() {
    if (!m_ran)
        run();
    if (m_done || !m_result)
        return false;
    if (++m_row < PQntuples(m_result))
        return true;
    if (!m_cursor.isEmpty()) {
        fetch();
        if (m_result && PQntuples(m_result) > 0) {
            m_row = 0;
            return true;
        }
    }
    m_done = true;
    return false;
}

// Every parameter goes back to null, so bindings do not carry over to the next run. The next step
// runs the statement again.
void PgStatement::reset() {
    closeCursor();
    PQclear(m_result);
    m_result = nullptr;
    m_ran = false;
    m_done = false;
    m_row = -1;
    std::fill(m_isNull.begin(), m_isNull.end(), true);
}

int PgStatement::columnCount() const {
    return int(m_columns.size());
}

QString PgStatement::columnName(int i) const {
    return m_columns.value(i);
}

// Maps the server's type oids to the type names SQLite declares. Any unlisted type, text and
// citext among them, is TEXT.
QString PgStatement::declaredType(int i) const {
    switch (m_types.value(i)) {
    case Int2Oid:
        return QStringLiteral("BOOLEAN"); // yes/no columns are the schema's only smallint columns
    case Int4Oid:
    case Int8Oid:
        return QStringLiteral("INTEGER");
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QStringLiteral("DOUBLE");
    case DateOid:
        return QStringLiteral("DATE");
    case BoolOid:
        return QStringLiteral("BOOLEAN");
    default:
        return QStringLiteral("TEXT");
    }
}

// Returns null for SQL null and for any row or column out of range, so the accessors below then
// return their empty values.
const char* PgStatement::cell(int i) const {
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result) || i < 0 || i >= PQnfields(m_result))
        return nullptr;
    if (PQgetisnull(m_result, m_row, i))
        return nullptr;
    return PQgetvalue(m_result, m_row, i);
}

bool PgStatement::isNull(int i) const {
    return cell(i) == nullptr;
}

// A bool's text 't' reads as -1, as the yes/no columns hold. Text that is not a number gives 0
// through strtoll.
qint64 PgStatement::int64(int i) const {
    const char* v = cell(i);
    if (!v)
        return 0;
    if (m_types.value(i) == BoolOid)
        return *v == 't' ? -1 : 0;
    return std::strtoll(v, nullptr, 10);
}

double PgStatement::real(int i) const {
    // from_chars: the server writes a point whatever the program's locale says.
    const char* v = cell(i);
    double d = 0.0;
    if (v)
        std::from_chars(v, v + PQgetlength(m_result, m_row, i), d);
    return d;
}

QByteArray PgStatement::utf8(int i) const {
    const char* v = cell(i);
    return v ? QByteArray(v, PQgetlength(m_result, m_row, i)) : QByteArray();
}

std::string_view PgStatement::utf8View(int i) const {
    const char* v = cell(i);
    return v ? std::string_view(v, size_t(PQgetlength(m_result, m_row, i))) : std::string_view();
}

QString PgStatement::text(int i) const {
    const char* v = cell(i);
    return v ? QString::fromUtf8(v, PQgetlength(m_result, m_row, i)) : QString();
}

QVariant PgStatement::value(int i) const {
    if (isNull(i))
        return {};
    // Integer types and bool become qint64, with true as -1. Floating-point and numeric types
    // become double. Dates and everything else stay as text, with dates in the ISO form the
    // session's datestyle gives.
    switch (m_types.value(i)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case BoolOid:
        return QVariant(int64(i));
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QVariant(real(i));
    default:
        return QVariant(text(i));
    }
}
