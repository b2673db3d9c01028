#pragma once

#include "DataGrid.h"
#include "Dataset.h"
#include "Dictionaries.h"
#include "EntryPage.h"
#include "MsgBoxTestHook.h"
#include "Program.h"
#include "QueryPage.h"
#include "ReportsPage.h"
#include "Schema.h"
#include "SummaryTab.h"
#include "SystemPage.h"
#include "TDM.h"
#include "TForm1.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// A fresh kv.dat and the program's nine objects created over it, message boxes in test mode.
struct GuiTestDb {
    QTemporaryDir dir;

    explicit GuiTestDb(bool createFile = true) {
        installMsgBoxTestHook();
        if (createFile)
            Schema::createFile(path(), TDM::DatabasePassword);
        Program::createObjects(path());
    }
    ~GuiTestDb() {
        Program::destroyObjects();
        MsgBox::resetTest();
    }
    QString path() const { return dir.filePath(QStringLiteral("kv.dat")); }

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
