#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

// One session with the server. Shared by its connection and the statements prepared on it, so that a
// statement outliving its connection's close still ends cleanly (the session goes with the last of them).
// A session is used by one thread at a time: a dataset's sums and pages run on other threads on its cursor's
// session (as SQLite serialises a handle's statements), so every round trip holds the session's mutex.
struct PgSession {
    explicit PgSession(pg_conn* c);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    pg_conn* conn = nullptr;
    pg_cancel* cancel = nullptr;      // asks the server to stop the running command; usable from any thread
    bool reader = false;              // runs only reads, each in a snapshot of its own (see PgStatement)
    std::atomic<int> openCursors = 0; // a reader with an open cursor is never handed out again until it ends
    quint64 nextName = 0;             // names of prepared statements and cursors on this session
    bool inserted = false;            // an insert ran on it, so lastval() has a value
    std::recursive_mutex mutex;
};

// Runs one command on a session; its result must be a success. Throws the readable DbError otherwise.
void pgCommand(PgSession& session, const QString& sql);

// One prepared statement in PostgreSQL's dialect, as Statement is for SQLite: parameters by ":name" (turned
// into $1.. here, outside quotes and comments), step through the rows, read columns. Values are sent and
// read as text, so the server converts them by the column's type: dates as ISO text, yes/no as -1/0.
// On a reader session a select runs as a cursor in a repeatable-read transaction, fetched in batches:
// an open result keeps its snapshot while others write, and a large one is never held whole in memory.
// Within a transaction of the writer a select is a cursor too; outside one it is read whole at once.
class PgStatement {
public:
    PgStatement(std::shared_ptr<PgSession> session, const QString& sql);
    ~PgStatement();
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;
    PgStatement(PgStatement&& other) noexcept;

    // Binds by ":name"; dates go in as ISO text, booleans as -1/0. A non-finite number is refused.
    void bind(const QString& name, const QVariant& value);
    void bind(int index, const QVariant& value); // 1-based, in the order the names first appear
    bool hasParameter(const QString& name) const;

    bool step(); // true while a row is there; the first step runs the statement
    void reset();
    // Rows a write changed (insert, update, delete), once it has run.
    int changes() const { return m_changes; }
    // The session it runs on, for another statement that must read the same snapshot.
    std::shared_ptr<PgSession> session() const { return m_session; }
    // Asks the server to stop what runs on this statement's session (from any thread).
    void interrupt();

    int columnCount() const;
    QString columnName(int i) const;
    // The column's type in the words Statement uses: INTEGER, DOUBLE, DATE, BOOLEAN, TEXT.
    QString declaredType(int i) const;
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QByteArray utf8(int i) const;
    std::string_view utf8View(int i) const;
    QVariant value(int i) const; // by the column's type

    // The statement's text with $n for each name, and the names in their order (for tests).
    static QString numbered(const QString& sql, QStringList* names);

private:
    void run();
    void fetch();
    void closeCursor();
    void release();
    const char* cell(int i) const;

    std::shared_ptr<PgSession> m_session;
    QString m_sql;
    QString m_text;      // with $n for the names
    QByteArray m_name;   // the prepared statement on the server
    QByteArray m_cursor; // non-empty while a cursor is open
    bool m_returnsRows = false;
    bool m_cursorable = false; // a query, which can be read through a cursor
    QStringList m_params;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_isNull;
    QStringList m_columns;
    QList<unsigned> m_types;
    pg_result* m_result = nullptr;
    int m_row = -1;
    bool m_ran = false;
    bool m_done = false;
    int m_changes = 0;
};

// Turns a failed result (or a failed connection when result is null) into a message for the user, with
// the server's own words and the statement as its detail.
DbError pgError(pg_conn* conn, const pg_result* result, const QString& sql = {});
