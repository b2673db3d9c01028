/*
 * Wraps one prepared statement for either store: when m_pg is set every method forwards to the
 * PgStatement, otherwise it works on the SQLite statement prepared on m_db. Failures from prepare,
 * bind and step become a DbError built by EngineErrors from the handle, the result code and the
 * statement's SQL. Callers bind parameters, call step until it returns false, then reset before
 * binding and running it again. Values are written the way the schema's checks expect (dates as
 * ISO text, booleans as -1/0) and read back by their stored type.
 */
#include "Statement.h"

#include "DbError.h"
#include "EngineErrors.h"
#include "Format.h"
#include "JetDialect.h"
#include "PgStatement.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <sqlcipher/sqlite3.h>

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql) {
    // A null handle is refused here, before SQLite is handed it.
    if (!db)
        throw DbError(QStringLiteral("数据库没有打开，无法执行操作。"));
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The DbError is built from the handle first; only then is any partial statement finalized
        // and the error thrown.
        const DbError error = EngineErrors::engineError(db, rc, sql);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
}

Statement::Statement(PgStatement&& server) : m_pg(std::make_unique<PgStatement>(std::move(server))) {}

Statement::~Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// The source's statement pointer is cleared so that only one destructor finalizes it; the SQL text
// is copied.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(other.m_sql), m_pg(std::move(other.m_pg)) {
    other.m_stmt = nullptr;
}

// A SQLite sibling is prepared on the same handle; a server sibling gets a new PgStatement on the
// same session.
Statement Statement::sibling(const QString& sql) const {
    if (m_pg)
        return Statement(PgStatement(m_pg->session(), sql));
    return Statement(m_db, sql);
}

void Statement::interrupt() {
    if (m_pg)
        m_pg->interrupt();
    else if (m_db)
        sqlite3_interrupt(m_db);
}

int Statement::changes() const {
    if (m_pg)
        return m_pg->changes();
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Statement::hasParameter(const QString& name) const {
    if (m_pg)
        return m_pg->hasParameter(name);
    // SQLite's parameter names include the ':' prefix, so it is added here; index 0 means there is
    // no such parameter.
    return sqlite3_bind_parameter_index(m_stmt, (QLatin1Char(':') + name).toUtf8().constData()) > 0;
}

void Statement::bind(const QString& name, const QVariant& value) {
    if (m_pg)
        return m_pg->bind(name, value);
    const int index = sqlite3_bind_parameter_index(m_stmt, (QLatin1Char(':') + name).toUtf8().constData());
    if (index <= 0)
        throw DbError(QStringLiteral("SQL 语句没有参数 %1").arg(name));
    bind(index, value);
}

void Statement::bind(int index, const QVariant& value) {
    if (m_pg)
        return m_pg->bind(index, value);
    int rc = SQLITE_OK;
    // Both a null and an invalid QVariant bind SQL NULL.
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // A QDateTime keeps only its date; the time is dropped before formatting.
            const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            const QByteArray iso = Format::isoDate(d).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is gone when
            // this block ends.
            rc = sqlite3_bind_text(m_stmt, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            // True binds -1 and false 0, the only two values the BOOLEAN columns' check accepts.
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? -1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every integer type goes in as a 64-bit value through toLongLong.
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double v = value.toDouble();
            // NaN and infinity are refused before binding, so such an amount is never stored.
            if (!std::isfinite(v))
                throw DbError::refusal(QStringLiteral("金额不是有效的数字，未保存。"));
            rc = sqlite3_bind_double(m_stmt, index, v);
            break;
        }
        default: {
            const QString string = value.toString();
            // Text with an embedded NUL character is refused before it reaches SQLite.
            if (string.contains(QChar(0)))
                throw DbError::refusal(JetDialect::nulMessage());
            const QByteArray text = string.toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw EngineErrors::engineError(m_db, rc, m_sql);
}

bool Statement::step() {
    if (m_pg)
        return m_pg->step();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is built before the reset, then the statement is reset so that it can be run again
    // after the throw.
    const DbError error = EngineErrors::engineError(m_db, rc, m_sql);
    sqlite3_reset(m_stmt);
    throw error;
}

void Statement::reset() {
    if (m_pg)
        return m_pg->reset();
    sqlite3_reset(m_stmt);
    // A reset keeps earlier bindings, so they are cleared too: a parameter not bound again is NULL
    // on the next run.
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const {
    if (m_pg)
        return m_pg->columnCount();
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const {
    if (m_pg)
        return m_pg->columnName(i);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::declaredType(int i) const {
    if (m_pg)
        return m_pg->declaredType(i);
    const char* t = sqlite3_column_decltype(m_stmt, i);
    // Expression columns have no declared type and give an empty string; names are uppercased for
    // comparison.
    return t ? QString::fromLatin1(t).toUpper() : QString();
}

bool Statement::isNull(int i) const {
    if (m_pg)
        return m_pg->isNull(i);
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

qint64 Statement::int64(int i) const {
    if (m_pg)
        return m_pg->int64(i);
    return sqlite3_column_int64(m_stmt, i);
}

double Statement::real(int i) const {
    if (m_pg)
        return m_pg->real(i);
    return sqlite3_column_double(m_stmt, i);
}

QByteArray Statement::utf8(int i) const {
    if (m_pg)
        return m_pg->utf8(i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return QByteArray(p, sqlite3_column_bytes(m_stmt, i));
}

std::string_view Statement::utf8View(int i) const {
    if (m_pg)
        return m_pg->utf8View(i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    // A NULL value has no text pointer and gives an empty view.
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, i))) : std::string_view();
}

QString Statement::text(int i) const {
    if (m_pg)
        return m_pg->text(i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

QVariant Statement::value(int i) const {
    if (m_pg)
        return m_pg->value(i);
    // Integers come back as qint64 and floats as double; every other storage class is read as
    // text.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(int64(i));
    case SQLITE_FLOAT:
        return QVariant(real(i));
    case SQLITE_NULL:
        return {};
    default:
        return QVariant(text(i));
    }
}
