#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
class PgStatement;

// One prepared statement of the store in use, finalized when it goes out of scope: on kv.dat a SQLite
// statement (already in SQLite's dialect), on a server a PgStatement (in the server's). Callers see one
// interface whichever store it runs on.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    explicit Statement(PgStatement&& server);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Another statement (in the same dialect) on this one's handle or session: while this one runs, the
    // other reads the very snapshot it reads.
    Statement sibling(const QString& sql) const;
    // Stops what runs on this statement's handle or session, from any thread; the statement then fails.
    void interrupt();
    // Rows the last write of this statement changed.
    int changes() const;

    // Binds by ":name"; dates go in as ISO text, booleans as -1/0. A non-finite number is refused.
    void bind(const QString& name, const QVariant& value);
    void bind(int index, const QVariant& value); // 1-based
    bool hasParameter(const QString& name) const;

    bool step(); // true while a row is there
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString declaredType(int i) const;
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QByteArray utf8(int i) const;
    // The text of a column without a copy: valid until the next step, reset or read of that column.
    std::string_view utf8View(int i) const;
    QVariant value(int i) const;                    // by the stored type
    sqlite3_stmt* handle() const { return m_stmt; } // null on a server
    bool isServer() const { return m_pg != nullptr; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
    std::unique_ptr<PgStatement> m_pg;
};
