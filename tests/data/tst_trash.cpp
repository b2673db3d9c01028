// The trash and undo at the data layer: deletes keep their records, restores bring them back as they were,
// undo takes steps back and refuses what another copy changed, older files gain the trash on opening.
#include "DbError.h"
#include "Dictionaries.h"
#include "TestDb.h"
#include "Transaction.h"
#include "Trash.h"
#include "UndoStack.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

// Every column of every record of a table, in id order: "equal by value".
QList<QVariantList> rowsOf(Connection& con, const QString& table) {
    QList<QVariantList> rows;
    Statement st = con.prepareNative(
        QStringLiteral("select id, datee, teller, leibie, item, moneye, beizhu, zffs from %1 order by id").arg(table));
    while (st.step()) {
        QVariantList row;
        for (int c = 0; c < 8; ++c)
            row << st.value(c);
        rows << row;
    }
    return rows;
}

int count(Connection& con, const QString& table) {
    return con.scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

double total(Connection& con, const QString& table) {
    return con.scalar(QStringLiteral("select coalesce(sum(moneye), 0) from %1").arg(table)).toDouble();
}

void openMarch(Dataset* ds) {
    ds->setParam(QStringLiteral("Pmonthbegin"), QDate(2024, 3, 1));
    ds->setParam(QStringLiteral("Pmonthend"), QDate(2024, 3, 31));
    ds->open();
}

// Five March expenses with every column filled, amounts with cents.
void addMarch(TestDb& db) {
    for (int i = 1; i <= 5; ++i)
        db.addRecord("expenses", QDate(2024, 3, i), QStringLiteral("张%1").arg(i), 10.25 * i, QStringLiteral("现金"),
                     QStringLiteral("备注%1").arg(i));
}

// Another copy of the program on the same file.
// A column's values in an order, joined by commas, as the engine writes them.
QString joined(TestDb& db, const char* column, const char* table, const char* order) {
    const QString sql = db.con().isServer()
                            ? QStringLiteral("select string_agg(%1::text, ',' order by %3) from %2")
                            : QStringLiteral("select group_concat(%1) from (select %1 from %2 order by %3)");
    return db.con().scalar(sql.arg(QLatin1String(column), QLatin1String(table), QLatin1String(order))).toString();
}

struct OtherCopy {
    Connection con;
    explicit OtherCopy(const TestDb& db) { db.openOther(con); }
};

} // namespace

class TestTrash : public QObject {
    Q_OBJECT
private slots:
    void deletedRecordsRestoredByValue();
    void refusedDeleteKeepsNothing();
    void restoreTakesNewIdOnlyWhereAllowed();
    void dictionaryEntriesGoAndComeBack();
    void restoredRecordFollowsConflictRule();
    void oldRowsLeaveOncePerDay();
    void undoSaveEditDelete();
    void undoRefusedAfterAnotherCopysChange();
    void undoKeepsTwentySteps();
    void versionTwoFileGainsTrash();
};

// Three of five records deleted in one go wait in the trash with time and account; restored, the table holds
// the same records as before by every column, ids included, and the period's sum is the old one.
void TestTrash::deletedRecordsRestoredByValue() {
    TestDb db;
    addMarch(db);
    const auto before = rowsOf(db.con(), "expenses");
    const double sumBefore = total(db.con(), "expenses");
    db.dm->accounts.loggedInUserId = Accounts::AdministratorId;
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);
    const double gridSum = ds->sum("moneye");
    ds->removeRows({0, 2, 4});
    QCOMPARE(count(db.con(), "expenses"), 2);
    QCOMPARE(ds->sum("moneye"), 10.25 * 2 + 10.25 * 4);

    QCOMPARE(count(db.con(), "trash"), 3);
    Dataset* list = db.dm->ADOQtrash;
    list->open();
    QCOMPARE(list->recordCount(), 3);
    list->first();
    QCOMPARE(list->asText("account"), QString("admin"));
    QCOMPARE(list->asText("sourcename"), QString("支出"));
    const QDateTime at = QDateTime::fromString(list->asText("deletedat"), "yyyy-MM-dd HH:mm:ss");
    QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);
    QList<qint64> ids;
    for (list->first(); !list->eof(); list->next())
        ids << list->value("id").toLongLong();
    list->close();

    const Trash::RestoreResult r = Trash::restore(db.con(), ids);
    QCOMPARE(r.restored, 3);
    QCOMPARE(r.newIds, 0);
    QCOMPARE(count(db.con(), "trash"), 0);
    QCOMPARE(rowsOf(db.con(), "expenses"), before);
    QCOMPARE(total(db.con(), "expenses"), sumBefore);
    ds->close();
    openMarch(ds);
    QCOMPARE(ds->sum("moneye"), gridSum);
}

