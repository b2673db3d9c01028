#include "PgConnection.h"

#include "JetDialect.h"
#include "PgSchema.h"

#include <libpq-fe.h>
#include <vector>

namespace {

// A write waits this long for a lock another session holds, as a SQLite writer waits for the file.
constexpr int LockTimeoutMs = 5000;

QString serverName(const StoreSettings& s) {
    return QStringLiteral("%1:%2").arg(s.host).arg(s.port);
}

} // namespace

PgConnection::PgConnection() = default;

PgConnection::~PgConnection() {
    close();
}

std::shared_ptr<PgSession> PgConnection::newSession(bool reader) {
    QStringList keys = m_settings.keywords();
    QStringList vals = m_settings.values();
    if (!m_password.isEmpty()) {
        keys << QStringLiteral("password");
        vals << m_password;
    }
    std::vector<QByteArray> k;
    std::vector<QByteArray> v;
    for (const QString& s : keys)
        k.push_back(s.toUtf8());
    for (const QString& s : vals)
        v.push_back(s.toUtf8());
    std::vector<const char*> kp;
    std::vector<const char*> vp;
    for (size_t i = 0; i < k.size(); ++i) {
        kp.push_back(k[i].constData());
        vp.push_back(v[i].constData());
    }
    kp.push_back(nullptr);
    vp.push_back(nullptr);
    auto session = std::make_shared<PgSession>(PQconnectdbParams(kp.data(), vp.data(), 0));
    pg_conn* conn = session->conn;
    if (!conn)
        throw DbError(QStringLiteral("内存不足，无法连接数据库服务器。"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString said = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        const QString where = serverName(m_settings);
        // libpq gives no error code for a refused start, only the server's words (in English unless the
        // server was set to another language); the cases a user can act on are told apart by them.
        if (PQconnectionNeedsPassword(conn)) {
            m_passwordNeeded = true;
            throw DbError(QStringLiteral("数据库服务器 %1 要求输入用户“%2”的密码。").arg(where, m_settings.user), said);
        }
        if (said.contains(QLatin1String("password authentication failed")) ||
            (PQconnectionUsedPassword(conn) && said.contains(QLatin1String("authentication"))))
            throw DbError(
                QStringLiteral("数据库服务器 %1 拒绝了用户“%2”：用户名或密码不对。").arg(where, m_settings.user), said);
        if (said.contains(QLatin1String("database")) && said.contains(QLatin1String("does not exist")))
            throw DbError(QStringLiteral("数据库服务器 %1 上没有数据库“%2”。").arg(where, m_settings.database), said);
        if (said.contains(QLatin1String("role")) && said.contains(QLatin1String("does not exist")))
            throw DbError(QStringLiteral("数据库服务器 %1 上没有用户“%2”。").arg(where, m_settings.user), said);
        throw DbError(QStringLiteral("无法连接数据库服务器 %1，请检查服务器名称、端口和网络。").arg(where), said);
    }
    session->reader = reader;
    // ISO dates whatever the server's default; a lock wait as long as kv.dat's busy timeout; readers never write.
    QString setup = QStringLiteral("set datestyle = 'ISO, YMD'; set lock_timeout = %1; "
                                   "set standard_conforming_strings = on; set client_min_messages = warning")
                        .arg(LockTimeoutMs);
    if (reader)
        setup += QStringLiteral("; set default_transaction_read_only = on");
    pgCommand(*session, setup);
    return session;
}

void PgConnection::connect(const StoreSettings& settings, const QString& password) {
    close();
    if (!settings.server)
        throw DbError(QStringLiteral("没有指定数据库服务器。"));
    m_settings = settings;
    m_password = password;
    m_passwordNeeded = false;
    try {
        m_session = newSession(false);
    } catch (...) {
        m_password.clear();
        throw;
    }
}

void PgConnection::open(const StoreSettings& settings, const QString& password) {
    connect(settings, password);
    try {
        PgSchema::check(*this);
    } catch (...) {
        close();
        throw;
    }
}

void PgConnection::close() {
    // A statement still holding a reader keeps its session until it goes; the rest end here.
    m_readers.clear();
    m_session.reset();
    m_password.clear();
}

pg_conn* PgConnection::handle() const {
    if (!m_session)
        throw DbError(QStringLiteral("数据库没有打开，无法执行操作。"));
    return m_session->conn;
}

// A session the server or the network ended (a restart, a laptop's sleep) is replaced by a new one when next
// needed: the statement that met the loss was refused with its message, the next one works again.
void PgConnection::reviveWriter() {
    handle();
    if (PQstatus(m_session->conn) != CONNECTION_OK)
        m_session = newSession(false);
}

std::shared_ptr<PgSession> PgConnection::idleReader() {
    handle();
    // A statement still holding a lost reader keeps it until it goes; it is never handed out again.
    std::erase_if(m_readers, [](const auto& r) { return PQstatus(r->conn) != CONNECTION_OK; });
    for (const auto& reader : m_readers)
        if (reader->openCursors == 0)
            return reader;
    m_readers.push_back(newSession(true));
    return m_readers.back();
}

void PgConnection::keepSpareReader() {
    if (m_session &&
        std::none_of(m_readers.begin(), m_readers.end(), [](const auto& r) { return r->openCursors == 0; }))
        m_readers.push_back(newSession(true));
}

PgStatement PgConnection::prepareNative(const QString& sql) {
    if (!inTransaction())
        reviveWriter();
    return PgStatement(m_session, sql);
}

PgStatement PgConnection::prepare(const QString& jetSql) {
    return prepareNative(JetDialect::translate(jetSql, JetDialect::Target::Postgres));
}

PgStatement PgConnection::prepareReadNative(const QString& sql) {
    return PgStatement(idleReader(), sql);
}

PgStatement PgConnection::prepareRead(const QString& jetSql) {
    return prepareReadNative(JetDialect::translate(jetSql, JetDialect::Target::Postgres));
}

int PgConnection::execNative(const QString& sql, const QVariantMap& params) {
    PgStatement st = prepareNative(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        st.bind(it.key(), it.value());
    while (st.step()) {
    }
    return st.changes();
}

int PgConnection::exec(const QString& jetSql, const QVariantMap& params) {
    return execNative(JetDialect::translate(jetSql, JetDialect::Target::Postgres), params);
}

QVariant PgConnection::scalar(const QString& jetSql, const QVariantMap& params) {
    PgStatement st = prepare(jetSql);
    for (auto it = params.begin(); it != params.end(); ++it)
        st.bind(it.key(), it.value());
    return st.step() ? st.value(0) : QVariant();
}

qint64 PgConnection::lastInsertId() {
    handle();
    // lastval() fails in a session that has inserted nothing yet (0 then, as SQLite says); within a
    // transaction that failure would end the transaction, so it runs under a savepoint there.
    // Once this session has inserted, lastval() cannot fail for that reason: one round trip, no savepoint (a
    // bill of thousands of rows asks for it after every row).
    const bool tx = inTransaction() && !m_session->inserted;
    if (tx)
        pgCommand(*m_session, QStringLiteral("savepoint zorvane_lastval"));
    PGresult* r = PQexec(m_session->conn, "select lastval()");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const bool noInsertYet = !ok && state && QByteArray(state) == "55000";
    const qint64 id = ok ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
    const DbError error = ok || noInsertYet ? DbError(QString()) : pgError(m_session->conn, r);
    PQclear(r);
    if (tx)
        pgCommand(*m_session, ok ? QStringLiteral("release savepoint zorvane_lastval")
                                 : QStringLiteral("rollback to savepoint zorvane_lastval"));
    if (!ok && !noInsertYet)
        throw error;
    return id;
}

void PgConnection::beginTransaction() {
    reviveWriter();
    if (inTransaction())
        throw DbError(QStringLiteral("还有未完成的保存，请稍后再试。"));
    pgCommand(*m_session, QStringLiteral("begin"));
    try {
        pgCommand(*m_session, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(WriteLock));
    } catch (...) {
        PQclear(PQexec(m_session->conn, "rollback"));
        throw;
    }
}

void PgConnection::commit() {
    handle();
    pgCommand(*m_session, QStringLiteral("commit"));
}

void PgConnection::rollback() {
    if (inTransaction())
        pgCommand(*m_session, QStringLiteral("rollback"));
}

bool PgConnection::inTransaction() const {
    // A lost session holds no transaction any more (its status is "unknown").
    return m_session && PQstatus(m_session->conn) == CONNECTION_OK &&
           PQtransactionStatus(m_session->conn) != PQTRANS_IDLE;
}
