#pragma once

#include "DataGrid.h"
#include "Dataset.h"
#include "Dictionaries.h"
#include "EntryPage.h"
#include "MsgBoxTestHook.h"
#include "PgTestServer.h"
#include "Program.h"
#include "QueryPage.h"
#include "ReportsPage.h"
#include "Schema.h"
#include "SummaryTab.h"
#include "SystemPage.h"
#include "TDM.h"
#include "TForm1.h"
#include "TestDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// A fresh kv.dat and the program's nine objects created over it, message boxes in test mode. Run with
// ZORVANE_TEST_STORE=server (ctest does for the suites registered twice), a fresh database on the test fixture's
// PostgreSQL server instead, the program started on it as on a PC of a shared server.
struct GuiTestDb {
    QTemporaryDir dir;
    StoreSettings settings; // on the server: its database

    static bool onServer() { return qgetenv("ZORVANE_TEST_STORE") == "server"; }

    explicit GuiTestDb(bool createFile = true) {
        installMsgBoxTestHook();
        if (onServer()) {
            settings = PgTestServer::databaseForStoreTest(createFile);
            if (!Program::createObjectsOnServer(settings))
                qFatal("the program did not start on the test server");
            return;
        }
        if (createFile)
            Schema::createFile(path(), TDM::DatabasePassword);
        Program::createObjects(path());
    }
    ~GuiTestDb() {
        Program::destroyObjects();
        MsgBox::resetTest();
        if (onServer())
            PgTestServer::dropDatabase(settings.database);
    }
    QString path() const { return dir.filePath(QStringLiteral("kv.dat")); }
    // The values of expression over the rows of from in order, joined by commas; a whole real number written
    // with one decimal ("11.0"), as kv.dat's engine writes it, so that expectations read the same on both stores.
    static QString joined(const QString& expression, const QString& from, const QString& order = "id") {
        Statement st =
            DM->ADOCon.prepareNative(QStringLiteral("select %1 from %2 order by %3").arg(expression, from, order));
        QStringList values;
        while (st.step())
            values << TestDb::cellText(st, 0);
        return values.join(QLatin1Char(','));
    }
    // Another program on the same store.
    void openOther(Connection& con) const {
        if (onServer())
            con.openServer(settings);
        else
            con.open(path(), TDM::DatabasePassword);
    }

    // A trigger refusing a write with message (standing for any refusal of the engine), in the store's own words:
    // timing as "before insert", condition on old/new or empty.
    static void refuse(Connection& con, const QString& name, const QString& timing, const QString& table,
                       const QString& condition, const QString& message) {
        if (con.isServer()) {
            con.execNative(QStringLiteral("create function %1_refuses() returns trigger language plpgsql as "
                                          "$$ begin raise exception '%2'; end $$")
                               .arg(name, message));
            con.execNative(QStringLiteral("create trigger %1 %2 on %3 for each row %4 execute function %1_refuses()")
                               .arg(name, timing, table,
                                    condition.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(condition)));
            return;
        }
        con.execNative(QStringLiteral("create trigger %1 %2 on %3 %4 begin select raise(abort, '%5'); end")
                           .arg(name, timing, table,
                                condition.isEmpty() ? QString() : QStringLiteral("when %1").arg(condition), message));
    }
    static void dropRefusal(Connection& con, const QString& name, const QString& table) {
        con.execNative(con.isServer() ? QStringLiteral("drop trigger %1 on %2").arg(name, table)
                                      : QStringLiteral("drop trigger %1").arg(name));
    }

    template <typename T = QWidget> static T* find(const char* objectName) {
        T* w = Form1->findChild<T*>(QString::fromLatin1(objectName));
        if (!w)
            qFatal("no widget named %s", objectName);
        return w;
    }
    static int count(const char* table) {
        return DM->ADOCon.scalar(QString("select count(*) from %1").arg(table)).toInt();
    }
    // A category holding an item, in the expense or income dictionaries.
    static void addItem(bool expenses, const QString& category, const QString& item) {
        const auto kind = expenses ? Codes::Kind::Expense : Codes::Kind::Income;
        Dictionaries::add(DM->ADOCon, Dictionaries::categories(kind), category);
        Dictionaries::addItem(DM->ADOCon, kind, category, item);
    }
    // A new record's category and item, as the picker writes them (the entries are added to the dictionaries).
    static void giveItem(Dataset* ds, const QString& category = "餐饮", const QString& item = "午饭") {
        addItem(ds == DM->ADOQ || ds == DM->ADOQchaxun, category, item);
        ds->setValue("leibie", category);
        ds->setValue("item", item);
    }
    // Types into a cell as a user does and leaves its editor open: no Enter, no Tab.
    static void typeInto(DataGrid* g, int row, int column, const QString& text) {
        QApplication::setActiveWindow(Form1);
        g->setFocus();
        g->setCurrentIndex(g->model()->index(row, column));
        g->edit(g->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor && g->isEditing());
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
};
