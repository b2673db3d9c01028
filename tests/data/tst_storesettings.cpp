// Choosing the store: zorvane.ini beside the program and --server/--user on the command line.
#include "DbError.h"
#include "StoreSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each slot is run by Qt Test; a slot ending in _data fills the rows that the slot of the same
// name without the suffix runs once per row.
class TestStoreSettings : public QObject {
    Q_OBJECT
private slots:
    void file_data();
    void file();
    void noFileMeansKvDat();
    void arguments_data();
    void arguments();
    void argumentsOverrideFile();
    void keywordsCarryNoPassword();
    void writtenFileReadsBack();
};

namespace {
// host:port/database user sslmode, or "kv.dat", or "error".
QString summary(const StoreSettings& s) {
    // With server false the other fields are never shown, so every file-based row that picks the
    // local store compares as "kv.dat".
    if (!s.server)
        return QStringLiteral("kv.dat");
    return QStringLiteral("%1:%2/%3 %4 %5").arg(s.host).arg(s.port).arg(s.database, s.user, s.sslmode).trimmed();
}
} // namespace

void TestStoreSettings::file_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all keys") << "[server]\nhost=db.local\nport=5433\ndatabase=accounts\nuser=anna\nsslmode=require\n"
                              << "db.local:5433/accounts anna require";
    // With no port key the port comes out as 5432.
    QTest::newRow("default port") << "[server]\nhost=10.0.0.5\ndatabase=zv\n"
                                  << "10.0.0.5:5432/zv";
    QTest::newRow("no server section") << "[other]\nx=1\n"
                                       << "kv.dat";
    // Keys that are present but empty count as no server, while a key that is missing while its
    // partner is set is an error.
    QTest::newRow("empty values") << "[server]\nhost=\ndatabase=\n"
                                  << "kv.dat";
    QTest::newRow("database missing") << "[server]\nhost=db\n"
                                      << "error";
    QTest::newRow("host missing") << "[server]\ndatabase=zv\n"
                                  << "error";
    QTest::newRow("port not a number") << "[server]\nhost=db\ndatabase=zv\nport=54x\n"
                                       << "error";
    // Together with the two rows below, this pins the accepted port range to 1 through 65535.
    QTest::newRow("port 0") << "[server]\nhost=db\ndatabase=zv\nport=0\n"
                            << "error";
    QTest::newRow("port 65535") << "[server]\nhost=db\ndatabase=zv\nport=65535\n"
                                << "db:65535/zv";
    QTest::newRow("port 65536") << "[server]\nhost=db\ndatabase=zv\nport=65536\n"
                                << "error";
    QTest::newRow("unknown sslmode") << "[server]\nhost=db\ndatabase=zv\nsslmode=maybe\n"
                                     << "error";
}

void TestStoreSettings::file() {
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The file takes the name the program looks for and lives in a temporary folder that is
    // removed when dir goes out of scope.
    const QString path = dir.filePath(StoreSettings::fileName());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini.toUtf8());
    f.close();
    QString got;
    try {
        got = summary(StoreSettings::fromFile(path));
    } catch (const DbError& e) {
        // A rejected file must come with a message; any other exception type escapes and fails the
        // test instead of counting as "error".
        QVERIFY(!e.message().isEmpty());
        got = QStringLiteral("error");
    }
    QCOMPARE(got, expected);
}

void TestStoreSettings::noFileMeansKvDat() {
    QTemporaryDir dir;
    // A missing file is not an error: it yields the local store.
    QVERIFY(!StoreSettings::fromFile(dir.filePath(StoreSettings::fileName())).server);
}

