#pragma once

#include "DataGrid.h"
#include "MsgBoxTestHook.h"
#include "Program.h"
#include "Schema.h"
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
