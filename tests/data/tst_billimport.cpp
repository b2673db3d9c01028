// Importing payment-app bills: the CSV reader, the two encodings, finding the header below the summary lines,
// the presets, rows that are neither income nor expense, the rules, duplicates, bad input, and the import's
// one transaction.
#include "BillFixtures.h"
#include "BillImport.h"
#include "BillRules.h"
#include "CsvReader.h"
#include "DbError.h"
#include "TestDb.h"

#include <QtTest>

using namespace BillImport;
using BillFixtures::BillRow;

namespace {

BillRow row(const QString& time, const QString& counterparty, const QString& goods, const QString& direction,
            const QString& amount, const QString& txNo, const QString& status = QStringLiteral("支付成功"),
            const QString& method = QStringLiteral("零钱")) {
    BillRow r;
    r.time = time;
    r.type = QStringLiteral("商户消费");
    r.counterparty = counterparty;
    r.goods = goods;
    r.direction = direction;
    r.amount = amount;
    r.txNo = txNo;
    r.status = status;
    r.method = method;
    return r;
}

// Expense, income, a transfer out of the balance, a closed trade, and a counterparty with a comma and quotes.
QList<BillRow> sampleRows() {
    return {row("2026-11-01 12:30:05", "美味餐厅", "午餐", "支出", "25.50", "T001"),
            row("2026-11-02 09:00:00", "某公司", "工资", "收入", "8,000.00", "T002", "已存入零钱", "/"),
            row("2026-11-03 10:00:00", "/", "/", "/", "100.00", "T003", "提现已到账"),
            row("2026-11-04 18:00:00", "网店", "衣服", "支出", "199.00", "T004", "交易关闭"),
            row("2026-11-05 20:15:00", "小店, \"老王\"", "夜宵", "支出", "12", "T005")};
}

Options options() {
    Options o;
    o.person = QStringLiteral("张三");
    o.expenseMethod = QStringLiteral("现金");
    o.incomeMethod = QStringLiteral("工资卡");
    return o;
}

QList<Row> planBytes(TestDb& db, const QByteArray& bytes, const Options& o = options()) {
    const Table t = read(bytes);
    return plan(db.con(), t, detect(t.header), o);
}

QString records(TestDb& db, const char* table) {
    QStringList out;
    Statement st = db.con().prepareNative(
        QStringLiteral("select datee, teller, coalesce(leibie, ''), coalesce(item, ''), moneye, coalesce(beizhu, ''), "
                       "coalesce(zffs, '') from %1 order by datee, id")
            .arg(QLatin1String(table)));
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < 7; ++i)
            cells << TestDb::cellText(st, i);
        out << cells.join('|');
    }
    return out.join('\n');
}

int count(TestDb& db, const char* table) {
    return db.con().scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
}

} // namespace

class TestBillImport : public QObject {
    Q_OBJECT
private slots:
    void csvFields_data();
    void csvFields();
    void csvLineNumbers();
    void encodings_data();
    void encodings();
    void presetsAndRows();
    void rules();
    void rulesLearntAndApplied();
    void importTwiceAddsNothing();
    void duplicatesOfStoredRecords();
    void badInput_data();
    void badInput();
    void unreadableRowsListed();
    void genericMapping();
    void failedRowStoresNothing();
    void cancelStoresNothing();
};

void TestBillImport::csvFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "a,b,c" << QStringList{"a", "b", "c"};
    QTest::newRow("empty fields") << ",," << QStringList{"", "", ""};
    QTest::newRow("comma in quotes") << "\"a,b\",c" << QStringList{"a,b", "c"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x" << QStringList{"say \"hi\"", "x"};
    QTest::newRow("line break in quotes") << "\"a\r\nb\",c" << QStringList{"a\r\nb", "c"};
    QTest::newRow("padding trimmed") << " 12.50\t, x " << QStringList{"12.50", "x"};
    QTest::newRow("blanks in quotes kept") << "\" a \",b" << QStringList{" a ", "b"};
    QTest::newRow("quote inside unquoted") << "a\"b,c" << QStringList{"a\"b", "c"};
    QTest::newRow("unterminated quote") << "\"abc,d" << QStringList{"abc,d"};
}

