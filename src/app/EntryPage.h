#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

class DataGrid;
class DayBar;
class QDateEdit;
class QSplitter;
class QTabWidget;
class QToolButton;
class SummaryTab;

// The entry page: period tabs with their day bars, the expense and income grids, and the summary below.
class EntryPage : public QWidget {
    Q_OBJECT
public:
    explicit EntryPage(QWidget* parent);

    static constexpr int CustomMonthTab = 32; // the period tab "自定义月份"

    // Binds the grids to the data module once it exists, and follows its saved records.
    void connectDataModule();

    QWidget* Panel10;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton10;
    QToolButton* SpeedButton11;
    QToolButton* UndoButton1; // the frame connects it
    QWidget* Panel16;
    QList<DayBar*> dayBars; // cxProgressBar1 .. cxProgressBar32
    QWidget* Panel25;
    QDateEdit* DateTimePicker3;
    QTabWidget* cxPageControl2; // period tabs: 0 "本月", 1..31 "01".."31", 32 "自定义月份"
    QTabWidget* cxPageControl6; // sub-tabs "支出" and "收入"
    QWidget* cxTabSheet45;
    QWidget* cxTabSheet46;
    QTabWidget* cxPageControl7; // holds the summary tab cxTabSheet47
    SummaryTab* cxTabSheet47;
    DataGrid* DBGridEh1;
    DataGrid* DBGridEh8;
    // What to do first, over an entry grid while the file holds no record; its button opens quick entry.
    QWidget* FirstStartHint1 = nullptr;
    QWidget* FirstStartHint8 = nullptr;

    static QDate DayInCurrentMonth(int day);
    void OpenExpenseRange(const QDate& begin, const QDate& end);
    void OpenIncomeRange(const QDate& begin, const QDate& end);
    void RefreshExpenseDayBars();
    void RefreshIncomeDayBars();
    DayBar* dayBar(int number) const; // the bar named "cxProgressBar" + number

    // Before anything leaves or reloads the entry grids' records (see GridEdit::leaveGridEdit); false when
    // the user goes back to the edit.
    bool leaveEntryEdits();
    // Showing the page shows its active tabs again: lists refilled, the period reopened, the bars recomputed.
    void entryPageShown();
    // The entry dataset of one kind shows a change made elsewhere: reopened over the range it had, after its
    // own pending change is stored.
    void reopenEntryDataset(bool expenses);
    // Records changed under the page (an undo, a restore from the trash): both grids read again, the bars
    // and the first-start hints follow.
    void refreshAfterRecordsChanged();
    // The grid of the shown sub-tab.
    DataGrid* shownEntryGrid() const;
    bool expenseShown() const;

    void cxTabSheet1Show();
    // The person, method and note lists of both grids, read again from the dictionaries.
    void fillPickLists();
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEntryToolbar(QWidget* page);
    void buildDayBars(QWidget* page);
    void layoutDayBars();
    void fitEntryPageHeight();
    QWidget* buildFirstStartHint(DataGrid* grid, const QString& name, bool expenses);
    void updateFirstStartHints();
    void placeFirstStartHint(DataGrid* grid, QWidget* hint);
    void buildPeriodTabs(QWidget* page);
    void connectEntryPage();
    void periodChanged(int position);
    void subTabChanged(int index);
    void pickerMonthChanged();
    // The date range of the active period tab.
    void activePeriod(QDate& begin, QDate& end) const;
    void refreshDayBars(bool expenses);

    QSplitter* m_entrySplitter = nullptr;
    bool m_summaryFolded = false; // folded away because the window is low, not by the user
    // The tabs and month shown before the latest change: a change that cannot leave a pending edit goes back.
    int m_periodTab = 0;
    int m_subTab = 0;
    QDate m_pickerDate;
};
