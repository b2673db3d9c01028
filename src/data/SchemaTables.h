#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

// The tables of kv.dat, checked and upgraded on the engine's handle as the connection opens a file (before
// anything in it may change). Making a new file is Schema's.
namespace SchemaTables {

// 1: the first. 2: indexes on (datee, moneye), so that a period's sum reads an index alone.
// 3: the trash table, where deleted records wait to be restored.
constexpr int Version = 3;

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
