#include "Backup.h"

#include "DbError.h"
#include "EngineErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Backup {
namespace {

const QRegularExpression& namePattern() {
    static const QRegularExpression re(QStringLiteral("^kv-(\\d{8})-\\d{6}\\.dat$"));
    return re;
}

constexpr int PagesPerStep = 2048;

void copyInto(sqlite3* source, const QByteArray& key, const QString& target, const Progress& progress = {}) {
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(dest, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) {
        // The file is made here, so "cannot open" means the folder is missing or not writable.
        const DbError error = (rc & 0xff) == SQLITE_CANTOPEN ? DbError(QStringLiteral("文件夹不存在或没有写入权限。"),
                                                                       QString::fromUtf8(sqlite3_errstr(rc)))
                                                             : EngineErrors::engineError(dest, rc);
        sqlite3_close(dest);
        throw error;
    }
    if (progress) {
        try {
            copyDatabase(source, dest, progress);
        } catch (...) {
            sqlite3_close(dest);
            throw;
        }
        sqlite3_close(dest);
        return;
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b) {
        rc = sqlite3_errcode(dest);
    } else {
        // All pages in one step: one read snapshot of the source, so the copy is consistent even
        // while another program writes.
        rc = sqlite3_backup_step(b, -1);
        const int finish = sqlite3_backup_finish(b);
        if (rc == SQLITE_DONE)
            rc = finish;
    }
    if (rc != SQLITE_OK) {
        const DbError error = EngineErrors::engineError(dest, rc);
        sqlite3_close(dest);
        throw error;
    }
    sqlite3_close(dest);
}

// A copy being written is marked by a lock of its own, held from before the engine opens the file until
// after it has its final name, so that the start of another copy never takes it for a leftover, not even
// in the moments the engine holds no lock on it. An open-file-description lock: the engine closing its
// own descriptor of the file does not drop it.
class InProgress {
public:
    explicit InProgress(const QString& part)
        : m_fd(::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd < 0)
            return;
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        ::fcntl(m_fd, F_OFD_SETLK, &lock);
    }
    ~InProgress() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

private:
    int m_fd;
};

const QStringList& sideSuffixes() {
    static const QStringList suffixes{QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

bool processAlive(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Any lock on the file, of any process (this one's included): a copy is being written. When that cannot
// be told, the file counts as in use.
bool inUse(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // the whole file and beyond, where the engine keeps its lock bytes
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

void renameOver(const QString& part, const QString& target) {
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw DbError(QStringLiteral("无法写入 %1").arg(QDir::toNativeSeparators(target)));
    }
}

} // namespace

QString folderFor(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backup"));
}

QString fileName(const QDateTime& at) {
    return QStringLiteral("kv-%1.dat").arg(at.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QStringList list(const QString& folder) {
    QStringList names;
    const QStringList all = QDir(folder).entryList({QStringLiteral("kv-*.dat")}, QDir::Files, QDir::Name);
    for (const QString& name : all)
        if (namePattern().match(name).hasMatch())
            names << name;
    return names;
}

QDate newestDay(const QString& folder) {
    const QStringList names = list(folder);
    if (names.isEmpty())
        return {};
    return QDate::fromString(namePattern().match(names.last()).captured(1), QStringLiteral("yyyyMMdd"));
}

QString write(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& at,
              const Progress& progress) {
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("无法建立备份文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(fileName(at));
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    const InProgress marked(part);
    try {
        copyInto(source, key, part, progress);
    } catch (const DbError& e) {
        QFile::remove(part);
        throw DbError(QStringLiteral("无法写入备份 %1：%2").arg(QDir::toNativeSeparators(target), e.message()));
    }
    // rename() replaces a backup of the same second; the part file only ever becomes a whole backup.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw DbError(QStringLiteral("无法写入备份 %1").arg(QDir::toNativeSeparators(target)));
    }
    return target;
}

void copyDatabase(sqlite3* source, sqlite3* dest, const Progress& progress) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b)
        throw EngineErrors::engineError(dest, sqlite3_errcode(dest));
    int rc = SQLITE_OK;
    bool stopped = false;
    int waits = 0;
    do {
        rc = sqlite3_backup_step(b, PagesPerStep);
        // Another program holds a lock: wait a little, as the busy timeout of every handle does.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 100) {
            sqlite3_sleep(50);
            rc = SQLITE_OK;
        }
        const int total = sqlite3_backup_pagecount(b);
        if ((rc == SQLITE_OK || rc == SQLITE_DONE) && progress &&
            !progress(total - sqlite3_backup_remaining(b), total) && rc != SQLITE_DONE)
            stopped = true;
    } while (rc == SQLITE_OK && !stopped);
    // An unfinished copy is rolled back by finish: dest keeps what it held.
    const int finish = sqlite3_backup_finish(b);
    if (stopped)
        throw DbError(QStringLiteral("已取消，没有做任何改动。"));
    if (rc != SQLITE_DONE)
        throw EngineErrors::engineError(dest, rc);
    if (finish != SQLITE_OK)
        throw EngineErrors::engineError(dest, finish);
}

void writeFile(sqlite3* source, const QByteArray& key, const QString& target, const Progress& progress) {
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    const InProgress marked(part);
    try {
        copyInto(source, key, part, progress ? progress : Progress([](int, int) { return true; }));
    } catch (const DbError& e) {
        QFile::remove(part);
        throw DbError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(target), e.message()));
    }
    renameOver(part, target);
}

