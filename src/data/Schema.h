#pragma once

#include "ColumnLabel.h"
#include "SchemaTables.h"

#include <QString>
#include <functional>

class Connection;

// A new kv.dat with the rows the program relies on; the check and upgrade of a file (see SchemaTables).
namespace Schema {

constexpr int Version = SchemaTables::Version;
using ::columnLabel;
using SchemaTables::upgradeStarting;
// The description of the tables, for the server's schema and the copy between stores.
using SchemaTables::Column;
using SchemaTables::columnNames;
using SchemaTables::indexStatements;
using SchemaTables::Table;
using SchemaTables::tables;

// Creates every table, index and fixed row on an empty database, in one transaction.
void create(Connection& con);

// Writes a new kv.dat at path with the key. Refuses (DbError) when the file already exists. The file is
// made under a temporary name and renamed when complete; beforeRename (tests) runs on the temporary path.
void createFile(const QString& path, const QString& key,
                const std::function<void(const QString& tempPath)>& beforeRename = {});

// SchemaTables::check and upgrade on the connection's handle.
void check(Connection& con);
void upgrade(Connection& con);

} // namespace Schema
