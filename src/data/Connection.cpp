#include "Connection.h"

#include "Backup.h"
#include "CipherKey.h"
#include "DbError.h"
#include "EngineErrors.h"
#include "Format.h"
#include "JetDialect.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "SchemaTables.h"
#include "StoreSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writers of another process wait this long for each other instead of failing at once.
constexpr int BusyTimeoutMs = 5000;

// Whether two names lead to one file however they are spelt: "./kv.dat", "../folder/kv.dat", a symbolic or
// a hard link. A name that does not exist yet is compared as a cleaned absolute path.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa = {};
    struct stat sb = {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The database file itself or one of the engine's side files beside it.
bool isLiveFile(const QString& name, const QString& database) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (sameFile(name, database + QLatin1String(suffix)))
            return true;
    return false;
}

// QFile::copy writes a qt_temp.XXXXXX of its own first, which a kill would leave under a name nobody
// knows; the restore's duplicate is written under its own name from the start.
bool copyWhole(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            return out.flush();
        if (out.write(block.constData(), n) != n)
            return false;
    }
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Runs a checkpoint without waiting for other processes: whatever their open reads hold stays in the log.
void checkpointNow(sqlite3* db, int mode) {
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, nullptr, mode, nullptr, nullptr);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
}

// year(), month() and day() of stored ISO date text, as Jet has them; null stays null.
void datePart(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QDate d = Format::parseDate(QString::fromUtf8(text));
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto part = reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, part == 0 ? d.year() : part == 1 ? d.month() : d.day());
}

void registerFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "year", 1, flags, reinterpret_cast<void*>(0), datePart, nullptr, nullptr);
    sqlite3_create_function(db, "month", 1, flags, reinterpret_cast<void*>(1), datePart, nullptr, nullptr);
    sqlite3_create_function(db, "day", 1, flags, reinterpret_cast<void*>(2), datePart, nullptr, nullptr);
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

void Connection::openServer(const StoreSettings& settings, const QString& password) {
    close();
    auto server = std::make_unique<PgConnection>();
    server->open(settings, password);
    m_pg = std::move(server);
}

void Connection::openServer(std::unique_ptr<PgConnection> connected) {
    close();
    PgSchema::check(*connected);
    m_pg = std::move(connected);
}

bool Connection::isOpen() const {
    return m_db != nullptr || (m_pg && m_pg->isOpen());
}

QString Connection::storeDescription() const {
    if (m_pg)
        return m_pg->settings().description();
    return QStringLiteral("本机文件 %1").arg(QFileInfo(m_path).fileName());
}

QString Connection::readOnlyMessage() {
    return EngineErrors::readOnlyMessage();
}

std::function<bool(const QString&)> Connection::writableProbe;

