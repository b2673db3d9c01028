// Start-up over the data file: the reason a file is refused, a read-only file, a failed backup.
#include "Backup.h"
#include "DbError.h"
#include "GuiTestDb.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>
#include <csignal>
#include <cstdio>

namespace {

// The child: the whole run of the program over a file, as main() runs it (message boxes are real, shown
// offscreen, with nobody to answer them). It prints each window and box as it shows.
class ShowReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            const auto* box = qobject_cast<QMessageBox*>(watched);
            const QString line = box ? QStringLiteral("box ") + box->text().section(QLatin1Char('\n'), -1)
                                     : QStringLiteral("window ") + watched->objectName();
            std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        }
        return false;
    }
};

int runProgram(const QString& path) {
    ShowReporter reporter;
    qApp->installEventFilter(&reporter);
    return Program::run(path);
}

} // namespace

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
    void backupShowsInStatusBar();
    void endOfRunLeavesFileAlone();
    void signalEndsRun_data();
    void signalEndsRun();
};

void TestStartup::refusedFileShowsReason() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    Schema::createFile(path, TDM::DatabasePassword);
    {
        Connection con;
        con.open(path, TDM::DatabasePassword);
        con.exec("update meta set value = :v where name = 'schema_version'",
                 {{"v", QString::number(Schema::Version + 1)}});
    }
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    Program::createObjects(path);
    auto cleanup = qScopeGuard([] { Program::destroyObjects(); });
    QCOMPARE(MsgBox::shown().size(), 1);
    const MsgBox::Shown box = MsgBox::shown()[0];
    QCOMPARE(box.icon, MsgBox::Icon::None);
    QCOMPARE(box.text, "程序有误，请联系开发者（" + TDM::SupportAddress() +
                           QStringLiteral("）\n\n原因：数据库文件来自更新版本的程序（版本 %1），请升级本程序。")
                               .arg(Schema::Version + 1));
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

void TestStartup::backupShowsInStatusBar() {
    GuiTestDb db;
    Form1->show();
    auto* bar = GuiTestDb::find<QProgressBar>("BackupProgress");
    QCOMPARE(bar->accessibleName(), QString("今天的自动备份"));
    QVERIFY(bar->isHidden());
    QSemaphore reached;
    QSemaphore release;
    Backup::Job::blockCopied = [&, first = true](const Backup::Job&) mutable {
        if (!first)
            return;
        first = false;
        reached.release();
        release.acquire();
    };
    const auto unhook = qScopeGuard([] { Backup::Job::blockCopied = nullptr; });
    DM->ADOCon.setBackupFolder(db.dir.filePath("backup"));
    DM->ADOCon.exec("insert into people (xingming) values ('a')"); // returns while the copy is held
    QVERIFY(reached.tryAcquire(1, 10000));
    QCOMPARE(GuiTestDb::count("people"), 1);
    QVERIFY(bar->isVisible());
    release.release();
    QTRY_VERIFY(bar->isHidden());
    QCOMPARE(Backup::list(db.dir.filePath("backup")).size(), 1);
    QCOMPARE(MsgBox::shown().size(), 0);
}

void TestStartup::endOfRunLeavesFileAlone() {
    // However the run ends, closing takes the log into kv.dat and removes it.
    GuiTestDb db;
    DM->ADOCon.exec("insert into people (xingming) values ('a')");
    QVERIFY(QFile::exists(db.path() + "-wal"));
    Program::closeDatabase();
    QCOMPARE(QDir(db.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kv.dat"});
}

void TestStartup::signalEndsRun_data() {
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QByteArray>("waitFor"); // what shows when the signal comes
    // The failure message shows in its own event loop, before the program's loop has started.
    QTest::newRow("start-up failure message")
        << true << QByteArray("box 原因：数据库文件是空的（0 字节），其中没有任何数据。");
    QTest::newRow("login window") << false << QByteArray("window Form5");
}

// One SIGTERM ends the run wherever it stands, with no box answered; the main window never shows.
void TestStartup::signalEndsRun() {
    QFETCH(bool, empty);
    QFETCH(QByteArray, waitFor);
    QTemporaryDir dir;
    const QString path = dir.filePath("kv.dat");
    if (empty) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        Schema::createFile(path, TDM::DatabasePassword);
        Connection con;
        con.open(path, TDM::DatabasePassword);
        con.exec("update flagg set flagg = -1 where flagname = 'dl'");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--program", path});
    auto stop = qScopeGuard([&child] {
        child.kill();
        child.waitForFinished();
    });
    QByteArray out;
    while (!out.contains(waitFor + "\n")) {
        QVERIFY2(child.waitForReadyRead(60000), out.constData());
        out += child.readAllStandardOutput();
    }
    QVERIFY(::kill(pid_t(child.processId()), SIGTERM) == 0);
    QVERIFY2(child.waitForFinished(60000), "the first SIGTERM did not end the run");
    out += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(!out.contains("window Form1"), out.constData());
    // The database was closed: nothing is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kv.dat"});
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(QString::fromLocal8Bit(argv[2]));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
