#pragma once

#include "PgConnection.h"
#include "PgSchema.h"
#include "StoreSettings.h"

#include <QFile>
#include <QTest>
#include <QUuid>

// The PostgreSQL server the test fixture started (scripts/pg-test-server.sh): its folder is in
// ZORVANE_PG_TEST_DIR. When none could be started, reason() says why and the tests skip, saying so.
namespace PgTestServer {

inline QString stateDir() {
    return QString::fromLocal8Bit(qgetenv("ZORVANE_PG_TEST_DIR"));
}

inline QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Empty when a server runs; otherwise why not.
inline QString reason() {
    if (stateDir().isEmpty())
        return QStringLiteral("ZORVANE_PG_TEST_DIR is not set (run the test through ctest)");
    const QString skipped = readFile(stateDir() + QStringLiteral("/skipped"));
    if (!skipped.isEmpty())
        return skipped;
    if (readFile(stateDir() + QStringLiteral("/conninfo")).isEmpty())
        return QStringLiteral("no conninfo in ") + stateDir();
    return {};
}

// The server's superuser on its maintenance database.
inline StoreSettings admin() {
    StoreSettings s;
    s.server = true;
    for (const QString& pair : readFile(stateDir() + QStringLiteral("/conninfo")).split(QLatin1Char(' '))) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("dbname"))
            s.database = value;
    }
    return s;
}

// A new empty database of its own for one test; the server goes with the fixture, so it is never dropped.
inline StoreSettings freshDatabase() {
    StoreSettings s = admin();
    PgConnection con;
    con.connect(s);
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // As README sets a server up: the C locale, so that text compares without regard to case for ASCII
    // letters only, as kv.dat does.
    con.execNative(QStringLiteral("create database %1 template template0 encoding 'UTF8' locale 'C'").arg(name));
    s.database = name;
    return s;
}

// For a suite run on the server in place of kv.dat (ZORVANE_TEST_STORE=server): a fresh database, with the
// program's tables when withTables. Without a server the run stops with the words ctest counts as skipped, never
// as passed.
inline StoreSettings databaseForStoreTest(bool withTables = true) {
    const QString why = reason();
    if (!why.isEmpty())
        qFatal("PostgreSQL test server not available: %s", qPrintable(why));
    const StoreSettings settings = freshDatabase();
    if (withTables) {
        PgConnection setup;
        setup.connect(settings);
        PgSchema::create(setup);
    }
    return settings;
}

// Drops a test's database once its connections are closed (the fixture's folder would otherwise hold one per
// test case until the server stops). Best effort: a database left behind goes with the fixture.
inline void dropDatabase(const QString& name) {
    if (name.isEmpty())
        return;
    try {
        PgConnection con;
        con.connect(admin());
        con.execNative(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    } catch (const DbError&) {
    }
}

} // namespace PgTestServer

// In initTestCase of every test that needs the server. The words are the ones ctest looks for to count
// the test as skipped.
#define REQUIRE_PG_SERVER()                                                                                            \
    do {                                                                                                               \
        const QString why = PgTestServer::reason();                                                                    \
        if (!why.isEmpty())                                                                                            \
            QSKIP(qPrintable(QStringLiteral("PostgreSQL test server not available: ") + why));                         \
    } while (false)
