// The pick-list dictionaries: codes of new categories and items, adding what another copy added already,
// deletion refused while items exist, renames, odd names, and matching typed text as the engine does.
#include "DbError.h"
#include "Dictionaries.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <cstdio>

using namespace Dictionaries;
using Codes::Kind;

namespace {

// Each writer adds this many categories and items. The parent therefore expects 1 + 2 × 40 = 81
// categories, and 80 items under the shared category.
constexpr int WriterRounds = 40;

// One copy of the program: waits for the start signal so both copies add at the same moment, then adds
// categories and items of one shared category, and one name both copies add.
// The file both writers wait for, beside kv.dat or, for a server database, in the temporary folder.
QString goFile(const QString& store) {
    // mid(3) drops the "pg:" prefix, so "pg:abc" becomes abc.go in the temporary folder. Any other
    // store gets ".go" appended to its own path.
    return store.startsWith(QLatin1String("pg:")) ? QDir::temp().filePath(store.mid(3) + QStringLiteral(".go"))
                                                  : store + QStringLiteral(".go");
}

// Runs in a child process that main starts with --writer. Any DbError is printed to stderr with
// the writer's tag and turned into exit code 1, so the parent's QVERIFY2 can show that text.
int runWriter(const QString& store, const QString& tag) {
    Connection con;
    try {
        TestDb::openStore(con, store);
        QElapsedTimer waited;
        waited.start();
        // Polls every 2 ms. After 20 seconds without the file, the writer goes on anyway rather
        // than hanging.
        while (!QFile::exists(goFile(store)) && waited.elapsed() < 20000)
            QThread::msleep(2);
        for (int i = 0; i < WriterRounds; ++i) {
            // Names are the tag, 类 and the round, such as "A类0" or "B类39". The two writers never
            // add the same category name, so every call must get a new code.
            add(con, Dict::ExpenseCategories, QStringLiteral("%1类%2").arg(tag).arg(i));
            // Both writers put their items under 共用, the category the parent added first with code
            // 01. The item codes inside it are therefore contended too.
            addItem(con, Kind::Expense, QStringLiteral("共用"), QStringLiteral("%1项%2").arg(tag).arg(i));
            // Fires once per writer, at round 20. The parent then expects exactly one people row,
            // whichever writer came second.
            if (i == WriterRounds / 2)
                add(con, Dict::People, QStringLiteral("两边都加"));
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(tag), qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// Turns "no such category" (nullopt) into a one-entry marker list. A QCOMPARE can then tell a
// missing category apart from an existing one with no items.
QStringList listed(const std::optional<QStringList>& items) {
    return items.value_or(QStringList{QStringLiteral("<no such category>")});
}

// Runs a one-value query and converts its result with QVariant::toInt.
int count(Connection& con, const QString& sql) {
    return con.scalar(sql).toInt();
}

} // namespace

// Each slot builds its own TestDb, so no slot depends on rows left by another.
class TestDictionaries : public QObject {
    Q_OBJECT
private slots:
    void categoryCodes();
    void itemCodesPerCategory();
    void addingWhatIsThereReturnsIt();
    void addRefusals();
    void twoWritersGetDistinctCodes();
    void readingInIdOrder();
    void typedItemFindsItsCategory();
    void deleteCategoryRefusedWhileItemsExist();
    void deleteRemovesEveryRowOfTheText();
    void renameTarget_data();
    void renameTarget();
    void renameRefusals();
    void renameChangesTheDictionaryOnly();
    void renameOfAnEntryAnotherCopyDeleted();
    void quotesAndEmojiEverywhere();
    void widthsCountCharacters();
    void matching();
};

// Codes are two digits and zero-padded. Eleven adds give 01 to 11, so the tenth reaches "10"
// without a third digit.
void TestDictionaries::categoryCodes() {
    TestDb db;
    QStringList codes;
    for (int i = 1; i <= 11; ++i)
        codes << add(db.con(), Dict::ExpenseCategories, QStringLiteral("类别%1").arg(i)).code;
    QCOMPARE(codes, QStringList({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11"}));
    // The code is also what is stored in leibie.bianma, not only what the result reports.
    QCOMPARE(db.con().scalar("select bianma from leibie where leibie = '类别10'").toString(), QString("10"));
    // Income categories are numbered on their own.
    QCOMPARE(add(db.con(), Dict::IncomeCategories, "工资").code, QString("01"));
    // The next code follows the most recently added category: deleting it gives its code again.
    QCOMPARE(remove(db.con(), Dict::ExpenseCategories, "类别11"), 1);
    // After 类别11 is deleted, the next expense category gets "11" again.
    QCOMPARE(add(db.con(), Dict::ExpenseCategories, "再加").code, QString("11"));
}

// An item is keyed by its category's code (fbianma) plus its own code (zbianma), and item codes
// are counted within each category.
void TestDictionaries::itemCodesPerCategory() {
    TestDb db;
    add(db.con(), Dict::ExpenseCategories, "餐饮"); // 01
    add(db.con(), Dict::ExpenseCategories, "交通"); // 02
    const AddResult first = addItem(db.con(), Kind::Expense, "餐饮", "早饭");
    QCOMPARE(first.status, AddStatus::Added);
    QCOMPARE(first.categoryCode, QString("01"));
    QCOMPARE(first.code, QString("01"));
    QCOMPARE(first.categoryName, QString("餐饮"));
    QCOMPARE(addItem(db.con(), Kind::Expense, "餐饮", "午饭").code, QString("02"));
    QCOMPARE(addItem(db.con(), Kind::Expense, "交通", "公交").code, QString("01"));   // each category starts at 01
    // The padded category name is trimmed and resolves to 餐饮 (01). Its items go on at 03, so the
    // count for 交通 does not carry over.
    QCOMPARE(addItem(db.con(), Kind::Expense, " 餐饮 ", "晚饭").code, QString("03")); // not after 交通's
    // Joining the two code columns gives the item's full key: category 01, item 03.
    QCOMPARE(db.con().scalar("select fbianma || zbianma from xiangmu where xiangmu = '晚饭'").toString(),
             QString("0103"));
    // Income items live in their own table under income categories.
    add(db.con(), Dict::IncomeCategories, "工资");
    QCOMPARE(addItem(db.con(), Kind::Income, "工资", "奖金").code, QString("01"));
    // The income item goes to sxiangmu. The xiangmu count of 4 (早饭, 午饭, 公交, 晚饭) shows it was not
    // also stored there.
    QCOMPARE(count(db.con(), "select count(*) from sxiangmu where fbianma = '01' and zbianma = '01'"), 1);
    QCOMPARE(count(db.con(), "select count(*) from xiangmu"), 4);
}

void TestDictionaries::addingWhatIsThereReturnsIt() {
    TestDb db;
    Connection& con = db.con();
    // Another copy added these: this copy's lists lack them, the table has them.
    con.exec("insert into people(xingming) values('Bob')");
    con.exec("insert into leibie(bianma,leibie) values('07','Food')");
    con.exec("insert into xiangmu(fbianma,zbianma,xiangmu) values('07','03','Rice')");
    con.exec("insert into leibie(bianma,leibie) values('08','其他')");

    // Leading and trailing spaces are trimmed, and ASCII case is ignored when matching. The result
    // carries the stored spelling "Bob".
    const AddResult person = add(con, Dict::People, "  bob ");
    QCOMPARE(person.status, AddStatus::Existing);
    QCOMPARE(person.name, QString("Bob")); // the stored text, so the window can list it as it is
    // "FOOD" matches "Food", and the existing code 07 is returned instead of numbering a new
    // category.
    const AddResult category = add(con, Dict::ExpenseCategories, "FOOD");
    QCOMPARE(category.status, AddStatus::Existing);
    QCOMPARE(category.code, QString("07"));
    // An item of that name under another category is there too: it names its own category.
    const AddResult item = addItem(con, Kind::Expense, "其他", "rice");
    QCOMPARE(item.status, AddStatus::Existing);
    QCOMPARE(item.name, QString("Rice"));
    QCOMPARE(item.categoryCode, QString("07"));
    QCOMPARE(item.categoryName, QString("Food"));
    QCOMPARE(item.code, QString("03"));

    // The row counts confirm that none of the Existing results wrote a row.
    QCOMPARE(count(con, "select count(*) from people"), 1);
    QCOMPARE(count(con, "select count(*) from leibie"), 2);
    QCOMPARE(count(con, "select count(*) from xiangmu"), 1);
    // Methods and notes of the two kinds are separate tables.
    QCOMPARE(add(con, Dict::ExpenseMethods, "现金").status, AddStatus::Added);
    QCOMPARE(add(con, Dict::IncomeMethods, "现金").status, AddStatus::Added);
    QCOMPARE(add(con, Dict::ExpenseNotes, "备用").status, AddStatus::Added);
    QCOMPARE(add(con, Dict::IncomeNotes, "备用").status, AddStatus::Added);
    // The trailing space is trimmed, so this is the same note and comes back Existing. The sum of
    // 2 shows it added no row.
    QCOMPARE(add(con, Dict::IncomeNotes, "备用 ").status, AddStatus::Existing);
    QCOMPARE(count(con, "select count(*) from ssyfs") + count(con, "select count(*) from sbeizhu"), 2);
}

// Blank names and items without a category throw DbError. A category that does not exist yet is
// reported as a status, not thrown.
void TestDictionaries::addRefusals() {
    TestDb db;
    Connection& con = db.con();
    QVERIFY_THROWS_EXCEPTION(DbError, add(con, Dict::People, "   "));
    // add() with an items dictionary has no category to put the item under, so it is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, add(con, Dict::ExpenseItems, "无类别")); // items need their category
    try {
        // A category of only spaces counts as none once trimmed. The message names the income
        // category field.
        addItem(con, Kind::Income, " ", "奖金");
        QFAIL("an item without a category was taken");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QString("请先选择[收入类别]！"));
    }
    add(con, Dict::ExpenseCategories, "餐饮");
    QVERIFY_THROWS_EXCEPTION(DbError, addItem(con, Kind::Expense, "餐饮", "  "));
    // No category 新类别 exists, so nothing is added. The status lets the window show
    // noCategoryMessage for the kind.
    const AddResult r = addItem(con, Kind::Expense, "新类别", "面条");
    QCOMPARE(r.status, AddStatus::NoCategory);
    QCOMPARE(noCategoryMessage(Kind::Expense), QString("你所输入的[支出类别]是新的，请先保存[支出类别]！"));
    QCOMPARE(noCategoryMessage(Kind::Income), QString("你所输入的[收入类别]是新的，请先保存[收入类别]！"));
    // An income category does not make an expense item's category.
    add(con, Dict::IncomeCategories, "工资");
    // Categories are looked up in the table of the item's kind, so an income category named 工资
    // does not count for an expense item.
    QCOMPARE(addItem(con, Kind::Expense, "工资", "奖金").status, AddStatus::NoCategory);
    // The sum of 0 shows that no refused item or person reached either table.
    QCOMPARE(count(con, "select count(*) from xiangmu") + count(con, "select count(*) from people"), 0);
    // A category code that is not a number stops the add; nothing is stored.
    con.exec("insert into sleibie(bianma,leibie) values('x1','坏编码')");
    QVERIFY_THROWS_EXCEPTION(DbError, add(con, Dict::IncomeCategories, "奖励"));
    QVERIFY(!contains(con, Dict::IncomeCategories, "奖励"));
    // After the throw no transaction is left open, and 奖励 is absent, so the failed add left
    // nothing behind.
    QVERIFY(!con.inTransaction());
}

// Two copies of this test binary write to one store at once. Codes must come out unique and
// without gaps.
void TestDictionaries::twoWritersGetDistinctCodes() {
    TestDb db;
    add(db.con(), Dict::ExpenseCategories, "共用"); // 01
    // The data module's connection is closed before the writers start. Results are read afterwards
    // through a new connection from openOther.
    db.dm->ADOCon.close();
    // A go file left from an earlier run would release the writers before both were ready, so it
    // is removed first.
    QFile::remove(goFile(db.store()));
    QProcess a, b;
    // Each child runs this same executable with "--writer", the store and a tag, which main routes
    // to runWriter.
    for (QProcess* p : {&a, &b})
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--writer"), db.store(), p == &a ? QStringLiteral("A") : QStringLiteral("B")});
    for (QProcess* p : {&a, &b})
        QVERIFY(p->waitForStarted());
    QThread::msleep(300); // both have opened the file (key derivation) and wait for the signal
    // Creating the empty go file is the start signal both writers are polling for.
    QFile go(goFile(db.store()));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    for (QProcess* p : {&a, &b}) {
        // A writer that failed exits with code 1. Its stderr becomes the failure text here.
        QVERIFY(p->waitForFinished(50000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardError().constData());
    }
    Connection con;
    db.openOther(con);
    // 1 category from the parent plus 40 from each writer gives 81.
    const int categories = 1 + 2 * WriterRounds;
    QCOMPARE(count(con, "select count(*) from leibie"), categories);
    // There are 81 rows with 81 distinct codes, and the highest code is 81. Since codes start at
    // 01, they are exactly 01 to 81, with no duplicate and no gap.
    QCOMPARE(count(con, "select count(distinct bianma) from leibie"), categories);
    QCOMPARE(count(con, "select max(cast(bianma as integer)) from leibie"), categories);
    // The 80 items under 01 carry 80 distinct item codes, so neither writer reused the other's
    // item code.
    QCOMPARE(count(con, "select count(*) from xiangmu where fbianma = '01'"), 2 * WriterRounds);
    QCOMPARE(count(con, "select count(distinct zbianma) from xiangmu where fbianma = '01'"), 2 * WriterRounds);
    QCOMPARE(count(con, "select count(*) from people"), 1); // the name both added is there once
}

// Entries come back in the order they were added, not sorted by name or by code.
void TestDictionaries::readingInIdOrder() {
    TestDb db;
    Connection& con = db.con();
    for (const char* name : {"王五", "Anna", "张三"})
        add(con, Dict::People, name);
    QCOMPARE(entries(con, Dict::People), QStringList({"王五", "Anna", "张三"}));
    add(con, Dict::ExpenseCategories, "餐饮");
    add(con, Dict::ExpenseCategories, "空类");
    for (const char* item : {"午饭", "早饭", "夜宵"})
        addItem(con, Kind::Expense, "餐饮", item);
    // An item with code 00, lower than every other, is inserted last. It is listed last, showing
    // that code does not set the order.
    con.exec("insert into xiangmu(fbianma,zbianma,xiangmu) values('01','00','补录')"); // lower code, added last
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, "餐饮")), QStringList({"午饭", "早饭", "夜宵", "补录"}));
    // An existing category with no items gives an empty list, not nullopt. The name is trimmed
    // before lookup.
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, " 空类 ")), QStringList(QStringList()));
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, "没有")),
             QStringList({"<no such category>"})); // the window keeps its list then
    // 餐饮 is an expense category only, so the income lookup finds no category at all.
    QVERIFY(!itemsOfCategory(con, Kind::Income, "餐饮"));
    // Looking up by the code 01 also counts the raw-inserted 补录, giving 4.
    QCOMPARE(itemsOfCode(con, Kind::Expense, "01").size(), 4);
    QCOMPARE(entries(con, Dict::ExpenseItems).size(), 4);
    // find trims, ignores ASCII case and returns the stored spelling. A prefix such as "Ann" does
    // not match, and empty text is never contained.
    QCOMPARE(find(con, Dict::People, " anna ").value_or("<none>"), "Anna");
    QVERIFY(!find(con, Dict::People, "Ann"));
    QVERIFY(!contains(con, Dict::People, ""));
}

