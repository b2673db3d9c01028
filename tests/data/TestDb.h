#pragma once

#include "PgTestServer.h"
#include "Schema.h"
#include "TDM.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A fresh kv.dat in a temporary directory with the data module open on it. Run with ZORVANE_TEST_STORE=server
// (ctest does for the tests registered twice), a fresh database on the test fixture's PostgreSQL server instead,
// so that the same tests prove both stores.
struct TestDb {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;

    static bool onServer() { return qgetenv("ZORVANE_TEST_STORE") == "server"; }

    TestDb() {
        dm = std::make_unique<TDM>();
        DM = dm.get();
        if (onServer()) {
            settings = PgTestServer::databaseForStoreTest();
            if (!dm->openServer(settings))
                qFatal("cannot open test database on the server: %s", qPrintable(dm->lastError()));
            return;
        }
        Schema::createFile(path(), TDM::DatabasePassword);
        if (!dm->openDatabase(path()))
            qFatal("cannot open test database: %s", qPrintable(dm->lastError()));
    }
    ~TestDb() {
        if (DM == dm.get())
            DM = nullptr;
        dm.reset();
        if (onServer())
            PgTestServer::dropDatabase(settings.database);
    }
    QString path() const { return dir.filePath(QStringLiteral("kv.dat")); }
    StoreSettings settings; // on the server: its database

    // A column as kv.dat's engine writes it as text: a real number with at least one decimal ("12.0"), so
    // that expectations read the same on both stores.
    static QString cellText(const Statement& st, int i) {
        const QVariant v = st.value(i);
        if (v.typeId() == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
            return QString::number(v.toDouble(), 'f', 1);
        return st.text(i);
    }

    // Names the store for another process: the file's path, or "pg:" and the server database.
    QString store() const { return onServer() ? QStringLiteral("pg:") + settings.database : path(); }
    // A second connection, or a second data module, on the same store: another program on it.
    static void openStore(Connection& con, const QString& store) {
        if (store.startsWith(QLatin1String("pg:"))) {
            StoreSettings s = PgTestServer::admin();
            s.database = store.mid(3);
            con.openServer(s);
        } else {
            con.open(store, TDM::DatabasePassword);
        }
    }
    static bool openStore(TDM& dm, const QString& store) {
        if (store.startsWith(QLatin1String("pg:"))) {
            StoreSettings s = PgTestServer::admin();
            s.database = store.mid(3);
            return dm.openServer(s);
        }
        return dm.openDatabase(store);
    }
    void openOther(Connection& con) const { openStore(con, store()); }
    bool openOther(TDM& other) const { return onServer() ? other.openServer(settings) : other.openDatabase(path()); }
    Connection& con() { return dm->ADOCon; }

    // Inserts an expense (or income) record directly.
    void addRecord(const char* table, const QDate& date, const QString& teller, double money,
                   const QString& method = QString(), const QString& note = QString()) {
        con().exec(QStringLiteral("insert into %1 (datee, teller, leibie, item, moneye, beizhu, zffs) "
                                  "values (:d, :t, '', '', :m, :n, :z)")
                       .arg(QLatin1String(table)),
                   {{"d", date}, {"t", teller}, {"m", money}, {"n", note}, {"z", method}});
    }
};
