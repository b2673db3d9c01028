// The Jet statements in PostgreSQL's text, and the numbering of :name parameters for the server.
// (tst_pgdialect runs such statements on a server.)
#include "DbError.h"
#include "JetDialect.h"
#include "PgStatement.h"

#include <QtTest>

using JetDialect::Target;

class TestPgTranslate : public QObject {
    Q_OBJECT
private slots:
    void translation_data();
    void translation();
    void sqliteUnchanged();
    void numbered_data();
    void numbered();
};

// Each _data slot fills a Qt Test table. The slot of the same name then runs once per row and
// reads that row's values with QFETCH. Here every row pairs a Jet statement with the exact
// PostgreSQL text expected, blanks included.
void TestPgTranslate::translation_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("pg");
    // A #y-m-d# literal becomes a date literal with the month and day padded to two digits, so
    // #2024-1-5# gives date '2024-01-05'.
    QTest::newRow("date range") << "select * from expenses where datee between #2024-1-5# and #2024-12-31#"
                                << "select * from expenses where datee between date '2024-01-05' and date '2024-12-31'";
    // The top clause moves to a limit after the order by. The expected text keeps a trailing
    // blank.
    QTest::newRow("top 1") << "select top 1 bianma from leibie order by id DESC"
                           << "select bianma from leibie order by id DESC limit 1 ";
    QTest::newRow("delete *") << "delete * from people where xingming = 'a'"
                              << "delete from people where xingming = 'a'";
    // Yes/no words compared with or inserted into a column become numbers: true gives -1 and false
    // gives 0. In the condition row the bare words stay boolean and are only lowercased.
    QTest::newRow("yes/no value") << "select username from users where qx = true order by id"
                                  << "select username from users where qx = -1 order by id";
    QTest::newRow("yes/no in values") << "insert into flagg (flagname, flagg) values ('x', false)"
                                      << "insert into flagg (flagname, flagg) values ('x', 0)";
    QTest::newRow("condition") << "select 1 where FALSE or true"
                               << "select 1 where false or true";
    // iif(IsNull(x), a, b) becomes a case expression that tests x is null.
    QTest::newRow("iif/IsNull") << "select iif(IsNull(sm), 0, sm) from t"
                                << "select (case when (sm is null) then 0 else sm end) from t";
    // year, Month and day become extract on a value cast to date, cast back to integer, for
    // columns and :parameters alike.
    QTest::newRow("year/month/day")
        << "select * from expenses where year(datee) = 2024 and Month(datee) = 3 and day(:d) = 1"
        << "select * from expenses where cast(extract(year from cast(datee as date)) as integer) = 2024 and "
           "cast(extract(month from cast(datee as date)) as integer) = 3 and "
           "cast(extract(day from cast(:d as date)) as integer) = 1";
    // like becomes the caseless ilike. Without its own escape clause it gets escape '', so a
    // backslash in the pattern stays literal. An existing escape clause is kept, and a parameter
    // pattern gets escape '' too.
    QTest::newRow("like without escape") << "select * from expenses where beizhu like '%a\\b%' order by id"
                                         << "select * from expenses where beizhu ilike '%a\\b%' escape '' order by id";
    QTest::newRow("like with its escape") << "select * from expenses where beizhu like '%10\\%%' escape '\\'"
                                          << "select * from expenses where beizhu ilike '%10\\%%' escape '\\'";
    QTest::newRow("like a parameter") << "select * from people where xingming not like :p"
                                      << "select * from people where xingming not ilike :p escape ''";
    QTest::newRow("concatenation") << "select teller & '-' & zffs from expenses"
                                   << "select teller || '-' || zffs from expenses";
    // A bracketed name becomes a double-quoted identifier, and each double quote inside it is
    // doubled.
    QTest::newRow("bracketed name") << "select moneye as [金额 \"合计\"] from expenses"
                                    << "select moneye as \"金额 \"\"合计\"\"\" from expenses";
    // Every order by inside the union is dropped except the last. Each member gets a
    // zorvane_member column, numbered 0 and 1, which is appended to that last order. The quoted
    // '-1' and '1' flags turn into numbers.
    QTest::newRow("union with two orders")
        << "select *,'-1' as flag  from expenses  where teller = 'a' order by datee,id ASC union all select *,'1' as "
           "flag from sincome  where teller = 'a' order by datee,id ASC "
        << "select *,-1 as flag, 0 as zorvane_member from expenses  where teller = 'a' union all select *,1 as flag, "
           "1 as zorvane_member from sincome  where teller = 'a' order by datee,id ASC, zorvane_member";
    // Only a quoted number that has an alias turns into a number. 'x' as k and the unaliased '-1'
    // stay text.
    QTest::newRow("quoted number as a column") << "select '-1' as flag, 'x' as k, '-1' from expenses"
                                               << "select -1 as flag, 'x' as k, '-1' from expenses";
    // A member with top is wrapped as the subquery u1, so its limit and order apply to that member
    // alone.
    QTest::newRow("top in a union member")
        << "select top 1 moneye from expenses order by moneye DESC union all select moneye from sincome"
        << "select * from (select moneye from expenses order by moneye DESC limit 1 ) as u1 union all select moneye "
           "from sincome";
    // An unnamed subquery after from gets the name q1. Named ones, with or without as, and a
    // subquery in an in list stay as written.
    QTest::newRow("subquery gets a name")
        << "select teller from (select teller from expenses) where teller = 'a'"
        << "select teller from (select teller from expenses) as q1 where teller = 'a'";
    QTest::newRow("named subquery kept") << "select t.a from (select 1 as a) as t"
                                         << "select t.a from (select 1 as a) as t";
    QTest::newRow("subquery named without as") << "select t.a from (select 1 as a) t"
                                               << "select t.a from (select 1 as a) t";
    QTest::newRow("in list is no subquery") << "select * from people where id in (select id from people)"
                                            << "select * from people where id in (select id from people)";
    // Text between single quotes never changes, whatever Jet syntax it holds.
    QTest::newRow("quoted strings untouched") << "select 'true', '#2024-1-1#', 'a & b', '[x]', 'like', ':p'"
                                              << "select 'true', '#2024-1-1#', 'a & b', '[x]', 'like', ':p'";
}

