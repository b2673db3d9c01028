// The data file: bad files refused unchanged and with their reason, read-only files, saves that reach
// kv.dat itself, daily backups and an atomic new file.
#include "Backup.h"
#include "DbError.h"
#include "TestDb.h"
#include "Transaction.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString& Key = TDM::DatabasePassword; // a reference: the string lives in another unit

// SHA-256 of the whole file, or an empty array when it cannot be opened, so a missing file
// compares equal before and after.
QByteArray checksum(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Hidden and system entries are listed as well, so a -wal or -shm file or a backup folder left
// behind shows up; names are sorted so that lists compare in a stable order.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Inserts rows first to first+count-1 inside a single Transaction; row i gets the date 2024-01-01
// plus i%300 days, teller 人i and money i*1.5, so row 3 holds 4.5.
void insertExpenses(Connection& con, int count, int first = 1) {
    Transaction tx(con);
    for (int i = first; i < first + count; ++i)
        con.exec("insert into expenses (datee, teller, leibie, item, moneye, beizhu, zffs) "
                 "values (:d, :t, '餐饮', '午饭', :m, '', '现金')",
                 {{"d", QDate(2024, 1, 1).addDays(i % 300)}, {"t", QString("人%1").arg(i)}, {"m", i * 1.5}});
    tx.commit();
}

// A valid file holding records expenses, then changed by change (on a connection that never checks).
void makeFile(const QString& path, int records, const char* change = nullptr) {
    Schema::createFile(path, Key);
    Connection con;
    con.open(path, Key);
    insertExpenses(con, records);
    // change is split on ';' and each piece runs through execNative, so one string can hold
    // several statements.
    if (change)
        for (const QString& st : QString::fromUtf8(change).split(';'))
            con.execNative(st);
    con.close();
}

// table is pasted straight into the SQL, so a caller can pass a table followed by a where clause
// to count only matching rows.
int countIn(const QString& path, const QString& table = "expenses") {
    Connection con;
    con.open(path, Key);
    return con.scalar("select count(*) from " + table).toInt();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Prepares a bad file of one kind at dir/kv.dat.
void makeBadFile(const QString& kind, const QString& dir) {
    const QString path = QDir(dir).filePath("kv.dat");
    if (kind == "missing") {
        return;
    } else if (kind == "empty") {
        writeBytes(path, {});
    } else if (kind == "truncated") {
        makeFile(path, 400);
        QFile f(path);
        // 400 records make a file big enough for the cut to land in its middle.
        QVERIFY(f.resize(f.size() / 2 + 100)); // neither a page boundary nor a whole file
    } else if (kind == "first page only") {
        makeFile(path, 400);
        QFile f(path);
        // Keeps only the first 1024 bytes of a 400-record file.
        QVERIFY(f.resize(1024));
    } else if (kind == "random bytes") {
        // A fixed seed gives the same 16384 bytes on every run.
        QByteArray bytes(16384, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        writeBytes(path, bytes);
    } else if (kind == "unencrypted") {
        // Opened without a key, so the file is written in plain; its meta table names schema
        // version 1.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "create table meta (name text, value text); insert into meta values ('schema_version', '1')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (kind == "other key") {
        Schema::createFile(path, "another key");
    } else if (kind == "directory") {
        QVERIFY(QDir(dir).mkdir("kv.dat"));
    } else if (kind == "newer version") {
        // schema_version is set one higher than the version this program knows.
        const QByteArray newer = QStringLiteral("update meta set value = '%1' where name = 'schema_version'")
                                     .arg(Schema::Version + 1)
                                     .toUtf8();
        makeFile(path, 3, newer.constData());
    } else if (kind == "missing table") {
        makeFile(path, 3, "drop table sbeizhu");
    } else if (kind == "missing column") {
        // people is rebuilt with only id and name, which drops xingming.
        makeFile(path, 3,
                 "create table people2 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                 "drop table people;alter table people2 rename to people");
    } else {
        QFAIL("unknown kind");
    }
}

} // namespace

class TestDataFile : public QObject {
    Q_OBJECT
private slots:
    void badFileRefusedUnchanged_data();
    void badFileRefusedUnchanged();
    void readOnlyOpensWithoutTrace_data();
    void readOnlyOpensWithoutTrace();
    void readOnlyByPermissions();
    void savesReachTheFileItself();
    void leftoverLogTakenInAtOpen();
    void closeLeavesFileAlone();
    void dailyBackupBeforeFirstWrite();
    void backupDayJudgedFromNames();
    void pruneKeepsNewest_data();
    void pruneKeepsNewest();
    void failedBackupNeverBlocks();
    void createFileIsAtomic();
};

void TestDataFile::badFileRefusedUnchanged_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing"
                             << "数据库文件不存在";
    QTest::newRow("empty") << "empty"
                           << "数据库文件是空的（0 字节）";
    QTest::newRow("truncated") << "truncated"
                               << "已损坏";
    QTest::newRow("first page only") << "first page only"
                                     << "已损坏";
    QTest::newRow("random bytes") << "random bytes"
                                  << "密码不对，或文件已损坏";
    QTest::newRow("unencrypted") << "unencrypted"
                                 << "没有加密";
    QTest::newRow("other key") << "other key"
                               << "密码不对";
    QTest::newRow("directory") << "directory"
                               << "是一个文件夹";
    QTest::newRow("newer version")
        << "newer version"
        << QStringLiteral("数据库文件来自更新版本的程序（版本 %1），请升级本程序。").arg(Schema::Version + 1);
    QTest::newRow("missing table") << "missing table"
                                   << "缺少数据表“sbeizhu”";
    QTest::newRow("missing column") << "missing column"
                                    << "数据表“people”缺少列“xingming”";
}

// The file's checksum and the folder listing are taken before the open and compared after the TDM
// is gone, so neither the failed open nor the teardown may change the file or add anything beside
// it.
void TestDataFile::badFileRefusedUnchanged() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    makeBadFile(kind, dir.path());
    const QString path = dir.filePath("kv.dat");
    const QByteArray before = checksum(path);
    const QStringList filesBefore = entries(dir.path());
    {
        TDM dm;
        QVERIFY(!dm.openDatabase(path, true));
        QVERIFY2(dm.lastError().contains(reason), qPrintable(dm.lastError()));
        // The reason must be written for people, with no SQL text in it.
        QVERIFY2(!dm.lastError().contains("select"), qPrintable(dm.lastError())); // words for people, not SQL
        QVERIFY(!dm.ADOCon.isOpen());
        // The generic message first, the reason under it, and a place to read more that exists.
        const QString message = dm.failureMessage();
        QVERIFY(message.startsWith("程序有误，请联系开发者（"));
        QVERIFY(message.contains("help/2.htm"));
        QVERIFY(message.contains("“程序无法打开数据”"));
        QVERIFY(message.endsWith("原因：" + dm.lastError()));
        qInfo("%s: %s", qPrintable(kind), qPrintable(dm.lastError()));
    }
    QCOMPARE(checksum(path), before);
    QCOMPARE(entries(dir.path()), filesBefore); // no -wal, -shm or backup folder left behind
}

void TestDataFile::readOnlyOpensWithoutTrace_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestDataFile::readOnlyOpensWithoutTrace() {
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 3);
    const QByteArray before = checksum(path);
    // In the folder row the directory is the path the probe calls unwritable; otherwise it is the
    // file itself.
    const QString locked = folder ? QFileInfo(path).absolutePath() : QFileInfo(path).absoluteFilePath();
    // Root writes through any permission bits: the probe stands for the medium that refuses writes.
    Connection::writableProbe = [&](const QString& p) { return p != locked; };
    // The guard clears the probe even when a QVERIFY returns early, so later tests see the real
    // check.
    auto restore = qScopeGuard([] { Connection::writableProbe = nullptr; });
    TDM dm;
    QVERIFY2(dm.openDatabase(path, true), qPrintable(dm.lastError()));
    QVERIFY(dm.ADOCon.isReadOnly());
    QCOMPARE(dm.ADOCon.scalar("select count(*) from expenses").toInt(), 3);
    QVERIFY(dm.ADOQclass->isOpen());

    // Returns true only when write throws a DbError carrying exactly the read-only message; no
    // throw, or any other message, gives false.
    auto refused = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const DbError& e) {
            return e.message() == "数据库文件是只读的，只能查看，不能保存。";
        }
        return false;
    };
    QVERIFY(refused([&] { dm.ADOCon.exec("insert into people (xingming) values ('a')"); }));
    QVERIFY(refused([&] { dm.ADOCon.exec("delete * from expenses"); }));
    // Merely starting a Transaction must already be refused, before any statement runs.
    QVERIFY(refused([&] { Transaction tx(dm.ADOCon); }));
    QVERIFY(refused([&] { dm.accounts.setLoginRequired(true); }));
    // The engine itself could not write either: the handle is read-only.
    QVERIFY(sqlite3_exec(dm.ADOCon.handle(), "insert into people (xingming) values ('b')", nullptr, nullptr, nullptr) !=
            SQLITE_OK);
    // Nothing may appear beside kv.dat while it is open, nor after close.
    QCOMPARE(entries(dir.path()), QStringList{"kv.dat"});
    dm.ADOCon.close();
    QCOMPARE(entries(dir.path()), QStringList{"kv.dat"});
    QCOMPARE(checksum(path), before);
}

