// A new kv.dat: its tables, fixed rows, encryption, stored passwords and the checks on values.
#include "DbError.h"
#include "Passwords.h"
#include "Schema.h"
#include "Statement.h"
#include "TDM.h"
#include "TestDb.h"
#include "Transaction.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Each slot builds its own database, or its own files in a temporary directory, so no slot depends
// on another.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void tablesAndFixedRows();
    void fileIsEncrypted();
    void passwordsAreHashed();
    void existingFileNeverTouched();
    void versionChecked();
    void olderVersionUpgradedOnOpen();
    void billTablesAddedInOneTransaction();
    void refusedValues_data();
    void refusedValues();
    void openFailures();
    void transactionAllOrNothing();
};

void TestSchema::tablesAndFixedRows() {
    // Tables whose names begin with sqlite are left out, and the list is sorted by name. Adding a
    // table to the schema means adding it to this list.
    TestDb db;
    Statement st = db.con().prepareNative(
        "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name");
    QStringList tables;
    while (st.step())
        tables << st.text(0);
    QCOMPARE(tables,
             QStringList({"beizhu", "billimported", "billrules", "expenses", "flagg", "leibie", "meta", "people",
                          "sbeizhu", "sincome", "sleibie", "ssyfs", "sxiangmu", "trash", "users", "xiangmu", "zffs"}));
    // Both record tables keep one column order: the detail query unites them by position.
    for (const char* table : {"expenses", "sincome"}) {
        Statement cols = db.con().prepareNative(QString("pragma table_info(%1)").arg(table));
        QStringList names;
        while (cols.step())
            names << cols.text(1);
        QCOMPARE(names, QStringList({"id", "datee", "teller", "leibie", "item", "moneye", "beizhu", "zffs"}));
    }
    // A new file holds one administrator with id 1 and qx -1, and the dl flag is 0. With these
    // rows the accounts do not require a login.
    QCOMPARE(db.con().scalar("select username from users where id = 1").toString(), QString("admin"));
    QCOMPARE(db.con().scalar("select qx from users where id = 1").toInt(), -1);
    QCOMPARE(db.con().scalar("select flagg from flagg where flagname = 'dl'").toInt(), 0);
    QVERIFY(!db.dm->accounts.loginRequired());
    // SQLite leaves sql null for automatic indexes made by constraints, so this counts only
    // indexes created explicitly.
    QCOMPARE(db.con().scalar("select count(*) from sqlite_master where type = 'index' and sql is not null").toInt(),
             21); // two of them the bill import's
}

void TestSchema::fileIsEncrypted() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 1, 1), "secretname", 1);
    // The connection is closed first, so the bytes read below are the file as written.
    db.dm->ADOCon.close();
    QFile f(db.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A plain SQLite file begins with this header and holds table names and stored texts in
    // readable form.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("secretname"));
    QVERIFY(!bytes.contains("expenses"));
}

void TestSchema::passwordsAreHashed() {
    TestDb db;
    // The stored value must not be the initial administrator password, nor contain it.
    const QString stored = db.con().scalar("select psw from users where id = 1").toString();
    QVERIFY(stored != "807254");
    QVERIFY(!stored.contains("807254"));
    const QString admin = db.dm->accounts.administratorName();
    // logIn returns 1 for a match and 0 for a wrong password.
    QCOMPARE(db.dm->accounts.logIn(admin, "807254"), 1);
    QCOMPARE(db.dm->accounts.logIn(admin, "807255"), 0);
    QCOMPARE(db.dm->accounts.logIn("ADMIN", "807254"), 1); // user names compare without regard to case
    // The new password contains a quote and non-ASCII characters, so it must pass through both
    // storing and checking unchanged.
    db.dm->accounts.setUserPassword(1, "新密码'1");
    QCOMPARE(db.dm->accounts.logIn(admin, "新密码'1"), 1);
    QCOMPARE(db.dm->accounts.logIn(admin, "807254"), 0);
    QVERIFY(Passwords::hash("x") != Passwords::hash("x")); // salted
    QVERIFY(!Passwords::verify("807254", "807254"));       // a plain stored value never matches
    // Setting the password of a user id that does not exist throws DbError instead of changing
    // nothing silently.
    QVERIFY_THROWS_EXCEPTION(DbError, db.dm->accounts.setUserPassword(99, "x"));
}