void TestBillImport::csvFields() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    const QList<CsvReader::Record> recs = CsvReader::parse(text);
    QCOMPARE(recs.size(), 1);
    QCOMPARE(recs[0].fields, fields);
}

// Lines are counted as the file has them, also across a quoted line break and with CR, LF or CRLF ends.
void TestBillImport::csvLineNumbers() {
    const QList<CsvReader::Record> recs = CsvReader::parse(u"a\r\n\"b\nc\",d\ne\rf\r\n\r\ng");
    QList<int> lines;
    for (const auto& r : recs)
        lines << r.line;
    QCOMPARE(lines, (QList<int>{1, 2, 4, 5, 6, 7}));
    QCOMPARE(recs[1].fields, (QStringList{"b\nc", "d"}));
    QCOMPARE(recs.last().fields, QStringList{"g"});
}

void TestBillImport::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    const QString text = BillFixtures::wechat(sampleRows());
    QTest::newRow("UTF-8 with BOM") << BillFixtures::utf8WithBom(text) << int(CsvReader::Encoding::Utf8);
    QTest::newRow("UTF-8 without BOM") << text.toUtf8() << int(CsvReader::Encoding::Utf8);
    QTest::newRow("GBK") << BillFixtures::gbk(text) << int(CsvReader::Encoding::Gbk);
    QTest::newRow("GBK, Alipay layout") << BillFixtures::gbk(BillFixtures::alipay(sampleRows()))
                                        << int(CsvReader::Encoding::Gbk);
}

void TestBillImport::encodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    const Table t = read(bytes);
    QCOMPARE(int(t.encoding), encoding);
    QVERIFY(t.recognised);
    QCOMPARE(t.header.first(), QString("交易时间"));
    QCOMPARE(t.rows.size(), sampleRows().size() + (t.header.contains("交易分类") ? 1 : 0)); // Alipay's closing line
    QCOMPARE(t.rows[4].fields.value(2), QString("小店, \"老王\""));
}

void TestBillImport::presetsAndRows() {
    TestDb db;
    for (const bool wechat : {true, false}) {
        const QString text = wechat ? BillFixtures::wechat(sampleRows()) : BillFixtures::alipay(sampleRows());
        const Table t = read(text.toUtf8());
        QCOMPARE(detect(t.header).preset, wechat ? QString("微信支付") : QString("支付宝"));
        const QList<Row> rows = plan(db.con(), t, detect(t.header), options());
        QCOMPARE(rows.size(), 5); // Alipay's closing line is no row
        QCOMPARE(rows[0].line, wechat ? 11 : 9);
        QCOMPARE(rows[0].date, QDate(2026, 11, 1));
        QCOMPARE(rows[0].amount, 25.5);
        QCOMPARE(rows[0].kind, Codes::Kind::Expense);
        QCOMPARE(rows[0].note, QString("美味餐厅 午餐"));
        QCOMPARE(rows[0].recordMethod, QString("零钱"));
        QCOMPARE(rows[1].kind, Codes::Kind::Income);
        QCOMPARE(rows[1].amount, 8000.0);
        QCOMPARE(rows[1].recordMethod, QString("工资卡")); // the bill names none: the chosen one
        QCOMPARE(rows[2].skip, Skip::NotIncomeOrExpense);
        QCOMPARE(rows[3].skip, Skip::NotIncomeOrExpense); // closed
        QCOMPARE(rows[3].skipReason, QString("交易关闭"));
        QCOMPARE(rows[4].note, QString("小店, \"老王\" 夜宵"));
        QCOMPARE(rows[4].txNo, QString("T005"));
        QCOMPARE(int(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.include; })), 3);
    }
}

