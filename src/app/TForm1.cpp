/*
 * The main window: a navigation bar on the left, a thin strip that hides or shows it, a tab widget
 * holding the entry, query, reports and system pages, and a status bar with the user, a status
 * text, the backup progress and where the data are stored. The constructor builds every widget
 * first and only then wires the navigation, the pages and the keys; connectDataModule is not
 * called by the constructor and needs DM. Page changes, tab presses and closing all ask the pages
 * to leave their pending edits, so an edit is stored or the user can go back to it. m_page holds
 * the index of the page last accepted, and the destructor hides the window and cuts DM's
 * connections to it before destruction.
 */
#include "TForm1.h"

#include "ClickPanel.h"
#include "DataGrid.h"
#include "EntryPage.h"
#include "GridEdit.h"
#include "GridExport.h"
#include "Guard.h"
#include "HintTime.h"
#include "MsgBox.h"
#include "NavBar.h"
#include "Periods.h"
#include "QueryPage.h"
#include "ReportProgress.h"
#include "ReportsPage.h"
#include "SummaryTab.h"
#include "SystemPage.h"
#include "TDM.h"
#include "TForm3.h"
#include "TForm4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// Starts null; nothing in this file assigns it.
TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zorvane"));
    // buildFrame comes first because FormCreate and every connect step below use the widgets it
    // creates.
    buildFrame();
    FormCreate();
    connectFrame();
    connectPages();
    connectKeys();
}

TForm1::~TForm1() {
    // Hidden while still whole: the focus change of hiding may store an open cell editor's text, whose signals
    // call back into this window; from the base class's destructor on they would reach half an object.
    hide();
    // DM may be null here; its connections to this window and to the entry page are cut only when
    // it exists, so that none of its later signals reach the destroyed window.
    if (DM) {
        disconnect(DM->undoStack, nullptr, this, nullptr);
        disconnect(DM, nullptr, cxTabSheet1, nullptr);
        for (Dataset* ds : {DM->ADOQ, DM->ADOQincom, DM->ADOQchaxun, DM->ADOQschaxun})
            disconnect(ds, nullptr, this, nullptr);
    }
}