void TestDictionaries::typedItemFindsItsCategory() {
    TestDb db;
    Connection& con = db.con();
    add(con, Dict::ExpenseCategories, "餐饮");
    add(con, Dict::ExpenseCategories, "交通");
    addItem(con, Kind::Expense, "交通", "油费");
    // The typed item is trimmed before lookup. The result holds both the category code and its
    // current name.
    const auto c = categoryOfItem(con, Kind::Expense, "  油费 ");
    QVERIFY(c.has_value());
    QCOMPARE(c->code, QString("02"));
    QCOMPARE(c->name, QString("交通"));
    // Only whole names match, and only in the item table of the given kind.
    QVERIFY(!categoryOfItem(con, Kind::Expense, "油"));
    QVERIFY(!categoryOfItem(con, Kind::Income, "油费"));
    // Written by other means: the same name under two categories (the first added decides), and an item
    // whose category is gone (found, with no category name).
    con.exec("insert into xiangmu(fbianma,zbianma,xiangmu) values('01','01','油费')");
    con.exec("insert into xiangmu(fbianma,zbianma,xiangmu) values('77','01','孤儿')");
    // With 油费 under both 02 (added first) and 01 (inserted later), the lookup reports 交通.
    QCOMPARE(categoryOfItem(con, Kind::Expense, "油费")->name, QString("交通"));
    const auto orphan = categoryOfItem(con, Kind::Expense, "孤儿");
    QVERIFY(orphan.has_value());
    // The orphan's code 77 is still reported, but with no category row to name it, the name is an
    // empty string.
    QCOMPARE(orphan->code, QString("77"));
    QCOMPARE(orphan->name, QString());
}

