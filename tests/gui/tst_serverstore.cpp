// The accounts on a database server: the start of the program over one (the password asked for, the tables
// offered, a database it cannot use refused), the store in the status bar, and the system page's moves
// between kv.dat and a server. Against the PostgreSQL server the test fixture starts.
#include "GuiTestDb.h"
#include "PgSchema.h"
#include "PgTestServer.h"
#include "ProgramFolder.h"
#include "ServerDialog.h"
#include "StoreCopy.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Works the program's own modal dialogs (the password prompt, the server dialog) as a user does: each step
// runs on the next one that shows. Message boxes go through the MsgBox hook instead.
class DialogDriver : public QObject {
public:
    using Step = std::function<void(QDialog*)>;
    explicit DialogDriver(QList<Step> steps) : m_steps(std::move(steps)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d == m_last)
                return;
            m_last = d;
            names << d->objectName();
            if (auto* refusal = d->findChild<QLabel*>("ServerRefusal"))
                refusals << refusal->text();
            else
                refusals << QString();
            if (m_steps.isEmpty()) {
                d->reject(); // a dialog nobody expected: the test sees it in names
                return;
            }
            m_steps.takeFirst()(d);
        });
        m_timer.start(10);
    }
    QStringList names;
    QStringList refusals; // the server's refusal the password prompt showed, one per dialog
    int left() const { return int(m_steps.size()); }

private:
    QList<Step> m_steps;
    QPointer<QDialog> m_last;
    QTimer m_timer;
};

// Types the password into the prompt and presses Enter; a null text presses 取消.
DialogDriver::Step password(const char* text) {
    return [text](QDialog* d) {
        auto* field = d->findChild<QLineEdit*>("ServerPassword");
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(!field->accessibleName().isEmpty());
        if (!text) {
            QTest::mouseClick(d->findChild<QPushButton*>("ServerPasswordCancel"), Qt::LeftButton);
            return;
        }
        QTest::keyClicks(field, QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
}

void retype(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

// Fills the server dialog with settings (and a password) and presses its OK button.
DialogDriver::Step serverDialog(const StoreSettings& s, const QString& pass = {}) {
    return [s, pass](QDialog* d) {
        auto* dialog = qobject_cast<ServerDialog*>(d);
        QVERIFY(dialog);
        retype(dialog->ServerHost, s.host);
        dialog->ServerPort->setValue(s.port);
        retype(dialog->ServerDatabase, s.database);
        retype(dialog->ServerUser, s.user);
        QTest::keyClicks(dialog->ServerPasswordField, pass);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ServerDialogOk"), Qt::LeftButton);
    };
}

// The fixture's superuser reads any database, whoever owns it.
// Presses the progress window's 取消 as soon as a copy starts (before it would show, after a second).
class ProgressCanceller : public QObject {
public:
    ProgressCanceller() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* p = Form1->findChild<QProgressDialog*>("BackupProgress")) {
                p->cancel();
                cancelled = true;
            }
        });
        m_timer.start(0);
    }
    bool cancelled = false;

private:
    QTimer m_timer;
};

PgSchema::Status statusOf(const StoreSettings& s, int* version = nullptr) {
    StoreSettings a = s;
    a.user = PgTestServer::admin().user;
    PgConnection con;
    con.connect(a);
    return PgSchema::status(con, version);
}

qint64 rowsOn(const StoreSettings& s, const QString& table) {
    StoreSettings a = s;
    a.user = PgTestServer::admin().user;
    PgConnection con;
    con.connect(a);
    return con.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
}

QStringList texts() {
    QStringList t;
    for (const MsgBox::Shown& s : MsgBox::shown())
        t << s.text;
    return t;
}

// The role the fixture's server signs in with a password only.
StoreSettings passwordDatabase() {
    PgConnection admin;
    admin.connect(PgTestServer::admin());
    admin.execNative("do $$ begin create role zorvane_pw login password 'geheim'; "
                     "exception when duplicate_object then null; end $$");
    StoreSettings s = PgTestServer::freshDatabase();
    admin.execNative(QStringLiteral("alter database %1 owner to zorvane_pw").arg(s.database));
    s.user = QStringLiteral("zorvane_pw");
    return s;
}

void logInAsAdministrator() {
    DM->accounts.loggedInUserId = 1;
    Form1->enterAfterLogin(QStringLiteral("用户[管理员]"));
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->dxNavBar1Item10->click();
    QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet42);
}

} // namespace

class TestServerStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // No password file of the machine's user answers for the prompt.
        qputenv("PGPASSFILE", QFile::encodeName(m_dir.filePath("no-pgpass")));
    }
    void init() {
        installMsgBoxTestHook();
        MsgBox::resetTest();
    }
    void cleanup() {
        Program::destroyObjects();
        MsgBox::resetTest();
        ProgramFolder::setForTesting({});
    }
    void settingsFromProgramFolder();
    void startOffersTables_data();
    void startOffersTables();
    void startRefuses_data();
    void startRefuses();
    void passwordAskedUntilAccepted();
    void passwordCancelQuits();
    void migrateToServer();
    void exportFromServer();
    void twoPcsOneServer();

private:
    QTemporaryDir m_dir;
};

// zorvane.ini beside the program names the server; the command line wins, key by key.
void TestServerStore::settingsFromProgramFolder() {
    QTemporaryDir folder;
    ProgramFolder::setForTesting(folder.path());
    QCOMPARE(Program::storeSettings({}).server, false);
    QFile ini(folder.filePath("zorvane.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[server]\nhost=db.local\nport=6000\ndatabase=zv\nuser=anna\n");
    ini.close();
    const StoreSettings s = Program::storeSettings({"--user", "bo"});
    QCOMPARE(s.description(), QStringLiteral("服务器 db.local:6000/zv（用户 bo）"));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[server]\nhost=db.local\nport=x\ndatabase=zv\n");
    ini.close();
    QVERIFY_THROWS_EXCEPTION(DbError, Program::storeSettings({}));
}

void TestServerStore::startOffersTables_data() {
    QTest::addColumn<bool>("create");
    QTest::newRow("yes: created") << true;
    QTest::newRow("no: quits") << false;
}

// A database without the program's tables is offered them; yes makes them and the program starts on the
// server, no ends the run with the database as it was.
void TestServerStore::startOffersTables() {
    REQUIRE_PG_SERVER();
    QFETCH(bool, create);
    const StoreSettings s = PgTestServer::freshDatabase();
    MsgBox::queueAnswer(create ? MsgBox::Answer::Yes : MsgBox::Answer::No);
    QCOMPARE(Program::createObjectsOnServer(s), create);
    QCOMPARE(texts(),
             QStringList{QStringLiteral("数据库服务器上的数据库“%1”还没有本程序的表，现在创建吗？").arg(s.database)});
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Question);
    QCOMPARE(statusOf(s), create ? PgSchema::Status::Current : PgSchema::Status::Missing);
    if (!create) {
        QVERIFY(!Form1 && !DM);
        return;
    }
    QVERIFY(DM->ADOCon.isServer());
    // The status bar says where the accounts are.
    auto* label = GuiTestDb::find<QLabel>("StoreLabel");
    QCOMPARE(label->text(), s.description());
    QVERIFY(label->text().contains(s.database));
    QVERIFY(!label->accessibleName().isEmpty());
    // The program works on the server: a user added here is there.
    DM->ADOCon.exec("insert into users (id, username, truename, psw, qx) values (5, 'srv', '', '', -1)");
    QCOMPARE(rowsOn(s, "users"), 2);
}

void TestServerStore::startRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // a part of the one message shown
    QTest::newRow("newer") << "newer"
                           << "来自更新版本的程序";
    QTest::newRow("foreign") << "foreign"
                             << "不是本程序的数据";
    QTest::newRow("no database") << "no database"
                                 << "上没有数据库";
    QTest::newRow("no user") << "no user"
                             << "上没有用户“nobody_here”";
    QTest::newRow("no server") << "no server"
                               << "";
}

