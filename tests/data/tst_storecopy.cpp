// kv.dat onto a server database and back into a new kv.dat: every table, every value, the same ids.
#include "Connection.h"
#include "DbError.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "PgTestServer.h"
#include "Schema.h"
#include "StoreCopy.h"
#include "TestDb.h"

#include <QtTest>

class TestStoreCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void toServerAndBack();
    void onlyIntoAnEmptyDatabase();
    void stoppedCopyLeavesNothing_data();
    void stoppedCopyLeavesNothing();
};

namespace {

// Every row of every table, values as text, nulls marked.
template <class Con> QString dump(Con& con) {
    QStringList out;
    for (const Schema::Table& t : Schema::tables()) {
        const QStringList columns = Schema::columnNames(t);
        auto st = con.prepareNative(QStringLiteral("select %1 from %2 order by %3")
                                        .arg(columns.join(", "), t.name, t.autoId ? "id" : columns.first()));
        while (st.step()) {
            QStringList cols;
            for (int i = 0; i < st.columnCount(); ++i)
                cols << (st.isNull(i) ? QStringLiteral("<null>") : st.value(i).toString());
            out << t.name + ": " + cols.join('|');
        }
    }
    return out.join('\n');
}

// A file with values that test the copy's text format and types, and ids with gaps.
void fill(TestDb& db) {
    Connection& c = db.con();
    c.execNative("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
                 "insert into expenses (datee, teller, leibie, item, moneye, beizhu, zffs) "
                 "select date('2024-01-01', '+' || (i % 400) || ' days'), 'p' || (i % 7), '餐饮', '午饭', i * 0.01, "
                 "null, '现金' from n");
    c.exec("delete from expenses where id in (3, 4, 1500)");
    db.addRecord("expenses", QDate(2024, 2, 29), QStringLiteral("tab\there"), 0.1 + 0.2, "line\nbreak",
                 "back\\slash \\N 'quote' \r");
    db.addRecord("sincome", QDate(2023, 12, 31), QStringLiteral("张三"), -1e15, QString(), QStringLiteral("\\."));
    c.exec("insert into users (username, truename, psw, qx) values ('bo', 'Bo', 'AbC', false)");
    c.exec("update flagg set flagg = true");
    c.exec("insert into leibie (bianma, leibie) values ('01', '餐饮')");
    c.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values ('01', '0101', '午饭')");
    c.exec("insert into trash (source, recordid, deletedat, datee, moneye, teller) "
           "values ('expenses', 3, '2024-05-01 10:00:00', '2024-01-04', 0.03, 'p3')");
}

QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

PgConnection& emptyServer(PgConnection& con) {
    con.connect(PgTestServer::freshDatabase());
    PgSchema::create(con);
    return con;
}

} // namespace

void TestStoreCopy::initTestCase() {
    REQUIRE_PG_SERVER();
}

void TestStoreCopy::toServerAndBack() {
    TestDb file;
    fill(file);
    const QString original = dump(file.con());
    PgConnection server;
    emptyServer(server);
    qint64 last = 0;
    const auto tallies = StoreCopy::toServer(file.con(), server, [&](qint64 done, qint64) {
        last = done;
        return true;
    });
    QCOMPARE(dump(server), original);
    QCOMPARE(tallies.size(), Schema::tables().size() - 1); // all but meta
    qint64 rows = 0;
    for (const StoreCopy::Tally& t : StoreCopy::tallies(file.con()))
        rows += t.rows;
    QCOMPARE(rows, 1498 + 1 + 2 + 1 + 1 + 1 + 1 + 0); // the fixture's rows outside meta
    QCOMPARE(last, rows);                             // the last call at the end
    // New records go on after the copied ids, as they would in the file.
    server.exec("insert into expenses (teller) values ('next')");
    QCOMPARE(server.lastInsertId(), file.con().scalar("select max(id) from expenses").toLongLong() + 1);
    server.exec("delete from expenses where teller = 'next'");

    const QString back = file.dir.filePath("back.dat");
    StoreCopy::toFile(server, back, TDM::DatabasePassword);
    Connection copy;
    copy.open(back, TDM::DatabasePassword); // a file of this program: key and schema check pass
    QCOMPARE(dump(copy), original);
    QVERIFY(messageOf([&] { StoreCopy::toFile(server, back, TDM::DatabasePassword); }).contains("已经存在"));
}

// A database that already holds data is never mixed with the file's.
void TestStoreCopy::onlyIntoAnEmptyDatabase() {
    TestDb file;
    PgConnection server;
    emptyServer(server);
    server.exec("insert into people (xingming) values ('x')");
    QVERIFY(messageOf([&] { StoreCopy::toServer(file.con(), server); }).contains("数据表“people”"));
    QCOMPARE(server.scalar("select count(*) from users").toInt(), 1);
    PgConnection bare;
    bare.connect(PgTestServer::freshDatabase());
    QVERIFY(messageOf([&] { StoreCopy::toServer(file.con(), bare); }).contains("还没有本程序的数据表"));
}

// Stopped in the middle of a table or at the very end, before the commit: the server is as it was.
void TestStoreCopy::stoppedCopyLeavesNothing_data() {
    QTest::addColumn<qint64>("stopAt"); // 0: at the final call, when every row is copied
    QTest::newRow("in the middle") << qint64(1000);
    QTest::newRow("at the end") << qint64(0);
}

void TestStoreCopy::stoppedCopyLeavesNothing() {
    QFETCH(qint64, stopAt);
    TestDb file;
    fill(file);
    PgConnection server;
    emptyServer(server);
    const QString before = dump(server);
    QCOMPARE(messageOf([&] {
                 StoreCopy::toServer(file.con(), server,
                                     [&](qint64 done, qint64 total) { return done < (stopAt ? stopAt : total); });
             }),
             QString("复制已停止，没有保存任何改变。"));
    QVERIFY(!server.inTransaction());
    QCOMPARE(dump(server), before);
    QVERIFY(!file.con().inTransaction());
    // And the copy goes through afterwards.
    StoreCopy::toServer(file.con(), server);
    QCOMPARE(dump(server), dump(file.con()));
}

QTEST_GUILESS_MAIN(TestStoreCopy)
#include "tst_storecopy.moc"
