#include "Program.h"

#include "CipherKey.h"
#include "DbError.h"
#include "EntryPage.h"
#include "Guard.h"
#include "MsgBox.h"
#include "PgConnection.h"
#include "ProgramFolder.h"
#include "QueryPage.h"
#include "Schema.h"
#include "ServerConnect.h"
#include "SignalExit.h"
#include "TDM.h"
#include "TForm1.h"
#include "TForm2.h"
#include "TForm3.h"
#include "TForm4.h"
#include "TForm5.h"
#include "TForm6.h"
#include "TForm8.h"
#include "TForm9.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <functional>
#include <memory>

namespace Program {
namespace {

// A failed backup is said once a run, after the save that ran into it has finished.
void installBackupWarning() {
    auto warned = std::make_shared<bool>(false);
    DM->ADOCon.backupFailed = [warned](const QString& message) {
        if (*warned)
            return;
        *warned = true;
        QTimer::singleShot(0, DM, [message] { MsgBox::warning(nullptr, message); });
    };
    DM->ADOCon.backupProgress = [](int percent) {
        if (Form1)
            Form1->showBackupProgress(percent);
    };
}

// The quick entry follows the entry page's sub-tab and refills the grids' pick lists when it closes.
void connectQuickEntry() {
    EntryPage* entry = Form1->cxTabSheet1;
    Form6->host.expensesShown = [entry] { return entry->expenseShown(); };
    Form6->host.showExpenses = [entry](bool expenses) {
        entry->cxPageControl6->setCurrentWidget(expenses ? entry->cxTabSheet45 : entry->cxTabSheet46);
    };
    Form6->host.refreshPickLists = [entry] {
        entry->fillPickLists();
        Form1->cxTabSheet4->fillPickLists();
    };
}

// The objects of the run, the data module opening its store with open().
void build(const std::function<bool()>& open) {
    Form5 = new TForm5;
    Form1 = new TForm1;
    QObject::connect(Form5, &TForm5::userLoggedIn, Form1, &TForm1::enterAfterLogin);
    QObject::connect(Form5, &TForm5::loginCancelled, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    DM = new TDM;
    installBackupWarning();
    // A file of an older version is upgraded on opening; on a large file that takes a few seconds, once.
    std::unique_ptr<QLabel> upgrading;
    Schema::upgradeStarting = [&upgrading] {
        upgrading =
            std::make_unique<QLabel>(QStringLiteral("正在升级数据文件，请稍候……\n（只在第一次用新版本打开时进行）"));
        upgrading->setObjectName(QStringLiteral("UpgradeNotice"));
        upgrading->setWindowTitle(QStringLiteral("Zorvane"));
        upgrading->setAlignment(Qt::AlignCenter);
        upgrading->setMargin(24);
        upgrading->setWindowFlag(Qt::WindowStaysOnTopHint);
        upgrading->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            upgrading->move(screen->availableGeometry().center() - upgrading->rect().center());
        upgrading->show();
        QApplication::processEvents();
    };
    const bool opened = open();
    Schema::upgradeStarting = nullptr;
    upgrading.reset();
    if (!opened)
        MsgBox::plain(nullptr, DM->failureMessage());
    else if (DM->ADOCon.isReadOnly())
        MsgBox::information(nullptr,
                            QStringLiteral("数据库文件或它所在的文件夹是只读的：数据可以查看，但不能修改和保存。"));
    Form1->connectDataModule();
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form6 = new TForm6(Form1);
    connectQuickEntry();
    Form8 = new TForm8(Form1);
    Form9 = new TForm9(Form1);
}

} // namespace

void createObjects(const QString& databasePath) {
    // The file's key is derived on another core while the windows are built.
    CipherKey::prepare(TDM::DatabasePassword.toUtf8(),
                       CipherKey::saltOf(databasePath.isEmpty() ? TDM::databasePath() : databasePath));
    build([&] { return databasePath.isEmpty() ? DM->DataModuleCreate() : DM->openDatabase(databasePath); });
}

StoreSettings storeSettings(const QStringList& arguments) {
    return StoreSettings::fromArguments(arguments,
                                        StoreSettings::fromFile(ProgramFolder::file(StoreSettings::fileName())));
}

bool createObjectsOnServer(const StoreSettings& settings) {
    // The password lives in this run's memory only: here, and in the connections that use it.
    QString password;
    // The connection first: the password, the server's refusals and the tables are settled before any window is
    // built, and nothing changes when the user gives up. It then becomes the program's writer.
    auto probe = std::make_unique<PgConnection>();
    try {
        if (!ServerConnect::connect(nullptr, *probe, settings, password))
            return false;
        if (!ServerConnect::prepareTables(nullptr, *probe, settings))
            return false;
    } catch (const DbError& e) {
        showError(nullptr, DbError(e.message() + QStringLiteral("\n\n程序将退出，服务器上的数据没有任何改动。"),
                                   e.detail(), e.kind()));
        return false;
    }
    build([&] { return DM->openServer(std::move(probe)); });
    return true;
}

int run(const QString& databasePath) {
    // SIGTERM, SIGINT and the end of the desktop session end the run as "退出" does: the database is
    // closed, its log taken into kv.dat and removed.
    SignalExit signalExit;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { closeDatabase(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, [](QSessionManager&) { saveForSessionEnd(); });
    if (databasePath.isEmpty()) {
        StoreSettings settings;
        try {
            settings = storeSettings(QCoreApplication::arguments().mid(1));
        } catch (const DbError& e) {
            MsgBox::critical(nullptr, e.message() + QStringLiteral("\n\n程序将退出。"));
            return 1;
        }
        if (settings.server) {
            if (!createObjectsOnServer(settings))
                return 1;
        } else {
            createObjects();
        }
    } else {
        createObjects(databasePath);
    }
    int rc = 0;
    // A signal while a start-up message showed ended that message only: the run must not begin after it.
    if (!signalExit.received()) {
        Form5->start();
        rc = QApplication::exec();
    }
    closeDatabase();
    destroyObjects();
    return rc;
}

void destroyObjects() {
    // The dialogs are children of the main window and go with it.
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form6 = nullptr;
    Form8 = nullptr;
    Form9 = nullptr;
    delete DM;
    DM = nullptr;
    delete Form5;
    Form5 = nullptr;
}

void closeDatabase() {
    if (DM)
        DM->ADOCon.close();
}

void saveForSessionEnd() {
    if (DM)
        DM->ADOCon.checkpoint();
}

} // namespace Program