std::function<void(const Job&)> Job::blockCopied;

Job::Job(sqlite3* source, bool fileAlone, const QByteArray& key, const QString& target)
    : m_source(source), m_fileAlone(fileAlone), m_key(key), m_target(target) {
    m_thread = std::thread([this] { run(); });
}

Job::~Job() {
    stop();
    wait();
}

void Job::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

int Job::percent() const {
    const qint64 total = m_total;
    return total > 0 ? int(m_done * 100 / total) : 0;
}

void Job::run() {
    // Behind the window's thread for the processor: on a busy machine the copy takes longer, the window
    // does not.
    ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    const QString part = m_target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        {
            const InProgress marked(part);
            if (blockCopied)
                blockCopied(*this);
            if (m_stop)
                throw DbError(QString());
            if (m_fileAlone) {
                copyFile(part);
            } else {
                copyInto(m_source, m_key, part, [this](int done, int total) {
                    m_done = done;
                    m_total = total;
                    if (blockCopied)
                        blockCopied(*this);
                    return !m_stop;
                });
            }
            // rename() replaces a backup of the same second; the part file only ever becomes a whole backup.
            if (!m_stop &&
                std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_target).constData()) != 0)
                throw DbError(QStringLiteral("写好的副本无法改为备份的文件名。"));
        }
        if (m_stop)
            QFile::remove(part);
        else
            prune(QFileInfo(m_target).absolutePath());
    } catch (const DbError& e) {
        QFile::remove(part);
        if (!m_stop)
            m_error = QStringLiteral("无法写入备份 %1：%2").arg(QDir::toNativeSeparators(m_target), e.message());
    }
    sqlite3_close_v2(m_source); // ends the read, and with it the hold on checkpoints
    m_source = nullptr;
    m_finished = true;
}

// Reads through the engine's own descriptor of the file: opening and closing another one would drop every
// lock the process holds on it.
void Job::copyFile(const QString& part) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        throw DbError(QStringLiteral("无法读取数据库文件。"));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throw EngineErrors::engineError(m_source, rc);
    m_total = size;
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(QStringLiteral("文件夹不存在或没有写入权限。"), out.errorString());
    constexpr qint64 Block = 1 << 20;
    QByteArray block(Block, Qt::Uninitialized);
    for (qint64 at = 0; at < size && !m_stop;) {
        const int n = int(qMin(Block, size - at));
        rc = file->pMethods->xRead(file, block.data(), n, at);
        if (rc != SQLITE_OK)
            throw EngineErrors::engineError(m_source, rc);
        if (out.write(block.constData(), n) != n)
            throw DbError(QStringLiteral("写入出错，可能是磁盘已满。"), out.errorString());
        at += n;
        m_done = at;
        if (blockCopied)
            blockCopied(*this);
    }
    // On the disk before it takes a backup's name.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw DbError(QStringLiteral("写入出错，可能是磁盘已满。"), out.errorString());
    out.close();
}

void prune(const QString& folder, int keep) {
    const QStringList names = list(folder);
    for (int i = 0; i < names.size() - keep; ++i)
        QFile::remove(QDir(folder).filePath(names[i]));
}

QString restoreCopyPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("restore-%1.tmp").arg(QCoreApplication::applicationPid()));
}

QStringList removeLeftovers(const QString& folder) {
    static const QRegularExpression restoreCopy(QStringLiteral("^restore-(\\d{1,10})\\.tmp$"));
    static const QRegularExpression part(QStringLiteral("^.+\\.dat\\.part$"));
    const QDir dir(folder);
    // Each leftover with its journals; a journal whose file is already gone counts as that file's.
    QStringList bases;
    for (QString name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString& suffix : sideSuffixes())
            if (name.endsWith(suffix))
                name.chop(suffix.size());
        if (!bases.contains(name))
            bases << name;
    }
    QStringList removed;
    for (const QString& base : bases) {
        const QRegularExpressionMatch copy = restoreCopy.match(base);
        if (copy.hasMatch()) {
            if (processAlive(copy.captured(1).toLongLong()))
                continue;
        } else if (!part.match(base).hasMatch() || inUse(dir.filePath(base))) {
            continue;
        }
        for (const QString& suffix : QStringList{QString()} + sideSuffixes())
            if (QFile::remove(dir.filePath(base + suffix)))
                removed << base + suffix;
    }
    return removed;
}

} // namespace Backup
