// The daily backup runs in a thread of its own: saves go on meanwhile, the copy holds the moment before the
// day's first save, a close in the middle leaves nothing, a failure is reported once.
#include "Backup.h"
#include "Statement.h"
#include "TestDb.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The expenses of a file as "id teller money" lines.
QStringList expensesIn(const QString& path) {
    TDM dm;
    if (!dm.openDatabase(path))
        return {QStringLiteral("cannot open: ") + dm.lastError()};
    QStringList rows;
    Statement st = dm.ADOCon.prepare(QStringLiteral("select id, teller, moneye from expenses order by id"));
    while (st.step())
        rows << QStringLiteral("%1 %2 %3").arg(st.int64(0)).arg(st.text(1)).arg(st.real(2));
    return rows;
}

// Holds the backup's thread at its first block until released (or, with untilStopped, until the job is
// asked to stop), and tells the test it got there.
struct HeldBackup {
    QSemaphore reached;
    QSemaphore release;
    std::atomic<bool> copiedFile{false};
    explicit HeldBackup(bool untilStopped = false) {
        Backup::Job::blockCopied = [this, untilStopped, first = std::make_shared<bool>(true)](const Backup::Job& job) {
            if (!*first)
                return;
            *first = false;
            copiedFile = job.copiedFile();
            reached.release();
            if (untilStopped) {
                while (!job.stopping())
                    QThread::msleep(1);
            } else {
                release.acquire();
            }
        };
    }
    ~HeldBackup() { Backup::Job::blockCopied = nullptr; }
    bool waitReached() { return reached.tryAcquire(1, 10000); }
};

const QDateTime Morning(QDate(2024, 3, 5), QTime(9, 30));

} // namespace

class TestDailyBackup : public QObject {
    Q_OBJECT
private slots:
    void savesGoOnAndCopyHoldsTheMoment_data();
    void savesGoOnAndCopyHoldsTheMoment();
    void closeInTheMiddleLeavesNothing();
    void failureInTheCopyReportedOnce();
    void copyPastMidnightNotWaitedFor();
};

void TestDailyBackup::savesGoOnAndCopyHoldsTheMoment_data() {
    QTest::addColumn<bool>("oldReadOpen");
    QTest::addColumn<bool>("copiesFile");
    // Every save taken into the file: its bytes are copied as they are.
    QTest::newRow("file as it is") << false << true;
    // An open result keeps saves in the log: the engine copies page by page.
    QTest::newRow("page by page") << true << false;
}

void TestDailyBackup::savesGoOnAndCopyHoldsTheMoment() {
    QFETCH(bool, oldReadOpen);
    QFETCH(bool, copiesFile);
    TestDb db;
    for (int i = 1; i <= 5; ++i)
        db.addRecord("expenses", QDate(2024, 3, i), QStringLiteral("人%1").arg(i), i * 1.5);
    Statement oldRead = db.con().prepareReadNative(QStringLiteral("select id from expenses"));
    if (oldReadOpen) {
        QVERIFY(oldRead.step());                                               // a snapshot of five records, held
        db.addRecord("expenses", QDate(2024, 3, 6), QStringLiteral("人6"), 9); // committed, stays in the log
    }
    const QStringList before = expensesIn(db.path());

    const QString folder = db.dir.filePath("backup");
    db.con().setBackupFolder(folder);
    db.con().clock = [] { return Morning; };
    QList<int> progress;
    db.con().backupProgress = [&](int percent) { progress << percent; };
    QStringList reports;
    db.con().backupFailed = [&](const QString& m) { reports << m; };

    HeldBackup held;
    db.addRecord("expenses", QDate(2024, 3, 7), QStringLiteral("今天第一笔"), 100); // starts the backup
    QVERIFY(held.waitReached());
    QVERIFY(db.con().backupRunning());
    QCOMPARE(bool(held.copiedFile), copiesFile);
    // Saves while the copy is held in the middle: each is stored at once.
    db.con().exec(QStringLiteral("update expenses set moneye = 77 where id = 1"));
    db.con().exec(QStringLiteral("delete from expenses where id = 2"));
    db.addRecord("expenses", QDate(2024, 3, 8), QStringLiteral("备份中"), 5);
    QCOMPARE(db.con().scalar(QStringLiteral("select moneye from expenses where id = 1")).toDouble(), 77.0);
    QCOMPARE(db.con().scalar(QStringLiteral("select count(*) from expenses where id = 2")).toInt(), 0);
    oldRead.reset();
    held.release.release();
    db.con().waitForBackup();

    QVERIFY(!db.con().backupRunning());
    QCOMPARE(reports, QStringList());
    QCOMPARE(Backup::list(folder), QStringList{Backup::fileName(Morning)});
    QCOMPARE(entries(folder), QStringList{Backup::fileName(Morning)}); // no part file, no journal
    // The file as it was before the day's first save, none of the saves made meanwhile.
    QCOMPARE(expensesIn(QDir(folder).filePath(Backup::fileName(Morning))), before);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), -1);
    // The live file holds every save.
    QCOMPARE(db.con().scalar(QStringLiteral("select count(*) from expenses")).toInt(), oldReadOpen ? 7 : 6);
}

