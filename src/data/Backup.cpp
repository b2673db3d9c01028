#include "Backup.h"

#include "DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace Backup {
namespace {

const QRegularExpression& namePattern() {
    static const QRegularExpression re(QStringLiteral("^kv-(\\d{8})-\\d{6}\\.dat$"));
    return re;
}

QString engineError(sqlite3* db, int rc) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

void copyInto(sqlite3* source, const QByteArray& key, const QString& target) {
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    QString error;
    if (rc == SQLITE_OK)
        rc = sqlite3_key(dest, key.constData(), int(key.size()));
    if (rc == SQLITE_OK) {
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
    }
    if (rc != SQLITE_OK)
        error = engineError(dest, rc);
    sqlite3_close(dest);
    if (rc != SQLITE_OK)
        throw DbError(error);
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

QString write(sqlite3* source, const QByteArray& key, const QString& folder, const QDateTime& at) {
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("无法建立备份文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(fileName(at));
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        copyInto(source, key, part);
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

void prune(const QString& folder, int keep) {
    const QStringList names = list(folder);
    for (int i = 0; i < names.size() - keep; ++i)
        QFile::remove(QDir(folder).filePath(names[i]));
}

} // namespace Backup