void TestDictionaries::deleteCategoryRefusedWhileItemsExist() {
    TestDb db;
    Connection& con = db.con();
    add(con, Dict::ExpenseCategories, "餐饮");
    add(con, Dict::ExpenseCategories, "交通");
    addItem(con, Kind::Expense, "交通", "公交"); // not the category a list would show
    add(con, Dict::IncomeCategories, "工资");
    addItem(con, Kind::Income, "工资", "奖金");
    // Each refusal must throw with this exact message, which names the item field of the
    // category's kind.
    const struct {
        Dict dict;
        const char* name;
        const char* message;
    } refused[] = {{Dict::ExpenseCategories, "交通", "请先删除相关的[支出项目]！"},
                   {Dict::IncomeCategories, "工资", "请先删除相关的[收入项目]！"}};
    for (const auto& r : refused) {
        try {
            remove(con, r.dict, r.name);
            QFAIL("a category with items was deleted");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QString::fromUtf8(r.message));
        }
    }
    // Refused deletes leave no transaction open.
    QVERIFY(!con.inTransaction());
    // hasItems is true only for a category that owns items. An item name given to it, or a
    // category name looked up in the other kind, gives false.
    QVERIFY(hasItems(con, Dict::ExpenseCategories, "交通") && !hasItems(con, Dict::ExpenseCategories, "餐饮"));
    QVERIFY(!hasItems(con, Dict::IncomeCategories, "交通") && !hasItems(con, Dict::ExpenseItems, "公交"));
    QCOMPARE(categoryOfItem(con, Kind::Expense, "公交")->name, QString("交通")); // the item keeps its category
    QCOMPARE(categoryOfItem(con, Kind::Income, "奖金")->name, QString("工资"));
    // Another category's items do not hold this one; once its own are gone, it goes.
    QCOMPARE(remove(con, Dict::ExpenseCategories, "餐饮"), 1);
    QCOMPARE(remove(con, Dict::ExpenseItems, "公交"), 1);
    QCOMPARE(remove(con, Dict::ExpenseCategories, "交通"), 1);
    QCOMPARE(count(con, "select count(*) from leibie"), 0);
    // An item of a same-named income category does not hold an expense category, nor the reverse.
    add(con, Dict::ExpenseCategories, "工资"); // code 03
    // The income item 奖金 under income 工资 does not block deleting the expense category of the same
    // name.
    QCOMPARE(remove(con, Dict::ExpenseCategories, "工资"), 1);
}

