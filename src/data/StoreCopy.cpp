#include "StoreCopy.h"

#include "Connection.h"
#include "DbError.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "Schema.h"
#include "Transaction.h"

#include <QVariant>
#include <cmath>
#include <libpq-fe.h>

namespace StoreCopy {
namespace {

// The copied tables: every table of the schema but meta, which both sides already hold at one version.
QList<Schema::Table> copiedTables() {
    QList<Schema::Table> out;
    for (const Schema::Table& t : Schema::tables())
        if (t.name != QLatin1String("meta"))
            out << t;
    return out;
}

QString tallyStatement(const Schema::Table& t) {
    const QStringList columns = Schema::columnNames(t);
    const QString summed = columns.contains(QStringLiteral("moneye")) ? QStringLiteral("moneye")
                           : t.autoId                                 ? QStringLiteral("id")
                                                                      : QStringLiteral("0");
    return QStringLiteral("select count(*), coalesce(sum(%1), 0) from %2").arg(summed, t.name);
}

QString selectAll(const Schema::Table& t) {
    return QStringLiteral("select %1 from %2%3")
        .arg(Schema::columnNames(t).join(QStringLiteral(", ")), t.name,
             t.autoId ? QStringLiteral(" order by id") : QString());
}

void compare(const QList<Tally>& source, const QList<Tally>& target) {
    for (qsizetype i = 0; i < source.size(); ++i) {
        const Tally& a = source[i];
        const Tally& b = target.value(i);
        // Sums of the same amounts added in another order may differ in their last bits, never by a cent.
        const bool sumsAgree = std::abs(a.sum - b.sum) <= 1e-9 * std::max(1.0, std::abs(a.sum));
        if (a.table != b.table || a.rows != b.rows || !sumsAgree)
            throw DbError(
                QStringLiteral("复制后的数据与原来的不一致（数据表“%1”：原有 %2 行，合计 %3；复制后 %4 行，合计 %5），"
                               "没有保存任何改变。")
                    .arg(a.table)
                    .arg(a.rows)
                    .arg(a.sum, 0, 'f', 2)
                    .arg(b.rows)
                    .arg(b.sum, 0, 'f', 2));
    }
}

qint64 totalRows(const QList<Tally>& tallies) {
    qint64 n = 0;
    for (const Tally& t : tallies)
        n += t.rows;
    return n;
}

DbError stopped() {
    return DbError(QStringLiteral("复制已停止，没有保存任何改变。"));
}

// One value in COPY's text format: \N for null, and backslash, tab, newline and return escaped.
void appendCopyValue(QByteArray& line, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        line += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::Double) {
        line += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    }
    if (v.typeId() == QMetaType::LongLong) {
        line += QByteArray::number(v.toLongLong());
        return;
    }
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// Ends a COPY (with an error message when it is given up) and takes its result.
void endCopy(pg_conn* conn, const char* failure, const QString& sql) {
    if (PQputCopyEnd(conn, failure) != 1)
        throw pgError(conn, nullptr, sql);
    DbError error(QString{});
    bool failed = false;
    while (PGresult* r = PQgetResult(conn)) {
        if (!failed && PQresultStatus(r) != PGRES_COMMAND_OK) {
            error = pgError(conn, r, sql);
            failed = true;
        }
        PQclear(r);
    }
    if (failure)
        throw stopped();
    if (failed)
        throw error;
}

void copyTableToServer(Connection& file, PgConnection& server, const Schema::Table& t, qint64& done, qint64 total,
                       const Progress& progress) {
    const QStringList columns = Schema::columnNames(t);
    const QString sql = QStringLiteral("copy %1 (%2) from stdin").arg(t.name, columns.join(QStringLiteral(", ")));
    pg_conn* conn = server.handle();
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const DbError error = pgError(conn, r, sql);
        PQclear(r);
        throw error;
    }
    PQclear(r);
    Statement read = file.prepareNative(selectAll(t));
    QByteArray chunk;
    try {
        while (read.step()) {
            for (int i = 0; i < columns.size(); ++i) {
                if (i)
                    chunk += '\t';
                appendCopyValue(chunk, read.value(i));
            }
            chunk += '\n';
            if (++done % 1000 == 0) {
                if (progress && !progress(done, total)) {
                    endCopy(conn, "stopped", sql);
                    throw stopped(); // not reached: endCopy throws
                }
            }
            if (chunk.size() > (1 << 20)) {
                if (PQputCopyData(conn, chunk.constData(), int(chunk.size())) != 1)
                    throw pgError(conn, nullptr, sql);
                chunk.clear();
            }
        }
    } catch (const DbError& e) {
        // A COPY still open takes the session's every next command as data: end it before anything else.
        if (PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
            try {
                endCopy(conn, "failed", sql);
            } catch (...) {
            }
        }
        throw;
    }
    if (!chunk.isEmpty() && PQputCopyData(conn, chunk.constData(), int(chunk.size())) != 1)
        throw pgError(conn, nullptr, sql);
    endCopy(conn, nullptr, sql);
}

} // namespace