// The longest fitting pattern wins, letter case aside, within the row's kind; counterparty or goods.
void TestBillImport::rules() {
    using BillRules::Rule;
    const QList<Rule> rules = {{1, Codes::Kind::Expense, "餐", "餐饮", "外食"},
                               {2, Codes::Kind::Expense, "美味餐厅", "餐饮", "午餐"},
                               {3, Codes::Kind::Income, "美味", "其他", "退款"},
                               {4, Codes::Kind::Expense, "starbucks", "餐饮", "咖啡"}};
    const auto itemOf = [&](Codes::Kind kind, const QString& cp, const QString& goods) {
        const Rule* r = BillRules::match(rules, kind, cp, goods);
        return r ? r->item : QString("-");
    };
    QCOMPARE(itemOf(Codes::Kind::Expense, "美味餐厅", "x"), QString("午餐"));
    QCOMPARE(itemOf(Codes::Kind::Expense, "快餐店", "x"), QString("外食"));
    QCOMPARE(itemOf(Codes::Kind::Expense, "店", "套餐"), QString("外食")); // by the goods
    QCOMPARE(itemOf(Codes::Kind::Income, "美味餐厅", ""), QString("退款"));
    QCOMPARE(itemOf(Codes::Kind::Expense, "STARBUCKS 星巴克", ""), QString("咖啡"));
    QCOMPARE(itemOf(Codes::Kind::Expense, "书店", "书"), QString("-"));
    QCOMPARE(BillRules::patternFor("/", "拿铁"), QString("拿铁"));
    QCOMPARE(BillRules::patternFor(" 星巴克 ", "拿铁"), QString("星巴克"));
}

void TestBillImport::rulesLearntAndApplied() {
    TestDb db;
    const qint64 id = BillRules::save(db.con(), {0, Codes::Kind::Expense, "美味餐厅", "餐饮", "午餐"});
    // The same pattern again replaces the rule instead of adding one.
    QCOMPARE(BillRules::save(db.con(), {0, Codes::Kind::Expense, " 美味餐厅 ", "餐饮", "晚餐"}), id);
    QCOMPARE(BillRules::load(db.con()).size(), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, BillRules::save(db.con(), {0, Codes::Kind::Expense, "  ", "a", "b"}));

    QList<Row> rows = planBytes(db, BillFixtures::wechat(sampleRows()).toUtf8());
    QCOMPARE(rows[0].item, QString("晚餐"));
    QCOMPARE(rows[0].ruleFrom, QString("美味餐厅"));
    QVERIFY(rows[4].category.isEmpty());
    // A fixed row keeps its choice when the rules are applied again; the others follow the changed rules.
    rows[4].category = "餐饮";
    rows[4].item = "夜宵";
    rows[4].fixed = true;
    BillRules::save(db.con(), {id, Codes::Kind::Expense, "美味餐厅", "餐饮", "午餐"});
    BillRules::save(db.con(), {0, Codes::Kind::Expense, "小店", "杂项", "其他"});
    applyRules(db.con(), rows);
    QCOMPARE(rows[0].item, QString("午餐"));
    QCOMPARE(rows[4].item, QString("夜宵"));

    const Summary s = import(db.con(), rows, options());
    QCOMPARE(s.imported, 3);
    QCOMPARE(records(db, "expenses"), QString("2026-11-01|张三|餐饮|午餐|25.5|美味餐厅 午餐|零钱\n"
                                              "2026-11-05|张三|餐饮|夜宵|12.0|小店, \"老王\" 夜宵|零钱"));
    QCOMPARE(records(db, "sincome"), QString("2026-11-02|张三|||8000.0|某公司 工资|工资卡"));
    BillRules::remove(db.con(), id);
    QCOMPARE(BillRules::load(db.con()).size(), 1);
}

