#pragma once

#include "DbError.h"
#include "PgStatement.h"
#include "StoreSettings.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

// The program's accounts on a PostgreSQL server, offering what Connection offers for kv.dat: statements in
// the Jet dialect (exec, prepare, prepareRead) or in the server's own (the Native ones), named parameters,
// transactions, scalar and lastInsertId. Every write goes through one session; reads that may stay open
// (a dataset's cursor) go through reader sessions, each open result in a snapshot of its own, so no
// write waits for a result to be read to its end.
//
// Waiting for another PC: a write that meets a row or lock another session holds waits up to a few
// seconds, then is refused with the message kv.dat gives when another program holds the file. A
// transaction takes the accounts' write lock when it begins (as SQLite's "begin immediate" takes the
// file's), so writes that belong together (a new code and its insert) never interleave with another PC's.
class PgConnection {
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects and checks the schema (PgSchema::check); nothing on the server changes. A database without
    // the schema is refused here: connect() alone, PgSchema::status() and PgSchema::create() make one.
    void open(const StoreSettings& settings, const QString& password = {});
    // Connects only. Refusals in words for the user: server unreachable, password wanted or wrong,
    // database missing. passwordNeeded() tells the caller to ask for one and try again.
    void connect(const StoreSettings& settings, const QString& password = {});
    void close();
    bool isOpen() const { return m_session != nullptr; }
    bool passwordNeeded() const { return m_passwordNeeded; }
    const StoreSettings& settings() const { return m_settings; }

    int exec(const QString& jetSql, const QVariantMap& params = {});
    int execNative(const QString& sql, const QVariantMap& params = {});
    PgStatement prepare(const QString& jetSql);
    PgStatement prepareNative(const QString& sql);
    PgStatement prepareRead(const QString& jetSql);
    PgStatement prepareReadNative(const QString& sql);
    void keepSpareReader();

    // First column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString& jetSql, const QVariantMap& params = {});
    // The id the last insert of this connection's writer was given.
    qint64 lastInsertId();

    // Prefer the scoped Transaction (Transaction.h) to these.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    pg_conn* handle() const;

    // The advisory lock a transaction holds while it runs, for tests that hold it from outside.
    static constexpr qint64 WriteLock = 0x5a6f7276; // "Zorv"

private:
    std::shared_ptr<PgSession> newSession(bool reader);
    std::shared_ptr<PgSession> idleReader();
    void reviveWriter();

    StoreSettings m_settings;
    QString m_password; // in memory for the reader sessions only, never written anywhere
    std::shared_ptr<PgSession> m_session;
    std::vector<std::shared_ptr<PgSession>> m_readers;
    bool m_passwordNeeded = false;
};