void TForm1::buildFrame() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(150);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    dxNavBar1 = new NavBar(Panel1);
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    left->addWidget(dxNavBar1);
    // addGroup returns the group's index, and each item below is added to a group through that
    // index.
    const int system = dxNavBar1->addGroup(QStringLiteral("系统栏"));
    dxNavBar1Item4 = dxNavBar1->addItem(system, QStringLiteral("dxNavBar1Item4"), QStringLiteral("收支录入"));
    dxNavBar1Item5 = dxNavBar1->addItem(system, QStringLiteral("dxNavBar1Item5"), QStringLiteral("收支查询"));
    dxNavBar1Item9 = dxNavBar1->addItem(system, QStringLiteral("dxNavBar1Item9"), QStringLiteral("报表查询"));
    dxNavBar1Item10 = dxNavBar1->addItem(system, QStringLiteral("dxNavBar1Item10"), QStringLiteral("系统管理"));
    dxNavBar1Item11 = dxNavBar1->addItem(system, QStringLiteral("dxNavBar1Item11"), QStringLiteral("回收站"));
    BillImportItem = dxNavBar1->addItem(system, QStringLiteral("BillImportItem"), QStringLiteral("导入账单…"));
    const int help = dxNavBar1->addGroup(QStringLiteral("帮助栏"));
    dxNavBar1Item1 = dxNavBar1->addItem(help, QStringLiteral("dxNavBar1Item1"), QStringLiteral("关于"));
    dxNavBar1Item2 = dxNavBar1->addItem(help, QStringLiteral("dxNavBar1Item2"), QStringLiteral("帮助"));
    dxNavBar1Item3 = dxNavBar1->addItem(help, QStringLiteral("dxNavBar1Item3"), QStringLiteral("退出"));

    Panel2 = new ClickPanel(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(8);
    Panel2->setCursor(Qt::PointingHandCursor);
    Panel2->setToolTip(QStringLiteral("显示或隐藏导航栏"));
    Panel2->setAccessibleName(QStringLiteral("显示或隐藏导航栏"));
    // One style sheet on the strip colours both the strip and its child grip, matched by their
    // object names, since a style sheet also applies to the widget's children.
    Panel2->setStyleSheet(QStringLiteral("#Panel2 { background: #c9d6e6; } #Panel14 { background: #4a78b0; }"));
    auto* strip = new QVBoxLayout(Panel2);
    strip->setContentsMargins(1, 0, 1, 0);
    Panel14 = new ClickPanel(Panel2);
    Panel14->setObjectName(QStringLiteral("Panel14"));
    Panel14->setFixedHeight(48);
    Panel14->setToolTip(Panel2->toolTip());
    Panel14->setAccessibleName(Panel2->accessibleName());
    // Equal stretches above and below keep the 48-pixel grip centred vertically in the strip.
    strip->addStretch(1);
    strip->addWidget(Panel14);
    strip->addStretch(1);
    // Run here, before the window is shown, so the strip is named from the start.
    nameNavigationToggle();

    cxPageControl1 = new QTabWidget(central);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxTabSheet1 = new EntryPage(cxPageControl1);
    cxPageControl1->addTab(cxTabSheet1, QStringLiteral("收支录入"));
    // summary is a tab inside the entry page; FormShow refreshes it.
    summary = cxTabSheet1->cxTabSheet47;
    cxTabSheet4 = new QueryPage(cxPageControl1);
    cxPageControl1->addTab(cxTabSheet4, QStringLiteral("收支查询"));
    cxTabSheet39 = new ReportsPage(cxPageControl1);
    cxPageControl1->addTab(cxTabSheet39, QStringLiteral("报表查询"));
    cxTabSheet42 = new SystemPage(cxPageControl1);
    cxPageControl1->addTab(cxTabSheet42, QStringLiteral("系统管理"));
    cxPageControl1->setCurrentWidget(cxTabSheet1);

    row->addWidget(Panel1);
    row->addWidget(Panel2);
    row->addWidget(cxPageControl1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Two labels: panel 0 (the logged-in user, centred, stretch 0) and panel 1 (the status,
    // stretch 1, so it takes the spare width).
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(StatusBar1);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        m_statusPanels[i]->setMinimumWidth(160);
        m_statusPanels[i]->setAccessibleName(i == 0 ? QStringLiteral("登录用户") : QStringLiteral("状态"));
        StatusBar1->addWidget(m_statusPanels[i], i == 0 ? 0 : 1);
    }
    m_statusPanels[0]->setAlignment(Qt::AlignCenter);
    setStatusPanelText(0, QStringLiteral("用户[]"));
    // Stays hidden until showBackupProgress receives a non-negative percent.
    BackupProgress = new QProgressBar(StatusBar1);
    BackupProgress->setObjectName(QStringLiteral("BackupProgress"));
    BackupProgress->setAccessibleName(QStringLiteral("今天的自动备份"));
    BackupProgress->setRange(0, 100);
    BackupProgress->setFormat(QStringLiteral("正在备份 %p%"));
    BackupProgress->setMaximumWidth(180);
    BackupProgress->hide();
    StatusBar1->addPermanentWidget(BackupProgress);
    StoreLabel = new QLabel(StatusBar1);
    StoreLabel->setObjectName(QStringLiteral("StoreLabel"));
    StoreLabel->setAccessibleName(QStringLiteral("数据存放位置"));
    StatusBar1->addPermanentWidget(StoreLabel);
    setStatusBar(StatusBar1);
}

// A negative percent hides the bar; 40 shows it with the text "正在备份 40%".
void TForm1::showBackupProgress(int percent) {
    BackupProgress->setVisible(percent >= 0);
    if (percent >= 0)
        BackupProgress->setValue(percent);
}

void TForm1::connectFrame() {
    connectGuarded(dxNavBar1Item4, &QToolButton::clicked, this, &TForm1::dxNavBar1Item4Click);
    connectGuarded(dxNavBar1Item5, &QToolButton::clicked, this, &TForm1::dxNavBar1Item5Click);
    connectGuarded(dxNavBar1Item9, &QToolButton::clicked, this, &TForm1::dxNavBar1Item9Click);
    connectGuarded(dxNavBar1Item10, &QToolButton::clicked, this, &TForm1::dxNavBar1Item10Click);
    connectGuarded(dxNavBar1Item11, &QToolButton::clicked, this, &TForm1::dxNavBar1Item11Click);
    connectGuarded(BillImportItem, &QToolButton::clicked, this, &TForm1::importBill);
    connectGuarded(dxNavBar1Item1, &QToolButton::clicked, this, &TForm1::dxNavBar1Item1Click);
    connectGuarded(dxNavBar1Item2, &QToolButton::clicked, this, &TForm1::dxNavBar1Item2Click);
    connectGuarded(dxNavBar1Item3, &QToolButton::clicked, this, &TForm1::dxNavBar1Item3Click);
    // The strip and its grip both toggle the navigation panel.
    connectGuarded(Panel2, &ClickPanel::clicked, this, &TForm1::Panel2Click);
    connectGuarded(Panel14, &ClickPanel::clicked, this, &TForm1::Panel2Click);
    connectGuarded(cxPageControl1, &QTabWidget::currentChanged, this, &TForm1::pageChanged);
    // The filter sees a press on a tab before the tab widget switches pages; see eventFilter.
    cxPageControl1->tabBar()->installEventFilter(this);
}

// What one page does that another must follow goes through here: no page knows another.
void TForm1::connectPages() {
    // A save or delete on the query page shows in the entry grid of its kind.
    connect(cxTabSheet4, &QueryPage::entryRecordsChanged, this,
            [this](bool expenses) { guard(this, [this, expenses] { cxTabSheet1->reopenEntryDataset(expenses); }); });
    // A backup or a restore takes the records as the user sees them.
    cxTabSheet42->leaveOtherEdits = [this] { return cxTabSheet1->leaveEntryEdits(); };
    // Both undo buttons share one handler.
    for (QToolButton* b : {cxTabSheet1->UndoButton1, cxTabSheet4->UndoButton2})
        connectGuarded(b, &QToolButton::clicked, this, &TForm1::UndoClick);
    connectGuarded(cxTabSheet4, &QueryPage::importBillRequested, this, &TForm1::importBill);
    // The entry grids export too, from their context menu.
    addExportAction(this, cxTabSheet1->DBGridEh1, QStringLiteral("支出.xls"));
    addExportAction(this, cxTabSheet1->DBGridEh8, QStringLiteral("收入.xls"));
}

// Needs DM to exist: the storage description becomes both the label's text and its accessible
// description, then the entry and query pages and the undo handling are connected to the data.
void TForm1::connectDataModule() {
    StoreLabel->setText(DM->ADOCon.storeDescription());
    StoreLabel->setAccessibleDescription(StoreLabel->text());
    cxTabSheet1->connectDataModule();
    cxTabSheet4->connectDataModule();
    connectUndo();
}

void TForm1::enterAfterLogin(const QString& userMarker) {
    setStatusPanelText(0, userMarker);
    // Without a window manager "maximised" means nothing: take the screen's working area first.
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
}

QString TForm1::statusPanelText(int panel) const {
    // panel must be 0 or 1, the only two labels buildFrame creates.
    return m_statusPanels[panel]->text();
}

void TForm1::setStatusPanelText(int panel, const QString& text) {
    m_statusPanels[panel]->setText(text);
    // The fixed name says what the panel is; the description says what it shows now.
    m_statusPanels[panel]->setAccessibleDescription(text);
}

void TForm1::FormCreate() {
    cxTabSheet39->InitReportPage();
    // Passes 10000 to HintTime::install.
    HintTime::install(10000);
}

void TForm1::FormShow() {
    // The summary covers the whole current month: in a 30-day month, from the 1st to the 30th.
    const QDate today = Periods::today();
    summary->RefreshIncomeExpenseSummary(QDate(today.year(), today.month(), 1),
                                         QDate(today.year(), today.month(), today.daysInMonth()));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events from the window system, such as a restore from minimised, skip the refresh; only
    // a show the program itself makes reaches it.
    if (event->spontaneous())
        return;
    guard(this, [this] { FormShow(); });
    // The entry page's shown hook runs only when the database is open and the entry page is the
    // current one.
    if (DM && DM->ADOCon.isOpen() && cxPageControl1->currentWidget() == cxTabSheet1)
        cxTabSheet1->entryPageShown();
}

// FormClose.
void TForm1::closeEvent(QCloseEvent* event) {
    // Ignored first, so that every early return below keeps the window open; it is accepted only
    // at the end.
    event->ignore();
    // A report being prepared reads the database: it is cancelled first, from its own window.
    if (ReportProgress::running())
        return;
    guard(this, [this, event] {
        if (!MsgBox::question(this, QStringLiteral("真的要退出Zorvane吗？"), QStringLiteral("Zorvane")))
            return;
        // A change still pending is saved first; when it cannot be, the user may go back to it.
        if (DM && DM->ADOCon.isOpen() && !leaveAllEdits())
            return;
        for (DataGrid* grid : {cxTabSheet1->DBGridEh1, cxTabSheet4->DBGridEh2, cxTabSheet4->DBGridEh3,
                               cxTabSheet4->DBGridEh5, cxTabSheet1->DBGridEh8, cxTabSheet4->DBGridEh9})
            if (grid)
                grid->setFooterSumsEnabled(false);
        event->accept();
        // The hidden login window is the application's first window: end the run explicitly.
        QApplication::quit();
        // quit returns at once, so the connection is still closed before the event loop ends.
        if (DM)
            DM->ADOCon.close();
    });
}

// Leaving the entry or the query page first leaves its pending edit; coming back shows its active tabs again.
void TForm1::pageChanged(int index) {
    // Also stops a repeated signal for the same index.
    if (m_page == index)
        return;
    // m_page still names the page being left.
    QWidget* left = cxPageControl1->widget(m_page);
    const bool open = DM && DM->ADOCon.isOpen();
    // Leaving is checked only with the database open; when a page refuses, the previous tab is put
    // back.
    if (open && ((left == cxTabSheet1 && !cxTabSheet1->leaveEntryEdits()) ||
                 (left == cxTabSheet4 && !cxTabSheet4->leaveQueryEdits()) ||
                 (left == cxTabSheet42 && !cxTabSheet42->leaveUsersEdit()))) {
        // The blocker keeps the reverting setCurrentIndex from calling pageChanged again.
        const QSignalBlocker block(cxPageControl1);
        cxPageControl1->setCurrentIndex(m_page);
        return;
    }
    m_page = index;
    // The entry page's hook runs even with the database closed; the query page's hook runs only
    // when it is open.
    if (cxPageControl1->currentWidget() == cxTabSheet1)
        cxTabSheet1->entryPageShown();
    else if (open && cxPageControl1->currentWidget() == cxTabSheet4)
        cxTabSheet4->queryPageShown();
    else if (cxPageControl1->currentWidget() == cxTabSheet42)
        guard(this, [this] { cxTabSheet42->cxTabSheet42Show(); });
}

// Only the entry and query pages are asked; any other page lets the tab press through.
bool TForm1::leaveShownPage() {
    if (cxPageControl1->currentWidget() == cxTabSheet1)
        return cxTabSheet1->leaveEntryEdits();
    if (cxPageControl1->currentWidget() == cxTabSheet4)
        return cxTabSheet4->leaveQueryEdits();
    return true;
}

bool TForm1::leaveAllEdits() {
    // The order is query, then entry, then users; && stops at the first refusal, so the pages
    // after it are not asked.
    return cxTabSheet4->leaveQueryEdits() && cxTabSheet1->leaveEntryEdits() && cxTabSheet42->leaveUsersEdit();
}

// A click on another page's tab first leaves the pending edit of the entry or query page, while the grid and
// its editor are still on screen; when the user goes back to the edit, the click is dropped.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // tabPressDropped gets leaveShownPage to call; when it returns true the press is consumed and
    // the tab does not change.
    if (watched == cxPageControl1->tabBar() &&
        GridEdit::tabPressDropped(this, cxPageControl1->tabBar(), event, [this] { return leaveShownPage(); }))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::dxNavBar1Item4Click() {
    cxPageControl1->setCurrentWidget(cxTabSheet1);
}

void TForm1::dxNavBar1Item5Click() {
    cxPageControl1->setCurrentWidget(cxTabSheet4);
}

void TForm1::dxNavBar1Item9Click() {
    cxPageControl1->setCurrentWidget(cxTabSheet39);
}

void TForm1::dxNavBar1Item10Click() {
    cxPageControl1->setCurrentWidget(cxTabSheet42);
}

void TForm1::dxNavBar1Item1Click() {
    // The about window runs modally; the help window below is shown without blocking and brought
    // to the front.
    Form3->exec();
}

void TForm1::dxNavBar1Item2Click() {
    Form4->show();
    Form4->raise();
}

void TForm1::dxNavBar1Item3Click() {
    // Goes through closeEvent, so quitting from the menu asks the same confirmation.
    close();
}

void TForm1::Panel2Click() {
    Panel1->setVisible(!Panel1->isVisible());
    nameNavigationToggle();
}

// The strip and its grip say what a click on them does now.
void TForm1::nameNavigationToggle() {
    // isHidden reads the explicit hidden flag, so it is right even before the window is shown,
    // when isVisible would be false: at start-up the name is "隐藏导航栏".
    const QString name = Panel1->isHidden() ? QStringLiteral("显示导航栏") : QStringLiteral("隐藏导航栏");
    for (ClickPanel* p : {Panel2, Panel14}) {
        p->setAccessibleName(name);
        p->setToolTip(name);
    }
}