void TestSchema::existingFileNeverTouched() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 1, 1), "a", 1);
    // createFile refuses an existing path by throwing, and the record stored before is still there
    // afterwards.
    QVERIFY_THROWS_EXCEPTION(DbError, Schema::createFile(db.path(), TDM::DatabasePassword));
    QCOMPARE(db.con().scalar("select count(*) from expenses").toInt(), 1);
}

void TestSchema::versionChecked() {
    TestDb db;
    // A version newer than this program knows is refused, and so is a file without a meta table.
    db.con().exec("update meta set value = '99' where name = 'schema_version'");
    QVERIFY_THROWS_EXCEPTION(DbError, Schema::check(db.con()));
    db.con().exec("drop table meta");
    QVERIFY_THROWS_EXCEPTION(DbError, Schema::check(db.con()));
}

// A file of the first version gets the sum indexes and its new version on opening, keeping its records;
// a read-only one is used as it is.
void TestSchema::olderVersionUpgradedOnOpen() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    Schema::createFile(path, TDM::DatabasePassword);
    // Counts the indexes whose names end in _datee_moneye; a new file has two.
    const auto indexes = [](Connection& con) {
        return con.scalar("select count(*) from sqlite_master where type = 'index' and name like '%_datee_moneye'")
            .toInt();
    };
    {
        Connection con;
        con.open(path, TDM::DatabasePassword);
        QCOMPARE(indexes(con), 2);
        // These steps turn the new file back into a first-version file: no sum indexes, no trash
        // table, version 1, plus one record.
        con.execNative("drop index expenses_datee_moneye");
        con.execNative("drop index sincome_datee_moneye");
        con.execNative("drop table trash");
        con.execNative("update meta set value = '1' where name = 'schema_version'");
        con.execNative("insert into expenses (datee, moneye) values ('2024-01-02', 5)");
        con.close();
    }
    {
        // The probe is replaced so the file looks read-only. QCOMPARE returns from the slot on
        // failure, so the scope guard is what restores the probe in that case.
        const auto writable = Connection::writableProbe;
        Connection::writableProbe = [](const QString&) { return false; };
        auto restore = qScopeGuard([&] { Connection::writableProbe = writable; });
        Connection con;
        con.open(path, TDM::DatabasePassword);
        // A read-only file is opened without being upgraded, yet its records can still be read.
        QCOMPARE(indexes(con), 0);
        QCOMPARE(con.scalar("select total(moneye) from expenses").toDouble(), 5.0);
    }
    int notices = 0;
    // The hook counts upgrade notices. The guard resets it to nullptr so no later open calls a
    // lambda that refers to this slot's local variable.
    Schema::upgradeStarting = [&notices] { ++notices; };
    auto noHook = qScopeGuard([] { Schema::upgradeStarting = nullptr; });
    Connection con;
    con.open(path, TDM::DatabasePassword);
    QCOMPARE(notices, 1); // the user is told why this start takes longer
    QCOMPARE(indexes(con), 2);
    QCOMPARE(con.scalar("select value from meta where name = 'schema_version'").toInt(), Schema::Version);
    {
        // A second connection opened while the first is still open finds the current version, so
        // the hook is not called again.
        Connection again;
        again.open(path, TDM::DatabasePassword);
        QCOMPARE(notices, 1); // nothing to do the next time
    }
    QCOMPARE(con.scalar("select total(moneye) from expenses").toDouble(), 5.0);
    // The sum of a period is served by the new index alone.
    QString plan;
    // Column 3 of SQLite's query plan row is the detail text.
    Statement st = con.prepareNative("explain query plan select total(moneye) from expenses "
                                     "where datee between '2024-01-01' and '2024-01-31'");
    while (st.step())
        plan += st.text(3);
    // A covering index answers the sum from the index alone, without reading the table rows.
    QVERIFY2(plan.contains("COVERING INDEX expenses_datee_moneye"), qPrintable(plan));
}

