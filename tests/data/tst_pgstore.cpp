// The PostgreSQL store on a server of the test's own: the schema, statements, transactions, snapshots and
// waiting for another session, each on a fresh database.
#include "DbError.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "PgTestServer.h"
#include "Schema.h"
#include "Transaction.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <thread>

class TestPgStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void schemaCreatedOnEmptyDatabaseOnly();
    void refusedDatabases_data();
    void refusedDatabases();
    void connectRefusals_data();
    void connectRefusals();
    void passwords();
    void widthsAndValuesChecked_data();
    void widthsAndValuesChecked();
    void textComparesWithoutCase();
    void bindAndRead();
    void parametersNeverPasted();
    void transactions();
    void lastInsertId();
    void openReadKeepsItsSnapshot();
    void writerWaitsThenIsRefused();
    void twoWritersTakeDistinctCodes();
    void lostSessionsComeBack();
};

namespace {

// A fresh database with the program's schema, open.
struct PgDb {
    StoreSettings settings = PgTestServer::freshDatabase();
    PgConnection con;
    PgDb() {
        con.connect(settings);
        PgSchema::create(con);
    }
};

QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

void TestPgStore::initTestCase() {
    REQUIRE_PG_SERVER();
}

void TestPgStore::schemaCreatedOnEmptyDatabaseOnly() {
    const StoreSettings s = PgTestServer::freshDatabase();
    PgConnection con;
    QVERIFY(messageOf([&] { con.open(s); }).contains(QStringLiteral("还没有本程序的数据表")));
    QVERIFY(!con.isOpen());
    con.connect(s);
    QCOMPARE(PgSchema::status(con), PgSchema::Status::Missing);
    PgSchema::create(con);
    int version = 0;
    QCOMPARE(PgSchema::status(con, &version), PgSchema::Status::Current);
    QCOMPARE(version, Schema::Version);
    // The rows the program relies on, as a new kv.dat has them.
    QCOMPARE(con.scalar("select qx from users where username = 'admin'").toInt(), -1);
    QCOMPARE(con.scalar("select flagg from flagg where flagname = 'dl'").toInt(), 0);
    // Every table and column of the file, so that a copy between the two stores has a place for everything.
    for (const Schema::Table& t : Schema::tables())
        for (const QString& c : Schema::columnNames(t))
            QCOMPARE(con.scalar("select count(*) from information_schema.columns where table_name = :t and "
                                "column_name = :c",
                                {{"t", t.name}, {"c", c}})
                         .toInt(),
                     1);
    QVERIFY(messageOf([&] { PgSchema::create(con); }).contains(QStringLiteral("已经有数据表")));
    PgConnection again;
    again.open(s);
    QVERIFY(again.isOpen());
}

void TestPgStore::refusedDatabases_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("newer version") << QString("update meta set value = '%1'").arg(Schema::Version + 1)
                                   << QString("版本 %1").arg(Schema::Version + 1);
    QTest::newRow("column missing") << "alter table expenses drop column zffs"
                                    << "缺少列“zffs”";
    QTest::newRow("table missing") << "drop table sbeizhu"
                                   << "缺少数据表“sbeizhu”";
    QTest::newRow("not ours") << "drop table meta"
                              << "不是本程序的数据库";
}

void TestPgStore::refusedDatabases() {
    QFETCH(QString, change);
    QFETCH(QString, message);
    PgDb db;
    db.con.execNative(change);
    PgConnection con;
    const QString got = messageOf([&] { con.open(db.settings); });
    QVERIFY2(got.contains(message), qPrintable(got));
    QVERIFY(!con.isOpen());
}

void TestPgStore::connectRefusals_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such database") << "database"
                                      << "上没有数据库“nosuchdb”";
    QTest::newRow("no such user") << "user"
                                  << "上没有用户“nosuchuser”";
    QTest::newRow("nobody listening") << "port"
                                      << "无法连接数据库服务器";
}

void TestPgStore::connectRefusals() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    StoreSettings s = PgTestServer::admin();
    if (what == "database")
        s.database = "nosuchdb";
    else if (what == "user")
        s.user = "nosuchuser";
    else
        s.port = s.port == 1 ? 2 : 1;
    PgConnection con;
    const QString got = messageOf([&] { con.connect(s); });
    QVERIFY2(got.contains(message), qPrintable(got));
    QVERIFY(!con.isOpen());
}