void TestDictionaries::deleteRemovesEveryRowOfTheText() {
    TestDb db;
    Connection& con = db.con();
    // Duplicate rows can only come from raw inserts. remove() deletes every row with the text and
    // returns how many it deleted.
    con.exec("insert into zffs(zffs) values('现金')");
    con.exec("insert into zffs(zffs) values('现金')");
    con.exec("insert into zffs(zffs) values('微信')");
    QCOMPARE(remove(con, Dict::ExpenseMethods, "现金"), 2);
    QCOMPARE(entries(con, Dict::ExpenseMethods), QStringList({"微信"}));
    // Deleting text that is no longer there returns 0 rather than throwing.
    QCOMPARE(remove(con, Dict::ExpenseMethods, "现金"), 0); // another copy deleted it first
    add(con, Dict::IncomeNotes, "年终");
    QCOMPARE(remove(con, Dict::ExpenseNotes, "年终"), 0); // the other kind's table is untouched
    QCOMPARE(entries(con, Dict::IncomeNotes), QStringList({"年终"}));
    // Deleting a person leaves the records that name the person as they are.
    add(con, Dict::People, "张三");
    // After the person is deleted, the expense record still names 张三, so people rows are not
    // linked to records.
    db.addRecord("expenses", QDate(2024, 5, 1), "张三", 10);
    QCOMPARE(remove(con, Dict::People, "张三"), 1);
    QCOMPARE(count(con, "select count(*) from expenses where teller = '张三'"), 1);
}