// A file of version 3 gets the bill import's tables on opening. A step that fails half-way (here an object
// already holding an index's name) leaves the file as it was: no table of the step, the old version.
void TestSchema::billTablesAddedInOneTransaction() {
    QTemporaryDir dir;
    const auto tables = [](Connection& con) {
        return con.scalar("select count(*) from sqlite_master where name in ('billrules', 'billimported')").toInt();
    };
    const auto version = [](Connection& con) {
        return con.scalar("select value from meta where name = 'schema_version'").toInt();
    };
    // Builds a version-3 file holding one record. When blocked is set, a table named
    // billimported_txno is made, so the upgrade's own object of that name cannot be created.
    const auto makeVersion3 = [&](const QString& path, bool blocked) {
        Schema::createFile(path, TDM::DatabasePassword);
        Connection con;
        con.open(path, TDM::DatabasePassword);
        QCOMPARE(tables(con), 2);
        con.execNative("drop table billrules");
        con.execNative("drop table billimported");
        con.execNative("update meta set value = '3' where name = 'schema_version'");
        con.execNative("insert into expenses (datee, moneye) values ('2024-01-02', 5)");
        if (blocked)
            con.execNative("create table billimported_txno (x)");
        con.close();
    };
    const QString blocked = dir.filePath("blocked.dat");
    makeVersion3(blocked, true);
    {
        Connection con;
        // Opening the blocked file for writing throws, because the upgrade step fails.
        QVERIFY_THROWS_EXCEPTION(DbError, con.open(blocked, TDM::DatabasePassword));
    }
    {
        const auto writable = Connection::writableProbe;
        Connection::writableProbe = [](const QString&) { return false; };
        auto restore = qScopeGuard([&] { Connection::writableProbe = writable; });
        Connection con;
        con.open(blocked, TDM::DatabasePassword); // read-only: looked at as it is
        // The failed step was undone as a whole: neither bill table exists and the version is
        // still 3.
        QCOMPARE(tables(con), 0);
        QCOMPARE(version(con), 3);
    }
    const QString path = dir.filePath("kv.dat");
    // The same file without the blocking table upgrades fully and keeps its record.
    makeVersion3(path, false);
    Connection con;
    con.open(path, TDM::DatabasePassword);
    QCOMPARE(tables(con), 2);
    QCOMPARE(version(con), Schema::Version);
    QCOMPARE(con.scalar("select total(moneye) from expenses").toDouble(), 5.0);
}

void TestSchema::refusedValues_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // 51 copies of one non-ASCII character are refused while 50 are accepted at the end, so the
    // limit counts characters, not bytes.
    QTest::newRow("too long name") << "insert into people (xingming) values ('" + QString(51, QChar(0x5f20)) + "')"
                                   << "“姓名”的内容超过 50 个字符，未保存。";
    // The note limit is 255 characters, so 256 are refused.
    QTest::newRow("too long note") << "insert into expenses (beizhu) values ('" + QString(256, 'x') + "')"
                                   << "“备注”的内容超过 255 个字符，未保存。";
    // A well-formed date that is not on the calendar is refused just like plain text.
    QTest::newRow("not a calendar date") << "insert into expenses (datee) values ('2024-02-30')"
                                         << "“日期”不是有效的日期，未保存。";
    QTest::newRow("not a date at all") << "insert into sincome (datee) values ('soon')"
                                       << "“日期”不是有效的日期，未保存。";
    QTest::newRow("text amount") << "insert into expenses (moneye) values ('abc')"
                                 << "“金额”不是有效的数字，未保存。";
    // SQLite reads 1e999 as infinity, which the check refuses as not a number.
    QTest::newRow("infinite amount") << "insert into expenses (moneye) values (1e999)"
                                     << "“金额”不是有效的数字，未保存。";
    // A null permission is refused even though every other column is filled in.
    QTest::newRow("yes/no left empty") << "insert into users (username, truename, psw, qx) values ('a', 'b', 'x', null)"
                                       << "“权限”不能为空，未保存。";
}