// A delete refused because another copy changed one of the records copies nothing into the trash.
void TestTrash::refusedDeleteKeepsNothing() {
    TestDb db;
    addMarch(db);
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);
    OtherCopy other(db);
    other.con.exec("update expenses set moneye = 99 where id = 3");
    QVERIFY_THROWS_EXCEPTION(DbError, ds->removeRows({0, 1, 2}));
    QCOMPARE(count(db.con(), "expenses"), 5);
    QCOMPARE(count(db.con(), "trash"), 0);
}

// A record whose id was given to another meanwhile comes back under a new one; an undo (KeepOnly) refuses
// instead and changes nothing.
void TestTrash::restoreTakesNewIdOnlyWhereAllowed() {
    TestDb db;
    addMarch(db);
    const QList<qint64> kept = Trash::moveToTrash(db.con(), "expenses", "id = :id", {{"id", 2}}, QString());
    QCOMPARE(kept.size(), 1);
    // Another copy put a record under the same id meanwhile.
    db.con().exec("insert into expenses (id, datee, moneye) values (2, '2024-03-09', 1)");
    QVERIFY_THROWS_EXCEPTION(DbError, Trash::restore(db.con(), kept, Trash::Ids::KeepOnly));
    QCOMPARE(count(db.con(), "trash"), 1);
    QCOMPARE(count(db.con(), "expenses"), 5);
    const auto r = Trash::restore(db.con(), kept);
    QCOMPARE(r.restored, 1);
    QCOMPARE(r.newIds, 1);
    QCOMPARE(db.con().scalar("select count(*) from expenses where teller = '张2' and moneye = 20.5").toInt(), 1);
    QVERIFY(db.con().scalar("select id from expenses where teller = '张2'").toInt() > 5);
}

// A deleted person, category and item wait in the trash; an item whose category is gone stays there until
// the category is back; a name listed again meanwhile only leaves the trash.
void TestTrash::dictionaryEntriesGoAndComeBack() {
    TestDb db;
    using Dictionaries::Dict;
    Dictionaries::add(db.con(), Dict::People, "李四");
    Dictionaries::add(db.con(), Dict::ExpenseCategories, "餐饮");
    Dictionaries::addItem(db.con(), Codes::Kind::Expense, "餐饮", "午饭");
    const QString itemCode = db.con().scalar("select zbianma from xiangmu where xiangmu = '午饭'").toString();
    Dictionaries::remove(db.con(), Dict::People, "李四", "admin");
    Dictionaries::remove(db.con(), Dict::ExpenseItems, "午饭", "admin");
    Dictionaries::remove(db.con(), Dict::ExpenseCategories, "餐饮", "admin");
    QCOMPARE(count(db.con(), "trash"), 3);
    QCOMPARE(db.con().scalar("select count(*) from trash where account = 'admin'").toInt(), 3);
    const auto idOf = [&](const char* source) {
        return db.con().scalar(QStringLiteral("select id from trash where source = '%1'").arg(source)).toLongLong();
    };
    const qint64 person = idOf("people"), item = idOf("xiangmu"), category = idOf("leibie");

    Dictionaries::add(db.con(), Dict::People, "李四"); // typed in again meanwhile
    auto r = Trash::restore(db.con(), {person, item});
    QCOMPARE(r.present, 1);
    QCOMPARE(r.restored, 0);
    QCOMPARE(r.refused.size(), 1);
    QVERIFY(r.refused.first().contains("午饭"));
    QCOMPARE(count(db.con(), "people"), 1);
    QCOMPARE(count(db.con(), "trash"), 2);

    r = Trash::restore(db.con(), {category, item});
    QCOMPARE(r.restored, 2);
    QCOMPARE(Dictionaries::itemsOfCategory(db.con(), Codes::Kind::Expense, "餐饮"), QStringList{"午饭"});
    QCOMPARE(db.con().scalar("select zbianma from xiangmu where xiangmu = '午饭'").toString(), itemCode);
}

