#pragma once

#include <QList>
#include <QString>
#include <functional>

class Connection;
class PgConnection;

// Moving the accounts between the two stores: every table of kv.dat onto a server database that has the
// program's tables and nothing else yet, and every table of a server into a new kv.dat. Each copy is one
// transaction (or one new file, renamed into place when complete); ids are kept, so a copy and its source
// hold the same records under the same numbers. Before the copy is committed, each table's row count and
// amount total (the sum of ids where a table has no amount) are compared on both sides; any difference, an
// error or a stop through progress leaves the target as it was.
namespace StoreCopy {

struct Tally {
    QString table;
    qint64 rows = 0;
    double sum = 0; // moneye where the table has it, else id
};

// Called with rows copied so far and rows in all; returning false stops the copy.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Copies the open file into the server. The server database must hold the current schema and no record,
// dictionary entry or user beyond the ones a new schema has. Returns the tallies (the same on both sides).
QList<Tally> toServer(Connection& file, PgConnection& server, const Progress& progress = {});

// Writes a new kv.dat at path with the key from the server's tables. Refuses an existing file.
QList<Tally> toFile(PgConnection& server, const QString& path, const QString& key, const Progress& progress = {});

// The tallies of either store, for showing them and for tests.
QList<Tally> tallies(Connection& file);
QList<Tally> tallies(PgConnection& server);

} // namespace StoreCopy
