// Backups by hand and the restore of one: whole, encrypted copies; a stopped copy leaves nothing behind;
// a restore takes only a file of this program, keeps the data it replaces, and never changes the chosen file.
#include "Backup.h"
#include "DbError.h"
#include "TestDb.h"
#include "Transaction.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

namespace {

// Enough records for a copy of several steps.
void addMany(Connection& con, int n, const QString& who) {
    // The inserts are committed together once the loop ends, so the 20000 rows that several tests
    // ask for are written as one transaction.
    Transaction tx(con);
    // The 120-character note makes each row wide, so 20000 rows fill enough pages that a copy
    // takes several steps (backupIsWholeAndEncrypted checks that there is more than one progress
    // call).
    const QString note(120, QChar('x'));
    // Dates cycle through 300 days from 2024-01-01, so i = 301 falls on 2024-01-02 again; the
    // amount is the row's index.
    for (int i = 0; i < n; ++i)
        con.exec("insert into expenses (datee, teller, moneye, beizhu) values (:d, :t, :m, :n)",
                 {{"d", QDate(2024, 1, 1).addDays(i % 300)}, {"t", who}, {"m", i}, {"n", note}});
    tx.commit();
}

// The condition is appended as it stands, so it must begin with a space, as in " where teller =
// '之后'".
int count(Connection& con, const QString& where = {}) {
    return con.scalar("select count(*) from expenses" + where).toInt();
}

// Files are compared by the SHA-256 of their whole content, so the test sees any change to a byte.
QByteArray digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Each slot builds its own TestDb, so every case starts from a fresh store in its own temporary
// folder.
class TestBackupByHand : public QObject {
    Q_OBJECT
private slots:
    void backupIsWholeAndEncrypted();
    void stoppedBackupLeavesNothing();
    void backupOverItselfRefused_data();
    void backupOverItselfRefused();
    void backupTargets_data();
    void backupTargets();
    void restoreReplacesKeepsAndLeavesChoiceAlone();
    void restoreTwiceKeepsBoth();
    void stoppedRestoreChangesNothing();
    void restoreRefuses_data();
    void restoreRefuses();
};

void TestBackupByHand::backupIsWholeAndEncrypted() {
    TestDb db;
    addMany(db.con(), 20000, "张三");
    const QString target = db.dir.filePath("copy.dat");
    int calls = 0, lastDone = -1, lastTotal = -1;
    db.con().backupTo(target, [&](int done, int total) {
        ++calls;
        lastDone = done;
        lastTotal = total;
        return true;
    });
    // Each call sets lastDone and lastTotal, so after the copy ends they hold the final report,
    // which must show all steps done.
    QVERIFY(calls > 1); // in steps, each told
    QCOMPARE(lastDone, lastTotal);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with "SQLite format 3" and a zero byte; any other start shows the
    // copy is not written in the clear.
    QVERIFY(f.read(16) != QByteArray("SQLite format 3", 16));
    f.close();
    Connection copy;
    copy.open(target, TDM::DatabasePassword);
    QCOMPARE(count(copy), 20000);
}

void TestBackupByHand::stoppedBackupLeavesNothing() {
    TestDb db;
    addMany(db.con(), 20000, "张三");
    const QString target = db.dir.filePath("copy.dat");
    // Returning false from the progress callback stops the copy; backupTo must throw and leave
    // neither the target nor its ".part" file.
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().backupTo(target, [](int, int) { return false; }));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(target + ".part"));
    // An existing file of that name stays as it was.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older copy");
    old.close();
    // The second stopped copy runs against an existing file, which must keep its bytes.
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().backupTo(target, [](int, int) { return false; }));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older copy"));
}

// The live file, or one of the engine's files beside it, under any spelling: refused, and nothing changes.
void TestBackupByHand::backupOverItselfRefused_data() {
    QTest::addColumn<QString>("spelling"); // relative to the folder of kv.dat; "link:" makes a symbolic link
    QTest::newRow("as is") << "kv.dat";
    QTest::newRow("dot") << "./kv.dat";
    // FOLDER is replaced by the temporary folder's own name, so "../FOLDER/kv.dat" climbs out and
    // back in to the live file.
    QTest::newRow("dot dot") << "../FOLDER/kv.dat";
    // The test creates sub, so this path leads back to kv.dat through it.
    QTest::newRow("doubled slash") << "sub/..//kv.dat";
    QTest::newRow("symbolic link") << "link:other.dat";
    // A hard link is a second name for the same file, so comparing paths alone cannot tell it from
    // the live file.
    QTest::newRow("hard link") << "hard:other.dat";
    QTest::newRow("its log") << "kv.dat-wal";
    QTest::newRow("its shared memory") << "kv.dat-shm";
}