void TestDataFile::readOnlyByPermissions() {
    if (geteuid() == 0)
        QSKIP("root writes through permission bits; readOnlyOpensWithoutTrace covers this through the probe");
    for (bool folder : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("kv.dat");
        makeFile(path, 2);
        const QByteArray before = checksum(path);
        // The folder gets 0555 and the file 0444, which takes away write permission from everyone
        // but root.
        QVERIFY(::chmod(QFile::encodeName(folder ? dir.path() : path).constData(), folder ? 0555 : 0444) == 0);
        {
            TDM dm;
            QVERIFY2(dm.openDatabase(path, true), qPrintable(dm.lastError()));
            QVERIFY(dm.ADOCon.isReadOnly());
            QCOMPARE(dm.ADOCon.scalar("select count(*) from expenses").toInt(), 2);
            QVERIFY_THROWS_EXCEPTION(DbError, dm.ADOCon.exec("insert into people (xingming) values ('a')"));
        }
        QCOMPARE(entries(dir.path()), QStringList{"kv.dat"});
        QCOMPARE(checksum(path), before);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
}

void TestDataFile::savesReachTheFileItself() {
    // A copy of kv.dat alone, taken while the program runs, holds every save that returned.
    TestDb db;
    QTemporaryDir copies;
    // Copies kv.dat alone, with no -wal, to a new file and counts there, or returns -1 when the
    // copy fails; a save only counts once it has reached the main file.
    auto copyCount = [&](const QString& table) {
        const QString copy = copies.filePath("copy.dat");
        QFile::remove(copy);
        if (!QFile::copy(db.path(), copy))
            return -1;
        return countIn(copy, table);
    };
    db.addRecord("expenses", QDate(2024, 5, 1), "a", 1); // one statement, autocommit
    QCOMPARE(copyCount("expenses"), 1);
    insertExpenses(db.con(), 50, 10); // one transaction
    QCOMPARE(copyCount("expenses"), 51);
    // The dataset shows June 2024, so the new row dated 2024-06-02 falls inside it.
    db.dm->ADOQ->setParam("Pmonthbegin", QDate(2024, 6, 1));
    db.dm->ADOQ->setParam("Pmonthend", QDate(2024, 6, 30));
    db.dm->ADOQ->open();
    db.dm->ADOQ->append();
    db.dm->ADOQ->setValue("datee", QDate(2024, 6, 2));
    db.dm->ADOQ->setValue("moneye", 12.5);
    db.dm->ADOQ->post(); // through a dataset, as the windows save
    QCOMPARE(copyCount("expenses"), 52);
    db.dm->accounts.setLoginRequired(true);
    // The copy must already hold the row with flagg = -1 that setLoginRequired(true) leaves.
    QCOMPARE(copyCount("flagg where flagg = -1"), 1);
}

void TestDataFile::leftoverLogTakenInAtOpen() {
    // A run that ended without closing leaves its saves in kv.dat-wal; the next open takes them in at once.
    QTemporaryDir dir, crashed;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 5);
    sqlite3* db = nullptr;
    // Raw connection with the key and automatic checkpoints off, so the committed insert stays in
    // kv.dat-wal.
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_key(db, Key.toUtf8().constData(), int(Key.toUtf8().size()));
    sqlite3_exec(db, "pragma wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    QCOMPARE(sqlite3_exec(db, "insert into people (xingming) values ('日志里的')", nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The files as a kill leaves them.
    for (const char* name : {"kv.dat", "kv.dat-wal"})
        QVERIFY(QFile::copy(dir.filePath(name), crashed.filePath(name)));
    // The copies were taken before this close, which could take the log into the file; they hold
    // the files as a kill leaves them.
    sqlite3_close(db);
    const QString copy = crashed.filePath("kv.dat");
    QVERIFY(QFileInfo(copy + "-wal").size() > 0);
    Connection con;
    con.open(copy, Key);
    // Opening through Connection must empty the log at once.
    QCOMPARE(QFileInfo(copy + "-wal").size(), 0);
    QTemporaryDir alone;
    QVERIFY(QFile::copy(copy, alone.filePath("kv.dat")));
    // kv.dat copied alone must already hold the logged person and the 5 expenses.
    QCOMPARE(countIn(alone.filePath("kv.dat"), "people"), 1);
    QCOMPARE(countIn(alone.filePath("kv.dat")), 5);
}

// close must take the log into the file even while the TDM's datasets still hold statements; once
// the TDM is destroyed, only kv.dat is left.
void TestDataFile::closeLeavesFileAlone() {
    auto db = std::make_unique<TestDb>();
    db->addRecord("expenses", QDate(2024, 5, 1), "a", 1);
    db->con().close();
    QCOMPARE(QFileInfo(db->path() + "-wal").size(), 0); // taken in, even while datasets still hold statements
    const QString dirPath = db->dir.path();
    db->dm.reset();
    QCOMPARE(entries(dirPath), QStringList{"kv.dat"});
}

// Backups are named kv-YYYYMMDD-HHMMSS after the clock at the day's first write: 2024-03-05
// 10:11:12 gives kv-20240305-101112.dat.
void TestDataFile::dailyBackupBeforeFirstWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 5);
    TDM dm;
    QVERIFY(dm.openDatabase(path, true));
    QDateTime now(QDate(2024, 3, 5), QTime(10, 11, 12));
    dm.ADOCon.clock = [&] { return now; };
    const QString folder = dir.filePath("backup");
    QVERIFY(!QFileInfo::exists(folder)); // opening and reading make none
    dm.ADOCon.scalar("select count(*) from expenses");
    QVERIFY(!QFileInfo::exists(folder));

    // Row 100 is the write that starts the backup; the copy must not hold it.
    insertExpenses(dm.ADOCon, 1, 100);
    dm.ADOCon.waitForBackup(); // the copy runs in the background
    QCOMPARE(Backup::list(folder), QStringList{"kv-20240305-101112.dat"});
    now = now.addSecs(3600);
    dm.ADOCon.exec("insert into people (xingming) values ('x')");
    // A second write on the same day starts no copy.
    QVERIFY(!dm.ADOCon.backupRunning());
    QCOMPARE(Backup::list(folder).size(), 1); // once a day
    // One second after midnight is a new day, so the next write makes the second backup.
    now = QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1));
    dm.ADOCon.exec("delete * from people");
    dm.ADOCon.waitForBackup();
    QCOMPARE(Backup::list(folder), QStringList({"kv-20240305-101112.dat", "kv-20240306-000001.dat"}));

    // Restored by hand: the first backup holds the file as it was before that day's first write.
    const QString first = QDir(folder).filePath("kv-20240305-101112.dat");
    QVERIFY(!checksum(first).isEmpty());
    QFile f(first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Plain SQLite files begin with this header, so a backup without it was not written in plain.
    QVERIFY(!f.read(16).startsWith("SQLite format 3")); // still encrypted
    f.close();
    QTemporaryDir restore;
    QVERIFY(QFile::copy(first, restore.filePath("kv.dat")));
    TDM restored;
    QVERIFY2(restored.openDatabase(restore.filePath("kv.dat")), qPrintable(restored.lastError()));
    Statement st = restored.ADOCon.prepare("select id, teller, moneye from expenses order by id");
    int n = 0;
    // The restored backup must hold exactly the 5 rows makeFile wrote: ids 1 to 5, tellers 人1 to
    // 人5, money n*1.5.
    while (st.step()) {
        ++n;
        QCOMPARE(st.int64(0), qint64(n));
        QCOMPARE(st.text(1), QString("人%1").arg(n));
        QCOMPARE(st.real(2), n * 1.5);
    }
    QCOMPARE(n, 5);
    // This backup was taken before the delete, so it still holds the one person inserted at
    // 10:11:12 the day before.
    QCOMPARE(countIn(QDir(folder).filePath("kv-20240306-000001.dat"), "people"), 1);
    QTemporaryDir other;
    QVERIFY(QFile::copy(first, other.filePath("kv.dat")));
    Connection wrongKey;
    QVERIFY_THROWS_EXCEPTION(DbError, wrongKey.open(other.filePath("kv.dat"), "another key"));
}