void TestBillImport::importTwiceAddsNothing() {
    TestDb db;
    const QByteArray bytes = BillFixtures::gbk(BillFixtures::alipay(sampleRows()));
    Summary s = import(db.con(), planBytes(db, bytes), options());
    QCOMPARE(s.imported, 3);
    QCOMPARE(s.text(), QString("导入 3 条（支出 2 条，收入 1 条）；跳过 2 条：非收入或支出 2 条。"));
    QCOMPARE(count(db, "billimported"), 3);

    const QList<Row> again = planBytes(db, bytes);
    QCOMPARE(again[0].skip, Skip::Duplicate);
    QCOMPARE(again[0].skipReason, QString("交易单号已导入过"));
    s = import(db.con(), again, options());
    QCOMPARE(s.imported, 0);
    QCOMPARE(s.text(), QString("导入 0 条（支出 0 条，收入 0 条）；跳过 5 条：非收入或支出 2 条，重复 3 条。"));
    QCOMPARE(count(db, "expenses") + count(db, "sincome"), 3);

    // The same bill exported by the other app's layout has the same numbers: still nothing new.
    QCOMPARE(import(db.con(), planBytes(db, BillFixtures::wechat(sampleRows()).toUtf8()), options()).imported, 0);
}

// Without a number (or with a new one), a row that matches a stored record of its kind on the day, the amount and
// the counterparty or the note is a duplicate; a number repeated within the file is one too.
void TestBillImport::duplicatesOfStoredRecords() {
    TestDb db;
    db.addRecord("expenses", {2026, 11, 1}, "李四", 25.5, "现金", "在美味餐厅吃的");
    db.addRecord("expenses", {2026, 11, 5}, "李四", 12.01, "现金", "小店, \"老王\" 夜宵");
    QList<BillRow> bill = sampleRows();
    for (BillRow& r : bill)
        r.txNo.clear();
    bill << row("2026-11-06 08:00:00", "早餐铺", "包子", "支出", "5", "X1")
         << row("2026-11-06 08:00:00", "早餐铺", "包子", "支出", "5", "X1");
    const QList<Row> rows = planBytes(db, BillFixtures::wechat(bill).toUtf8());
    QCOMPARE(rows[0].skip, Skip::Duplicate); // counterparty within the stored note
    QCOMPARE(rows[0].skipReason, QString("与已有记录相同"));
    QCOMPARE(rows[1].skip, Skip::None); // an income: the stored records are expenses
    QCOMPARE(rows[4].skip, Skip::None); // one cent more than the stored record
    QCOMPARE(rows[5].skip, Skip::None);
    QCOMPARE(rows[6].skip, Skip::Duplicate);
    QCOMPARE(rows[6].skipReason, QString("交易单号在本文件中重复"));
    QVERIFY(!rows[6].include);
}

void TestBillImport::badInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << "账单文件是空的。";
    QTest::newRow("only blanks and a BOM") << QByteArray("\xEF\xBB\xBF \r\n\r\n") << "账单文件是空的。";
    QTest::newRow("no table") << QString("这不是账单\n只有几行文字\n").toUtf8()
                              << "账单文件中没有找到表头（如“交易时间”“金额”等列名），无法导入。";
}

void TestBillImport::badInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        read(bytes);
        QFAIL("read");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), message);
    }
}

