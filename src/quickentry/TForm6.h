#pragma once

#include "Codes.h"
#include "Dictionaries.h"

#include <QDialog>
#include <functional>

class CalcEdit;
class DictCombo;
class DictList;
class QAction;
class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TypeAhead;

// What the quick-entry window needs of the main window, which installs it: which entry grid it shows, a
// switch between them, and the refill of its grids' pick lists. The records themselves go through the data
// module's entry datasets ADOQ and ADOQincom, which are the datasets of those grids.
struct QuickEntryHost {
    std::function<bool()> expensesShown;
    std::function<void(bool expenses)> showExpenses;
    std::function<void()> refreshPickLists;
};

// The quick-entry window "收支快速录入窗口": builds expense and income records from the pick-list
// dictionaries and appends them to the main window's entry datasets; keeps the dictionaries (add, delete,
// rename through TForm8).
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);

    QuickEntryHost host;

    // One dictionary as one page shows it: its list in the left panel, its entry field and "保存" button in
    // the right panel, and the list's context menu.
    struct Family {
        Dictionaries::Dict dict;
        DictList* list = nullptr;
        DictCombo* field = nullptr;
        QToolButton* add = nullptr;
        QGroupBox* listBox = nullptr; // its caption names the kind of entry for the rename dialog
        QAction* deleteItem = nullptr;
        QAction* renameItem = nullptr;
    };
    // The controls of one page; the expense and income pages correspond one to one.
    struct Page {
        bool expenses = true;
        Codes::Kind kind = Codes::Kind::Expense;
        QWidget* sheet = nullptr;
        QWidget* left = nullptr;
        QWidget* right = nullptr;
        QCalendarWidget* calendar = nullptr;
        QDateEdit* picker = nullptr;
        Family person, method, category, item, note;
        CalcEdit* amount = nullptr;
        // The amount as typed, behind its money display: "1.005" shows as "￥1.00 " but is saved as typed.
        QString amountShown;
        double amountTyped = 0;
        QPushButton* save = nullptr;
        QCheckBox* ask = nullptr;
        QCheckBox* report = nullptr;
        QCheckBox* clearAfter = nullptr;
        QWidget* counterPanel = nullptr;
        QLineEdit* counter = nullptr;
        QToolButton* toggle = nullptr;
        int savedCount = 0;
        QString word() const; // "支出" or "收入"
    };

    QTabWidget* cxPageControl1;
    Page expensePage, incomePage;
    int ExpenseSavedCount() const { return expensePage.savedCount; }
    int IncomeSavedCount() const { return incomePage.savedCount; }
    Page& activePage();

    // Part of the window's life.
    void FormCreate();
    void FormShow();
    void FormClose();
    void cxTabSheet1Show();
    void cxTabSheet2Show();
    void SpeedButton1Click(); // both left-panel buttons
    void BitBtn1Click();
    void BitBtn2Click();

    // Dictionary adds (the "保存" buttons beside the fields): persons (either page), categories, items, notes,
    // methods.
    void SpeedButton2Click();
    void SpeedButton3Click() { addCategory(expensePage); }
    void SpeedButton9Click() { addCategory(incomePage); }
    void SpeedButton4Click() { addItem(expensePage); }
    void SpeedButton10Click() { addItem(incomePage); }
    void SpeedButton5Click() { addEntry(expensePage, expensePage.note); }
    void SpeedButton11Click() { addEntry(incomePage, incomePage.note); }
    void SpeedButton6Click() { addEntry(expensePage, expensePage.method); }
    void SpeedButton12Click() { addEntry(incomePage, incomePage.method); }
    // The context menus: "删除" N1..N9, "修改" N10..N18 (persons: the list of the page in view).
    void N1Click() { deleteEntry(activePage(), activePage().person); }
    void N2Click() { deleteEntry(expensePage, expensePage.category); }
    void N3Click() { deleteEntry(expensePage, expensePage.item); }
    void N4Click() { deleteEntry(expensePage, expensePage.note); }
    void N5Click() { deleteEntry(expensePage, expensePage.method); }
    void N6Click() { deleteEntry(incomePage, incomePage.method); }
    void N7Click() { deleteEntry(incomePage, incomePage.category); }
    void N8Click() { deleteEntry(incomePage, incomePage.item); }
    void N9Click() { deleteEntry(incomePage, incomePage.note); }
    void N10Click();
    void N11Click() { openRename(expensePage.method, {}, {}); }
    void N12Click() { openRename(incomePage.method, {}, {}); }
    void N13Click() { openRename(expensePage.category, {}, {}); }
    void N14Click() { openRename(incomePage.category, {}, {}); }
    void N15Click() { openRename(expensePage.item, {}, {}); }
    void N16Click() { openRename(incomePage.item, {}, {}); }
    void N17Click() { openRename(expensePage.note, {}, QStringLiteral("0")); }
    void N18Click() { openRename(incomePage.note, {}, QStringLiteral("1")); }
    // The category and item links of each page.
    void ListBox3Click() { categoryListClick(expensePage); }
    void ListBox8Click() { categoryListClick(incomePage); }
    void ComboBox2Select() { categoryPicked(expensePage); }
    void ComboBox7Select() { categoryPicked(incomePage); }
    void ComboBox2Change() { categoryTyped(expensePage); }
    void ComboBox7Change() { categoryTyped(incomePage); }
    void ComboBox3DropDown() { itemDropDown(expensePage); }
    void ComboBox8DropDown() { itemDropDown(incomePage); }
    void ComboBox3Change() { itemTyped(expensePage); }
    void ComboBox8Change() { itemTyped(incomePage); }

    bool addEntry(Page& page, Family& family);
    void addCategory(Page& page);
    void addItem(Page& page);
    void deleteEntry(Page& page, Family& family);
    // Opens the rename dialog on the list's selected entry; an empty label is the caption of the list's group.
    void openRename(Family& family, const QString& label, const QString& noteFlag);
    void ListBox2DblClick(Page& page, Family& family);

    // Linked selection: list clicks, picks from the drop-downs, typing.
    void listClick(Family& family);
    void fieldPicked(Family& family);
    void fieldTyped(Family& family);
    void categoryListClick(Page& page);
    void categoryPicked(Page& page);
    void categoryTyped(Page& page);
    void itemDropDown(Page& page);
    void itemTyped(Page& page);

    // Called by the rename dialog once the table holds the new name: lists, drop-downs and fields that
    // showed the old name show the new one.
    void entryRenamed(Dictionaries::Dict dict, const QString& oldName, const QString& newName);

    // Every family that shows the dictionary (persons: both pages).
    QList<Family*> familiesOf(Dictionaries::Dict dict);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void done(int result) override;

private:
    void buildPage(Page& page);
    void fitToScreen(int width);
    QWidget* buildLeftPanel(Page& page);
    QWidget* buildRightPanel(Page& page);
    void buildMenus(Page& page);
    void connectPage(Page& page);
    void connectNamedHandlers();
    void setTabOrder(Page& page);
    void clearPage(Page& page);
    void fillDictionaries();
    void save(Page& page);
    bool checkValues(Page& page, double& amount);
    bool refuse(const QString& message, QWidget* focus);
    void pageShown(Page& page);
    void fillItems(Page& page, const QStringList& items, bool alsoDropDown);

    bool m_showing = false;
    TypeAhead* m_typeAhead = nullptr; // holds keys typed while a save runs
};

extern TForm6* Form6;
