// Kills: a child process saves records through the data layer and prints each id once its save
// returned; killed at random moments, the file stays sound and holds every such record. Ended by
// SIGTERM or SIGINT, it closes as "退出" does and kv.dat alone holds every record.
#include "DbError.h"
#include "Schema.h"
#include "SignalExit.h"
#include "TDM.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>

namespace {

const QString& Key = TDM::DatabasePassword; // a reference: the string lives in another unit

// The child: saves expenses through the entry dataset until it is ended.
int runSaver(const QString& path) {
    SignalExit signalExit;
    TDM dm;
    if (!dm.openDatabase(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.lastError()));
        return 3;
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &dm, [&dm] { dm.ADOCon.close(); });
    Dataset& ds = *dm.ADOQ;
    ds.setParam(QStringLiteral("Pmonthbegin"), QDate(2024, 1, 1));
    ds.setParam(QStringLiteral("Pmonthend"), QDate(2024, 1, 31));
    ds.open();
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        try {
            // Each save is a new dataset round, as the entry grid's rows come and go.
            if (n % 200 == 0) {
                ds.close();
                ds.open();
            }
            ds.append();
            ds.setValue(QStringLiteral("datee"), QDate(2024, 1, 1 + n % 31));
            ds.setValue(QStringLiteral("teller"), QStringLiteral("人%1").arg(n));
            ds.setValue(QStringLiteral("moneye"), n + 0.25);
            ds.post();
            std::printf("%lld\n", ds.asInteger(QStringLiteral("id")));
            std::fflush(stdout);
            ++n;
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            QCoreApplication::exit(4);
        }
    });
    timer.start(0);
    return QCoreApplication::exec();
}

QSet<qint64> idsIn(const QByteArray& output) {
    QSet<qint64> ids;
    QList<QByteArray> lines = output.split('\n');
    lines.removeLast(); // empty, or a line cut by the kill
    for (const QByteArray& line : lines)
        ids.insert(line.toLongLong());
    return ids;
}

// Opens the file (taking in any leftover log) and checks it; returns the ids of its expenses.
QSet<qint64> checkFile(const QString& path, QString* integrity) {
    Connection con;
    con.open(path, Key);
    *integrity = con.scalar(QStringLiteral("pragma integrity_check")).toString();
    QSet<qint64> ids;
    Statement st = con.prepareNative(QStringLiteral("select id from expenses"));
    while (st.step())
        ids.insert(st.int64(0));
    return ids;
}

void startSaver(QProcess& p, const QString& path) {
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--saver"), path});
    p.start();
    QVERIFY(p.waitForStarted());
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAtRandomMoments();
    void endedBySignal_data();
    void endedBySignal();
};

void TestCrash::killedAtRandomMoments() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kv.dat"));
    Schema::createFile(path, Key);
    QRandomGenerator rng(20240601);
    QSet<qint64> saved;
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    // At least 30 rounds, then as many more as fit in a few seconds.
    while (rounds < 30 || (rounds < 60 && clock.elapsed() < 8000)) {
        QProcess p;
        startSaver(p, path);
        // Mostly among the saves; sometimes during start-up, while the file is opened and recovered.
        if (rng.bounded(5) != 0)
            QVERIFY(p.waitForReadyRead(10000));
        QThread::msleep(rng.bounded(100));
        p.kill();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        saved += idsIn(p.readAllStandardOutput());
        QString integrity;
        const QSet<qint64> inFile = checkFile(path, &integrity);
        QCOMPARE(integrity, QStringLiteral("ok"));
        QVERIFY2(inFile.contains(saved),
                 qPrintable(QStringLiteral("round %1: a save that returned is gone").arg(rounds)));
        ++rounds;
    }
    QVERIFY(saved.size() > rounds); // the kills did land among saves
    qInfo("%d kills survived, %lld saved records checked after each, %lld ms", rounds, qint64(saved.size()),
          qint64(clock.elapsed()));
}

void TestCrash::endedBySignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestCrash::endedBySignal() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kv.dat"));
    Schema::createFile(path, Key);
    QProcess p;
    startSaver(p, path);
    QByteArray out;
    while (out.count('\n') < 50 && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    QVERIFY(::kill(pid_t(p.processId()), signal) == 0);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    const QSet<qint64> saved = idsIn(out);
    QVERIFY(saved.size() >= 50);
    // Closed as "退出" closes: no log left, and kv.dat alone holds every save.
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("kv.dat"));
    QVERIFY(QFile::copy(path, copy));
    QString integrity;
    const QSet<qint64> inCopy = checkFile(copy, &integrity);
    QCOMPARE(integrity, QStringLiteral("ok"));
    QVERIFY(inCopy.contains(saved));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--saver") == 0)
        return runSaver(QString::fromLocal8Bit(argv[2]));
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
