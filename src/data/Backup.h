#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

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

// Writes a consistent copy of the open database through the engine's backup interface, keyed with key,
// and returns its path. A half-written copy never carries a backup's name. Throws DbError.
QString write(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& at);
// Removes all but the newest keep backups.
void prune(const QString& folder, int keep = Keep);

} // namespace Backup