// Only for the 备注 label does the flag choose the table: 0 gives expense notes and 1 gives income
// notes. For the other labels here the flag is ignored. Unknown labels, other flags and labels
// that differ by a space all give People.
void TestDictionaries::renameTarget_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<Dict>("dict");
    QTest::newRow("支付方式") << "支付方式"
                              << "" << Dict::ExpenseMethods;
    QTest::newRow("支出类别") << "支出类别"
                              << "1" << Dict::ExpenseCategories;
    QTest::newRow("支出项目") << "支出项目"
                              << "" << Dict::ExpenseItems;
    QTest::newRow("收入方式") << "收入方式"
                              << "0" << Dict::IncomeMethods;
    QTest::newRow("收入类别") << "收入类别"
                              << "" << Dict::IncomeCategories;
    QTest::newRow("收入项目") << "收入项目"
                              << "" << Dict::IncomeItems;
    QTest::newRow("备注 0") << "备注"
                            << "0" << Dict::ExpenseNotes;
    QTest::newRow("备注 1") << "备注"
                            << "1" << Dict::IncomeNotes;
    QTest::newRow("备注 other flag") << "备注"
                                     << "2" << Dict::People;
    QTest::newRow("备注 no flag") << "备注"
                                  << "" << Dict::People;
    QTest::newRow("both persons") << "支出人 / 收入人"
                                  << "" << Dict::People;
    QTest::newRow("支出人") << "支出人"
                            << "0" << Dict::People;
    QTest::newRow("收入人") << "收入人"
                            << "" << Dict::People;
    QTest::newRow("compared exactly") << "支出类别 "
                                      << "" << Dict::People;
}

