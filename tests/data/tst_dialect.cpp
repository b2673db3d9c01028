// The Jet statements the program builds, translated and run on a small fixture file.
#include "Balance.h"
#include "DbError.h"
#include "JetDialect.h"
#include "TestDb.h"

#include <QtTest>

// Data-driven QtTest class: QtTest runs each slot X once per row added by X_data, and QFETCH reads
// that row's columns by name.
class TestDialect : public QObject {
    Q_OBJECT
private slots:
    void translation_data();
    void translation();
    void unorderedForAggregates_data();
    void unorderedForAggregates();
    void sumsOnFixture_data();
    void sumsOnFixture();
    void quotedStringsUntouched_data();
    void quotedStringsUntouched();
    void refused_data();
    void refused();
    void rowsOnFixture_data();
    void rowsOnFixture();
    void balanceStatement();
};

// Each row pairs a Jet statement with the exact text translate must return, trailing spaces
// included, so any change in emitted spacing breaks these comparisons.
void TestDialect::translation_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    // A date literal becomes a quoted, zero-padded day: #2024-1-5# turns into '2024-01-05'.
    QTest::newRow("date range") << "select * from expenses where datee between #2024-1-5# and #2024-12-31#"
                                << "select * from expenses where datee between '2024-01-05' and '2024-12-31'";
    // The time part of a date literal is dropped, so 23:59:59 disappears and only the day remains.
    QTest::newRow("date with time") << "select 1 where x = #2024-2-29 23:59:59#"
                                    << "select 1 where x = '2024-02-29'";
    // "top n" is removed from the select list and "limit n " is appended after that select's own
    // order by.
    QTest::newRow("top 1") << "select top 1 bianma from leibie order by id DESC"
                           << "select bianma from leibie order by id DESC limit 1 ";
    // The limit lands inside the parenthesised subquery that held the top, not at the end of the
    // whole statement.
    QTest::newRow("top in subquery") << "select * from (select top 2 id from people order by id) as t"
                                     << "select * from (select id from people order by id limit 2 ) as t";
    QTest::newRow("delete *") << "delete * from people where xingming = 'a'"
                              << "delete from people where xingming = 'a'";
    // Boolean words become numbers: true gives -1 and false gives 0.
    QTest::newRow("true") << "select username from users where qx = true order by id"
                          << "select username from users where qx = -1 order by id";
    QTest::newRow("false") << "select 1 where FALSE"
                           << "select 1 where 0";
    // iif(IsNull(x), a, b) is rewritten as a parenthesised "case when (x is null) then a else b
    // end".
    QTest::newRow("iif/IsNull")
        << "(iif(IsNull(sm), 0, sm ) - iif(IsNull(em), 0, em )) as tt"
        << "((case when (sm is null) then 0 else sm end) - (case when (em is null) then 0 else em "
           "end)) as tt";
    QTest::newRow("year/month kept") << "select * from expenses where year(datee) = 2024 and month(datee) = 3"
                                     << "select * from expenses where year(datee) = 2024 and month(datee) = 3";
    // Of two order by clauses in a union, only the last survives; the first member's clause is
    // removed.
    QTest::newRow("union with two orders")
        << "select *,'-1' as flag  from expenses  where teller = 'a' order by datee,id ASC union all select *,'1' as "
           "flag from sincome  where teller = 'a' order by datee,id ASC "
        << "select *,'-1' as flag  from expenses  where teller = 'a' union all select *,'1' as flag from sincome  "
           "where teller = 'a' order by datee,id ASC ";
    QTest::newRow("like") << "select * from expenses where beizhu like '%午饭%'"
                          << "select * from expenses where beizhu like '%午饭%'";
    QTest::newRow("parameters") << "select * from expenses where datee between   :Pmonthbegin and  :Pmonthend"
                                << "select * from expenses where datee between   :Pmonthbegin and  :Pmonthend";
    QTest::newRow("double quotes become single") << "select \"a'b\""
                                                 << "select 'a''b'";
    // Two minus signs next to each other would start a comment in the engine, so a space is kept
    // between them.
    QTest::newRow("two minus signs stay two") << "select 5--3"
                                              << "select 5- -3";
    // Pieces that would run together into one token of the engine stay apart.
    QTest::newRow("minus before true is no comment") << "select 5-true"
                                                     << "select 5- -1";
    QTest::newRow("slash before star is no comment") << "select 6/*2"
                                                     << "select 6/ *2";
    QTest::newRow("literals side by side stay two") << "select \"a\"'b'"
                                                    << "select 'a' 'b'";
    QTest::newRow("literal after a date stays apart") << "select 'a'#2024-1-5#"
                                                      << "select 'a' '2024-01-05'";
    // Without the space, x'41' would read as a single blob literal instead of a name followed by a
    // string.
    QTest::newRow("literal after a word is no blob") << "select x'41'"
                                                     << "select x '41'";
    // Numbers are copied as text, so no digit is lost to floating-point formatting.
    QTest::newRow("numbers keep their digits") << "select 1234567890.12345 + 0.000123456789012345"
                                               << "select 1234567890.12345 + 0.000123456789012345";
    QTest::newRow("year before 1000") << "select #0999-12-31#"
                                      << "select '0999-12-31'";
    // A top in a union member that is not last is wrapped as "select * from (...)", so its order
    // by and limit stay scoped to that member.
    QTest::newRow("top in a union member that is not the last")
        << "select top 1 moneye from expenses order by moneye DESC union all select moneye from sincome"
        << "select * from (select moneye from expenses order by moneye DESC limit 1 ) union all select moneye from "
           "sincome";
    // A bare "order" without "by" is left as written, both at the end and before a union.
    QTest::newRow("ends in order") << "select * from people order"
                                   << "select * from people order";
    QTest::newRow("union member ends in order") << "select a from x order union all select a from y"
                                                << "select a from x order union all select a from y";
}

