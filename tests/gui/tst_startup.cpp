// Start-up over the data file: the reason a file is refused, a read-only file, a failed backup.
#include "DbError.h"
#include "GuiTestDb.h"

#include <QFile>
#include <QScopeGuard>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init() {
        MsgBox::setTestMode(true);
        MsgBox::resetTest();
    }
    void refusedFileShowsReason();
    void helpHasTheSection();
    void readOnlyFileSaidOnce();
    void failedBackupWarnsOnce();
    void endOfRunLeavesFileAlone();
};

void TestStartup::refusedFileShowsReason() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    Schema::createFile(path, TDM::DatabasePassword);
    {
        Connection con;
        con.open(path, TDM::DatabasePassword);
        con.exec("update meta set value = '3' where name = 'schema_version'");
    }
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    Program::createObjects(path);
    auto cleanup = qScopeGuard([] { Program::destroyObjects(); });
    QCOMPARE(MsgBox::shown().size(), 1);
    const MsgBox::Shown box = MsgBox::shown()[0];
    QCOMPARE(box.icon, MsgBox::Icon::None);
    QCOMPARE(box.text, "程序有误，请联系开发者（" + TDM::SupportAddress() +
                           "）\n\n原因：数据库文件来自更新版本的程序（版本 3），请升级本程序。");
    QVERIFY(box.text.contains("help/2.htm 中的“程序无法打开数据”一节"));
    QVERIFY(Form1); // start-up went on
}

void TestStartup::helpHasTheSection() {
    // The place the message names: the help file shipped beside the executable, with that section.
    QFile help(QStringLiteral(ZORVANE_SOURCE_DIR "/help/2.htm"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    QVERIFY(text.contains("<h2 id=\"cannot-open\">程序无法打开数据</h2>"));
    for (const char* reason : {"数据库文件不存在", "是空的", "已损坏", "密码不对", "没有加密", "是一个文件夹",
                               "来自更新版本的程序", "缺少数据表", "只读", "backup", "手工从备份恢复"})
        QVERIFY2(text.contains(QString::fromUtf8(reason)), reason);
}

void TestStartup::readOnlyFileSaidOnce() {
    Connection::writableProbe = [](const QString& p) { return !p.endsWith("/kv.dat"); };
    auto restore = qScopeGuard([] { Connection::writableProbe = nullptr; });
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    GuiTestDb db;
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Information);
    QCOMPARE(MsgBox::shown()[0].text, QString("数据库文件或它所在的文件夹是只读的：数据可以查看，但不能修改和保存。"));
    QVERIFY(DM->ADOCon.isOpen());
    QVERIFY(DM->ADOCon.isReadOnly());
    QVERIFY_THROWS_EXCEPTION(DbError, DM->ADOCon.exec("insert into people (xingming) values ('a')"));
}

void TestStartup::failedBackupWarnsOnce() {
    GuiTestDb db;
    QCOMPARE(MsgBox::shown().size(), 0);
    QFile blocker(db.dir.filePath("backup"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    DM->ADOCon.setBackupFolder(db.dir.filePath("backup"));
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    DM->ADOCon.exec("insert into people (xingming) values ('a')");
    QCOMPARE(MsgBox::shown().size(), 0); // said after the save, not in the middle of it
    QCoreApplication::processEvents();
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[0].text.startsWith("今天的自动备份没有成功，数据照常保存。"));
    QCOMPARE(DM->ADOCon.scalar("select count(*) from people").toInt(), 1);
    // Another failure in the same run (the next day, say) is not said again.
    DM->ADOCon.backupFailed("again");
    QCoreApplication::processEvents();
    QCOMPARE(MsgBox::shown().size(), 1);
}

void TestStartup::endOfRunLeavesFileAlone() {
    // However the run ends, closing takes the log into kv.dat and removes it.
    GuiTestDb db;
    DM->ADOCon.exec("insert into people (xingming) values ('a')");
    QVERIFY(QFile::exists(db.path() + "-wal"));
    Program::closeDatabase();
    QCOMPARE(QDir(db.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kv.dat"});
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
