#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// The tables of kv.dat, the rows the program relies on, and the schema version.
namespace Schema {

// 1: the first. 2: indexes on (datee, moneye), so that a period's sum reads an index alone.
// 3: the trash table, where deleted records wait to be restored.
// 4: the bill import's rules (billrules) and the transaction numbers it has imported (billimported).
constexpr int Version = 4;

// Creates every table, index and fixed row on an empty database, in one transaction.
void create(Connection& con);

// Writes a new kv.dat at path with the key. Refuses (DbError) when the file already exists. The file is
// made under a temporary name and renamed when complete; beforeRename (tests) runs on the temporary path.
void createFile(const QString& path, const QString& key,
                const std::function<void(const QString& tempPath)>& beforeRename = {});

// Checks an open file, reading only: its schema version (a file without the version table or from a
// newer program is refused; an older one would be upgraded in one transaction), then every table and
// column. A failure is a DbError with the reason in Chinese.
void check(Connection& con);

// Brings a checked file of an older version up to this one, each step in one transaction. Opening a
// writable file runs it; a read-only file is used as it is.
void upgrade(Connection& con);
// Runs before an upgrade that has work to do (building indexes on a large file can take seconds), so that
// the program can say why the start takes longer this once.
extern std::function<void()> upgradeStarting;

// The shape of every table, for the statements each store writes from it (kv.dat's here, the server's in
// PgSchema). Text: width > 0 is declared and enforced, nocase compares without regard to case (as Jet does).
// A column that is not checked keeps whatever its source held (the trash's copies).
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

// The Chinese name of a column, for messages about its value.
QString columnLabel(const QString& column);

} // namespace Schema