// What the program cannot use is said once, the run ends, and the server is left as it was.
void TestServerStore::startRefuses() {
    REQUIRE_PG_SERVER();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    StoreSettings s = PgTestServer::freshDatabase();
    PgConnection con;
    con.connect(s);
    if (kind == "newer") {
        PgSchema::create(con);
        con.execNative(
            QStringLiteral("update meta set value = '%1' where name = 'schema_version'").arg(Schema::Version + 1));
    } else if (kind == "foreign") {
        con.execNative("create table ledger (id integer)");
    } else if (kind == "no database") {
        s.database = "no_such_db";
    } else if (kind == "no user") {
        s.user = "nobody_here";
    } else {
        s.port = 1; // nothing listens there
    }
    con.close();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QVERIFY(!Program::createObjectsOnServer(s));
    QVERIFY(!Form1 && !DM);
    QCOMPARE(MsgBox::shown().size(), 1);
    const QString text = MsgBox::shown()[0].text;
    QVERIFY2(text.contains(message) && text.contains("程序将退出"), qPrintable(text));
    QVERIFY(MsgBox::shown()[0].icon != MsgBox::Icon::Question);
    if (kind == "newer") {
        int version = 0;
        QCOMPARE(statusOf(s, &version), PgSchema::Status::Newer);
        QCOMPARE(version, Schema::Version + 1);
        QCOMPARE(rowsOn(s, "users"), 1);
    } else if (kind == "foreign") {
        QCOMPARE(statusOf(s), PgSchema::Status::Foreign);
    }
}

// The prompt comes while the server wants a password; a wrong one is refused and asked again, showing
// what the server said; the right one gets in (and, as the owner, creates the tables).
void TestServerStore::passwordAskedUntilAccepted() {
    REQUIRE_PG_SERVER();
    const StoreSettings s = passwordDatabase();
    DialogDriver driver({password("wrong"), password("geheim")});
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Program::createObjectsOnServer(s));
    QCOMPARE(driver.names, QStringList({"ServerPasswordDialog", "ServerPasswordDialog"}));
    QCOMPARE(driver.refusals[0], QString()); // asked, nothing refused yet
    QVERIFY2(driver.refusals[1].contains("用户名或密码不对"), qPrintable(driver.refusals[1]));
    QCOMPARE(statusOf(s), PgSchema::Status::Current);
    QCOMPARE(GuiTestDb::find<QLabel>("StoreLabel")->text(), s.description());
    // The datasets' own sessions sign in with the same password.
    DM->ADOCon.exec("insert into users (id, username, truename, psw, qx) values (7, 'pw', '', '', -1)");
    DM->ADOQusers->close();
    DM->ADOQusers->open();
    QCOMPARE(DM->ADOQusers->recordCount(), 1);
}

void TestServerStore::passwordCancelQuits() {
    REQUIRE_PG_SERVER();
    const StoreSettings s = passwordDatabase();
    DialogDriver driver({password("wrong"), password(nullptr)});
    QVERIFY(!Program::createObjectsOnServer(s));
    QCOMPARE(driver.names.size(), 2);
    QVERIFY(MsgBox::shown().isEmpty()); // the user's own choice: nothing more to say
    QVERIFY(!Form1 && !DM);
    QCOMPARE(statusOf(s), PgSchema::Status::Missing);
}

