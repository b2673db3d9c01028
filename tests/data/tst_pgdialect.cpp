// The program's Jet statements run on both stores over the same fixture: kv.dat through the SQLite
// translation, the test server through the PostgreSQL one. Both must give the rows expected.
#include "JetDialect.h"
#include "PgConnection.h"
#include "PgSchema.h"
#include "PgTestServer.h"
#include "QueryFilter.h"
#include "TestDb.h"

#include <QtTest>

// One TestDb file and one fresh server database get the same fixture once, in initTestCase; every
// row then prepares one Jet text on both stores and compares each side against a single expected
// string.
class TestPgDialect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsOnBothStores_data();
    void rowsOnBothStores();
    void queryPageStatements_data();
    void queryPageStatements();
    void sumsOverUnorderedForm_data();
    void sumsOverUnorderedForm();

private:
    // This is the kv.dat side, kept across all rows so the fixture is inserted only once.
    std::unique_ptr<TestDb> m_file;
    // These are the settings of the database freshDatabase made; each test opens its own
    // PgConnection from them.
    StoreSettings m_server;
};

namespace {

// Fixture: expenses 10 (a, 2024-3-1, 午饭), 20 (b, 2024-3-15), 5 (a, 2024-4-2, "10%\折"), 3 (A, 2024-2-29, "x*y");
// incomes 100 (a, 2024-3-1), 7 (c, 2024-3-20).
const char* const Fixture[] = {
    "insert into expenses (datee, teller, moneye, beizhu) values (#2024-3-1#, 'a', 10, '午饭')",
    "insert into expenses (datee, teller, moneye) values (#2024-3-15#, 'b', 20)",
    "insert into expenses (datee, teller, moneye, beizhu) values (#2024-4-2#, 'a', 5, '10%\\折')",
    "insert into expenses (datee, teller, moneye, beizhu) values (#2024-2-29#, 'A', 3, 'x*y')",
    "insert into sincome (datee, teller, moneye) values (#2024-3-1#, 'a', 100)",
    "insert into sincome (datee, teller, moneye) values (#2024-3-20#, 'c', 7)",
};

// rowsOf is a template so Statement and PgStatement share one path. Every value goes through
// toString, so a null prints as an empty column: no rows and one null row both give "".
template <class St> QString rowsOf(St& st) {
    QStringList rows;
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i)
            cols << st.value(i).toString();
        rows << cols.join(',');
    }
    return rows.join(';');
}

} // namespace

void TestPgDialect::initTestCase() {
    REQUIRE_PG_SERVER();
    m_file = std::make_unique<TestDb>();
    m_server = PgTestServer::freshDatabase();
    PgConnection pg;
    pg.connect(m_server);
    // The server database gets its tables here; the TestDb file gets no such call before its
    // inserts.
    PgSchema::create(pg);
    // Each Jet insert, #date# literals included, goes to both stores in the same order.
    for (const char* sql : Fixture) {
        m_file->con().exec(QString::fromUtf8(sql));
        pg.exec(QString::fromUtf8(sql));
    }
}

