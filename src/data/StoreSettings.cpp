/*
 * Turns the [server] group of an ini file and the --server and --user arguments into
 * StoreSettings, writes that group back, and renders the settings as libpq keyword and value lists
 * and as a status-bar text. fromFile returns the defaults (kv.dat) when neither host nor database
 * is named. fromArguments starts from the base it is given, so a caller can read the file first
 * and let the command line overwrite single fields. Every malformed input throws DbError with a
 * message naming where it came from. keywords and values are paired by position, so they must keep
 * the same length and order.
 */
#include "StoreSettings.h"

#include "DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Accepts only a whole number from 1 to 65535 after trimming. "5433 " gives 5433, while "0",
// "70000" or "54a" throw, with where naming the file or the command line in the message.
int portNumber(const QString& text, const QString& where) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw DbError(QStringLiteral("%1中的端口“%2”不是有效的端口号（1–65535）。").arg(where, text));
    return port;
}

// The sslmode values fromFile accepts. The mode read is lowercased first, so "Require" passes as
// "require".
const QStringList SslModes = {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                              QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

} // namespace

StoreSettings StoreSettings::fromFile(const QString& path) {
    StoreSettings s;
    // A missing path, or one naming a directory, is not an error: the default settings mean
    // kv.dat.
    if (!QFileInfo(path).isFile())
        return s;
    const QString where = QStringLiteral("设置文件 %1 ").arg(QDir::toNativeSeparators(path));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw DbError(where + QStringLiteral("无法读取或格式不对。"));
    ini.beginGroup(QStringLiteral("server"));
    s.host = ini.value(QStringLiteral("host")).toString().trimmed();
    s.database = ini.value(QStringLiteral("database")).toString().trimmed();
    s.user = ini.value(QStringLiteral("user")).toString().trimmed();
    s.sslmode = ini.value(QStringLiteral("sslmode")).toString().trimmed().toLower();
    const QString port = ini.value(QStringLiteral("port")).toString();
    ini.endGroup();
    // Only both being empty counts as no server. Either one alone is reported below as an error.
    if (s.host.isEmpty() && s.database.isEmpty())
        return {}; // no server named: the file beside the program
    s.server = true;
    if (s.database.isEmpty())
        throw DbError(where + QStringLiteral("指定了服务器，但没有指定数据库（database）。"));
    if (s.host.isEmpty())
        throw DbError(where + QStringLiteral("指定了数据库，但没有指定服务器（host）。"));
    // An empty or absent port keeps the default 5432.
    if (!port.trimmed().isEmpty())
        s.port = portNumber(port, where);
    if (!s.sslmode.isEmpty() && !SslModes.contains(s.sslmode))
        throw DbError(
            where +
            QStringLiteral("中的 sslmode“%1”无效，应为 %2 之一。").arg(s.sslmode, SslModes.join(QStringLiteral("、"))));
    return s;
}

void StoreSettings::writeFile(const QString& path) const {
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("server"));
    ini.remove(QString()); // the whole group: no key of an earlier server stays behind
    ini.setValue(QStringLiteral("host"), host);
    // The port is written even at its default, so the group read back carries the same number.
    ini.setValue(QStringLiteral("port"), port);
    ini.setValue(QStringLiteral("database"), database);
    if (!user.isEmpty())
        ini.setValue(QStringLiteral("user"), user);
    if (!sslmode.isEmpty())
        ini.setValue(QStringLiteral("sslmode"), sslmode);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw DbError(QStringLiteral("无法写入设置文件 %1。").arg(QDir::toNativeSeparators(path)));
}

// Scans every argument and skips all but --server and --user. When an option repeats, the later
// one wins because each overwrites the same fields. The separate-value form takes the next
// argument unless it is missing or itself starts with "--".
StoreSettings StoreSettings::fromArguments(const QStringList& arguments, const StoreSettings& base) {
    StoreSettings s = base;
    const QString where = QStringLiteral("命令行参数");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        QString value;
        bool isServer = arg == QLatin1String("--server") || arg.startsWith(QLatin1String("--server="));
        bool isUser = arg == QLatin1String("--user") || arg.startsWith(QLatin1String("--user="));
        if (!isServer && !isUser)
            continue;
        const QString option = isServer ? QStringLiteral("--server") : QStringLiteral("--user");
        if (arg.contains(QLatin1Char('='))) {
            // section(…, 1) keeps everything after the first '=', so a value that itself contains
            // '=' stays whole.
            value = arg.section(QLatin1Char('='), 1);
        } else {
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--")))
                throw DbError(QStringLiteral("%1 后面缺少值。").arg(option));
            value = arguments[++i];
        }
        value = value.trimmed();
        if (isUser) {
            if (value.isEmpty())
                throw DbError(QStringLiteral("--user 后面缺少用户名。"));
            s.user = value;
            continue;
        }
        // HOST[:PORT]/DB, the host possibly an IPv6 address in brackets.
        const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash == value.size() - 1)
            throw DbError(QStringLiteral("--server 的格式应为 服务器[:端口]/数据库，而不是“%1”。").arg(value));
        QString host = value.left(slash);
        s.database = value.mid(slash + 1);
        // Each --server resets the port to 5432, so a port from the file or from an earlier option
        // does not carry over when the new value names none.
        s.port = 5432;
        // For "[::1]:5433", close is 4 and rest is ":5433", giving port 5433, and the host becomes
        // "::1" without its brackets.
        if (host.startsWith(QLatin1Char('['))) {
            const qsizetype close = host.indexOf(QLatin1Char(']'));
            if (close < 0)
                throw DbError(QStringLiteral("--server 中的地址“%1”缺少“]”。").arg(host));
            const QString rest = host.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':')))
                    throw DbError(QStringLiteral("--server 的格式应为 服务器[:端口]/数据库，而不是“%1”。").arg(value));
                s.port = portNumber(rest.mid(1), where);
            }
            host = host.mid(1, close - 1);
        } else if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon >= 0) {
            s.port = portNumber(host.mid(colon + 1), where);
            host.truncate(colon);
        }
        if (host.isEmpty())
            throw DbError(QStringLiteral("--server 中缺少服务器名称。"));
        s.host = host;
        s.server = true;
    }
    return s;
}

// Paired by position with values(): user and sslmode are added or left out under the same
// conditions in both, and the three fixed keywords come last in each.
QStringList StoreSettings::keywords() const {
    QStringList k{QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("dbname")};
    if (!user.isEmpty())
        k << QStringLiteral("user");
    if (!sslmode.isEmpty())
        k << QStringLiteral("sslmode");
    k << QStringLiteral("application_name") << QStringLiteral("client_encoding") << QStringLiteral("connect_timeout");
    return k;
}

QStringList StoreSettings::values() const {
    QStringList v{host, QString::number(port), database};
    if (!user.isEmpty())
        v << user;
    if (!sslmode.isEmpty())
        v << sslmode;
    // The program's name, the UTF8 client encoding and a ten-second connect timeout, matching the
    // last three keywords in order.
    v << QStringLiteral("zorvane") << QStringLiteral("UTF8") << QStringLiteral("10");
    return v;
}

QString StoreSettings::description() const {
    if (!server)
        return QStringLiteral("本机文件 kv.dat");
    // An address containing ':' is put in brackets so the port separator stays readable, the same
    // form fromArguments accepts.
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString d = QStringLiteral("服务器 %1:%2/%3").arg(h).arg(port).arg(database);
    if (!user.isEmpty())
        d += QStringLiteral("（用户 %1）").arg(user);
    return d;
}