void TestBackupByHand::backupOverItselfRefused() {
    QFETCH(QString, spelling);
    TestDb db;
    db.addRecord("expenses", QDate(2024, 3, 1), "a", 1);
    const QString folder = db.dir.path();
    QDir(folder).mkdir("sub");
    QString name = spelling;
    name.replace("FOLDER", QFileInfo(folder).fileName());
    // The "link:" and "hard:" prefixes are cut off, and the link is made beside kv.dat, pointing
    // at the live file, before the calls.
    if (name.startsWith("link:")) {
        name = name.mid(5);
        QVERIFY(QFile::link(db.path(), QDir(folder).filePath(name)));
    } else if (name.startsWith("hard:")) {
        name = name.mid(5);
        // POSIX link() returns 0 on success, and unistd.h is included for it.
        QCOMPARE(::link(QFile::encodeName(db.path()).constData(),
                        QFile::encodeName(QDir(folder).filePath(name)).constData()),
                 0);
    }
    const QString previous = QDir::currentPath();
    // The current directory is moved into the folder so that relative spellings resolve against
    // it.
    QDir::setCurrent(folder);
    const QStringList sides{db.path(), db.path() + "-wal", db.path() + "-shm"};
    QList<QByteArray> before;
    // Only the existence of each side file is recorded, so the check afterwards demands that none
    // appeared or vanished.
    for (const QString& f : sides)
        before << (QFile::exists(f) ? QByteArray("there") : QByteArray());
    const QByteArray file = digest(db.path());
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().backupTo(name));
    // A restore from the same spellings must be refused as well.
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().restoreFrom(name));
    QDir::setCurrent(previous);
    QCOMPARE(digest(db.path()), file);
    for (int i = 0; i < sides.size(); ++i)
        QCOMPARE(QFile::exists(sides[i]) ? QByteArray("there") : QByteArray(), before[i]);
    QCOMPARE(count(db.con()), 1);
    // integrity_check returns the single row "ok" when the engine finds the file sound.
    QCOMPARE(db.con().scalar("pragma integrity_check").toString(), QString("ok"));
}

void TestBackupByHand::backupTargets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::newRow("spaces and Chinese") << "我的 备份 2024.dat" << true;
    QTest::newRow("quote and emoji") << "O'Brien 😀.dat" << true;
    // This folder does not exist, so the write must fail.
    QTest::newRow("missing folder") << "没有这个文件夹/copy.dat" << false;
}

void TestBackupByHand::backupTargets() {
    QFETCH(QString, name);
    QFETCH(bool, written);
    TestDb db;
    addMany(db.con(), 3, "张三");
    const QString target = db.dir.filePath(name);
    if (written) {
        db.con().backupTo(target);
        Connection copy;
        copy.open(target, TDM::DatabasePassword);
        QCOMPARE(count(copy), 3);
        return;
    }
    try {
        db.con().backupTo(target);
        // This is reached only if backupTo returned without throwing.
        QFAIL("a backup nobody could write was reported as made");
    } catch (const DbError& e) {
        // The user reads why, in Chinese, not the engine's English.
        QVERIFY2(e.message().contains("没有写入权限"), qPrintable(e.message()));
        QVERIFY2(!e.message().contains("unable"), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(target));
}

void TestBackupByHand::restoreReplacesKeepsAndLeavesChoiceAlone() {
    TestDb db;
    addMany(db.con(), 3, "备份时");
    const QString chosen = db.dir.filePath("chosen.dat");
    db.con().backupTo(chosen);
    // The digest taken here shows later that the restore leaves the chosen file byte for byte as
    // it was.
    const QByteArray before = digest(chosen);
    addMany(db.con(), 5, "之后");
    // Another handle on the same file, as another copy of the program would have.
    Connection other;
    other.open(db.path(), TDM::DatabasePassword);
    QCOMPARE(count(other), 8);

    // restoreFrom returns the path of the copy it keeps of the data it replaced.
    const QString kept = db.con().restoreFrom(chosen);
    QCOMPARE(count(db.con()), 3);
    QCOMPARE(count(db.con(), " where teller = '之后'"), 0);
    QCOMPARE(count(other), 3); // every handle sees the restored data at once
    QCOMPARE(digest(chosen), before);
    QVERIFY(!QFile::exists(chosen + "-wal"));
    // The replaced data, whole, in the backup folder; no scratch copy left there.
    QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(Backup::folderFor(db.path())).absoluteFilePath());
    QCOMPARE(QDir(Backup::folderFor(db.path())).entryList(QDir::Files), QStringList{QFileInfo(kept).fileName()});
    Connection old;
    old.open(kept, TDM::DatabasePassword);
    QCOMPARE(count(old), 8);
    // Writing goes on.
    addMany(db.con(), 1, "恢复后");
    // The other handle, opened before the restore, now counts 3 + 1 = 4 and so reads the restored
    // store.
    QCOMPARE(count(other), 4);
}

