#include "Schema.h"

#include "SchemaTables.h"

#include "Connection.h"
#include "DbError.h"
#include "Passwords.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace Schema {

void create(Connection& con) {
    Transaction tx(con);
    for (const QString& st : SchemaTables::createStatements())
        con.execNative(st);
    con.execNative(QStringLiteral("insert into users (id, username, truename, psw, qx) "
                                  "values (1, 'admin', '管理员', :psw, -1)"),
                   {{QStringLiteral("psw"), Passwords::hash(QStringLiteral("807254"))}});
    // The program starts without a login until someone asks for one.
    con.execNative(QStringLiteral("insert into flagg (flagname, flagg) values ('dl', 0)"));
    con.execNative(QStringLiteral("insert into meta (name, value) values ('schema_version', :v)"),
                   {{QStringLiteral("v"), QString::number(Version)}});
    tx.commit();
}

void createFile(const QString& path, const QString& key, const std::function<void(const QString&)>& beforeRename) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("文件已经存在，不会覆盖：%1").arg(QDir::toNativeSeparators(path)));
    // Made under another name in the same folder and renamed when complete: a failure never leaves a
    // half-made file under the real name.
    const QString temp = QStringLiteral("%1.new-%2").arg(path).arg(QCoreApplication::applicationPid());
    auto removeTemp = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(temp + QLatin1String(suffix));
    };
    removeTemp();
    try {
        {
            Connection con;
            con.open(temp, key, true);
            create(con);
            con.close();
        }
        if (beforeRename)
            beforeRename(temp);
        // QFile::rename never replaces an existing file: one that appeared meanwhile is kept.
        if (!QFile::rename(temp, path))
            throw DbError(QStringLiteral("无法建立数据库文件：%1").arg(QDir::toNativeSeparators(path)));
    } catch (...) {
        removeTemp();
        throw;
    }
}

void check(Connection& con) {
    SchemaTables::check(con.handle());
}

void upgrade(Connection& con) {
    SchemaTables::upgrade(con.handle());
}

} // namespace Schema