void TestDialect::translation() {
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QCOMPARE(JetDialect::translate(jet), sqlite);
}

// translateUnordered drops order by clauses that only sort the output, but keeps one that a top
// needs to choose its rows.
void TestDialect::unorderedForAggregates_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    // The quoted 'order by' is text and stays; only the real clause at the end is dropped.
    QTest::newRow("order dropped") << "select * from expenses where teller = 'order by' order by datee,id ASC "
                                   << "select * from expenses where teller = 'order by' ";
    // The inner top keeps its order by, which now feeds its limit, while the outer order by id
    // goes.
    QTest::newRow("inner top keeps its order") << "select * from (select top 1 id from a order by id) order by id"
                                               << "select * from (select id from a order by id limit 1 ) ";
    QTest::newRow("union") << "select a from x order by a union all select a from y order by a"
                           << "select a from x union all select a from y ";
    QTest::newRow("top keeps its order") << "select top 1 bianma from leibie order by id DESC"
                                         << "select bianma from leibie order by id DESC limit 1 ";
    QTest::newRow("ends in order") << "select * from people order"
                                   << "select * from people order";
    // A trailing "order by" with nothing after it is removed, leaving the space before it.
    QTest::newRow("ends in order by") << "select * from people order by"
                                      << "select * from people ";
}

void TestDialect::unorderedForAggregates() {
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QCOMPARE(JetDialect::translateUnordered(jet), sqlite);
}

// Totals over the unordered form, as footer sums take them, on the fixture of rowsOnFixture.
void TestDialect::sumsOnFixture_data() {
    // Worked totals: all gives 10+20+5=35; top 2 by amount gives 20+10=30; the union's first
    // member takes the smallest expense, 5, plus incomes 100+7, giving 112.
    QTest::addColumn<QString>("jet");
    QTest::addColumn<double>("total");
    QTest::newRow("all") << "select * from expenses order by datee,id ASC" << 35.0;
    QTest::newRow("top 1 by id desc") << "select top 1 moneye from expenses order by id DESC" << 5.0;
    QTest::newRow("top 2 by amount") << "select top 2 moneye from expenses order by moneye DESC" << 30.0;
    QTest::newRow("top in the first union member")
        << "select top 1 moneye from expenses order by moneye union all select moneye from sincome order by moneye"
        << 112.0;
}

