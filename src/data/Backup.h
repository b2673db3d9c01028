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

} // namespace Backup
