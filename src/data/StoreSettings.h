#pragma once

#include <QString>
#include <QStringList>

// Where the accounts are kept: the encrypted kv.dat beside the program (the default, nothing to set up), or a
// PostgreSQL database that several PCs share. Read from zorvane.ini beside the program, then from the command
// line (which wins). A password is never part of it: libpq reads the user's password file itself, or the
// program asks at start and keeps it only in memory.
struct StoreSettings {
    bool server = false; // false: kv.dat
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslmode; // empty: libpq's default (prefer)

    // The settings file's name beside the program.
    static QString fileName() { return QStringLiteral("zorvane.ini"); }

    // Reads [server] host, port, database, user, sslmode from an ini file. A missing file means kv.dat;
    // a file naming a server without a database, or with a port that is not one, is an error (DbError).
    static StoreSettings fromFile(const QString& path);
    // Writes these settings as the [server] group of path (other groups stay), never a password; fromFile
    // reads them back as they were. A file that cannot be written: DbError.
    void writeFile(const QString& path) const;
    // Applies --server HOST[:PORT]/DB and --user NAME (also --server=..., --user=...) to base; other
    // arguments are left alone. HOST may be an IPv6 address in brackets: [::1]:5433/db. Errors: DbError.
    static StoreSettings fromArguments(const QStringList& arguments, const StoreSettings& base);
    static StoreSettings fromArguments(const QStringList& arguments) { return fromArguments(arguments, {}); }

    // The libpq keywords and values for a connection (password added by the caller when it has one).
    QStringList keywords() const;
    QStringList values() const;
    // "服务器 host:port/database（用户 user）" or "本机文件 kv.dat": what the status bar shows.
    QString description() const;
};