void TestDataFile::backupDayJudgedFromNames() {
    // A later run on the same day finds that day's backup by its name and makes no second one.
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 1);
    const QString folder = dir.filePath("backup");
    QVERIFY(QDir().mkpath(folder));
    // Earlier days too: only the newest name counts.
    const QStringList kept{"kv-20240228-120000.dat", "kv-20240303-090000.dat", "kv-20240305-080000.dat"};
    for (const QString& name : kept)
        writeBytes(QDir(folder).filePath(name), "x");
    // A .part name never counts as a backup, even when it is the newest date.
    writeBytes(QDir(folder).filePath("kv-20240304-235959.dat.part"), "x"); // never a backup
    TDM dm;
    QVERIFY(dm.openDatabase(path, true));
    // 23:00 on the day of the newest name, so the insert makes no further backup and the list
    // stays as it was.
    dm.ADOCon.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(23, 0)); };
    dm.ADOCon.exec("insert into people (xingming) values ('x')");
    QCOMPARE(Backup::list(folder), kept);
}

void TestDataFile::pruneKeepsNewest_data() {
    QTest::addColumn<int>("existing");
    QTest::newRow("29") << 29;
    QTest::newRow("30") << 30;
    QTest::newRow("31") << 31;
    QTest::newRow("45") << 45;
}

