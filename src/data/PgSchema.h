#pragma once

#include <QString>
#include <QStringList>

class PgConnection;

// The program's tables on a PostgreSQL server: the tables, widths, checks and indexes of kv.dat (Schema
// describes them once for both), with the server's types. Text columns are citext in the C collation, so
// that they compare and sort as SQLite's NOCASE does (ASCII letters without regard to case, the rest by
// code point); yes/no columns are smallint holding -1/0, as in the file; the meta table holds the version.
namespace PgSchema {

enum class Status {
    Missing, // the database holds no table of its current schema: offer to create the program's tables
    Current, // this program's tables at this version
    Newer,   // written by a newer program: refused
    Foreign, // tables, but not this program's
};
// Reads only. version receives the stored version when there is one.
Status status(PgConnection& con, int* version = nullptr);

// The statements create() runs, in order (for tests and for whoever sets a server up by hand).
QStringList statements();

// Creates every table, index and fixed row on a database without them, in one transaction. Needs the
// citext extension (PostgreSQL's contrib, trusted: a database owner may create it).
void create(PgConnection& con);

// Refuses (DbError, in words for the user) a database that is not this program's at a version it can use:
// one without the tables, one from a newer program, one missing a table or a column.
void check(PgConnection& con);

} // namespace PgSchema