// A role that signs in with a password: none given (the caller is told to ask), a wrong one, the right one,
// and one from the user's password file, which libpq reads by itself.
void TestPgStore::passwords() {
    PgConnection admin;
    admin.connect(PgTestServer::admin());
    admin.execNative("do $$ begin create role zorvane_pw login password 'geheim'; "
                     "exception when duplicate_object then null; end $$");
    StoreSettings s = PgTestServer::admin();
    s.user = "zorvane_pw";
    QTemporaryDir dir;
    const QString passFile = dir.filePath("pgpass");
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    PgConnection con;
    QVERIFY(messageOf([&] { con.connect(s); }).contains("要求输入用户“zorvane_pw”的密码"));
    QVERIFY(con.passwordNeeded());
    QVERIFY(messageOf([&] { con.connect(s, "wrong"); }).contains("用户名或密码不对"));
    QVERIFY(!con.passwordNeeded());
    con.connect(s, "geheim");
    QVERIFY(con.isOpen());
    // Readers sign in with the same password, kept in memory only.
    PgStatement read = con.prepareRead("select 1");
    QVERIFY(read.step());
    con.close();
    QFile f(passFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("127.0.0.1:%1:*:zorvane_pw:geheim\n").arg(s.port).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    con.connect(s);
    QVERIFY(con.isOpen());
    qunsetenv("PGPASSFILE");
}

void TestPgStore::widthsAndValuesChecked_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("50 characters")
        << QString("insert into people (xingming) values ('%1')").arg(QString(50, QChar(0x5f20))) << "";
    QTest::newRow("51 characters")
        << QString("insert into people (xingming) values ('%1')").arg(QString(51, QChar(0x5f20)))
        << "“姓名”的内容超过 50 个字符，未保存。";
    QTest::newRow("note 256") << QString("insert into expenses (beizhu) values ('%1')").arg(QString(256, 'x'))
                              << "“备注”的内容超过 255 个字符，未保存。";
    QTest::newRow("yes/no 1") << "insert into flagg (flagname, flagg) values ('x', 1)"
                              << "数据库操作没有完成，数据未改变。";
    QTest::newRow("yes/no null") << "insert into flagg (flagname, flagg) values ('x', null)"
                                 << "“开关”不能为空，未保存。";
    QTest::newRow("not a day") << "insert into expenses (datee) values ('2024-02-30')"
                               << "“日期”不是有效的日期，未保存。";
    QTest::newRow("29 February of a leap year") << "insert into expenses (datee) values ('2024-02-29')"
                                                << "";
    QTest::newRow("NaN") << "insert into expenses (moneye) values ('NaN')"
                         << "“金额”不是有效的数字，未保存。";
}

void TestPgStore::widthsAndValuesChecked() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    PgDb db;
    QCOMPARE(messageOf([&] { db.con.execNative(sql); }), message.isEmpty() ? QString("no error") : message);
}

// Text columns compare and sort as kv.dat's NOCASE columns: letters without regard to case, the rest by code
// point; the password hash exactly. (citext folds every letter the server's locale knows, kv.dat ASCII only: on
// the server "Ä" equals "ä" as in Jet itself.)
void TestPgStore::textComparesWithoutCase() {
    PgDb db;
    for (const char* name : {"b", "A", "Ä", "a", "B", "张"})
        db.con.exec("insert into people (xingming) values (:n)", {{"n", QString::fromUtf8(name)}});
    QCOMPARE(db.con.scalar("select count(*) from people where xingming = 'a'").toInt(), 2);
    QCOMPARE(db.con.scalar("select count(*) from people where xingming = '张'").toInt(), 1);
    PgStatement st = db.con.prepare("select xingming from people order by xingming, id");
    QStringList order;
    while (st.step())
        order << st.text(0);
    QCOMPARE(order.join(','), QString::fromUtf8("A,a,b,B,Ä,张"));
    QCOMPARE(db.con.scalar("select count(*) from people where xingming like 'B%'").toInt(), 2);
    db.con.exec("update users set psw = 'AbC' where id = 1");
    QCOMPARE(db.con.scalar("select count(*) from users where psw = 'abc'").toInt(), 0);
}