// A row whose date or amount cannot be read is listed with its line and never stored; the other rows can be.
// A file too large to be a bill is refused before it is read.
void TestBillImport::unreadableRowsListed() {
    TestDb db;
    QList<BillRow> bill = sampleRows();
    bill[0].time = "2026-02-30 10:00:00";
    bill[1].amount = "八百";
    const QList<Row> rows = planBytes(db, BillFixtures::wechat(bill).toUtf8());
    QCOMPARE(problems(rows),
             (QStringList{"第 11 行：日期“2026-02-30 10:00:00”无法识别", "第 12 行：金额“¥八百”无法识别"}));
    QCOMPARE(rows[0].skip, Skip::Unreadable);
    QList<Row> ticked = rows;
    ticked[0].include = true; // even ticked, an unreadable row is not stored
    QCOMPARE(import(db.con(), ticked, options()).imported, 1);
    QCOMPARE(count(db, "expenses"), 1);

    QTemporaryDir dir;
    QFile big(dir.filePath("big.csv"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(MaxFileBytes + 1));
    big.close();
    try {
        readFile(big.fileName());
        QFAIL("a file over the limit was read");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains("太大"), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(DbError, readFile(dir.filePath("missing.csv")));
}

// Another bank's CSV: no known header, so its columns are mapped by hand; without a 收/支 column every row is
// of the chosen kind, and onlyKind leaves out the rows of the other kind.
void TestBillImport::genericMapping() {
    TestDb db;
    const QByteArray bytes =
        QString("我的银行流水\n日子,花了,说明\n2026/11/3,30.00,买菜\n2026/11/4,\"1,200.00\",房租\n").toUtf8();
    const Table t = read(bytes);
    QVERIFY(!t.recognised);
    QCOMPARE(t.header, (QStringList{"日子", "花了", "说明"}));
    QVERIFY(!detect(t.header).usable());
    QVERIFY_THROWS_EXCEPTION(DbError, plan(db.con(), t, detect(t.header), options()));
    Mapping m;
    m[Field::Time] = 0;
    m[Field::Amount] = 1;
    m[Field::Goods] = 2;
    const QList<Row> rows = plan(db.con(), t, m, options());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].amount, 1200.0);
    QCOMPARE(rows[1].recordMethod, QString("现金"));
    QCOMPARE(import(db.con(), rows, options()).expenses, 2);

    // A WeChat bill with only the incomes wanted.
    Options incomesOnly = options();
    incomesOnly.kind = Codes::Kind::Income;
    incomesOnly.onlyKind = true;
    const QList<Row> some = planBytes(db, BillFixtures::wechat(sampleRows()).toUtf8(), incomesOnly);
    QCOMPARE(some[0].skip, Skip::OtherKind);
    QCOMPARE(some[1].skip, Skip::None);
}

// A row the file refuses (here a trigger standing for any engine error) stores nothing at all, numbers included;
// an import without a person is refused before anything is written.
void TestBillImport::failedRowStoresNothing() {
    if (TestDb::onServer())
        QSKIP("the refusing trigger is written in SQLite's words");
    TestDb db;
    db.con().execNative("create trigger refuse before insert on expenses when new.moneye = 12 "
                        "begin select raise(abort, 'refused'); end");
    const QList<Row> rows = planBytes(db, BillFixtures::wechat(sampleRows()).toUtf8());
    try {
        import(db.con(), rows, options());
        QFAIL("import");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith("第 15 行无法导入："), qPrintable(e.message()));
    }
    QCOMPARE(count(db, "expenses") + count(db, "sincome") + count(db, "billimported"), 0);
    Options nobody = options();
    nobody.person = "  ";
    QVERIFY_THROWS_EXCEPTION(DbError, import(db.con(), rows, nobody));
}

void TestBillImport::cancelStoresNothing() {
    TestDb db;
    const QList<Row> rows = planBytes(db, BillFixtures::wechat(BillFixtures::generated(500)).toUtf8());
    int calls = 0;
    const Summary s = import(db.con(), rows, options(), [&](int done, int) { return ++calls < 3 || done == 0; });
    QVERIFY(s.cancelled);
    QCOMPARE(s.text(), QString("导入已取消，没有保存任何记录。"));
    QCOMPARE(count(db, "expenses") + count(db, "sincome") + count(db, "billimported"), 0);
    QCOMPARE(import(db.con(), rows, options()).imported, 475); // 25 of the 500 are transfers
}

QTEST_GUILESS_MAIN(TestBillImport)
#include "tst_billimport.moc"