void TestPgDialect::rowsOnBothStores_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("expected"); // rows joined by ";" and columns by ","
    const QVariantMap none;
    // Only 10 (3-1) and 20 (3-15) fall in March, giving 30; 3 on 2-29 and 5 on 4-2 stay out.
    QTest::newRow("month sum") << "select sum(moneye) as monthsum from expenses where datee between #2024-3-1# and "
                                  "#2024-3-31#"
                               << none << "30";
    // No row falls in January 2020, so sum yields one null row, which rowsOf prints as "".
    QTest::newRow("empty sum is null")
        << "select sum(moneye) from expenses where datee between #2020-1-1# and #2020-1-31#" << none << "";
    // between includes both ends: 2-29 and 3-1 match, giving 'a' (inserted first) then 'A'.
    QTest::newRow("dates as parameters") << "select teller from expenses where datee between :b and :e order by id"
                                         << QVariantMap{{"b", QDate(2024, 2, 29)}, {"e", QDate(2024, 3, 1)}} << "a;A";
    QTest::newRow("date read back") << "select datee from expenses where moneye = 3" << none << "2024-02-29";
    // March 2024 has the 10 and 20 rows, so the count is 2.
    QTest::newRow("year month") << "select count(*) from expenses where year(datee) = 2024 and month(datee) = 3" << none
                                << "2";
    QTest::newRow("day of a parameter") << "select day(:d)" << QVariantMap{{"d", QDate(2024, 2, 29)}} << "29";
    // The highest id is the last insert, the 2-29 row with 3.
    QTest::newRow("top 1 desc") << "select top 1 moneye from expenses order by id DESC" << none << "3";
    // The teller 'a' also matches 'A', so the result is 10, 5 and 3 in insertion order.
    QTest::newRow("case-insensitive name")
        << "select moneye from expenses where teller = 'a' order by id" << none << "10;5;3";
    // Sorting ignores case, so a, a and A tie and id decides: a (10), a (5), A (3), then b.
    QTest::newRow("case-insensitive order") << "select teller from expenses order by teller, id" << none << "a;a;A;b";
    // The outer sort is by datee, then by flag as text: A on 2-29 first; on 3-1 the expense '-1'
    // sorts before the income '1'; a's 5 on 4-2 comes last.
    QTest::newRow("detail union") << "select teller,moneye,flag from (select *,'-1' as flag  from expenses  where "
                                     "teller = 'a' order by datee,id ASC union all select *,'1' as flag from sincome  "
                                     "where teller = 'a' order by datee,id ASC ) order by datee, flag"
                                  << none << "A,3,-1;a,10,-1;a,100,1;a,5,-1";
    // The 20 row has no beizhu, so IsNull picks 'none'.
    QTest::newRow("iif isnull") << "select iif(IsNull(beizhu), 'none', beizhu) from expenses where moneye = 20" << none
                                << "none";
    // Here % is the wildcard and * a plain character, as the rows below show; only 午饭 contains 饭.
    QTest::newRow("like %") << "select count(*) from expenses where beizhu like '%饭%'" << none << "1";
    // Without wildcards, like still ignores case, matching both 'a' rows and 'A'.
    QTest::newRow("like ignores case") << "select count(*) from expenses where teller like 'A'" << none << "3";
    // The note is 10%\折: the backslash must match itself rather than escape 折.
    QTest::newRow("backslash is no escape") << "select moneye from expenses where beizhu like '%\\折'" << none << "5";
    QTest::newRow("star is a character") << "select moneye from expenses where beizhu like 'x*y'" << none << "3";
    // The pattern 'x*' matches nothing because * is not expanded.
    QTest::newRow("star is no wildcard") << "select count(*) from expenses where beizhu like 'x*'" << none << "0";
    // The users table comes from the schema, not the fixture; only admin must have qx true.
    QTest::newRow("yes/no value") << "select username from users where qx = true order by id" << none << "admin";
    QTest::newRow("yes/no condition") << "select count(*) from users where true and qx = false" << none << "0";
    // top 1 applies to the first member only, giving its largest amount, 20, then c's 7 from
    // sincome.
    QTest::newRow("top in a union member")
        << "select top 1 moneye from expenses order by moneye DESC union all select moneye from sincome where "
           "teller = 'c'"
        << none << "20;7";
    // The quote stays inside the bound value, so no teller matches and the count is 0.
    QTest::newRow("quote in a parameter")
        << "select count(*) from expenses where teller = :t" << QVariantMap{{"t", "a' or 'x' = 'x"}} << "0";
}