void TestPgStore::bindAndRead() {
    PgDb db;
    PgStatement ins = db.con.prepare("insert into expenses (datee, teller, moneye, beizhu) values (:d, :t, :m, :t)");
    QVERIFY(ins.hasParameter("t"));
    QVERIFY(!ins.hasParameter("x"));
    QVERIFY(messageOf([&] { ins.bind("x", 1); }).contains("没有参数 x"));
    ins.bind("d", QDate(2024, 2, 29));
    ins.bind("t", QString("o'neil"));
    ins.bind("m", 0.1 + 0.2);
    QVERIFY(!ins.step());
    QCOMPARE(ins.changes(), 1);
    // The same statement again after a reset, with a null.
    ins.reset();
    ins.bind("d", QVariant());
    ins.bind("t", QString("b"));
    ins.bind("m", qint64(1) << 40);
    QVERIFY(!ins.step());
    QVERIFY(messageOf([&] { ins.bind("m", std::nan("")); }).contains("不是有效的数字"));

    PgStatement st = db.con.prepare("select expenses.id, datee, teller, moneye, qx from expenses, users where "
                                    "users.id = 1 order by expenses.id");
    // Columns are known before the first step, as SQLite's are.
    QCOMPARE(st.columnCount(), 5);
    QCOMPARE(st.columnName(2), QString("teller"));
    QCOMPARE(st.declaredType(0), QString("INTEGER"));
    QCOMPARE(st.declaredType(1), QString("DATE"));
    QCOMPARE(st.declaredType(2), QString("TEXT"));
    QCOMPARE(st.declaredType(3), QString("DOUBLE"));
    QCOMPARE(st.declaredType(4), QString("BOOLEAN"));
    QVERIFY(st.step());
    QCOMPARE(st.text(1), QString("2024-02-29"));
    QCOMPARE(st.value(2), QVariant(QString("o'neil")));
    QCOMPARE(st.real(3), 0.1 + 0.2); // every digit back
    QCOMPARE(st.value(4), QVariant(qint64(-1)));
    QVERIFY(st.step());
    QVERIFY(st.isNull(1));
    QVERIFY(!st.value(1).isValid());
    QCOMPARE(st.int64(3), qint64(1) << 40);
    QVERIFY(!st.step());
    QVERIFY(!st.step());
}

// A value is always bound, never pasted into the text: quotes, a colon name and a statement inside a value
// arrive as the value.
void TestPgStore::parametersNeverPasted() {
    PgDb db;
    const QString nasty = QStringLiteral("x'); drop table people; -- :n $1 \\");
    db.con.exec("insert into people (xingming) values (:n)", {{"n", nasty}});
    QCOMPARE(db.con.scalar("select xingming from people where xingming = :n", {{"n", nasty}}).toString(), nasty);
    QCOMPARE(db.con.scalar("select count(*) from people where xingming like :p", {{"p", "%drop%"}}).toInt(), 1);
}

void TestPgStore::transactions() {
    PgDb db;
    {
        PgTransaction tx(db.con);
        db.con.exec("insert into people (xingming) values ('a')");
        QVERIFY(db.con.inTransaction());
    } // left without commit
    QVERIFY(!db.con.inTransaction());
    QCOMPARE(db.con.scalar("select count(*) from people").toInt(), 0);
    {
        PgTransaction tx(db.con);
        db.con.exec("insert into people (xingming) values ('a')");
        {
            PgTransaction inner(db.con); // joins the outer one
            db.con.exec("insert into people (xingming) values ('b')");
            inner.commit();
        }
        QVERIFY(db.con.inTransaction());
        tx.commit();
    }
    QCOMPARE(db.con.scalar("select count(*) from people").toInt(), 2);
    // A failed statement ends the transaction's scope with an error and leaves nothing of it.
    QVERIFY(messageOf([&] {
                PgTransaction tx(db.con);
                db.con.exec("insert into people (xingming) values ('c')");
                db.con.exec("insert into people (xingming) values (:n)", {{"n", QString(51, 'x')}});
                tx.commit();
            }).contains("超过 50 个字符"));
    QVERIFY(!db.con.inTransaction());
    QCOMPARE(db.con.scalar("select count(*) from people").toInt(), 2);
}

void TestPgStore::lastInsertId() {
    PgDb db;
    PgConnection fresh;
    fresh.open(db.settings);
    QCOMPARE(fresh.lastInsertId(), 0); // nothing inserted by this session yet
    fresh.exec("insert into people (xingming) values ('a')");
    const qint64 first = fresh.lastInsertId();
    QCOMPARE(fresh.scalar("select id from people where xingming = 'a'").toLongLong(), first);
    PgTransaction tx(fresh);
    fresh.exec("insert into people (xingming) values ('b')");
    QCOMPARE(fresh.lastInsertId(), first + 1);
    fresh.exec("insert into people (xingming) values ('c')"); // the transaction goes on after asking
    tx.commit();
    QCOMPARE(fresh.scalar("select count(*) from people").toInt(), 3);
}

// A read that stays open sees the data of its start, across several fetched batches, while another write
// commits; the next read sees the write. The write never waits for the read.
void TestPgStore::openReadKeepsItsSnapshot() {
    PgDb db;
    db.con.execNative("insert into people (xingming) select 'p' || g from generate_series(1, 5000) g");
    PgStatement read = db.con.prepareRead("select id from people order by id");
    QVERIFY(read.step());
    QElapsedTimer t;
    t.start();
    db.con.exec("delete from people where id > 10");
    db.con.exec("insert into people (xingming) values ('late')");
    int rows = 1;
    while (read.step())
        ++rows;
    QCOMPARE(rows, 5000);
    PgStatement again = db.con.prepareRead("select count(*) from people");
    QVERIFY(again.step());
    QCOMPARE(again.int64(0), 11);
    // Two reads open at once each have a session of their own.
    PgStatement a = db.con.prepareRead("select id from people order by id");
    QVERIFY(a.step());
    PgStatement b = db.con.prepareRead("select id from people order by id desc");
    QVERIFY(b.step());
    QCOMPARE(a.int64(0), 1);
    QVERIFY(b.int64(0) > 5000);
}

