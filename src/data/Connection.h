#pragma once

#include "Statement.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <vector>

struct sqlite3;

// The one SQLCipher connection of the program. Statements come in the Jet dialect (exec, query)
// or in SQLite's own (execNative, prepareNative). Every write goes through one handle; reads that may
// stay open (a dataset's cursor, its sums) go through reader handles on the same file, so an open
// result keeps its snapshot while others write and no write has to wait for a result to be read.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file (or creates one when create is set), sets the key and proves it with a read.
    void open(const QString& path, const QString& key, bool create = false);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs a statement that returns no rows; returns the number of rows changed.
    int exec(const QString& jetSql, const QVariantMap& params = {});
    int execNative(const QString& sql, const QVariantMap& params = {});
    Statement prepare(const QString& jetSql);
    Statement prepareNative(const QString& sql);
    // Statements that only read and may stay open while others write (a dataset's cursor). Each runs on
    // a reader handle that no other unfinished statement holds, so it sees every committed write.
    Statement prepareRead(const QString& jetSql);
    Statement prepareReadNative(const QString& sql);
    // Opens another reader when every one holds an unfinished result, so that the next read (a save's
    // after-post refresh, say) does not wait for a new handle's key derivation. Called when a large
    // result stays open, where the user waits anyway.
    void keepSpareReader();

    // Copies committed pages from the write-ahead log into the file, as far as open reads allow, so that
    // a copy of the file alone holds every committed save.
    void checkpoint();
    // True when the file or its folder cannot be written: reads work, every write is refused.
    bool isReadOnly() const { return m_readOnly; }
    // First column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString& jetSql, const QVariantMap& params = {});

    qint64 lastInsertId() const;

    // Prefer the scoped Transaction (Transaction.h) to these.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    sqlite3* handle() const;

private:
    void openReader(const QString& key);
    sqlite3* openReaderHandle();
    sqlite3* idleReader();
    static bool readerIsIdle(sqlite3* reader);

    sqlite3* m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
    QByteArray m_key;                    // for reader handles opened later
    std::vector<sqlite3*> m_readHandles; // the first is opened with the file, more when all are busy
};

// Turns an engine error into a message for the user (constraint names become field names).
QString readableDbError(sqlite3* db, int code);