QList<Tally> tallies(Connection& file) {
    QList<Tally> out;
    for (const Schema::Table& t : copiedTables()) {
        Statement st = file.prepareNative(tallyStatement(t));
        st.step();
        out << Tally{t.name, st.int64(0), st.real(1)};
    }
    return out;
}

QList<Tally> tallies(PgConnection& server) {
    QList<Tally> out;
    for (const Schema::Table& t : copiedTables()) {
        PgStatement st = server.prepareNative(tallyStatement(t));
        st.step();
        out << Tally{t.name, st.int64(0), st.real(1)};
    }
    return out;
}

QList<Tally> toServer(Connection& file, PgConnection& server, const Progress& progress) {
    PgSchema::check(server);
    // The file read in one transaction: counts and rows of one moment, and no other program writes meanwhile.
    Transaction reading(file);
    const QList<Tally> source = tallies(file);
    const qint64 total = totalRows(source);
    PgTransaction tx(server);
    // Only a database as a new schema leaves it: its administrator and its login switch, which the copy replaces.
    for (const Tally& t : tallies(server)) {
        const bool fixedRow = t.table == QLatin1String("users") || t.table == QLatin1String("flagg");
        if (t.rows > (fixedRow ? 1 : 0))
            throw DbError(
                QStringLiteral("服务器上的数据库已经有数据（数据表“%1”），只能复制到新建的空数据库中。").arg(t.table));
    }
    server.execNative(QStringLiteral("delete from users"));
    server.execNative(QStringLiteral("delete from flagg"));
    qint64 done = 0;
    for (const Schema::Table& t : copiedTables()) {
        copyTableToServer(file, server, t, done, total, progress);
        // New rows continue after the copied ids, as the file's own numbering would.
        if (t.autoId)
            server.execNative(QStringLiteral("select setval(pg_get_serial_sequence('%1', 'id'), "
                                             "coalesce((select max(id) from %1), 0) + 1, false)")
                                  .arg(t.name));
    }
    compare(source, tallies(server));
    if (progress && !progress(total, total))
        throw stopped();
    tx.commit();
    // The planner's statistics now, not when autovacuum gets to it: until then it would guess the new tables
    // empty and choose plans that suit no household of twenty years. Only a convenience.
    try {
        server.execNative(QStringLiteral("analyze"));
    } catch (const DbError&) {
    }
    return source;
}

QList<Tally> toFile(PgConnection& server, const QString& path, const QString& key, const Progress& progress) {
    PgSchema::check(server);
    QList<Tally> source;
    Schema::createFile(path, key, [&](const QString& temp) {
        Connection file;
        file.open(temp, key);
        // The whole copy is one transaction: with the default page cache the indexes of a large table spill
        // encrypted pages to disk again and again (minutes instead of seconds for a million records).
        file.execNative(QStringLiteral("pragma cache_size = -262144"));
        // The server read in one snapshot: tallies and rows of the same moment, whatever other PCs write.
        server.execNative(QStringLiteral("begin transaction isolation level repeatable read, read only"));
        try {
            Transaction tx(file);
            file.execNative(QStringLiteral("delete from users"));
            file.execNative(QStringLiteral("delete from flagg"));
            qint64 done = 0;
            source = tallies(server);
            const qint64 total = totalRows(source);
            for (const Schema::Table& t : copiedTables()) {
                const QStringList columns = Schema::columnNames(t);
                QStringList marks;
                for (int i = 1; i <= columns.size(); ++i)
                    marks << QStringLiteral("?%1").arg(i);
                Statement insert = file.prepareNative(
                    QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(t.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
                PgStatement read = server.prepareNative(selectAll(t));
                while (read.step()) {
                    for (int i = 0; i < columns.size(); ++i)
                        insert.bind(i + 1, read.value(i));
                    insert.step();
                    insert.reset();
                    if (++done % 1000 == 0 && progress && !progress(done, total))
                        throw stopped();
                }
            }
            compare(source, tallies(file));
            if (progress && !progress(total, total))
                throw stopped();
            tx.commit();
        } catch (...) {
            server.rollback();
            throw;
        }
        server.rollback();
        file.close();
    });
    return source;
}

} // namespace StoreCopy
