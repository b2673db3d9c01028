#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

// The tables of kv.dat, checked and upgraded on the engine's handle as the connection opens a file (before
// anything in it may change). Making a new file is Schema's; the server's tables (PgSchema) are written from
// the same description.
namespace SchemaTables {

// 1: the first. 2: indexes on (datee, moneye), so that a period's sum reads an index alone.
// 3: the trash table, where deleted records wait to be restored.
// 4: the bill import's rules (billrules) and the transaction numbers it has imported (billimported).
constexpr int Version = 4;

// The shape of every table, for the statements each store writes from it. Text: width > 0 is declared and
// enforced, nocase compares without regard to case (as Jet does). A column that is not checked keeps whatever
// its source held (the trash's copies).
struct Column {
    enum class Kind { Text, Date, Money, YesNo, Integer, Key };
    QString name;
    Kind kind = Kind::Text;
    int width = 0;
    bool nocase = true;
    bool checked = true;
    bool notNull = false;
};
struct Table {
    QString name;
    QList<Column> columns;
    bool autoId = true; // an auto-number id before the columns
    int since = 1;      // the schema version that brought the table
};
QList<Table> tables();
QStringList columnNames(const Table& table); // id first when it has one
// "create index [if not exists] NAME on TABLE (COLUMNS)", valid in both stores.
QStringList indexStatements();

// Every table and index of a new file, in the order they are made.
QStringList createStatements();

// Checks an open file, reading only: its schema version (a file without the version table or from a
// newer program is refused; an older one would be upgraded in one transaction), then every table and
// column. A failure is a DbError with the reason in Chinese.
void check(sqlite3* db);

// Brings a checked file of an older version up to this one, each step in one transaction. Opening a
// writable file runs it; a read-only file is used as it is.
void upgrade(sqlite3* db);
// Runs before an upgrade that has work to do (building indexes on a large file can take seconds), so that
// the program can say why the start takes longer this once.
extern std::function<void()> upgradeStarting;

} // namespace SchemaTables