void TestDictionaries::renameTarget() {
    QFETCH(QString, label);
    QFETCH(QString, flag);
    QFETCH(Dict, dict);
    QCOMPARE(Dictionaries::renameTarget(label, flag), dict);
}

void TestDictionaries::renameRefusals() {
    TestDb db;
    Connection& con = db.con();
    add(con, Dict::ExpenseCategories, "餐饮");
    add(con, Dict::ExpenseCategories, "交通");
    addItem(con, Kind::Expense, "交通", "Taxi");
    addItem(con, Kind::Expense, "餐饮", "午饭");
    // Every refusal must leave rows at 0 and produce this message. The target is checked after
    // trimming, and for items across all categories, ignoring ASCII case.
    const struct {
        Dict dict;
        const char* from;
        const char* to;
        RenameStatus status;
        const char* message;
    } cases[] = {
        {Dict::ExpenseCategories, "餐饮", "  ", RenameStatus::Empty, "不能为空！"},
        {Dict::ExpenseCategories, "餐饮", "餐饮", RenameStatus::Exists, "已存在同名数据，不能修改！"},
        {Dict::ExpenseCategories, "餐饮", " 交通 ", RenameStatus::Exists, "已存在同名数据，不能修改！"},
        {Dict::ExpenseItems, "午饭", "taxi", RenameStatus::Exists, "已存在同名数据，不能修改！"}, // any category
    };
    for (const auto& c : cases) {
        const RenameResult r = rename(con, c.dict, c.from, c.to);
        QCOMPARE(r.status, c.status);
        QCOMPARE(r.rows, 0);
        QCOMPARE(renameMessage(r, c.from), QString::fromUtf8(c.message));
    }
    // Nothing was renamed, and both lists keep their insertion order.
    QVERIFY(!con.inTransaction());
    QCOMPARE(entries(con, Dict::ExpenseCategories), QStringList({"餐饮", "交通"}));
    QCOMPARE(entries(con, Dict::ExpenseItems), QStringList({"Taxi", "午饭"}));
}