// kv.dat onto an empty server database from the system page: the tables offered, the copy, the tallies,
// zorvane.ini written without the password; a second copy onto the now full database is refused.
void TestServerStore::migrateToServer() {
    REQUIRE_PG_SERVER();
    GuiTestDb db;
    QTemporaryDir folder;
    ProgramFolder::setForTesting(folder.path());
    for (int i = 0; i < 3; ++i)
        DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '张三', :m)",
                        {{"d", QDate(2024, 3, 5 + i)}, {"m", 10.25 * (i + 1)}});
    DM->ADOCon.exec("insert into sincome (datee, teller, moneye) values (:d, '李四', 500)", {{"d", QDate(2024, 3, 1)}});
    logInAsAdministrator();
    SystemPage* page = Form1->cxTabSheet42;
    QVERIFY(page->BitBtnToServer->isVisible() && page->BitBtnToServer->isEnabled());
    QVERIFY(!page->BitBtnFromServer->isVisible());
    QVERIFY(page->BitBtnRestore->isVisible());
    QCOMPARE(GuiTestDb::find<QLabel>("StoreLabel")->text(), QStringLiteral("本机文件 kv.dat"));

    const StoreSettings s = passwordDatabase();
    const QString iniPath = folder.filePath("zorvane.ini");
    // 取消 during the copy: the tables the user agreed to stay, empty; nothing else is written.
    {
        DialogDriver driver({serverDialog(s, "geheim")});
        ProgressCanceller cancel;
        MsgBox::queueAnswer(MsgBox::Answer::Yes); // create the tables
        MsgBox::queueAnswer(MsgBox::Answer::Ok);  // cancelled
        QTest::mouseClick(page->BitBtnToServer, Qt::LeftButton);
        QCOMPARE(driver.names, QStringList{"ServerDialog"}); // the password typed there: no prompt
        QVERIFY(cancel.cancelled);
    }
    QCOMPARE(texts().size(), 2);
    QCOMPARE(texts()[1], QStringLiteral("迁移已取消，服务器上的数据保持原样。"));
    QCOMPARE(statusOf(s), PgSchema::Status::Current);
    QCOMPARE(rowsOn(s, "expenses"), 0);
    QVERIFY(!QFile::exists(iniPath));

    MsgBox::clearShown();
    auto driver = std::make_unique<DialogDriver>(QList<DialogDriver::Step>{serverDialog(s, "geheim")});
    MsgBox::queueAnswer(MsgBox::Answer::Ok);  // the tallies
    MsgBox::queueAnswer(MsgBox::Answer::Yes); // use the server from now on
    MsgBox::queueAnswer(MsgBox::Answer::Ok);  // written
    QTest::mouseClick(page->BitBtnToServer, Qt::LeftButton);
    QCOMPARE(driver->names, QStringList{"ServerDialog"});
    driver.reset();
    QCOMPARE(MsgBox::shown().size(), 3);
    const QString tallies = MsgBox::shown()[0].text;
    QVERIFY2(tallies.contains("expenses：3 行，合计 61.50 → 3 行，合计 61.50") && tallies.contains("两边完全一致"),
             qPrintable(tallies));
    QCOMPARE(rowsOn(s, "expenses"), 3);
    QCOMPARE(rowsOn(s, "sincome"), 1);
    QCOMPARE(StoreSettings::fromFile(iniPath).description(), s.description());
    QFile ini(iniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("geheim"));
    QVERIFY(!DM->ADOCon.isServer()); // this run stays on kv.dat

    // Again onto the same database: it holds records now, the copy is refused and nothing is added. The
    // dialog starts with what zorvane.ini says; the password is asked for, as it was not kept.
    MsgBox::clearShown();
    DialogDriver again({[](QDialog* d) {
                            auto* dialog = qobject_cast<ServerDialog*>(d);
                            QVERIFY(dialog);
                            QCOMPARE(dialog->ServerUser->text(), QStringLiteral("zorvane_pw"));
                            QVERIFY(dialog->ServerPasswordField->text().isEmpty());
                            QTest::mouseClick(dialog->findChild<QPushButton*>("ServerDialogOk"), Qt::LeftButton);
                        },
                        password("geheim")});
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(page->BitBtnToServer, Qt::LeftButton);
    QCOMPARE(again.names, QStringList({"ServerDialog", "ServerPasswordDialog"}));
    QCOMPARE(MsgBox::shown().size(), 1);
    QVERIFY2(MsgBox::shown()[0].text.contains("服务器上的数据保持原样"), qPrintable(MsgBox::shown()[0].text));
    QCOMPARE(rowsOn(s, "expenses"), 3);
}

// On a server the system page writes its accounts into a new kv.dat, which the program opens offline; an
// existing file is never overwritten. The backup button does the same there.
void TestServerStore::exportFromServer() {
    REQUIRE_PG_SERVER();
    const StoreSettings s = PgTestServer::freshDatabase();
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Program::createObjectsOnServer(s));
    MsgBox::clearShown();
    for (int i = 0; i < 4; ++i)
        DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '王五', 7.5)",
                        {{"d", QDate(2024, 5, 1 + i)}});
    DM->ADOCon.exec("insert into users (id, username, truename, psw, qx) values (9, '王五', '', '', -1)");
    logInAsAdministrator();
    SystemPage* page = Form1->cxTabSheet42;
    QVERIFY(page->BitBtnFromServer->isVisible() && page->BitBtnFromServer->isEnabled());
    QVERIFY(!page->BitBtnToServer->isVisible());
    QVERIFY(!page->BitBtnRestore->isVisible());

    QTemporaryDir out;
    const QString existing = out.filePath("old.dat");
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    FileDialog::queueFileName(existing);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(page->BitBtnFromServer, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[0].text.contains("已经存在"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    f.close();

    const QString copy = out.filePath("导出 'x'.dat");
    const QString backup = out.filePath("backup.dat");
    // 取消 during the copy: no file, not even a part of one.
    MsgBox::clearShown();
    {
        ProgressCanceller cancel;
        FileDialog::queueFileName(copy);
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QTest::mouseClick(page->BitBtnFromServer, Qt::LeftButton);
        QVERIFY(cancel.cancelled);
    }
    QCOMPARE(texts(), QStringList{"导出已取消，没有写入任何文件。"});
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"old.dat"});

    MsgBox::clearShown();
    FileDialog::queueFileName(copy);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(page->BitBtnFromServer, Qt::LeftButton);
    FileDialog::queueFileName(backup);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(page->BitBtnBackup, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 2);
    QVERIFY2(MsgBox::shown()[0].text.contains("expenses：4 行，合计 30.00 → 4 行，合计 30.00") &&
                 MsgBox::shown()[0].text.contains("两边完全一致"),
             qPrintable(MsgBox::shown()[0].text));
    Program::destroyObjects();

    for (const QString& path : {copy, backup}) {
        TDM offline;
        QVERIFY2(offline.openDatabase(path), qPrintable(offline.lastError()));
        QVERIFY(!offline.ADOCon.isServer());
        QCOMPARE(offline.ADOCon.scalar("select count(*) from expenses").toInt(), 4);
        QCOMPARE(offline.ADOCon.scalar("select sum(moneye) from expenses").toDouble(), 30.0);
        QCOMPARE(offline.ADOQusers->recordCount(), 1);
        offline.ADOCon.close();
    }
}

