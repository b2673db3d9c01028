#pragma once

#include "QueryFilter.h"

#include <QHash>
#include <QWidget>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPainter;
class QPushButton;
class QRect;
class QTabWidget;
class QToolButton;

// The query page: the filters on the right, the result tabs (expenses, incomes, the detail of both and the
// balance) with their tool bar on the left.
class QueryPage : public QWidget {
    Q_OBJECT
public:
    explicit QueryPage(QWidget* parent);

    // Binds the result grids to the data module once it exists.
    void connectDataModule();

    QWidget* Panel30; // the tool bar above the result tabs
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    QToolButton* BillImportButton;        // "导入账单…": the frame runs the import
    QToolButton* UndoButton2;             // the frame connects it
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
    DataGrid* DBGridEh2 = nullptr;
    DataGrid* DBGridEh3 = nullptr;
    DataGrid* DBGridEh5 = nullptr;
    DataGrid* DBGridEh9 = nullptr;

    void cxTabSheet4Show();
    // The person, method and note lists of the expense and income grids, read again from the dictionaries.
    void fillPickLists();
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

    // The edit pending in the page's editable grids is stored before anything leaves or reloads their
    // records; false when the user goes back to it.
    bool leaveQueryEdits();
    // Showing the page runs its own show handler, then that of the result tab in front.
    void queryPageShown();
    // Records changed under the page (an undo, a restore from the trash): every open result is read again.
    void reloadResults();
    DataGrid* shownResultGrid() const;

signals:
    // Records of the entry datasets' tables were saved or deleted here (expenses or incomes).
    void entryRecordsChanged(bool expenses);
    // "导入账单…" was pressed.
    void importBillRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildQueryFilters(QWidget* page);
    void buildResultTabs(QWidget* page);
    void connectQueryPage();
    void resultTabChanged(int index);
    void resultTabShow(int index);
    // The filters as set on the page, and set back: each result tab shows again the filters of its last query.
    QueryFilter::Controls queryControls() const;
    void showQueryControls(const QueryFilter::Controls& c);

    int m_resultTab = 0;
    QHash<int, QueryFilter::Controls> m_lastQuery;
};