void TestPgDialect::rowsOnBothStores() {
    QFETCH(QString, jet);
    QFETCH(QVariantMap, params);
    QFETCH(QString, expected);
    Statement file = m_file->con().prepare(jet);
    for (auto it = params.begin(); it != params.end(); ++it)
        file.bind(it.key(), it.value());
    QCOMPARE(rowsOf(file), expected);
    PgConnection pg;
    // This uses open rather than connect, since the database already has the schema.
    pg.open(m_server);
    PgStatement server = pg.prepare(jet);
    for (auto it = params.begin(); it != params.end(); ++it)
        server.bind(it.key(), it.value());
    QCOMPARE(rowsOf(server), expected);
}

// The query page's own statements, filters included.
void TestPgDialect::queryPageStatements_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("ids"); // moneye of the rows, in order
    // With all dates, expenses come by date: 3 (2-29), 10, 20, 5.
    QTest::newRow("expenses, all") << int(QueryFilter::Tab::Expenses) << ""
                                   << ""
                                   << "3;10;20;5";
    // Person A also matches a, leaving out only b's 20.
    QTest::newRow("expenses, person A") << int(QueryFilter::Tab::Expenses) << "A"
                                        << ""
                                        << "3;10;5";
    QTest::newRow("note with % and backslash") << int(QueryFilter::Tab::Expenses) << ""
                                               << "0%\\"
                                               << "5";
    QTest::newRow("note with a star") << int(QueryFilter::Tab::Expenses) << ""
                                      << "*"
                                      << "3";
    // Detail merges a's expenses and incomes by date: A's 3, then 10 and 100 on 3-1, then 5.
    QTest::newRow("detail, person a") << int(QueryFilter::Tab::Detail) << "a"
                                      << ""
                                      << "3;10;100;5";
}

void TestPgDialect::queryPageStatements() {
    QFETCH(int, tab);
    QFETCH(QString, person);
    QFETCH(QString, note);
    QFETCH(QString, ids);
    QueryFilter::Controls c;
    // No date condition applies, so no fixture row is dropped for its date.
    c.currentMonth = false;
    c.allDates = true;
    c.tab = QueryFilter::Tab(tab);
    if (!person.isEmpty())
        c.person = person;
    if (!note.isEmpty())
        c.note = note;
    // Wrapping the filter's statement keeps only moneye, whatever columns that tab selects.
    const QString jet = QStringLiteral("select moneye from (") + QueryFilter::statement(c) + QStringLiteral(") as r");
    Statement file = m_file->con().prepare(jet);
    QCOMPARE(rowsOf(file), ids);
    PgConnection pg;
    pg.open(m_server);
    PgStatement server = pg.prepare(jet);
    QCOMPARE(rowsOf(server), ids);
}

// Footer sums take the unordered form of a statement; on the server it is wrapped the same way.
void TestPgDialect::sumsOverUnorderedForm_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<double>("total");
    // The total is 38 = 10 + 20 + 5 + 3.
    QTest::newRow("all") << "select * from expenses order by datee,id ASC" << 38.0;
    // top 2 keeps 20 and 10, giving 30; the unordered form must still keep the order that top
    // depends on.
    QTest::newRow("top 2 by amount") << "select top 2 moneye from expenses order by moneye DESC" << 30.0;
    // The ascending top 1 of expenses is 3, and sincome adds 100 and 7, giving 110.
    QTest::newRow("top in the first union member")
        << "select top 1 moneye from expenses order by moneye union all select moneye from sincome order by moneye"
        << 110.0;
}

void TestPgDialect::sumsOverUnorderedForm() {
    QFETCH(QString, jet);
    QFETCH(double, total);
    PgConnection pg;
    pg.open(m_server);
    // The Jet text is translated here, and the outer sum is written directly in server SQL around
    // it.
    PgStatement st = pg.prepareNative("select sum(moneye) from (" +
                                      JetDialect::translateUnordered(jet, JetDialect::Target::Postgres) + ") as s");
    QVERIFY(st.step());
    // The totals are small whole numbers, so an exact double comparison holds.
    QCOMPARE(st.real(0), total);
}

QTEST_GUILESS_MAIN(TestPgDialect)
#include "tst_pgdialect.moc"