void TestDialect::sumsOnFixture() {
    QFETCH(QString, jet);
    QFETCH(double, total);
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    db.addRecord("expenses", QDate(2024, 3, 15), "b", 20);
    db.addRecord("expenses", QDate(2024, 4, 2), "a", 5);
    db.addRecord("sincome", QDate(2024, 3, 1), "a", 100);
    db.addRecord("sincome", QDate(2024, 3, 20), "c", 7);
    // Only the Jet part is translated; the wrapper uses the engine's total(), which returns a real
    // number, so QCOMPARE against a double works.
    Statement st = db.con().prepareNative("select total(moneye) from (" + JetDialect::translateUnordered(jet) + ")");
    // An aggregate without group by yields exactly one row, so step must succeed once.
    QVERIFY(st.step());
    QCOMPARE(st.real(0), total);
}

// Each literal holds text that would be rewritten if it stood outside quotes; 'it''s' checks that
// a doubled quote does not end the literal early.
void TestDialect::quotedStringsUntouched_data() {
    QTest::addColumn<QString>("literal");
    for (const char* s : {"'#2024-1-1#'", "'select top 1'", "'true'", "'a -- b'", "'it''s'", "'iif(IsNull(x),1,2)'",
                          "'delete * from'", "'union all x order by y'", "':notaparam'"})
        QTest::newRow(s) << QString::fromUtf8(s);
}

void TestDialect::quotedStringsUntouched() {
    QFETCH(QString, literal);
    // Translation must return the statement unchanged, which shows the scanner passes over
    // single-quoted text untouched.
    const QString sql = QStringLiteral("select * from people where xingming = ") + literal;
    QCOMPARE(JetDialect::translate(sql), sql);
}

// Each input must make translate throw DbError rather than return partial text; 2024-2-30 is
// refused because February 2024 has only 29 days.
void TestDialect::refused_data() {
    QTest::addColumn<QString>("jet");
    QTest::newRow("unterminated string") << "select 'abc";
    QTest::newRow("not a date") << "select * from expenses where datee = #2024-2-30#";
    QTest::newRow("unterminated date") << "select #2024-1-1";
    QTest::newRow("unbalanced") << "select iif(1, 2, 3";
    QTest::newRow("iif arity") << "select iif(1, 2)";
    // The engine would end the statement at the NUL and run only what stands before it.
    QTest::newRow("NUL outside a literal")
        << QStringLiteral("delete from people where xingming = 'a'") + QChar(0) + QStringLiteral(" or 1");
    // A backtick would open a quoted name in the engine, hiding the 'b' literal inside it, so the
    // statement is refused.
    QTest::newRow("backtick: the engine would read a name") << "select `a, 'b' from people";
    QTest::newRow("NUL in a name") << QStringLiteral("select [a") + QChar(0) + QStringLiteral("b] from people");
}

void TestDialect::refused() {
    QFETCH(QString, jet);
    // The row fails unless translate throws DbError specifically.
    QVERIFY_THROWS_EXCEPTION(DbError, JetDialect::translate(jet));
}