void TestDictionaries::renameChangesTheDictionaryOnly() {
    TestDb db;
    Connection& con = db.con();
    add(con, Dict::People, "张三");
    add(con, Dict::ExpenseCategories, "餐饮");
    addItem(con, Kind::Expense, "餐饮", "午饭");
    add(con, Dict::ExpenseNotes, "聚餐");
    add(con, Dict::IncomeNotes, "聚餐");
    db.addRecord("expenses", QDate(2024, 5, 1), "张三", 10);
    db.addRecord("sincome", QDate(2024, 5, 2), "张三", 20);

    // The new name is trimmed before it is stored, and rows reports the one dictionary row
    // changed.
    const RenameResult person = rename(con, Dict::People, "张三", "  张三丰 ");
    QCOMPARE(person.status, RenameStatus::Renamed);
    QCOMPARE(person.newName, QString("张三丰"));
    QCOMPARE(person.rows, 1);
    QCOMPARE(renameMessage(person, "张三"), QString("修改成功"));
    QCOMPARE(entries(con, Dict::People), QStringList({"张三丰"}));
    // Records keep the name they were saved with.
    QCOMPARE(count(con, "select count(*) from expenses where teller = '张三'"), 1);
    QCOMPARE(count(con, "select count(*) from sincome where teller = '张三'"), 1);
    // A renamed category keeps its items: they find it by code.
    QCOMPARE(rename(con, Dict::ExpenseCategories, "餐饮", "饮食").status, RenameStatus::Renamed);
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, "饮食")), QStringList({"午饭"}));
    QCOMPARE(categoryOfItem(con, Kind::Expense, "午饭")->name, QString("饮食"));
    // The note flag picks the table: only the income note changes.
    QCOMPARE(rename(con, Dictionaries::renameTarget("备注", "1"), "聚餐", "团建").status, RenameStatus::Renamed);
    QCOMPARE(entries(con, Dict::IncomeNotes), QStringList({"团建"}));
    QCOMPARE(entries(con, Dict::ExpenseNotes), QStringList({"聚餐"}));
}

void TestDictionaries::renameOfAnEntryAnotherCopyDeleted() {
    TestDb db;
    Connection& con = db.con();
    add(con, Dict::ExpenseMethods, "现金");
    // A second connection plays the other copy, which deletes 现金 while this copy still offers it.
    Connection other; // the second copy deletes the entry this copy's list still shows
    db.openOther(other);
    QCOMPARE(remove(other, Dict::ExpenseMethods, "现金"), 1);
    // Renaming a row that no longer exists yields Gone with 0 rows. The message names the old text
    // and contains 删除.
    const RenameResult r = rename(con, Dict::ExpenseMethods, "现金", "零钱");
    QCOMPARE(r.status, RenameStatus::Gone);
    QCOMPARE(r.rows, 0);
    const QString message = renameMessage(r, "现金");
    QVERIFY(message != QString("修改成功"));
    QVERIFY(message.contains("现金"));
    QVERIFY(message.contains("删除"));
    // A Gone rename does not store the new name in place of the deleted one.
    QVERIFY(entries(con, Dict::ExpenseMethods).isEmpty()); // and the new name was not stored either
}