// Two programs in two folders, each with its own zorvane.ini naming the one server: this test is the first,
// with its windows; a second process of this executable is the other PC. What both store is kept; where
// both change one record, the later save is refused with the message kv.dat gives.
void TestServerStore::twoPcsOneServer() {
    REQUIRE_PG_SERVER();
    const StoreSettings s = PgTestServer::freshDatabase();
    QTemporaryDir pc1;
    QTemporaryDir pc2;
    s.writeFile(QDir(pc1.path()).filePath("zorvane.ini"));
    s.writeFile(QDir(pc2.path()).filePath("zorvane.ini"));
    ProgramFolder::setForTesting(pc1.path());
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QVERIFY(Program::createObjectsOnServer(Program::storeSettings({})));
    MsgBox::clearShown();
    DM->ADOCon.exec("insert into users (id, username, truename, psw, qx) values (2, '张三', '', '', -1)");
    logInAsAdministrator();
    DataGrid* grid = Form1->cxTabSheet42->DBGridEh7;
    int row = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, grid->columnOfField("username")).data().toString() == "张三")
            row = r;
    QVERIFY(row >= 0);
    // This PC starts changing 张三's name: the editor open, nothing saved yet.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, grid->columnOfField("truename")));
    grid->edit(grid->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor && grid->isEditing());
    editor->insert("一号机");

    // Meanwhile the other PC renames him and stores an expense.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {"--other-pc", pc2.path()});
    QVERIFY(other.waitForFinished(60000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());

    // This PC's save of the same record is refused; what the other stored stays.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn19, Qt::LeftButton);
    QVERIFY2(texts() == QStringList{"这条记录已被其他程序修改或删除，请刷新后重试。"}, qPrintable(texts().join('|')));
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QCOMPARE(DM->ADOCon.scalar("select truename from users where id = 2").toString(), QStringLiteral("二号机"));
    // Both PCs' records are there.
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '一号机', 1)",
                    {{"d", QDate(2024, 6, 1)}});
    QCOMPARE(DM->ADOCon.scalar("select count(*) from expenses").toInt(), 2);
    QCOMPARE(rowsOn(s, "expenses"), 2);
    DM->ADOQusers->cancel();
}

namespace {

// The other PC: the program started from its own folder, changing 张三 and storing an expense.
int runOtherPc(const QString& folder) {
    MsgBox::setTestMode(true, [](const QString& what) {
        std::fprintf(stderr, "%s\n", qPrintable(what));
        std::exit(3);
    });
    ProgramFolder::setForTesting(folder);
    try {
        if (!Program::createObjectsOnServer(Program::storeSettings({})))
            return 2;
        Dataset* users = DM->ADOQusers;
        for (users->first(); !users->eof(); users->next())
            if (users->asText("username") == QStringLiteral("张三"))
                break;
        if (users->eof())
            return 4;
        users->setValue("truename", QStringLiteral("二号机"));
        users->post();
        DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '二号机', 2)",
                        {{"d", QDate(2024, 6, 2)}});
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    Program::destroyObjects();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--other-pc") == 0)
        return runOtherPc(QString::fromLocal8Bit(argv[2]));
    TestServerStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverstore.moc"