// Another copy deletes a record this copy shows and restores it: it is the same record again, so this copy's
// edit of it is saved; deleted and not yet restored, the edit is refused as any edit of a deleted record is.
void TestTrash::restoredRecordFollowsConflictRule() {
    TestDb db;
    addMarch(db);
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);
    OtherCopy other(db);
    Trash::restore(other.con, Trash::moveToTrash(other.con, "expenses", "id = 2", {}, "b"));
    ds->moveTo(1);
    ds->setText("moneye", "5");
    QVERIFY(ds->post());
    QCOMPARE(db.con().scalar("select moneye from expenses where id = 2").toDouble(), 5.0);
    Trash::moveToTrash(other.con, "expenses", "id = 3", {}, "b");
    ds->moveTo(2);
    ds->setText("moneye", "6");
    try {
        ds->post();
        QFAIL("an edit of a record in the trash was saved");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QString("这条记录已被其他程序修改或删除，请刷新后重试。"));
    }
    QCOMPARE(db.con().scalar("select count(*) from expenses where id = 3").toInt(), 0);
}

// Rows stay KeepDays whole days; the removal runs at the first start of a day only.
void TestTrash::oldRowsLeaveOncePerDay() {
    TestDb db;
    addMarch(db);
    for (int id = 1; id <= 3; ++id)
        Trash::moveToTrash(db.con(), "expenses", "id = :id", {{"id", id}}, QString());
    const QDate today(2024, 6, 30);
    const QDate limit = today.addDays(-Trash::KeepDays);
    db.con().exec("update trash set deletedat = :t where recordid = 1",
                  {{"t", limit.addDays(-1).toString(Qt::ISODate) + " 23:59:59"}});
    db.con().exec("update trash set deletedat = :t where recordid = 2",
                  {{"t", limit.toString(Qt::ISODate) + " 00:00:00"}});
    QCOMPARE(Trash::purgeIfDue(db.con(), today), 1);
    QCOMPARE(joined(db, "recordid", "trash", "recordid"), QString("2,3"));
    // Later the same day: nothing runs, even for a row that has become old since.
    db.con().exec("update trash set deletedat = '2000-01-01 00:00:00' where recordid = 3");
    QCOMPARE(Trash::purgeIfDue(db.con(), today), 0);
    QCOMPARE(count(db.con(), "trash"), 2);
    QCOMPARE(Trash::purgeIfDue(db.con(), today.addDays(1)), 2); // row 2 reached its 91st day too
}

// Saves, edits and deletes go back one step at a time, newest first.
void TestTrash::undoSaveEditDelete() {
    TestDb db;
    addMarch(db);
    const auto original = rowsOf(db.con(), "expenses");
    UndoStack& undo = *db.dm->undoStack;
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);

    ds->moveTo(1);
    ds->setText("moneye", "77.5");
    ds->setText("beizhu", "改过");
    ds->post();
    ds->append();
    ds->setText("datee", "2024-3-20");
    ds->setText("teller", "王五");
    ds->setText("moneye", "8");
    ds->post();
    const qint64 newId = ds->value("id").toLongLong();
    ds->removeRows({0, 2});
    QCOMPARE(undo.size(), 3);
    QCOMPARE(undo.nextText(), QString("删除 2 条支出记录"));

    undo.undo(QString()); // the delete
    QCOMPARE(count(db.con(), "expenses"), 6);
    QCOMPARE(count(db.con(), "trash"), 0);
    QVERIFY(undo.nextText().startsWith("新增支出记录（2024-3-20 王五"));
    undo.undo(QString()); // the save of a new record: it waits in the trash
    QCOMPARE(db.con().scalar("select count(*) from expenses where id = :id", {{"id", newId}}).toInt(), 0);
    QCOMPARE(db.con().scalar("select recordid from trash").toLongLong(), newId);
    QVERIFY(undo.nextText().startsWith("修改支出记录（2024-3-2 张2 ￥77.50"));
    undo.undo(QString()); // the edit
    QCOMPARE(rowsOf(db.con(), "expenses"), original);
    QVERIFY(!undo.canUndo());
}

