// zorvane-helpshots OUTDIR: the pictures of the help page, taken from the program itself over a small sample
// file: every page of the main window (found by page, whatever is built on it) and every window (found by
// object name), saved as OUTDIR/page-<page>.png and OUTDIR/window-<window>.png. Run offscreen.
// With --screen the main window fills the screen's free area instead (run on a display of the size to check,
// e.g. xvfb-run -s "-screen 0 1024x600x24", with QT_SCALE_FACTOR for scaling): nothing may be cut off there.
#include "BillFixtures.h"
#include "BillImportDialog.h"
#include "BillRules.h"
#include "DbError.h"
#include "EntryPage.h"
#include "MsgBox.h"
#include "Periods.h"
#include "Program.h"
#include "QueryPage.h"
#include "ReportsPage.h"
#include "Schema.h"
#include "ServerConnect.h"
#include "ServerDialog.h"
#include "SummaryTab.h"
#include "SystemPage.h"
#include "TDM.h"
#include "TForm1.h"
#include "TForm5.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <cstdio>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool save(QWidget* w, const QString& file) {
    settle();
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

// A household's month: people, methods, categories with items, a few records, two more users.
void fillSample(Connection& con) {
    for (const char* p : {"爸爸", "妈妈", "小明"})
        con.exec("insert into people (xingming) values (:n)", {{"n", QString::fromUtf8(p)}});
    for (const char* m : {"现金", "银行卡", "微信"})
        con.exec("insert into zffs (zffs) values (:n)", {{"n", QString::fromUtf8(m)}});
    for (const char* m : {"工资卡", "现金"})
        con.exec("insert into ssyfs (zffs) values (:n)", {{"n", QString::fromUtf8(m)}});
    const QList<QPair<const char*, QStringList>> categories = {
        {"餐饮", {"早餐", "午餐", "买菜"}}, {"交通", {"公交", "加油"}}, {"居家", {"水电", "物业"}}};
    int code = 1;
    for (const auto& [category, items] : categories) {
        const QString c = QString("%1").arg(code++, 2, 10, QChar('0'));
        con.exec("insert into leibie (bianma, leibie) values (:b, :l)", {{"b", c}, {"l", QString::fromUtf8(category)}});
        int item = 1;
        for (const QString& i : items)
            con.exec("insert into xiangmu (fbianma, zbianma, xiangmu) values (:f, :z, :x)",
                     {{"f", c}, {"z", QString("%1").arg(item++, 3, 10, QChar('0'))}, {"x", i}});
    }
    con.exec("insert into sleibie (bianma, leibie) values ('01', '工资')");
    con.exec("insert into sxiangmu (fbianma, zbianma, xiangmu) values ('01', '001', '月工资')");
    const QDate today = Periods::today();
    struct Rec {
        int day;
        const char *who, *method, *category, *item;
        double money;
        const char* note;
    };
    const Rec expenses[] = {{1, "妈妈", "微信", "餐饮", "买菜", 86.5, "超市"},
                            {1, "爸爸", "银行卡", "交通", "加油", 300, ""},
                            {2, "小明", "现金", "餐饮", "早餐", 12, ""},
                            {3, "妈妈", "银行卡", "居家", "水电", 215.3, "两个月"},
                            {4, "爸爸", "现金", "餐饮", "午餐", 35, ""}};
    for (const Rec& r : expenses) {
        const QDate d(today.year(), today.month(), qMin(r.day, today.day()));
        con.exec("insert into expenses (datee, teller, leibie, item, moneye, beizhu, zffs) "
                 "values (:d, :t, :l, :i, :m, :n, :z)",
                 {{"d", d},
                  {"t", QString::fromUtf8(r.who)},
                  {"l", QString::fromUtf8(r.category)},
                  {"i", QString::fromUtf8(r.item)},
                  {"m", r.money},
                  {"n", QString::fromUtf8(r.note)},
                  {"z", QString::fromUtf8(r.method)}});
    }
    con.exec("insert into sincome (datee, teller, leibie, item, moneye, beizhu, zffs) "
             "values (:d, '爸爸', '工资', '月工资', 8500, '', '工资卡')",
             {{"d", QDate(today.year(), today.month(), 1)}});
    con.exec("insert into users (username, truename, psw, qx) values ('mama', '妈妈', '', -1)");
    con.exec("insert into users (username, truename, psw, qx) values ('xiaoming', '小明', '', 0)");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    const bool fillScreen = argc == 3 && qstrcmp(argv[2], "--screen") == 0;
    if (argc != 2 && !fillScreen) {
        std::fprintf(stderr, "usage: zorvane-helpshots OUTDIR [--screen]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("kv.dat"));
    // Any message box would wait for a click that never comes: answer it with its safest button.
    MsgBox::setTestMode(true, [](const QString& what) { std::fprintf(stderr, "message: %s\n", qPrintable(what)); });
    try {
        Schema::createFile(path, TDM::DatabasePassword);
        Program::createObjects(path);
        fillSample(DM->ADOCon);
    } catch (const DbError& e) {
        std::fprintf(stderr, "zorvane-helpshots: %s\n", e.what());
        return 1;
    }
    int failures = 0;

    // The login window as it asks for a name and password.
    DM->accounts.setLoginRequired(true);
    Form5->start();
    failures += !save(Form5, out.filePath("window-Form5.png"));
    Form5->hide();

    // The main window as the administrator sees it, page by page.
    DM->accounts.loggedInUserId = Accounts::AdministratorId;
    Form1->setStatusPanelText(0, QStringLiteral("用户[管理员]"));
    Form1->show();
    if (fillScreen)
        Form1->setGeometry(Form1->screen()->availableGeometry());
    else
        Form1->resize(1200, 720);
    QTabWidget* pages = Form1->cxPageControl1;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        failures += !save(Form1, out.filePath(QStringLiteral("page-%1.png").arg(pages->widget(i)->objectName())));
    }
    // The system page with its help panel, and locked for anyone but the administrator.
    pages->setCurrentWidget(Form1->cxTabSheet42);
    Form1->cxTabSheet42->SpeedButton8->click();
    failures += !save(Form1, out.filePath("page-cxTabSheet42-help.png"));
    Form1->cxTabSheet42->SpeedButton9->click();
    DM->accounts.loggedInUserId = 0;
    Form1->setStatusPanelText(0, QStringLiteral("用户[]"));
    Form1->cxTabSheet42->cxTabSheet42Show();
    failures += !save(Form1, out.filePath("page-cxTabSheet42-locked.png"));
    pages->setCurrentWidget(Form1->cxTabSheet1);
    settle();

    // Every other window of the program, shown without blocking so that it can be taken.
    for (const char* name : {"Form3", "Form4", "Form6", "Form2", "Form9", "Form8"}) {
        auto* w = Form1->findChild<QDialog*>(QString::fromLatin1(name));
        if (!w) {
            std::fprintf(stderr, "no window %s\n", name);
            ++failures;
            continue;
        }
        w->setWindowModality(Qt::NonModal);
        w->show();
        failures += !save(w, out.filePath(QStringLiteral("window-%1.png").arg(QString::fromLatin1(name))));
        w->hide();
    }
    // The bill import over a made-up payment-app bill, with two rules and a row fixed by hand.
    {
        QList<BillFixtures::BillRow> rows = BillFixtures::generated(60, Periods::today().addDays(-2));
        const QString bill = work.filePath(QStringLiteral("bill.csv"));
        QFile f(bill);
        f.open(QIODevice::WriteOnly);
        f.write(BillFixtures::utf8WithBom(BillFixtures::wechat(rows)));
        f.close();
        BillRules::save(DM->ADOCon, {0, Codes::Kind::Expense, QStringLiteral("美味餐厅"), QStringLiteral("餐饮"),
                                     QStringLiteral("午餐")});
        BillRules::save(DM->ADOCon, {0, Codes::Kind::Expense, QStringLiteral("菜市场"), QStringLiteral("餐饮"),
                                     QStringLiteral("买菜")});
        BillRules::save(DM->ADOCon, {0, Codes::Kind::Expense, QStringLiteral("加油站"), QStringLiteral("交通"),
                                     QStringLiteral("加油")});
        BillImportDialog dlg(DM->ADOCon, Form1);
        dlg.openFile(bill);
        dlg.show();
        failures += !save(&dlg, out.filePath("window-BillImportDialog.png"));
    }
    // The server dialog of the migration, and the password prompt after a refused password.
    {
        StoreSettings server;
        server.server = true;
        server.host = QStringLiteral("192.168.1.20");
        server.database = QStringLiteral("zorvane");
        server.user = QStringLiteral("zorvane");
        ServerDialog dlg(server, Form1);
        dlg.show();
        failures += !save(&dlg, out.filePath("window-ServerDialog.png"));
        dlg.hide();
        ServerPasswordDialog prompt(
            server, QStringLiteral("数据库服务器 192.168.1.20:5432 拒绝了用户“zorvane”：用户名或密码不对。"), Form1);
        prompt.setWindowModality(Qt::NonModal);
        prompt.show();
        failures += !save(&prompt, out.filePath("window-ServerPasswordDialog.png"));
    }
    Program::destroyObjects();
    return failures == 0 ? 0 : 1;
}
