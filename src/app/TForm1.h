#pragma once

#include <QMainWindow>

class ClickPanel;
class DataGrid;
class EntryPage;
class NavBar;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QueryPage;
class ReportsPage;
class SummaryTab;
class SystemPage;
class TrashWindow;

// The main window: the frame around the pages (navigation bar, page control, status bar). It owns the four
// pages, each a widget of its own, and carries what spans them: leaving their pending edits before the page
// or the run ends, their keys, undo and the trash.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Binds the pages to the data module once it exists and connects undo.
    void connectDataModule();
    // The login window let the user in: the marker goes to the status bar and the window shows maximised.
    void enterAfterLogin(const QString& userMarker);

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);
    // The day's backup in the status bar: its percentage while it copies, hidden at -1.
    void showBackupProgress(int percent);

    QWidget* Panel1;
    NavBar* dxNavBar1;
    ClickPanel* Panel2;
    ClickPanel* Panel14;
    QTabWidget* cxPageControl1;
    EntryPage* cxTabSheet1;    // "收支录入"
    QueryPage* cxTabSheet4;    // "收支查询"
    ReportsPage* cxTabSheet39; // "报表查询"
    SystemPage* cxTabSheet42;  // "系统管理"
    SummaryTab* summary;       // the entry page's income and expense summary (its cxTabSheet47)
    QStatusBar* StatusBar1;
    QProgressBar* BackupProgress; // in the status bar while the day's backup copies
    QLabel* StoreLabel;           // in the status bar: where the accounts are kept (kv.dat or a server)
    QToolButton* dxNavBar1Item1;
    QToolButton* dxNavBar1Item2;
    QToolButton* dxNavBar1Item3;
    QToolButton* dxNavBar1Item4;
    QToolButton* dxNavBar1Item5;
    QToolButton* dxNavBar1Item9;
    QToolButton* dxNavBar1Item10;
    QToolButton* dxNavBar1Item11;     // "回收站"
    QToolButton* BillImportItem;      // "导入账单…"
    TrashWindow* FormTrash = nullptr; // made at its first showing

    void FormCreate();
    void FormShow();
    void dxNavBar1Item1Click();
    void dxNavBar1Item2Click();
    void dxNavBar1Item3Click();
    void dxNavBar1Item4Click();
    void dxNavBar1Item5Click();
    void dxNavBar1Item9Click();
    void dxNavBar1Item10Click();
    void dxNavBar1Item11Click();
    // 导入账单…: a payment app's bill as records (BillImportAction.cpp).
    void importBill();
    void Panel2Click();

    // Undo (UndoActions.cpp). The 撤销 buttons of the entry and query tool bars and Ctrl+Z on those pages
    // take back the last save or delete of this run; an edit not saved yet goes first, as Esc.
    void UndoClick();
    // Records changed under the pages (an undo, a restore from the trash): the entry and query grids are read
    // again, their footers and the day bars follow.
    void refreshAfterRecordsChanged();

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keys of the main window (MainWindowKeys.cpp).
    void connectKeys();
    void showHelpForPage();

    void buildFrame();
    void connectFrame();
    void connectPages();
    void connectUndo();
    void updateUndoButtons();
    // The grid whose pending edit an undo would take back first, or nullptr.
    DataGrid* gridWithPendingEdit() const;
    void nameNavigationToggle();
    void pageChanged(int index);
    // The pending edit of the page in view is stored before another page shows; false when the user goes
    // back to it.
    bool leaveShownPage();
    // Every page's pending edit is stored (before the exit); false when the user goes back to one.
    bool leaveAllEdits();

    int m_page = 0; // the page shown before the latest change: a change that cannot leave an edit goes back
    QLabel* m_statusPanels[2];
};

extern TForm1* Form1;