void TestBackupByHand::restoreTwiceKeepsBoth() {
    TestDb db;
    addMany(db.con(), 2, "备份");
    const QString chosen = db.dir.filePath("chosen.dat");
    db.con().backupTo(chosen);
    addMany(db.con(), 5, "原来");
    // Both restores within one second: the data the first replaced must not be overwritten by the second's copy.
    const QDateTime at(QDate(2024, 3, 5), QTime(10, 0, 0));
    // The clock gives both restores the same moment, so names made from the time alone would
    // collide.
    db.con().clock = [at] { return at; };
    const QString first = db.con().restoreFrom(chosen);
    const QString second = db.con().restoreFrom(chosen);
    QVERIFY(first != second);
    Connection old;
    old.open(first, TDM::DatabasePassword);
    // The first kept copy holds the data from before any restore: 2 + 5 = 7 rows, 5 of them by 原来.
    QCOMPARE(count(old), 7);
    QCOMPARE(count(old, " where teller = '原来'"), 5);
    Connection between;
    between.open(second, TDM::DatabasePassword);
    // The second kept copy holds what the first restore put in place: the 2 rows of the backup.
    QCOMPARE(count(between), 2);
}

void TestBackupByHand::stoppedRestoreChangesNothing() {
    TestDb db;
    addMany(db.con(), 20000, "大");
    const QString chosen = db.dir.filePath("big.dat");
    db.con().backupTo(chosen);
    // The live store is cut down to one row by 小, so any page of the 20000-row backup left behind
    // would show in the counts.
    db.con().exec("delete from expenses");
    addMany(db.con(), 1, "小");
    // Stopped after the first step of the copy itself (the progress starts over after keeping the current
    // data): the engine has written part of the pages and rolls them back.
    int last = -1;
    bool replacing = false;
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().restoreFrom(chosen, [&](int done, int) {
        // A done below the previous value marks the restart of the progress for the copy itself.
        // On the first call last is -1, so replacing stays false, and from the restart on the
        // callback returns false.
        replacing = replacing || done < last;
        last = done;
        return !replacing;
    }));
    // This proves the stop came while the live data was being replaced, not while it was being
    // kept.
    QVERIFY(replacing);
    QCOMPARE(count(db.con()), 1);
    QCOMPARE(count(db.con(), " where teller = '小'"), 1);
    // The copy of the current data, named restore-*, must not remain after the failed restore.
    QVERIFY(QDir(Backup::folderFor(db.path())).entryList({"restore-*"}, QDir::Files).isEmpty());
}

void TestBackupByHand::restoreRefuses_data() {
    // The kinds are 0 for another key, 1 for a bare SQLite header, 2 for junk bytes, 3 for no file
    // and 4 for a backup with a raised schema_version.
    QTest::addColumn<int>("kind");
    QTest::newRow("other key") << 0;
    QTest::newRow("plain SQLite") << 1;
    QTest::newRow("not a database") << 2;
    QTest::newRow("missing") << 3;
    QTest::newRow("newer schema") << 4;
}

void TestBackupByHand::restoreRefuses() {
    QFETCH(int, kind);
    TestDb db;
    addMany(db.con(), 2, "张三");
    const QString bad = db.dir.filePath("bad.dat");
    if (kind == 0) {
        Schema::createFile(bad, "another key");
    } else if (kind == 1) {
        QFile f(bad);
        f.open(QIODevice::WriteOnly);
        // The 16-byte SQLite header plus 4080 zero bytes make one 4096-byte page in the clear.
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    } else if (kind == 2) {
        QFile f(bad);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(8192, 'z'));
    } else if (kind == 4) {
        db.con().backupTo(bad);
        Connection newer;
        newer.open(bad, TDM::DatabasePassword);
        // schema_version is raised to 99 so the file looks written by a newer program.
        newer.exec("update meta set value = '99' where name = 'schema_version'");
        newer.close();
    }
    // For kind 3 nothing is written, so bad does not exist. After every refusal the live store
    // still holds 2 rows and the backup folder is empty.
    QVERIFY_THROWS_EXCEPTION(DbError, db.con().restoreFrom(bad));
    QCOMPARE(count(db.con()), 2);
    QVERIFY(QDir(Backup::folderFor(db.path())).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestBackupByHand)
#include "tst_backupbyhand.moc"
