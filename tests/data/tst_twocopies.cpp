// Two copies of the program writing the same file at once: each in its own process (this executable
// started again with --writer), both appending records and raising one shared counter.
#include "DbError.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>

namespace {

constexpr int Rounds = 150;

// One copy: appends a record per round, and adds 1 to the counter record (id 1) read before the append,
// so another copy's save often comes in between. A refused save is read again and retried; any other
// error (a "locked" one above all) ends the copy with a failure.
int runWriter(const QString& store, const QString& tag) {
    TDM dm;
    DM = &dm;
    if (!TestDb::openStore(dm, store)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(dm.lastError()));
        return 2;
    }
    int conflicts = 0;
    try {
        Dataset* entries = dm.ADOQ;
        entries->setParam(QStringLiteral("Pmonthbegin"), QDate(2024, 3, 1));
        entries->setParam(QStringLiteral("Pmonthend"), QDate(2024, 3, 31));
        entries->open();
        Dataset counter(dm.ADOCon, QStringLiteral("counter"));
        counter.setTable(QStringLiteral("expenses"));
        counter.setSql(QStringLiteral("select * from expenses where id = 1"));
        for (int i = 0; i < Rounds; ++i) {
            counter.open();
            entries->append();
            entries->setText(QStringLiteral("datee"), QStringLiteral("2024-3-2"));
            entries->setText(QStringLiteral("teller"), tag);
            entries->setText(QStringLiteral("beizhu"), QStringLiteral("%1-%2").arg(tag).arg(i));
            entries->setText(QStringLiteral("moneye"), QStringLiteral("1"));
            entries->post();
            for (;;) {
                counter.setValue(QStringLiteral("moneye"), counter.asFloat(QStringLiteral("moneye")) + 1);
                try {
                    counter.post();
                    break;
                } catch (const DbError& e) {
                    if (!e.message().contains(QStringLiteral("其他程序修改")))
                        throw;
                    ++conflicts; // refused and reported: read the record again and retry
                    counter.cancel();
                    counter.close();
                    counter.open();
                }
            }
            counter.close();
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(tag), qPrintable(e.message()));
        return 1;
    }
    std::printf("%d\n", conflicts);
    DM = nullptr;
    return 0;
}

} // namespace

class TestTwoCopies : public QObject {
    Q_OBJECT
private slots:
    void twoWritersAtOnce();
};

void TestTwoCopies::twoWritersAtOnce() {
    TestDb db;
    db.addRecord("expenses", QDate(2024, 1, 1), "counter", 0);
    db.dm->ADOCon.close(); // the two copies are on their own
    QProcess a, b;
    for (QProcess* p : {&a, &b})
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--writer"), db.store(), p == &a ? QStringLiteral("A") : QStringLiteral("B")});
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(50000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardError().constData());
    }
    const int conflicts = a.readAllStandardOutput().trimmed().toInt() + b.readAllStandardOutput().trimmed().toInt();
    qInfo("%d saves refused as conflicts and retried", conflicts);

    Connection con;
    db.openOther(con);
    // Every appended record once: none lost, none twice.
    for (const char* tag : {"A", "B"}) {
        const QVariantMap p{{"t", QString::fromLatin1(tag)}};
        QCOMPARE(con.scalar("select count(*) from expenses where teller = :t", p).toInt(), Rounds);
        QCOMPARE(con.scalar("select count(distinct beizhu) from expenses where teller = :t", p).toInt(), Rounds);
    }
    // Every raise of the counter counted: no save undid another's.
    QCOMPARE(con.scalar("select moneye from expenses where id = 1").toDouble(), 2.0 * Rounds);
    if (!con.isServer())
        QCOMPARE(con.scalar("pragma integrity_check").toString(), QString("ok"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestTwoCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twocopies.moc"