void TestStoreSettings::arguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << "kv.dat";
    QTest::newRow("host/db") << QStringList{"--server", "db/zv"} << "db:5432/zv";
    QTest::newRow("host:port/db and user") << QStringList{"--server", "db:6000/zv", "--user", "bo"} << "db:6000/zv bo";
    QTest::newRow("with =") << QStringList{"--server=db:6000/zv", "--user=bo"} << "db:6000/zv bo";
    // The brackets only delimit an IPv6 host, so the stored host is "::1" and the summary reads
    // "::1:5433/zv".
    QTest::newRow("IPv6") << QStringList{"--server", "[::1]:5433/zv"} << "::1:5433/zv";
    QTest::newRow("IPv6 without port") << QStringList{"--server", "[fe80::1]/zv"} << "fe80::1:5432/zv";
    // Options the parser does not know, such as Qt's -platform, are skipped rather than rejected.
    QTest::newRow("other arguments left alone") << QStringList{"-platform", "xcb", "--server", "db/zv"} << "db:5432/zv";
    QTest::newRow("no database") << QStringList{"--server", "db"} << "error";
    QTest::newRow("empty database") << QStringList{"--server", "db/"} << "error";
    QTest::newRow("no host") << QStringList{"--server", ":5432/zv"} << "error";
    QTest::newRow("bad port") << QStringList{"--server", "db:x/zv"} << "error";
    QTest::newRow("value missing") << QStringList{"--server"} << "error";
    QTest::newRow("user missing") << QStringList{"--server", "db/zv", "--user"} << "error";
    // An option in the place of a value is refused instead of being taken as the server text.
    QTest::newRow("option for a value") << QStringList{"--server", "--user", "bo"} << "error";
}

void TestStoreSettings::arguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QString got;
    try {
        got = summary(StoreSettings::fromArguments(args));
    } catch (const DbError& e) {
        QVERIFY(!e.message().isEmpty());
        got = QStringLiteral("error");
    }
    QCOMPARE(got, expected);
}

// The command line wins over the file, key by key: a --server keeps the file's user and sslmode.
void TestStoreSettings::argumentsOverrideFile() {
    StoreSettings file;
    file.server = true;
    file.host = QStringLiteral("old");
    file.port = 6000;
    file.database = QStringLiteral("olddb");
    file.user = QStringLiteral("anna");
    file.sslmode = QStringLiteral("require");
    // --server replaces host, port and database together, so the port falls back to 5432 rather
    // than keeping the file's 6000.
    QCOMPARE(summary(StoreSettings::fromArguments({"--server", "new/newdb"}, file)),
             QStringLiteral("new:5432/newdb anna require"));
    // --user alone leaves host, port, database and sslmode as the file had them.
    QCOMPARE(summary(StoreSettings::fromArguments({"--user", "bo"}, file)),
             QStringLiteral("old:6000/olddb bo require"));
}

void TestStoreSettings::keywordsCarryNoPassword() {
    const StoreSettings s = StoreSettings::fromArguments({"--server", "db:6000/zv", "--user", "bo"});
    // keywords and values are parallel lists: the value at an index belongs to the keyword at the
    // same index.
    QCOMPARE(s.keywords().size(), s.values().size());
    QVERIFY(!s.keywords().contains(QStringLiteral("password")));
    QCOMPARE(s.values().at(s.keywords().indexOf(QStringLiteral("port"))), QStringLiteral("6000"));
    QCOMPARE(s.description(), QStringLiteral("服务器 db:6000/zv（用户 bo）"));
    QCOMPARE(StoreSettings().description(), QStringLiteral("本机文件 kv.dat"));
}

// The file the program writes after a migration: read back the same, an earlier server's keys gone, other
// groups kept; a folder that cannot take it is an error, not a silent loss.
void TestStoreSettings::writtenFileReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(StoreSettings::fileName());
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[server]\nhost=old\ndatabase=olddb\nsslmode=require\n[other]\nkeep=1\n");
    old.close();
    // The old file has sslmode=require and these settings have none, so the written file must drop
    // it. The non-Latin user name checks that the write and read keep UTF-8 text.
    StoreSettings s = StoreSettings::fromArguments({"--server", "[::1]:6001/zv", "--user", "张三"});
    s.writeFile(path);
    QCOMPARE(summary(StoreSettings::fromFile(path)), QStringLiteral("::1:6001/zv 张三"));
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(back.readAll());
    // QVERIFY2 prints the whole file text when the check fails.
    QVERIFY2(text.contains("keep=1") && !text.contains("require"), qPrintable(text));
    QVERIFY(!text.contains("password", Qt::CaseInsensitive));

    // A "folder" that is a file: no user, root included, can write below it.
    QVERIFY_THROWS_EXCEPTION(DbError, s.writeFile(path + QStringLiteral("/sub.ini")));
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestStoreSettings)
#include "tst_storesettings.moc"