// Another PC holding the accounts' write lock: a transaction waits for it a few seconds, then is refused with
// the message kv.dat gives, and nothing changed; once the lock is free it goes through.
void TestPgStore::writerWaitsThenIsRefused() {
    PgDb db;
    PgConnection other;
    other.open(db.settings);
    other.beginTransaction();
    other.exec("insert into people (xingming) values ('other')");
    QElapsedTimer t;
    t.start();
    QCOMPARE(messageOf([&] {
                 PgTransaction tx(db.con);
                 db.con.exec("insert into people (xingming) values ('mine')");
                 tx.commit();
             }),
             QString("数据库正被其他程序占用，请稍后再试。"));
    QVERIFY(t.elapsed() >= 4000);
    QVERIFY(!db.con.inTransaction());
    // A row the other session changed: a single write waits for it the same way.
    other.commit();
    other.beginTransaction();
    other.exec("update people set xingming = 'x' where xingming = 'other'");
    QCOMPARE(messageOf([&] { db.con.exec("update people set xingming = 'y' where xingming = 'other'"); }),
             QString("数据库正被其他程序占用，请稍后再试。"));
    other.rollback();
    {
        PgTransaction tx(db.con);
        db.con.exec("insert into people (xingming) values ('mine')");
        tx.commit();
    }
    QCOMPARE(db.con.scalar("select count(*) from people").toInt(), 2);
}

// Two PCs adding a category at once, each taking the next code and inserting in one transaction: the second
// transaction waits for the first (the write lock), reads its code and takes the one after.
void TestPgStore::twoWritersTakeDistinctCodes() {
    PgDb db;
    db.con.exec("insert into leibie (bianma, leibie) values ('01', 'a')");
    const auto addCategory = [](PgConnection& con, const QString& name, const std::function<void()>& beforeCommit) {
        PgTransaction tx(con);
        const int last = con.scalar("select max(bianma) from leibie").toInt();
        con.exec("insert into leibie (bianma, leibie) values (:b, :l)",
                 {{"b", QString::number(last + 1).rightJustified(2, '0')}, {"l", name}});
        if (beforeCommit)
            beforeCommit();
        tx.commit();
    };
    PgConnection second;
    second.open(db.settings);
    std::thread other;
    QString otherError;
    addCategory(db.con, "mine", [&] {
        // The other PC starts its own while this one has read its code and not yet committed.
        other = std::thread([&] {
            try {
                addCategory(second, "theirs", {});
            } catch (const DbError& e) {
                otherError = e.message();
            }
        });
        QThread::msleep(300);
    });
    other.join();
    QCOMPARE(otherError, QString());
    PgStatement st = db.con.prepare("select bianma, leibie from leibie order by bianma");
    QStringList rows;
    while (st.step())
        rows << st.text(0) + "=" + st.text(1);
    QCOMPARE(rows.join(','), QString("01=a,02=mine,03=theirs"));
}

QTEST_GUILESS_MAIN(TestPgStore)
// The server ends the sessions (a restart, a network gone while a laptop slept): the statement that meets the
// loss is refused with its message, and the next write, read and transaction work on new sessions.
void TestPgStore::lostSessionsComeBack() {
    PgDb db;
    db.con.exec("insert into people (xingming) values ('a')");
    PgStatement open = db.con.prepareRead("select xingming from people");
    QVERIFY(open.step()); // a reader session with an open cursor
    PgConnection admin;
    admin.connect(db.settings);
    const int ended = admin
                          .scalar("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                  "where datname = current_database() and pid <> pg_backend_pid()")
                          .toInt();
    QCOMPARE(ended, 2); // the writer and the reader
    QTRY_COMPARE(admin
                     .scalar("select count(*) from pg_stat_activity where datname = current_database() "
                             "and pid <> pg_backend_pid()")
                     .toInt(),
                 0);
    QCOMPARE(messageOf([&] { db.con.execNative("insert into people (xingming) values ('lost')"); }),
             QStringLiteral("与数据库服务器的连接已断开，数据未改变。"));
    QVERIFY(!db.con.inTransaction());
    db.con.exec("insert into people (xingming) values ('b')");
    {
        PgTransaction tx(db.con);
        db.con.exec("insert into people (xingming) values ('c')");
        tx.commit();
    }
    PgStatement read = db.con.prepareRead("select count(*) from people");
    QVERIFY(read.step());
    QCOMPARE(read.int64(0), 3);
    QCOMPARE(admin.scalar("select count(*) from people where xingming = 'lost'").toInt(), 0);
}

#include "tst_pgstore.moc"
