// The engine's errors in the user's words.
#include "EngineErrors.h"

#include "ColumnLabel.h"

#include <QRegularExpression>
#include <sqlcipher/sqlite3.h>

namespace EngineErrors {

QString readOnlyMessage() {
    return QStringLiteral("数据库文件是只读的，只能查看，不能保存。");
}

QString readableDbError(sqlite3* db, int code) {
    const QString raw = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return QStringLiteral("数据库正被其他程序占用，请稍后再试。");
    if (primary == SQLITE_NOTADB)
        return QStringLiteral("数据库文件无法打开：密码不对，或文件已损坏。");
    if (primary == SQLITE_CORRUPT)
        return QStringLiteral("数据库文件已损坏（不完整或部分内容被改写）。");
    if (primary == SQLITE_CANTOPEN)
        return QStringLiteral("数据库文件无法打开：文件不存在或没有权限。");
    if (primary == SQLITE_READONLY)
        return readOnlyMessage();
    if (primary == SQLITE_FULL)
        return QStringLiteral("磁盘已满，无法保存。");
    // The engine's own words go to the message's detail (engineError): they tell a helper what the device said.
    if (primary == SQLITE_IOERR)
        return QStringLiteral("读写数据库文件时出错，可能是磁盘或存储设备有问题。");
    if (primary == SQLITE_NOMEM)
        return QStringLiteral("内存不足，操作未完成。");
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: \\w+\\.(\\w+)"));
    if (const auto n = notNull.match(raw); n.hasMatch())
        return QStringLiteral("“%1”不能为空，未保存。").arg(columnLabel(n.captured(1)));
    static const QRegularExpression check(
        QStringLiteral("CHECK constraint failed: (len|date|num)_([a-z]+)(?:_(\\d+))?"));
    const auto m = check.match(raw);
    if (m.hasMatch()) {
        const QString label = columnLabel(m.captured(2));
        if (m.captured(1) == QLatin1String("len"))
            return QStringLiteral("“%1”的内容超过 %2 个字符，未保存。").arg(label, m.captured(3));
        if (m.captured(1) == QLatin1String("date"))
            return QStringLiteral("“%1”不是有效的日期，未保存。").arg(label);
        return QStringLiteral("“%1”不是有效的数字，未保存。").arg(label);
    }
    // A trigger's own refusal was written for the user's eyes.
    if (db && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_TRIGGER)
        return raw;
    return QStringLiteral("数据库操作没有完成，数据未改变。");
}

DbError engineError(sqlite3* db, int code, const QString& sql) {
    // A value a column's rule refuses (empty, too long, not a date or a number) is the user's to mend.
    const bool refused =
        (code & 0xff) == SQLITE_CONSTRAINT && db && sqlite3_extended_errcode(db) != SQLITE_CONSTRAINT_TRIGGER;
    QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    detail += QStringLiteral("（错误码 %1）").arg(code);
    if (!sql.trimmed().isEmpty())
        detail += QLatin1Char('\n') + sql.trimmed();
    return DbError(readableDbError(db, code), detail, refused ? DbError::Kind::Refusal : DbError::Kind::Failure);
}

} // namespace EngineErrors
