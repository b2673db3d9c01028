// Leftovers of a kill during a backup or a restore: removed at the next start, except what a running copy
// of the program is still writing.
#include "Backup.h"
#include "Connection.h"
#include "Schema.h"
#include "TDM.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QString& Key = TDM::DatabasePassword;

// The child: a restore (or a backup by hand into the program's folder) that stops in the middle of its
// copy, says so, and waits there to be killed.
int runHeld(const QString& what, const QString& folder) {
    Connection con;
    con.open(QDir(folder).filePath("kv.dat"), Key);
    const auto hold = [](int, int) {
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
        return true;
    };
    if (what == "restore")
        con.restoreFrom(QDir(folder).filePath("source/kv-old.dat"), hold);
    else
        con.backupTo(QDir(folder).filePath("kv-byhand.dat"), hold);
    return 1;
}

void touch(const QString& path) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What is left in both folders, as "folder-relative" names.
QStringList allFiles(const QString& root) {
    QStringList all = filesIn(root);
    for (const QString& name : filesIn(QDir(root).filePath("backup")))
        all << "backup/" + name;
    return all;
}

QStringList removeBoth(const QString& root) {
    QStringList removed = Backup::removeLeftovers(root);
    for (const QString& name : Backup::removeLeftovers(QDir(root).filePath("backup")))
        removed << "backup/" + name;
    removed.sort();
    return removed;
}

} // namespace

class TestLeftovers : public QObject {
    Q_OBJECT
private slots:
    void killedCopyRemovedOnlyWhenDead_data();
    void killedCopyRemovedOnlyWhenDead();
};

void TestLeftovers::killedCopyRemovedOnlyWhenDead_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("childFiles"); // its files while it holds; %1 stands for its process id
    QTest::newRow("restore") << "restore"
                             << QStringList{"backup/restore-%1.tmp", "backup/restore-%1.tmp-shm",
                                            "backup/restore-%1.tmp-wal"};
    QTest::newRow("backup by hand") << "backup" << QStringList{"kv-byhand.dat.part"};
}

void TestLeftovers::killedCopyRemovedOnlyWhenDead() {
    QFETCH(QString, what);
    QFETCH(QStringList, childFiles);
    QTemporaryDir dir;
    const QString root = dir.path();
    Schema::createFile(QDir(root).filePath("kv.dat"), Key);
    QVERIFY(QDir(root).mkpath("backup") && QDir(root).mkpath("source"));
    {
        Connection con;
        con.open(QDir(root).filePath("kv.dat"), Key);
        con.backupTo(QDir(root).filePath("source/kv-old.dat"));
    }
    // A process that has ended: the owner of a dead run's duplicate.
    QProcess ended;
    ended.start("true", QStringList());
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString dead = QString("restore-%1.tmp").arg(deadPid);
    // Leftovers of dead runs, in both folders, and a journal whose file is gone.
    const QStringList deadRuns{"backup/" + dead,
                               "backup/" + dead + "-wal",
                               "backup/" + dead + "-shm",
                               "backup/kv-20240101-000000.dat.part",
                               "backup/kv-20240101-000000.dat.part-journal",
                               "backup/kv-20240102-000000.dat.part-journal",
                               "kv-20240103-000000.dat.part",
                               "other.dat.part-wal"};
    // Not of this kind: backups, the data file, names that only look alike.
    const QStringList others{"backup/kv-20240101-000000.dat",
                             "backup/restore-abc.tmp",
                             "backup/restore-12.tmp.bak",
                             "notes.part",
                             "kv.dat.partial",
                             "kv.dat"};
    for (const QString& name : deadRuns + others)
        if (name != "kv.dat")
            touch(QDir(root).filePath(name));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--hold", what, root});
    auto stop = qScopeGuard([&child] {
        child.kill();
        child.waitForFinished();
    });
    QByteArray out;
    while (!out.contains("holding\n")) {
        QVERIFY2(child.waitForReadyRead(60000), child.readAllStandardError().constData());
        out += child.readAllStandardOutput();
    }
    QStringList held;
    for (const QString& name : childFiles)
        held << QString(name).replace("%1", QString::number(child.processId()));

    // A start while the child copies: the dead runs' files go, the child's stay.
    QStringList expected = deadRuns;
    expected.sort();
    QCOMPARE(removeBoth(root), expected);
    const QStringList during = allFiles(root);
    for (const QString& name : held + others)
        QVERIFY2(during.contains(name), qPrintable(name));
    QStringList parts = during.filter(QRegularExpression("\\.dat\\.part$"));
    QCOMPARE(parts.size(), 1); // the copy it was writing when it stopped (the restore keeps the data first)

    // Killed: the next start removes its files too, and nothing else.
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    const QStringList removed = removeBoth(root);
    for (const QString& name : held + parts)
        QVERIFY2(removed.contains(name), qPrintable(name));
    const QStringList after = allFiles(root);
    for (const QString& name : removed)
        QVERIFY2(!after.contains(name), qPrintable(name));
    for (const QString& name : others)
        QVERIFY2(after.contains(name), qPrintable(name));
    QVERIFY2(after.filter(QRegularExpression("\\.dat\\.part($|-)|restore-\\d+\\.tmp($|-)")).isEmpty(),
             qPrintable(after.join(" ")));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--hold") == 0)
        return runHeld(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestLeftovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leftovers.moc"