void TestDictionaries::quotesAndEmojiEverywhere() {
    TestDb db;
    Connection& con = db.con();
    const QString cat = "Mom's 🍜";
    // The item holds two quote characters together. They must come back as two, not one.
    const QString item = "it''s 'x' 😀";
    QCOMPARE(add(con, Dict::ExpenseCategories, cat).status, AddStatus::Added);
    QCOMPARE(add(con, Dict::ExpenseCategories, cat).status, AddStatus::Existing);
    QCOMPARE(addItem(con, Kind::Expense, cat, item).status, AddStatus::Added);
    QCOMPARE(addItem(con, Kind::Expense, cat, item).status, AddStatus::Existing);
    QCOMPARE(entries(con, Dict::ExpenseCategories), QStringList({cat}));
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, cat)), QStringList({item}));
    QCOMPARE(categoryOfItem(con, Kind::Expense, item)->name, cat);
    QCOMPARE(find(con, Dict::ExpenseItems, item).value_or("<none>"), item);
    // Deleting the category throws while its item exists, as with any other name.
    QVERIFY_THROWS_EXCEPTION(DbError, remove(con, Dict::ExpenseCategories, cat)); // its item holds it
    QCOMPARE(rename(con, Dict::ExpenseItems, item, "O'Neil's 🎉").status, RenameStatus::Renamed);
    QCOMPARE(listed(itemsOfCategory(con, Kind::Expense, cat)), QStringList({"O'Neil's 🎉"}));
    QCOMPARE(remove(con, Dict::ExpenseItems, "O'Neil's 🎉"), 1);
    QCOMPARE(remove(con, Dict::ExpenseCategories, cat), 1);
    add(con, Dict::People, "D'Arcy");
    // Apostrophes match like other characters, and ASCII case is ignored, so "d'arcy" collides
    // with "D'Arcy".
    QCOMPARE(rename(con, Dict::People, "D'Arcy", "d'arcy").status, RenameStatus::Exists);
}

// Width limits count characters, not UTF-16 units. Names take 50 and notes 255, and every refusal
// throws.
void TestDictionaries::widthsCountCharacters() {
    TestDb db;
    Connection& con = db.con();
    const QString emoji50 = QString("😀").repeated(50); // 100 UTF-16 units, 50 characters
    QCOMPARE(add(con, Dict::People, emoji50).status, AddStatus::Added);
    try {
        add(con, Dict::People, QString("人").repeated(51));
        QFAIL("a name over 50 characters was stored");
    } catch (const DbError& e) {
        // The refusal message contains the limit 50.
        QVERIFY2(e.message().contains("50"), qPrintable(e.message()));
    }
    QCOMPARE(add(con, Dict::ExpenseNotes, QString("注").repeated(255)).status, AddStatus::Added);
    QVERIFY_THROWS_EXCEPTION(DbError, add(con, Dict::IncomeNotes, QString("注").repeated(256)));
    add(con, Dict::ExpenseCategories, "餐饮");
    QVERIFY_THROWS_EXCEPTION(DbError, addItem(con, Kind::Expense, "餐饮", QString("x").repeated(51)));
    QVERIFY_THROWS_EXCEPTION(DbError, rename(con, Dict::People, emoji50, QString("y").repeated(51)));
    // The refused adds and rename leave no transaction open and no rows. The person list still
    // holds only the emoji name.
    QVERIFY(!con.inTransaction());
    QCOMPARE(entries(con, Dict::People), QStringList({emoji50}));
    QCOMPARE(count(con, "select count(*) from xiangmu") + count(con, "select count(*) from sbeizhu"), 0);
}

// indexOf trims the typed text and ignores ASCII case only. "ärger" does not match "Ärger", and
// empty text matches nothing.
void TestDictionaries::matching() {
    const QStringList list{"Bob", "王五", "Ärger", " padded "};
    TestDb db;
    // Only the first three names are stored. " padded " stays out of the database, so its index 3
    // is checked against the list alone.
    for (int i = 0; i < 3; ++i)
        add(db.con(), Dict::People, list[i]);
    const struct {
        const char* typed;
        int index;
    } cases[] = {{"Bob", 0},   {"bOB", 0},      {"  bob\t", 0}, {"Bobb", -1}, {"Bo", -1},
                 {"B ob", -1}, {" 王五 ", 1},   {"ärger", -1}, // non-ASCII case counts, as in the engine
                 {"Ärger", 2}, {" padded ", 3}, {"", -1}};
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        QCOMPARE(indexOf(list, typed), c.index);
        // The database answers the same question the same way for the entries it stores (trimmed).
        if (c.index < 0)
            QVERIFY2(!find(db.con(), Dict::People, typed), c.typed);
        else if (c.index < 3)
            QCOMPARE(find(db.con(), Dict::People, typed).value_or("<none>"), list[c.index]);
    }
}

// An argument count of exactly 4 means "--writer store tag": the binary runs as a child writer.
// Any other arguments run the test slots.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestDictionaries test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictionaries.moc"