void TestPgTranslate::translation() {
    QFETCH(QString, jet);
    QFETCH(QString, pg);
    QCOMPARE(JetDialect::translate(jet, Target::Postgres), pg);
}

// The SQLite text of the same statements is what it was: the target defaults to SQLite.
void TestPgTranslate::sqliteUnchanged() {
    // Under SQLite, brackets, &, year, like and the unnamed subquery stay as written. Only the
    // yes/no words become -1, including the bare true that the Postgres target keeps.
    const QString jet = QStringLiteral("select teller & zffs, [x] from (select * from expenses) where year(datee) = "
                                       "2024 and beizhu like 'a' and qx = true and true");
    QCOMPARE(JetDialect::translate(jet), JetDialect::translate(jet, Target::Sqlite));
    QCOMPARE(JetDialect::translate(jet), QStringLiteral("select teller & zffs, [x] from (select * from expenses) where "
                                                        "year(datee) = 2024 and beizhu like 'a' and qx = -1 and -1"));
}

// numbered turns each :name into $n, numbered by first appearance. It returns the names in that
// order through the pointer. Repeats reuse their number, so :b, :a, :b gives $1, $2, $1 with names
// b, a.
void TestPgTranslate::numbered_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("in order, repeats share") << "select :b, :a, :b"
                                             << "select $1, $2, $1" << QStringList{"b", "a"};
    QTest::newRow("quotes and casts") << "select ':x', \":y\", x::date, E'\\':z', :w"
                                      << "select ':x', \":y\", x::date, E'\\':z', $1" << QStringList{"w"};
    QTest::newRow("doubled quote") << "select 'it'':s', :t"
                                   << "select 'it'':s', $1" << QStringList{"t"};
    QTest::newRow("comments") << "select 1 -- :no\n, /* :nor */ :yes"
                              << "select 1 -- :no\n, /* :nor */ $1" << QStringList{"yes"};
    QTest::newRow("dollar quoting") << "select $q$ :no $q$, :yes"
                                    << "select $q$ :no $q$, $1" << QStringList{"yes"};
    // A name runs to the end of its digits, so :p10 is its own name and not :p1 followed by 0.
    QTest::newRow("names with digits") << "select :p1, :p10"
                                       << "select $1, $2" << QStringList{"p1", "p10"};
}

void TestPgTranslate::numbered() {
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QStringList found;
    QCOMPARE(PgStatement::numbered(sql, &found), text);
    QCOMPARE(found, names);
}

QTEST_GUILESS_MAIN(TestPgTranslate)
#include "tst_pgtranslate.moc"
