#pragma once

#include "DbError.h"
#include "JetDialect.h"
#include "Statement.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class PgConnection;
struct StoreSettings;
struct sqlite3;
namespace Backup {
class Job;
}

// The program's one connection to its store: the encrypted kv.dat (SQLCipher), or a PostgreSQL server that
// several PCs share (openServer; the work is then PgConnection's). Statements come in the Jet dialect (exec,
// query), translated for the store in use, or in the store's own (execNative, prepareNative; dialect() tells
// which). Everything above this class works the same on both stores.
// On kv.dat: Every write goes through one handle; reads that may
// stay open (a dataset's cursor, its sums) go through reader handles on the same file, so an open
// result keeps its snapshot while others write and no write has to wait for a result to be read.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file (or creates one when create is set). Nothing in an existing file changes
    // before the key is proven and the schema check passed; a file or folder that cannot be written is
    // opened read-only and leaves nothing behind. A leftover write-ahead log is taken into the file.
    void open(const QString& path, const QString& key, bool create = false);
    // Connects to a server database and checks its schema (refused, in the user's words, when it lacks the
    // program's tables or comes from a newer program); nothing on the server changes. On failure the
    // connection stays closed; server-side passwordNeeded() says whether a password would help.
    void openServer(const StoreSettings& settings, const QString& password = {});
    // The same on a server connection already made (the one that settled the password and the tables at start):
    // its schema is checked and it becomes this connection's writer, one connection fewer to wait for.
    void openServer(std::unique_ptr<PgConnection> connected);
    bool isServer() const { return m_pg != nullptr; }
    PgConnection* server() const { return m_pg.get(); }
    JetDialect::Target dialect() const { return m_pg ? JetDialect::Target::Postgres : JetDialect::Target::Sqlite; }
    // What the status bar says of the store: the server and user, or the file.
    QString storeDescription() const;
    // Takes the write-ahead log into the file and closes, as a clean exit does.
    void close();
    bool isOpen() const;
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
    // a copy of the file alone holds every committed save. Runs after every committed write.
    void checkpoint();
    // True when the file or its folder cannot be written: reads work, every write is refused.
    bool isReadOnly() const { return m_readOnly; }
    static QString readOnlyMessage();
    // Whether a path may be written; the file and its folder are asked before opening. Tests replace it
    // to stand for a read-only medium (root writes through any permission bits); unset, access() answers.
    static std::function<bool(const QString& path)> writableProbe;

    // Daily backups: the first write of a day with no backup yet starts a copy of the file as it is before
    // that write into folder (empty: no backups). The copy runs in a thread of its own on a handle of its
    // own while writes go on; close() stops it, leaving no part of it behind. A failed backup never stops a
    // write; it is reported to backupFailed, on this thread, once for the day.
    void setBackupFolder(const QString& folder) { m_backupFolder = folder; }
    const QString& backupFolder() const { return m_backupFolder; }
    std::function<void(const QString& message)> backupFailed;
    // Told on this thread while the day's backup runs: its percentage done, and -1 when it is over.
    std::function<void(int percent)> backupProgress;
    bool backupRunning() const { return m_backupJob != nullptr; }
    // Waits for a running backup to end and reports it (the event loop does that by itself).
    void waitForBackup();
    std::function<QDateTime()> clock; // the time backups are named after; the system clock when unset
    // By hand: a consistent, still encrypted copy of the open file at target (see Backup::writeFile).
    void backupTo(const QString& target, const std::function<bool(int done, int total)>& progress = {});
    // Replaces the data of the open file with those of another copy of it, through the engine, so that
    // every handle (and another program on the same file) sees the change at once. The copy is accepted
    // only when it opens with the key and passes the schema check; it is read from a duplicate, so the
    // chosen file itself never changes. Before anything changes, the current data are kept as a backup in
    // the backup folder; its path is returned. Stopped by progress or failing, the data stay as they were.
    QString restoreFrom(const QString& file, const std::function<bool(int done, int total)>& progress = {});

    // First column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString& jetSql, const QVariantMap& params = {});

    qint64 lastInsertId() const;

    // Prefer the scoped Transaction (Transaction.h) to these.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // The engine's handle of kv.dat (refused on a server).
    sqlite3* handle() const;

private:
    void openReader();
    sqlite3* openReaderHandle();
    sqlite3* idleReader();
    static bool readerIsIdle(sqlite3* reader);
    // Refuses what cannot be this program's file; returns the head of the file (the engine's salt).
    QByteArray checkFile(const QString& path) const;
    // A keyed handle on m_path, read-only (immutable) when m_readOnly: for the writer and any reader.
    sqlite3* openHandle(bool create = false) const;
    static bool writable(const QString& path);
    void recover();
    // Every write passes here first (refused when read-only; the day's backup) and afterWrite() after.
    void beforeWrite();
    void afterWrite();
    void backupIfDue();
    void startBackup(const QDateTime& at);
    void pollBackup();
    void finishBackup();

    sqlite3* m_db = nullptr;
    QString m_path;
    QByteArray m_passphrase;
    QByteArray m_key; // the raw key with the file's salt, for every handle and every copy of the file
    bool m_readOnly = false;
    std::vector<sqlite3*> m_readHandles; // the first is opened with the file, more when all are busy
    QString m_backupFolder;
    QDate m_backupDay; // the day this run found or wrote a backup, or failed to
    std::unique_ptr<Backup::Job> m_backupJob;
    std::unique_ptr<QTimer> m_backupTimer; // watches the job from this thread
    std::unique_ptr<PgConnection> m_pg;    // set while the store is a server
};