void TestDailyBackup::closeInTheMiddleLeavesNothing() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), QStringLiteral("甲"), 1);
    const QString folder = db.dir.filePath("backup");
    db.con().setBackupFolder(folder);
    db.con().clock = [] { return Morning; };
    QStringList reports;
    db.con().backupFailed = [&](const QString& m) { reports << m; };
    {
        HeldBackup held(true);
        db.addRecord("expenses", QDate(2024, 3, 2), QStringLiteral("乙"), 2);
        QVERIFY(held.waitReached());
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(Backup::fileName(Morning) + ".part")));
        db.con().close(); // as a quit does
    }
    QCOMPARE(entries(folder), QStringList());
    QCOMPARE(reports, QStringList()); // a quit is no failure
    QCOMPARE(expensesIn(db.path()).size(), 2);

    // The next run the same day makes the backup that was given up.
    TDM next;
    QVERIFY(next.openDatabase(db.path(), true));
    next.ADOCon.clock = [] { return Morning.addSecs(60); };
    next.ADOCon.exec(QStringLiteral("insert into people (xingming) values ('丙')"));
    next.ADOCon.waitForBackup();
    QCOMPARE(Backup::list(Backup::folderFor(db.path())), QStringList{Backup::fileName(Morning.addSecs(60))});
}

void TestDailyBackup::failureInTheCopyReportedOnce() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), QStringLiteral("甲"), 1);
    const QString folder = db.dir.filePath("backup");
    db.con().setBackupFolder(folder);
    QDateTime now = Morning;
    db.con().clock = [&] { return now; };
    QStringList reports;
    db.con().backupFailed = [&](const QString& m) { reports << m; };
    {
        HeldBackup held;
        db.addRecord("expenses", QDate(2024, 3, 2), QStringLiteral("乙"), 2);
        QVERIFY(held.waitReached());
        QVERIFY(QDir(folder).removeRecursively()); // the folder goes while the copy is under way
        held.release.release();
        // Reported by the event loop, without anyone waiting for the copy.
        QTRY_COMPARE(reports.size(), 1);
    }
    QVERIFY(reports[0].startsWith(QStringLiteral("今天的自动备份没有成功，数据照常保存。")));
    QVERIFY2(reports[0].contains(Backup::fileName(Morning)), qPrintable(reports[0]));
    QVERIFY(!db.con().backupRunning());
    now = now.addSecs(3600);
    db.addRecord("expenses", QDate(2024, 3, 3), QStringLiteral("丙"), 3);
    db.con().waitForBackup();
    QCOMPARE(reports.size(), 1); // not tried again the same day
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(db.con().scalar(QStringLiteral("select count(*) from expenses")).toInt(), 3);
}

void TestDailyBackup::copyPastMidnightNotWaitedFor() {
    TestDb db;
    const QString folder = db.dir.filePath("backup");
    db.con().setBackupFolder(folder);
    const QDateTime lateEvening(QDate(2024, 3, 5), QTime(23, 59, 58));
    QDateTime now = lateEvening;
    db.con().clock = [&] { return now; };
    {
        HeldBackup held;
        db.addRecord("expenses", QDate(2024, 3, 5), QStringLiteral("甲"), 1);
        QVERIFY(held.waitReached());
        now = QDateTime(QDate(2024, 3, 6), QTime(0, 0, 5));
        db.addRecord("expenses", QDate(2024, 3, 6), QStringLiteral("乙"), 2); // returns with the copy still held
        QCOMPARE(db.con().scalar(QStringLiteral("select count(*) from expenses")).toInt(), 2);
        held.release.release();
        db.con().waitForBackup();
    }
    QCOMPARE(Backup::list(folder), QStringList{Backup::fileName(lateEvening)});
    now = now.addSecs(60);
    db.addRecord("expenses", QDate(2024, 3, 6), QStringLiteral("丙"), 3); // the new day's backup starts here
    db.con().waitForBackup();
    QCOMPARE(Backup::list(folder), QStringList({Backup::fileName(lateEvening), Backup::fileName(now)}));
    QCOMPARE(expensesIn(QDir(folder).filePath(Backup::fileName(now))).size(), 2);
}

QTEST_GUILESS_MAIN(TestDailyBackup)
#include "tst_dailybackup.moc"