bool Connection::writable(const QString& path) {
    if (writableProbe)
        return writableProbe(path);
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QByteArray Connection::checkFile(const QString& path) const {
    // The engine would take a missing or empty file for a new database and write one: refuse both here.
    const QFileInfo fi(path);
    if (!fi.exists())
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(nativePath(path)));
    if (fi.isDir())
        throw DbError(QStringLiteral("“%1”是一个文件夹，不是数据库文件。").arg(nativePath(path)));
    if (!fi.isFile())
        throw DbError(QStringLiteral("“%1”不是普通文件。").arg(nativePath(path)));
    if (fi.size() == 0)
        throw DbError(QStringLiteral("数据库文件是空的（0 字节），其中没有任何数据。"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("数据库文件无法读取：%1").arg(f.errorString()));
    // Every file of this program is encrypted; a plain SQLite header means some other program's file.
    const QByteArray head = f.read(CipherKey::SaltBytes);
    if (head == QByteArray("SQLite format 3", 16))
        throw DbError(QStringLiteral("数据库文件没有加密，不是本程序的文件。"));
    return head;
}

sqlite3* Connection::openHandle(bool create) const {
    const QFileInfo fi(m_path);
    QByteArray uri = QUrl::fromLocalFile(fi.absoluteFilePath()).toEncoded();
    if (m_readOnly)
        uri += "?immutable=1";
    const int flags = SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX |
                      (m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, m_key.constData(), int(m_key.size()));
    if (rc != SQLITE_OK) {
        const DbError error = EngineErrors::engineError(db, rc);
        sqlite3_close(db);
        throw error;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    registerFunctions(db);
    return db;
}

void Connection::open(const QString& path, const QString& key, bool create) {
    close();
    const QFileInfo fi(path);
    // The salt at the head of the file, read before the engine holds any lock on it; a new file gets one
    // chosen here, so that its key too is derived once.
    QByteArray salt;
    if (!create)
        salt = checkFile(path);
    else if (!fi.exists() || fi.size() == 0)
        salt = CipherKey::newSalt();
    m_path = path;
    m_passphrase = key.toUtf8();
    m_key = salt.size() == CipherKey::SaltBytes ? CipherKey::raw(m_passphrase, salt) : m_passphrase;
    // A read-only file or folder: the engine would leave unusable -wal and -shm files behind, so the file is
    // opened as immutable (read only, no locks, no side files).
    m_readOnly = !create && (!writable(fi.absoluteFilePath()) || !writable(fi.absolutePath()));
    try {
        m_db = openHandle(create);
        // Only reads until the key is proven and the schema passed: a refused file stays as it was.
        try {
            Statement(m_db, QStringLiteral("select count(*) from sqlite_master")).step();
        } catch (const DbError& e) {
            throw DbError(e.message().section(QLatin1Char('\n'), 0, 0)); // the reason, not the statement
        }
        if (!create)
            SchemaTables::check(m_db);
        if (!m_readOnly) {
            Statement(m_db, QStringLiteral("pragma journal_mode = wal")).step();
            recover();
            if (!create)
                SchemaTables::upgrade(m_db);
            checkpoint();
        }
        Statement(m_db, QStringLiteral("pragma foreign_keys = off")).step();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        m_readOnly = false;
        throw;
    }
    openReader();
}

void Connection::recover() {
    // A log left by a run that ended without closing goes into the file at once, so that a copy of the
    // file alone is complete again.
    checkpointNow(m_db, SQLITE_CHECKPOINT_TRUNCATE);
}

void Connection::close() {
    if (m_pg) {
        m_pg->close();
        m_pg.reset();
    }
    // A backup still copying is given up: its part file goes, and the next run makes the day's backup.
    if (m_backupJob) {
        m_backupJob->stop();
        m_backupJob.reset();
        if (m_backupTimer)
            m_backupTimer->stop();
        m_backupDay = QDate();
    }
    // close_v2: a dataset still holding a cursor finalizes it later, when it is destroyed.
    for (sqlite3* reader : m_readHandles)
        sqlite3_close_v2(reader);
    m_readHandles.clear();
    m_key.clear();
    m_passphrase.clear();
    if (!m_db)
        return;
    if (!m_readOnly)
        checkpointNow(m_db, SQLITE_CHECKPOINT_TRUNCATE);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_readOnly = false;
}

// Called last in open(), once the writer's own statements are done (an unfinished one would lock the reader
// out); a file that cannot be read a second way is not opened at all.
void Connection::openReader() {
    try {
        m_readHandles.push_back(openReaderHandle());
    } catch (...) {
        close();
        throw;
    }
}

// A second handle on the writer's file, keyed the same way, with the same functions and patience.
// query_only: whatever a reader is given, it never changes the file.
sqlite3* Connection::openReaderHandle() {
    sqlite3* db = openHandle();
    try {
        Statement(db, QStringLiteral("pragma query_only = 1")).step();
        // Proves the key on this handle too, before any dataset relies on it.
        Statement(db, QStringLiteral("select count(*) from sqlite_master")).step();
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

bool Connection::readerIsIdle(sqlite3* reader) {
    for (sqlite3_stmt* s = sqlite3_next_stmt(reader, nullptr); s; s = sqlite3_next_stmt(reader, s))
        if (sqlite3_stmt_busy(s))
            return false;
    return true;
}

void Connection::keepSpareReader() {
    if (m_pg)
        return m_pg->keepSpareReader();
    if (m_db && std::none_of(m_readHandles.begin(), m_readHandles.end(), readerIsIdle))
        m_readHandles.push_back(openReaderHandle());
}

// A reader with no unfinished statement: its next read starts a fresh snapshot. An open cursor pins
// the snapshot of its whole handle, so a busy handle is never shared; another is opened instead.
sqlite3* Connection::idleReader() {
    handle();
    for (sqlite3* reader : m_readHandles)
        if (readerIsIdle(reader))
            return reader;
    m_readHandles.push_back(openReaderHandle());
    return m_readHandles.back();
}

sqlite3* Connection::handle() const {
    if (m_pg)
        throw DbError(QStringLiteral("数据存放在数据库服务器上，没有本机数据文件。"));
    if (!m_db)
        throw DbError(QStringLiteral("数据库没有打开，无法执行操作。"));
    return m_db;
}

Statement Connection::prepareNative(const QString& sql) {
    if (m_pg)
        return Statement(m_pg->prepareNative(sql));
    return Statement(handle(), sql);
}

Statement Connection::prepareReadNative(const QString& sql) {
    if (m_pg)
        return Statement(m_pg->prepareReadNative(sql));
    return Statement(idleReader(), sql);
}

Statement Connection::prepareRead(const QString& jetSql) {
    if (m_pg)
        return Statement(m_pg->prepareRead(jetSql));
    return prepareReadNative(JetDialect::translate(jetSql));
}

void Connection::checkpoint() {
    if (m_pg)
        return;
    if (m_db && !m_readOnly)
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void Connection::beforeWrite() {
    if (m_readOnly)
        throw DbError(readOnlyMessage());
    if (sqlite3_get_autocommit(m_db))
        backupIfDue();
}

void Connection::afterWrite() {
    if (sqlite3_get_autocommit(m_db))
        checkpoint();
}

void Connection::backupIfDue() {
    if (m_backupFolder.isEmpty())
        return;
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    if (m_backupDay == now.date())
        return;
    // The previous day's copy, still running past midnight, is not waited for: a later write starts this day's.
    if (m_backupJob) {
        if (!m_backupJob->finished())
            return;
        finishBackup();
    }
    // Tried once a day at most: a failing backup is reported once and never holds up the saves.
    m_backupDay = now.date();
    if (Backup::newestDay(m_backupFolder) == now.date())
        return;
    try {
        startBackup(now);
    } catch (const DbError& e) {
        if (backupFailed)
            backupFailed(QStringLiteral("今天的自动备份没有成功，数据照常保存。\n%1").arg(e.message()));
    }
}

// Only the start runs on this thread, before the write that caused it: a handle of the backup's own begins
// its read here, so the copy holds the file as it was before that write, whatever is saved meanwhile.
void Connection::startBackup(const QDateTime& at) {
    if (!QDir().mkpath(m_backupFolder))
        throw DbError(QStringLiteral("无法建立备份文件夹 %1").arg(nativePath(m_backupFolder)));
    sqlite3* source = openHandle(); // with the raw key: no key derivation here
    try {
        Statement(source, QStringLiteral("pragma query_only = 1")).step();
        Statement(source, QStringLiteral("begin")).step();
        Statement(source, QStringLiteral("select count(*) from sqlite_master")).step();
    } catch (...) {
        sqlite3_close_v2(source);
        throw;
    }
    // Whether that read sees the file alone: a checkpoint takes in what it can (never past that read), and
    // when the log then holds nothing the file lacks, the read's moment is the file, which no checkpoint
    // may change while the read lasts.
    int logFrames = -1;
    int checkpointed = -1;
    sqlite3_busy_timeout(m_db, 0);
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    const bool fileAlone = rc == SQLITE_OK && logFrames >= 0 && logFrames == checkpointed;
    m_backupJob =
        std::make_unique<Backup::Job>(source, fileAlone, m_key, QDir(m_backupFolder).filePath(Backup::fileName(at)));
    if (!m_backupTimer) {
        m_backupTimer = std::make_unique<QTimer>();
        m_backupTimer->setInterval(100);
        QObject::connect(m_backupTimer.get(), &QTimer::timeout, [this] { pollBackup(); });
    }
    m_backupTimer->start();
    if (backupProgress)
        backupProgress(0);
}

void Connection::pollBackup() {
    if (!m_backupJob) {
        m_backupTimer->stop();
        return;
    }
    if (m_backupJob->finished())
        finishBackup();
    else if (backupProgress)
        backupProgress(m_backupJob->percent());
}

void Connection::waitForBackup() {
    if (!m_backupJob)
        return;
    m_backupJob->wait();
    finishBackup();
}

void Connection::finishBackup() {
    m_backupJob->wait();
    const QString error = m_backupJob->error();
    m_backupJob.reset();
    if (m_backupTimer)
        m_backupTimer->stop();
    if (backupProgress)
        backupProgress(-1);
    if (!error.isEmpty() && backupFailed)
        backupFailed(QStringLiteral("今天的自动备份没有成功，数据照常保存。\n%1").arg(error));
}

void Connection::backupTo(const QString& target, const std::function<bool(int, int)>& progress) {
    if (m_pg)
        throw DbError::refusal(QStringLiteral("数据存放在数据库服务器上：请用“从服务器导出…”把它复制成数据文件。"));
    if (isLiveFile(target, m_path))
        throw DbError::refusal(QStringLiteral("不能把数据备份到正在使用的数据文件本身。"));
    Backup::writeFile(handle(), m_key, target, progress);
}

QString Connection::restoreFrom(const QString& file, const std::function<bool(int, int)>& progress) {
    if (m_pg)
        throw DbError::refusal(QStringLiteral("数据存放在数据库服务器上，不能从备份文件恢复。"));
    handle();
    if (m_readOnly)
        throw DbError(readOnlyMessage());
    if (isLiveFile(file, m_path))
        throw DbError::refusal(QStringLiteral("所选文件就是正在使用的数据文件。"));
    if (inTransaction())
        throw DbError::refusal(QStringLiteral("还有未完成的保存，请稍后再试。"));
    const QString folder = m_backupFolder.isEmpty() ? Backup::folderFor(m_path) : m_backupFolder;
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("无法建立备份文件夹 %1").arg(nativePath(folder)));
    const QString copy = Backup::restoreCopyPath(folder);
    const auto removeCopy = [&copy] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
    };
    removeCopy();
    checkFile(file);
    if (!copyWhole(file, copy))
        throw DbError(QStringLiteral("无法读取所选文件：%1").arg(nativePath(file)));
    QString kept;
    try {
        Connection candidate;
        try {
            candidate.open(copy, QString::fromUtf8(m_passphrase));
        } catch (const DbError& e) {
            throw DbError::refusal(QStringLiteral("所选文件不能用来恢复：%1").arg(e.message()));
        }
        // A backup of the same second (a restore just before this one) is never written over: it holds the
        // data that restore replaced.
        QDateTime at = clock ? clock() : QDateTime::currentDateTime();
        while (QFile::exists(QDir(folder).filePath(Backup::fileName(at))))
            at = at.addSecs(1);
        kept = Backup::write(m_db, m_key, folder, at, progress);
        Backup::copyDatabase(candidate.handle(), m_db, progress);
        candidate.close();
        removeCopy();
    } catch (...) {
        removeCopy();
        throw;
    }
    SchemaTables::check(m_db);
    checkpointNow(m_db, SQLITE_CHECKPOINT_TRUNCATE);
    return kept;
}

Statement Connection::prepare(const QString& jetSql) {
    if (m_pg)
        return Statement(m_pg->prepare(jetSql));
    return prepareNative(JetDialect::translate(jetSql));
}

int Connection::execNative(const QString& sql, const QVariantMap& params) {
    if (m_pg)
        return m_pg->execNative(sql, params);
    sqlite3* db = handle();
    Statement st(db, sql);
    const bool writes = !sqlite3_stmt_readonly(st.handle());
    if (writes)
        beforeWrite();
    for (auto it = params.begin(); it != params.end(); ++it)
        st.bind(it.key(), it.value());
    const bool wasInTransaction = !sqlite3_get_autocommit(db);
    while (st.step()) {
    }
    const int changed = sqlite3_changes(db);
    // A write in autocommit mode, or the end of a transaction, leaves committed pages in the log.
    if (writes || wasInTransaction)
        afterWrite();
    return changed;
}

int Connection::exec(const QString& jetSql, const QVariantMap& params) {
    if (m_pg)
        return m_pg->exec(jetSql, params);
    return execNative(JetDialect::translate(jetSql), params);
}

QVariant Connection::scalar(const QString& jetSql, const QVariantMap& params) {
    if (m_pg)
        return m_pg->scalar(jetSql, params);
    Statement st = prepare(jetSql);
    for (auto it = params.begin(); it != params.end(); ++it)
        st.bind(it.key(), it.value());
    return st.step() ? st.value(0) : QVariant();
}

qint64 Connection::lastInsertId() const {
    if (m_pg)
        return m_pg->lastInsertId();
    return sqlite3_last_insert_rowid(handle());
}

void Connection::beginTransaction() {
    if (m_pg)
        return m_pg->beginTransaction();
    handle();
    beforeWrite();
    execNative(QStringLiteral("begin immediate"));
}

void Connection::commit() {
    if (m_pg)
        return m_pg->commit();
    execNative(QStringLiteral("commit"));
}

bool Connection::inTransaction() const {
    if (m_pg)
        return m_pg->inTransaction();
    return m_db && !sqlite3_get_autocommit(m_db);
}

void Connection::rollback() {
    if (m_pg)
        return m_pg->rollback();
    if (m_db && !sqlite3_get_autocommit(m_db))
        execNative(QStringLiteral("rollback"));
}
