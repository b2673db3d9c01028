#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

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

// A backup copied in a thread of its own while the program goes on saving. It holds the moment its source
// handle's read began: the handle is the job's own, inside a read transaction that the job keeps to the end,
// so the engine lets no later save or checkpoint into what it reads. The copy is written as target.part and
// renamed when complete; stopped or failed, nothing stays in the folder.
class Job {
public:
    // fileAlone: the source's snapshot is the database file alone (every page of it checkpointed), which
    // the open read keeps unchanged, so the file's bytes are copied as they are, still encrypted. Otherwise
    // the engine copies page by page, the copy keyed with key. The job closes source.
    Job(sqlite3* source, bool fileAlone, const QByteArray& key, const QString& target);
    ~Job(); // stops the copy and waits for its thread
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    void stop() { m_stop = true; }
    bool stopping() const { return m_stop; }
    void wait();
    bool finished() const { return m_finished; }
    int percent() const;
    bool copiedFile() const { return m_fileAlone; }
    const QString& target() const { return m_target; }
    // Once finished: why the copy failed, or empty when it was written (or stopped).
    QString error() const { return m_finished ? m_error : QString(); }

    // Called in the job's thread before the copy begins and after each block (tests hold a copy with it).
    static std::function<void(const Job&)> blockCopied;

private:
    void run();
    void copyFile(const QString& part);

    sqlite3* m_source;
    bool m_fileAlone;
    QByteArray m_key;
    QString m_target;
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::thread m_thread;
};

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