void TestDataFile::pruneKeepsNewest() {
    QFETCH(int, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 1);
    const QString folder = dir.filePath("backup");
    QVERIFY(QDir().mkpath(folder));
    // Days across a month end and a year end, so that only the names' order can rank them.
    QStringList names;
    // Names start at 2023-12-20, so they run over a month end and a year end.
    for (int i = 0; i < existing; ++i)
        names << Backup::fileName(QDateTime(QDate(2023, 12, 20).addDays(i), QTime(9, 0)));
    for (const QString& n : names)
        writeBytes(QDir(folder).filePath(n), "old");
    writeBytes(QDir(folder).filePath("notes.txt"), "mine");
    TDM dm;
    QVERIFY(dm.openDatabase(path, true));
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    dm.ADOCon.clock = [&] { return now; };
    dm.ADOCon.exec("insert into people (xingming) values ('x')");
    dm.ADOCon.waitForBackup();
    names << Backup::fileName(now);
    // Only the newest Backup::Keep names survive, counting the new one; with 45 existing, 46 names
    // remain, the oldest 46 minus Keep are deleted, and when 46 is no more than Keep all stay.
    const QStringList expected = names.mid(qMax(0, names.size() - Backup::Keep));
    QCOMPARE(Backup::list(folder), expected);
    // Files that are not backups are left in the folder.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath("notes.txt")));
}

