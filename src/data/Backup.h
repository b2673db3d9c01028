#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

// Daily copies of kv.dat in the backup folder beside it, named kv-YYYYMMDD-HHMMSS.dat, still encrypted.
namespace Backup {

constexpr int Keep = 30;

// <folder of the database>/backup
QString folderFor(const QString& databasePath);
QString fileName(const QDateTime& at);
// The backups in a folder, oldest first (their names sort by time).
QStringList list(const QString& folder);
// The day of the newest backup, or an invalid date when there is none.
QDate newestDay(const QString& folder);

// Told how many pages of a copy are done out of how many; returns false to stop the copy.
using Progress = std::function<bool(int done, int total)>;

// Writes a consistent copy of the open database through the engine's backup interface, keyed with key,
// and returns its path. A half-written copy never carries a backup's name. Throws DbError. With progress,
// the copy goes in steps and can be stopped.
QString write(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& at,
              const Progress& progress = {});

// Copies every page of source into dest (both keyed alike) in steps, telling progress after each. A copy
// stopped by progress throws DbError and leaves dest as it was: the engine rolls the unfinished copy back.
// Another program writing the source meanwhile makes the engine start over, so the copy stays consistent.
void copyDatabase(sqlite3* source, sqlite3* dest, const Progress& progress);
// A copy of the open database at a path the user chose (replaced when it exists), keyed with key. Written
// under another name and renamed when complete: a stopped or failed copy leaves nothing at target.
void writeFile(sqlite3* source, const QByteArray& key, const QString& target, const Progress& progress);

// Removes all but the newest keep backups.
void prune(const QString& folder, int keep = Keep);

// The duplicate a restore reads from, in folder: restore-PID.tmp, named after the process that makes it.
QString restoreCopyPath(const QString& folder);

// Removes from folder what a run killed in the middle of a backup or a restore left there: half-written
// copies (*.dat.part) and restore duplicates (restore-PID.tmp), each with its journals (-journal, -wal,
// -shm). Kept, because another running copy of the program may be using them: a duplicate whose process
// is alive, and a copy that some process holds locked (every copy in progress is). Returns the names
// removed. Run at start, before this process writes any copy of its own.
QStringList removeLeftovers(const QString& folder);

} // namespace Backup
