#pragma once

#include "QueryFilter.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QDialog;
class ItemPicker;

class ClickPanel;
class DataGrid;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class Dataset;
class DayBar;
class NavBar;
class QDateEdit;
class QFrame;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class Report;
class ReportPreview;
class TrashWindow;
class QSplitter;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QPainter;
class QRect;

// The main window: navigation bar, the four pages and the status bar. Each page lives in its own
// source file; this one holds the frame.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Binds the pages to the data module once it exists and installs the data module's callbacks.
    void connectDataModule();
    // The login window let the user in: the marker goes to the status bar and the window shows maximised.
    void enterAfterLogin(const QString& userMarker);

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);
    // The day's backup in the status bar: its percentage while it copies, hidden at -1.
    void showBackupProgress(int percent);

    // Frame.
    QWidget* Panel1;
    NavBar* dxNavBar1;
    ClickPanel* Panel2;
    ClickPanel* Panel14;
    QTabWidget* cxPageControl1;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* cxTabSheet4 = nullptr;
    QWidget* cxTabSheet39;
    QWidget* cxTabSheet42;
    QStatusBar* StatusBar1;
    QProgressBar* BackupProgress; // in the status bar while the day's backup copies
    QToolButton* dxNavBar1Item1;
    QToolButton* dxNavBar1Item2;
    QToolButton* dxNavBar1Item3;
    QToolButton* dxNavBar1Item4;
    QToolButton* dxNavBar1Item5;
    QToolButton* dxNavBar1Item9;
    QToolButton* dxNavBar1Item10;
    QToolButton* dxNavBar1Item11; // "回收站"
    QToolButton* BillImportItem;  // "导入账单…"

    // Handlers of the frame.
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

    // Entry page.
    QWidget* Panel10;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton10;
    QToolButton* SpeedButton11;
    QWidget* Panel16;
    QList<DayBar*> dayBars; // cxProgressBar1 .. cxProgressBar32
    QWidget* Panel25;
    QDateEdit* DateTimePicker3;
    QTabWidget* cxPageControl2; // period tabs: 0 "本月", 1..31 "01".."31", 32 "自定义月份"
    QTabWidget* cxPageControl6; // sub-tabs "支出" and "收入"
    QWidget* cxTabSheet45;
    QWidget* cxTabSheet46;
    QTabWidget* cxPageControl7; // holds the summary tab cxTabSheet47
    QWidget* cxTabSheet47;
    DataGrid* DBGridEh1;
    DataGrid* DBGridEh8;
    // What to do first, over an entry grid while the file holds no record; its button opens quick entry.
    QWidget* FirstStartHint1 = nullptr;
    QWidget* FirstStartHint8 = nullptr;
    // Grids of the query page; the shared pick-list routines fill DBGridEh5 and DBGridEh9 too.
    DataGrid* DBGridEh2 = nullptr;
    DataGrid* DBGridEh3 = nullptr;
    DataGrid* DBGridEh5 = nullptr;
    DataGrid* DBGridEh9 = nullptr;

    static QDate DayInCurrentMonth(int day);
    void OpenExpenseRange(const QDate& begin, const QDate& end);
    void OpenIncomeRange(const QDate& begin, const QDate& end);
    void FillPeoplePickLists();
    void FillExpenseMethodPickLists();
    void FillExpenseNotePickLists();
    void FillIncomeMethodPickLists();
    void FillIncomeNotePickLists();
    void RefreshExpenseDayBars();
    void RefreshIncomeDayBars();
    DayBar* dayBar(int number) const; // the bar named "cxProgressBar" + number

    // Before anything leaves or reloads the entry grids' records: the open cell editor is stored, an unchanged
    // new row dropped and a pending change posted. When the post fails the user is shown the error and chooses
    // between going back to the edit (false: the action does not happen) and discarding the change.
    bool leaveEntryEdits();

    void cxTabSheet1Show();
    // The show handler of every period tab: cxTabSheet5Show ("本月"), cxTabSheet6Show .. cxTabSheet36Show
    // ("01" .. "31"), cxTabSheet44Show ("自定义月份"); position is the tab's place in cxPageControl2.
    void periodTabShow(int position);
    void cxTabSheet44Hide();
    void DateTimePicker3Change();
    void cxTabSheet45Show();
    void cxTabSheet46Show();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void DBGridEh1Columns6EditButtonClick();
    void DBGridEh8Columns6EditButtonClick();

    // Query page.
    QWidget* Panel30; // the tool bar above the result tabs
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    QToolButton* BillImportButton;        // "导入账单…"
    QTabWidget* cxPageControl3 = nullptr; // result tabs, down its right side
    QWidget* cxTabSheet37;                // "支出", DBGridEh5 over ADOQchaxun
    QWidget* cxTabSheet48;                // "收入", DBGridEh9 over ADOQschaxun
    QWidget* cxTabSheet2;                 // "收支．详", DBGridEh2 over ADOQscinome
    QWidget* cxTabSheet3;                 // "收支．总", DBGridEh3 over ADOQzincome
    QGroupBox* GroupBox1;                 // "请选择查询参数"
    QCheckBox* CheckBox2;                 // 当月
    QCheckBox* CheckBox1;                 // 所有日期
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* ComboBox1; // person
    QComboBox* ComboBox9; // method
    QComboBox* ComboBox2; // category
    QComboBox* ComboBox3; // item, listed when it drops down
    QComboBox* ComboBox4; // note
    QPushButton* BitBtn10;
    QPushButton* BitBtn11;

    void cxTabSheet4Show();
    void CheckBox2Click();
    void CheckBox1Click();
    void cxTabSheet37Show();
    void cxTabSheet48Show();
    void cxTabSheet2Show();
    void cxTabSheet2Hide();
    void cxTabSheet3Show();
    void cxTabSheet3Hide();
    void ComboBox3DropDown();
    void BitBtn10Click();
    void BitBtn11Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void DBGridEh5Columns6EditButtonClick();
    void DBGridEh9Columns6EditButtonClick();
    void DBGridEh5DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column);
    void DBGridEh9DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column);
    void DBGridEh2DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column);
    void DBGridEh3DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column);
    // The edit pending in the query page's editable grids is stored before anything leaves or reloads their
    // records; false when the user goes back to it.
    bool leaveQueryEdits();

    // Income and expense summary, below the entry grids (SummaryTab.cpp).
    std::unique_ptr<Report> frxReport2; // loads reports/inout.fr3 at every refresh
    ReportPreview* frxPreview1;         // its pages, inside cxTabSheet47
    QLabel* SummaryMessage;             // why there is no summary to show, when there is none

    // System page.
    QLabel* Label1;
    QLineEdit* cxTextEdit1; // the administrator's user name
    QLabel* Label4;
    QLineEdit* cxTextEdit2; // new password
    QLabel* Label5;
    QLineEdit* cxTextEdit3; // the password again
    QToolButton* SpeedButton7;
    QToolButton* SpeedButton8;
    QTabWidget* cxPageControl5;
    QWidget* cxTabSheet43;
    DataGrid* DBGridEh7;
    QPushButton* BitBtn17;
    QPushButton* BitBtn18;
    QPushButton* BitBtn19;
    QGroupBox* GroupBox7;
    QCheckBox* CheckBox3;
    QGroupBox* GroupBoxBackup;
    QPushButton* BitBtnBackup;  // "备份数据…"
    QPushButton* BitBtnRestore; // "从备份恢复…"
    QLabel* LabelLocked;        // says why the account controls do nothing
    QFrame* Panel23;
    QToolButton* SpeedButton9;
    QLabel* Memo1; // the help panel's text: six fixed lines

    void cxTabSheet42Show();
    void BitBtn17Click();
    void BitBtn18Click();
    void BitBtn19Click();
    void SpeedButton7Click();
    void cxTextEdit2KeyUp();
    void CheckBox3Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void BackupClick();
    void RestoreClick();
    // Before the users' records are left (another page, the exit, a restore): as leaveEntryEdits.
    bool leaveUsersEdit();
    // After the data were replaced under every page: the datasets are open again; the shown page refreshes.
    void reloadAfterRestore();

    void RefreshIncomeExpenseSummary(const QDate& begin, const QDate& end);

    // Undo and the trash (UndoActions.cpp). The 撤销 buttons of the entry and query tool bars and Ctrl+Z on
    // those pages take back the last save or delete of this run; an edit not saved yet goes first, as Esc.
    QToolButton* UndoButton1 = nullptr; // entry page
    QToolButton* UndoButton2 = nullptr; // query page
    TrashWindow* FormTrash = nullptr;   // made at its first showing
    void UndoClick();
    // Records changed under the pages (an undo, a restore from the trash): the entry and query grids are read
    // again, their footers and the day bars follow.
    void refreshAfterRecordsChanged();

    // Reports page (ReportsPage.cpp).
    QTreeWidget* TreeView1;
    QTabWidget* cxPageControl4;
    QWidget* cxTabSheet40;
    QWidget* cxTabSheet41;
    QGroupBox* GroupBox6;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QComboBox* ComboBox5; // from year
    QComboBox* ComboBox6; // from month
    QComboBox* ComboBox7; // to year
    QComboBox* ComboBox8; // to month
    QPushButton* BitBtn15;
    QPushButton* BitBtn16;
    std::unique_ptr<Report> frxReport1;        // the built-in layout until the first template is loaded
    ReportPreview* frxPreviewWindow = nullptr; // the report's preview window, made at its first showing

    void InitReportPage();
    void TreeView1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void BitBtn15Click();
    void BitBtn16Click();

    // A file below the program's folder ("reports/month4.fr3"); tests may move that folder.
    static QString programFile(const QString& relativePath);
    static void setProgramFolderForTesting(const QString& folder); // empty: the executable's folder again

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;