void TestDataFile::failedBackupNeverBlocks() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    makeFile(path, 1);
    // A plain file named backup, so no backup folder can be made.
    writeBytes(dir.filePath("backup"), "a file where the folder should be");
    TDM dm;
    QVERIFY(dm.openDatabase(path, true));
    QStringList reports;
    dm.ADOCon.backupFailed = [&](const QString& m) { reports << m; };
    // Both writes succeed and only one report comes, so a failed backup is not tried again at the
    // next write.
    dm.ADOCon.exec("insert into people (xingming) values ('a')");
    dm.ADOCon.exec("insert into people (xingming) values ('b')");
    QCOMPARE(dm.ADOCon.scalar("select count(*) from people").toInt(), 2);
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports[0].startsWith("今天的自动备份没有成功，数据照常保存。"));
}

// createFile's third argument is a callback that takes a QString and runs before the file is
// complete; the first call throws from it, the second writes a file of its own under the target
// name.
void TestDataFile::createFileIsAtomic() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    // A failure before the file is complete leaves nothing behind.
    QVERIFY_THROWS_EXCEPTION(DbError, Schema::createFile(path, Key, [](const QString&) { throw DbError("injected"); }));
    // The failed creation leaves neither the file nor any part of it behind.
    QCOMPARE(entries(dir.path()), QStringList{});
    // A file that appears meanwhile under the name is kept as it is.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             Schema::createFile(path, Key, [&](const QString&) { writeBytes(path, "theirs"); }));
    QCOMPARE(entries(dir.path()), QStringList{"kv.dat"});
    QFile theirs(path);
    QVERIFY(theirs.open(QIODevice::ReadOnly));
    QCOMPARE(theirs.readAll(), QByteArray("theirs"));
    theirs.close();
    QVERIFY(QFile::remove(path));
    Schema::createFile(path, Key);
    QCOMPARE(entries(dir.path()), QStringList{"kv.dat"});
    // A new file holds one row in users.
    QCOMPARE(countIn(path, "users"), 1);
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