// Another copy changed the record after this copy's save: the undo is refused, nothing changes, and the step
// is given up so that the one before comes next.
void TestTrash::undoRefusedAfterAnotherCopysChange() {
    TestDb db;
    addMarch(db);
    UndoStack& undo = *db.dm->undoStack;
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);
    ds->removeRows({4});
    ds->moveTo(0);
    ds->setText("moneye", "1");
    ds->post();
    OtherCopy other(db);
    other.con.exec("update expenses set moneye = 2 where id = 1");
    const auto now = rowsOf(db.con(), "expenses");
    try {
        undo.undo(QString());
        QFAIL("the undo went through");
    } catch (const DbError& e) {
        QVERIFY(e.message().contains("其他程序"));
    }
    QCOMPARE(rowsOf(db.con(), "expenses"), now);
    QCOMPARE(undo.size(), 1);
    // The deleted record, restored by the other copy from the trash: undoing the delete is refused too.
    Trash::restore(other.con, {other.con.scalar("select id from trash").toLongLong()});
    QVERIFY_THROWS_EXCEPTION(DbError, undo.undo(QString()));
    QCOMPARE(count(db.con(), "expenses"), 5);
    QVERIFY(!undo.canUndo());
}

void TestTrash::undoKeepsTwentySteps() {
    TestDb db;
    Dataset* ds = db.dm->ADOQ;
    openMarch(ds);
    for (int i = 1; i <= UndoStack::Depth + 2; ++i) {
        ds->append();
        ds->setText("datee", "2024-3-1");
        ds->setText("moneye", QString::number(i));
        ds->post();
    }
    QCOMPARE(db.dm->undoStack->size(), UndoStack::Depth);
    while (db.dm->undoStack->canUndo())
        db.dm->undoStack->undo(QString());
    // The first two saves are beyond reach.
    QCOMPARE(joined(db, "moneye", "expenses", "id"), db.con().isServer() ? QString("1,2") : QString("1.0,2.0"));
}

// A file of version 2 gains the trash on first opening, in one step that keeps every record; opened
// read-only it is used as it is, with no trash to list.
void TestTrash::versionTwoFileGainsTrash() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    Schema::createFile(path, TDM::DatabasePassword);
    int expenses = 0, incomes = 0;
    double expenseSum = 0, incomeSum = 0;
    {
        Connection con;
        con.open(path, TDM::DatabasePassword);
        con.execNative("drop table trash");
        con.execNative("update meta set value = '2' where name = 'schema_version'");
        Transaction tx(con);
        for (int i = 0; i < 400; ++i) {
            con.execNative("insert into expenses (datee, teller, moneye) values (:d, 'a', :m)",
                           {{"d", QDate(2023, 1, 1).addDays(i)}, {"m", i * 1.01}});
            if (i % 3 == 0)
                con.execNative("insert into sincome (datee, teller, moneye) values (:d, 'b', :m)",
                               {{"d", QDate(2023, 1, 1).addDays(i)}, {"m", i * 2.5}});
        }
        tx.commit();
        expenses = count(con, "expenses");
        incomes = count(con, "sincome");
        expenseSum = total(con, "expenses");
        incomeSum = total(con, "sincome");
        con.close();
    }
    {
        const auto writable = Connection::writableProbe;
        Connection::writableProbe = [](const QString&) { return false; };
        auto restore = qScopeGuard([&] { Connection::writableProbe = writable; });
        Connection con;
        con.open(path, TDM::DatabasePassword);
        QVERIFY(!Trash::present(con));
        QCOMPARE(con.scalar("select value from meta where name = 'schema_version'").toString(), QString("2"));
        QCOMPARE(Trash::purgeIfDue(con, QDate(2024, 1, 1)), 0);
    }
    TDM dm;
    QVERIFY(dm.openDatabase(path));
    Connection& con = dm.ADOCon;
    QVERIFY(Trash::present(con));
    QCOMPARE(con.scalar("select value from meta where name = 'schema_version'").toInt(), Schema::Version);
    QCOMPARE(count(con, "expenses"), expenses);
    QCOMPARE(count(con, "sincome"), incomes);
    QCOMPARE(total(con, "expenses"), expenseSum);
    QCOMPARE(total(con, "sincome"), incomeSum);
    Schema::check(con);
    // Deletes go to the new trash at once.
    QCOMPARE(Trash::moveToTrash(con, "sincome", "id = 1", {}, QString()).size(), 1);
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