// Statements run on a fixture: expenses 10 (a, 2024-3-1), 20 (b, 2024-3-15), 5 (a, 2024-4-2);
// incomes 100 (a, 2024-3-1), 7 (c, 2024-3-20).
void TestDialect::rowsOnFixture_data() {
    // Worked results on the fixture: March expenses are 10+20=30, April's 5 falls outside; count
    // for 2024-03 is 2; the largest expense 20 comes before c's income 7.
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("expected"); // rows joined by ";" and columns by ","
    QTest::newRow("month sum") << "select sum(moneye) as monthsum  from expenses where datee between #2024-3-1# and "
                                  "#2024-3-31#"
                               << "30";
    QTest::newRow("empty sum is null")
        << "select sum(moneye) from expenses where datee between #2020-1-1# and #2020-1-31#"
        << "";
    QTest::newRow("day") << "select teller from expenses where datee between #2024-3-15# and #2024-3-15#"
                         << "b";
    QTest::newRow("year month") << "select count(*) from expenses where year(datee) = 2024 and month(datee) = 3"
                                << "2";
    QTest::newRow("top 1 desc") << "select top 1 moneye from expenses order by id DESC"
                                << "5";
    // 'A' matches both rows of teller a, so the name comparison ignores case.
    QTest::newRow("case-insensitive name") << "select teller from expenses where teller = 'A' order by id"
                                           << "a;a";
    // The last order by sorts the whole union of teller a's expenses and incomes.
    QTest::newRow("detail union") << "select teller,moneye,flag from (select *,'-1' as flag  from expenses  where "
                                     "teller = 'a' order by datee,id ASC union all select *,'1' as flag from sincome  "
                                     "where teller = 'a' order by datee,id ASC )"
                                  << "a,10,-1;a,100,1;a,5,-1";
    // The 20 expense is inserted without a beizhu, so IsNull holds and iif yields 'none'.
    QTest::newRow("iif isnull") << "select iif(IsNull(beizhu), 'none', beizhu) from expenses where moneye = 20"
                                << "none";
    QTest::newRow("like") << "select count(*) from expenses where beizhu like '%饭%'"
                          << "1";
    QTest::newRow("yes/no") << "select username from users where qx = true order by id"
                            << "admin";
    QTest::newRow("top in a union member")
        << "select top 1 moneye from expenses order by moneye DESC union all select moneye from sincome where "
           "teller = 'c'"
        << "20;7";
}

void TestDialect::rowsOnFixture() {
    QFETCH(QString, jet);
    QFETCH(QString, expected);
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10, QString(), "午饭");
    // Inserted through a Jet statement with a date literal instead of addRecord, so exec also goes
    // through translation, and beizhu is left null.
    db.con().exec("insert into expenses (datee, teller, moneye) values (#2024-3-15#, 'b', 20)");
    db.addRecord("expenses", QDate(2024, 4, 2), "a", 5);
    db.addRecord("sincome", QDate(2024, 3, 1), "a", 100);
    db.addRecord("sincome", QDate(2024, 3, 20), "c", 7);
    // prepare is given the Jet text as written, unlike prepareNative above, which receives text
    // that is already translated.
    Statement st = db.con().prepare(jet);
    QStringList rows;
    while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i)
            cols << st.value(i).toString();
        rows << cols.join(',');
    }
    QCOMPARE(rows.join(';'), expected);
}

// Balance::statement receives a Jet having clause limiting rows to March 2024, so the 2024-04-03
// income of 9 is excluded.
void TestDialect::balanceStatement() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 10);
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 2.5);
    db.addRecord("sincome", QDate(2024, 3, 1), "a", 100);
    db.addRecord("expenses", QDate(2024, 3, 2), "b", 20);
    db.addRecord("sincome", QDate(2024, 3, 3), "c", 7);
    db.addRecord("sincome", QDate(2024, 4, 3), "c", 9);
    // ifnull makes a missing side show as 'null'; ordering by ed and et fixes the row order the
    // comparison needs.
    Statement st = db.con().prepareNative("select ed, et, ifnull(em, 'null'), ifnull(sm, 'null'), tt from (" +
                                          Balance::statement(" having datee between #2024-3-1#  and   #2024-3-31# ") +
                                          ") order by ed, et");
    QStringList rows;
    while (st.step())
        rows << QStringList{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)}.join(',');
    // Worked rows: on 03-01, a spent 10+2.5=12.5 and earned 100, giving 87.5; b only spent 20, so
    // tt is -20; c only earned 7.
    QCOMPARE(rows.join(';'), QString("2024-03-01,a,12.5,100.0,87.5;2024-03-02,b,20.0,null,-20.0;"
                                     "2024-03-03,c,null,7.0,7.0"));
}

QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
