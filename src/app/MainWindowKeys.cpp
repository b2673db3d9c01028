// The main window's keys: Ctrl+S, Insert and F1 for the page in view, and the tool tips that name them. Delete
// on a grid and Enter on an edited row belong to the page of the grid.
#include "EntryPage.h"
#include "Guard.h"
#include "QueryPage.h"
#include "ReportsPage.h"
#include "SystemPage.h"
#include "TForm1.h"
#include "TForm4.h"

#include <QShortcut>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>

void TForm1::connectKeys() {
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] {
        if (cxPageControl1->currentWidget() == cxTabSheet1)
            guard(this, [this] { cxTabSheet1->SpeedButton3Click(); });
        else if (cxPageControl1->currentWidget() == cxTabSheet4)
            guard(this, [this] { cxTabSheet4->SpeedButton5Click(); });
    });
    // Insert adds a record wherever the keyboard is on the entry page; typing goes on in the new row.
    auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    connect(add, &QShortcut::activated, this, [this] {
        if (cxPageControl1->currentWidget() == cxTabSheet1)
            guard(this, [this] { cxTabSheet1->SpeedButton1Click(); });
    });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { guard(this, [this] { showHelpForPage(); }); });

    cxTabSheet1->SpeedButton1->setToolTip(QStringLiteral("增加一条记录（Insert）"));
    cxTabSheet1->SpeedButton2->setToolTip(QStringLiteral("删除选中的记录（Delete）"));
    cxTabSheet1->SpeedButton3->setToolTip(
        QStringLiteral("保存正在修改的记录（Ctrl+S；在格中按 Enter）；Esc 放弃这一行的修改"));
    cxTabSheet1->SpeedButton10->setToolTip(QStringLiteral("打开快速录入窗口"));
    cxTabSheet4->SpeedButton4->setToolTip(QStringLiteral("删除选中的记录（Delete）"));
    cxTabSheet4->SpeedButton5->setToolTip(QStringLiteral("保存正在修改的记录（Ctrl+S）；Esc 放弃这一行的修改"));
    dxNavBar1Item2->setToolTip(QStringLiteral("帮助（F1）"));
}

void TForm1::showHelpForPage() {
    QString anchor = QStringLiteral("main");
    if (cxPageControl1->currentWidget() == cxTabSheet1)
        anchor = QStringLiteral("entry");
    else if (cxPageControl1->currentWidget() == cxTabSheet4)
        anchor = QStringLiteral("query");
    else if (cxPageControl1->currentWidget() == cxTabSheet39)
        anchor = QStringLiteral("reports");
    else if (cxPageControl1->currentWidget() == cxTabSheet42)
        anchor = QStringLiteral("system");
    dxNavBar1Item2Click();
    Form4->WebBrowser1->scrollToAnchor(anchor);
}