private:
    // Keys of the main window (MainWindowKeys.cpp).
    void connectKeys();
    bool recordKeyPress(QObject* watched, QEvent* event);
    void showHelpForPage();
    // "你选择了 n 条数据，真要删除吗？", followed by date, person, item and amount of each record when they are few.
    QString deleteQuestion(DataGrid* grid, const QList<int>& rows) const;

    void buildFrame();
    QToolButton* buildUndoButton(QWidget* bar, const QString& name);
    void connectUndo();
    void updateUndoButtons();
    // The grid whose pending edit an undo would take back first, or nullptr.
    DataGrid* gridWithPendingEdit() const;
    void nameNavigationToggle();
    QWidget* buildEntryPage();
    void buildSummaryTab();
    QWidget* buildReportsPage();
    void showSummaryMessage(const QString& text);
    void buildEntryToolbar(QWidget* page);
    void buildDayBars(QWidget* page);
    void layoutDayBars();
    void fitEntryPageHeight();
    QWidget* buildFirstStartHint(DataGrid* grid, const QString& name, bool expenses);
    void updateFirstStartHints();
    void placeFirstStartHint(DataGrid* grid, QWidget* hint);
    QSplitter* m_entrySplitter = nullptr;
    bool m_summaryFolded = false; // folded away because the window is low, not by the user
    void buildPeriodTabs(QWidget* page);
    void connectFrame();
    void connectEntryPage();
    void connectEntryData();
    void entryPageShown();
    void pageChanged(int index);
    void periodChanged(int position);
    void subTabChanged(int index);
    void pickerMonthChanged();
    bool leaveGridEdit(DataGrid* grid);
    // All or none: when one record cannot be deleted, none is, and restore shows the records again.
    void deleteRecords(DataGrid* grid, const QList<int>& rows, const std::function<void()>& restore);
    // The date range of the active period tab.
    void activePeriod(QDate& begin, QDate& end) const;
    // The grid of the shown sub-tab, its dataset and the caption of its messages.
    DataGrid* shownEntryGrid() const;
    bool expenseShown() const;
    void refreshDayBars(bool expenses);
    void fillPickLists(const QList<DataGrid*>& grids, int column, const QStringList& values, bool closed);
    // Shows the picker (with a filter typed on the cell) and writes the chosen item and its category into the
    // grid's current record.
    void writePickerChoice(DataGrid* grid, ItemPicker* picker, const QString& item, const QString& category,
                           const QString& filter = {});
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* buildQueryPage();
    void buildQueryFilters(QWidget* page);
    void buildResultTabs(QWidget* page);
    void connectQueryPage();
    void connectQueryData();
    void queryPageShown();
    void resultTabChanged(int index);
    void resultTabShow(int index);
    // A press on a tab that would leave the query grids' records first leaves their pending edit.
    bool queryTabPress(QObject* watched, QEvent* event);
    DataGrid* shownResultGrid() const;
    void reopenEntryDataset(bool expenses);
    int m_resultTab = 0;
    // The filters as set on the page, and set back: each result tab shows again the filters of its last query.
    QueryFilter::Controls queryControls() const;
    void showQueryControls(const QueryFilter::Controls& c);
    QHash<int, QueryFilter::Controls> m_lastQuery;

    // The tabs and month shown before the latest change: a change that cannot leave a pending edit goes back.
    int m_page = 0;
    int m_periodTab = 0;
    int m_subTab = 0;
    QDate m_pickerDate;
    QWidget* buildSystemPage();
    void connectSystemPage();
    // The administrator's controls work only for the account with id 1.
    void applySystemLock();
    bool systemUnlocked() const;
    // Runs a copy of the data with a cancellable progress window; false when the user stopped it.
    bool runWithProgress(const QString& title, const std::function<void(const std::function<bool(int, int)>&)>& work);

    QLabel* m_statusPanels[2];
};

extern TForm1* Form1;