void TestSchema::refusedValues() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TestDb db;
    try {
        // The whole message is compared, so its wording and punctuation are part of what the check
        // must produce.
        db.con().exec(sql);
        QFAIL("value was stored");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), message);
    }
    // Each row tries to write one of these three tables, and a refusal must leave no row behind in
    // any of them.
    QCOMPARE(db.con()
                 .scalar("select (select count(*) from people) + (select count(*) from expenses) + "
                         "(select count(*) from sincome)")
                 .toInt(),
             0);
    // 50 characters exactly are fine.
    db.con().exec("insert into people (xingming) values ('" + QString(50, QChar(0x5f20)) + "')");
}

void TestSchema::openFailures() {
    QTemporaryDir dir;
    // A TDM whose open fails must still answer later calls without crashing.
    TDM dm;
    QVERIFY(!dm.openDatabase(dir.filePath("kv.dat")));
    // A missing file is reported, not created empty.
    QVERIFY(!QFile::exists(dir.filePath("kv.dat"))); // a missing file is not created
    QVERIFY(dm.failureMessage().startsWith("程序有误，请联系开发者（"));
    QVERIFY(dm.failureMessage().contains("）\n\n原因：数据库文件不存在"));
    // A later call on the closed connection is a readable error, not a crash.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.ADOQ->open());
    QVERIFY_THROWS_EXCEPTION(DbError, dm.ADOCon.exec("delete * from people"));
    QVERIFY(!dm.ADOQclass->isOpen());

    // The file is valid but encrypted with another key. The error then mentions the password, not
    // a damaged file.
    Schema::createFile(dir.filePath("kv.dat"), "another key");
    QVERIFY(!dm.openDatabase(dir.filePath("kv.dat")));
    QVERIFY(dm.lastError().contains("密码"));

    // 4096 bytes of 'x' are no database of any key, and the open must fail instead of creating
    // tables in the file.
    QFile junk(dir.filePath("junk.dat"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QVERIFY(!dm.openDatabase(dir.filePath("junk.dat")));
}

void TestSchema::transactionAllOrNothing() {
    TestDb db;
    auto count = [&] { return db.con().scalar("select count(*) from people").toInt(); };
    // An error inside the scope undoes every write of it.
    try {
        // The second insert throws before commit. Leaving the scope then undoes the first insert
        // as well, and no transaction stays open.
        Transaction tx(db.con());
        db.con().exec("insert into people (xingming) values ('a')");
        db.con().exec("insert into nosuchtable (x) values (1)");
        tx.commit();
    } catch (const DbError&) {
    }
    QCOMPARE(count(), 0);
    QVERIFY(!db.con().inTransaction());
    // Leaving without commit() rolls back too; an inner scope joins the outer one.
    {
        // The inner commit does not end the outer transaction, which is still open at the check
        // below.
        Transaction outer(db.con());
        db.con().exec("insert into people (xingming) values ('b')");
        {
            // An inner Transaction joins the outer one, so its commit only counts once the outer
            // scope commits too.
            Transaction inner(db.con());
            db.con().exec("insert into people (xingming) values ('c')");
            inner.commit();
        }
        QVERIFY(db.con().inTransaction());
    }
    // The outer scope ended without commit(), so both b and the committed inner c are gone.
    QCOMPARE(count(), 0);
    {
        Transaction tx(db.con());
        db.con().exec("insert into people (xingming) values ('d')");
        // Only a commit at the outermost level keeps the row.
        tx.commit();
    }
    QCOMPARE(count(), 1);
}

// Builds a main() that runs every slot without a GUI application object.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
