// The query page of the main window: the filter group, the four result tabs and their grids.
// Deleting, saving and exporting the rows found are in QueryActions.cpp.
#include "QueryPage.h"
#include "ColumnReader.h"
#include "DataGrid.h"
#include "Dictionaries.h"
#include "DrawRecordNumber.h"
#include "Format.h"
#include "GridEdit.h"
#include "GridFooter.h"
#include "Guard.h"
#include "Periods.h"
#include "PickLists.h"
#include "QueryFilter.h"
#include "TDM.h"
#include "TForm2.h"
#include "TForm9.h"
#include "UndoButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// This is the position of the item field in recordColumns: number 0, id 1, date 2, teller 3,
// method 4, category 5, item 6. Edit-button clicks in any other column are ignored, so this value
// must move whenever recordColumns is reordered.
constexpr int ItemColumn = 6;

// Builds a column bound to a field, with no title, that the grid keeps but does not show.
GridColumn hidden(const char* field) {
    GridColumn c = GridColumn::of(field, {}, {});
    c.visible = false;
    return c;
}

// Builds an amount column whose footer carries the column's sum. Red text is requested for the
// record grids' amounts and the balance tab's expense column, but not for moneyy, sm or tt.
GridColumn moneyColumn(const char* field, const QString& title, bool red, int width = 120) {
    GridColumn c = GridColumn::of(field, title, {}, width);
    c.footerSum = c.money = true;
    c.redText = red;
    return c;
}

// Builds the record-number column. Its footer reads 合计 and labels the sums that the money columns
// show in the same footer row.
GridColumn numberColumn() {
    GridColumn c = GridColumn::recordNumber();
    c.footerText = QStringLiteral("合计");
    return c;
}

// DBGridEh5 and DBGridEh9: editable records; they differ in titles and the amount's editor.
QList<GridColumn> recordColumns(bool expenses) {
    // Picks the expense or income wording. Both literals are UTF-8 source text, which is why they
    // go through fromUtf8.
    const auto text = [expenses](const char* e, const char* i) { return QString::fromUtf8(expenses ? e : i); };
    // Teller and method get closed pick lists, and the note gets a suggesting one. fillPickLists
    // fills these lists each time the page is shown.
    GridColumn teller = GridColumn::of("teller", text("支出人", "收入人"), QueryFilter::allPeople());
    teller.pickKind = PickKind::Closed;
    GridColumn method = GridColumn::of("zffs", text("支付方式", "收入方式"), QueryFilter::allMethods(), 95);
    method.pickKind = PickKind::Closed;
    GridColumn category = GridColumn::of("leibie", text("支出类别", "收入类别"), QueryFilter::allCategories(), 95);
    category.readOnly = true; // written together with the item by the picker
    category.opensPicker = true;
    GridColumn item = GridColumn::of("item", text("支出项目", "收入项目"), QueryFilter::allItems(), 110);
    // The item cell gets an edit button. Its click reaches DBGridEh5/9Columns6EditButtonClick
    // through ItemColumn, while pickRequested, handled in connectQueryPage, hands the typed text
    // to the picker's filter.
    item.editButton = item.opensPicker = true;
    GridColumn money = moneyColumn("moneye", text("支出金额（元）", "收入金额（元）"), true, 130);
    // Only the expense grid gets a calculator on its amount.
    money.calculator = expenses;
    GridColumn note = GridColumn::of("beizhu", QStringLiteral("备注"), QueryFilter::allNotes(), 240);
    note.pickKind = PickKind::Suggest;
    return {numberColumn(),
            hidden("id"),
            GridColumn::of("datee", text("支出日期", "收入日期"), QStringLiteral("所有日期"), 150),
            teller,
            method,
            category,
            item,
            money,
            note};
}

// Builds the detail tab's columns, which mix both kinds of record. moneyy is the signed amount
// shown, and flag stays hidden but is read at paint time to colour expense rows.
QList<GridColumn> detailColumns() {
    QList<GridColumn> cols{numberColumn(),
                           hidden("id"),
                           GridColumn::of("datee", QStringLiteral("日期"), QStringLiteral("所有日期"), 150),
                           GridColumn::of("teller", QStringLiteral("人员"), QueryFilter::allPeople()),
                           GridColumn::of("zffs", QStringLiteral("方式"), QueryFilter::allMethods(), 95),
                           GridColumn::of("leibie", QStringLiteral("类别"), QueryFilter::allCategories(), 95),
                           GridColumn::of("item", QStringLiteral("项目"), QueryFilter::allItems(), 110),
                           moneyColumn("moneyy", QStringLiteral("金额（元）"), false, 130),
                           hidden("moneye"),
                           GridColumn::of("beizhu", QStringLiteral("备注"), QueryFilter::allNotes(), 240),
                           hidden("flag")};
    // Index 8 is the hidden moneye column: 0 number, 1 id, 2 datee, 3 teller, 4 zffs, 5 leibie, 6
    // item, 7 moneyy, 8 moneye. This gives it the same title as moneyy, since hidden() leaves it
    // untitled.
    cols[8].title = QStringLiteral("金额（元）");
    return cols;
}

// Builds the balance tab's columns, with one row per date and person. Income, expense and their
// difference tt are all summed in the footer, and tt is painted red when negative.
QList<GridColumn> balanceColumns() {
    return {numberColumn(),
            GridColumn::of("ed", QStringLiteral("日期"), QStringLiteral("所有日期"), 150),
            GridColumn::of("et", QStringLiteral("人员"), QueryFilter::allPeople(), 100),
            moneyColumn("sm", QStringLiteral("收入"), false),
            moneyColumn("em", QStringLiteral("支出"), true),
            moneyColumn("tt", QStringLiteral("收支差"), false)};
}

// The footer row: red text on the grid's own colour.
void colourFooter(DataGrid* grid, const QColor& background) {
    // Only the Button and ButtonText roles change, so the rest of the footer's palette is kept.
    QPalette p = grid->footer()->palette();
    p.setColor(QPalette::Button, background);
    p.setColor(QPalette::ButtonText, Qt::red);
    grid->footer()->setPalette(p);
}

// Builds a flat, auto-raised text button. The accessible name is the caption itself, and the
// Latin-1 object name keeps the widget's lookup name.
QToolButton* flatButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumWidth(84);
    b->setMinimumHeight(28);
    b->setAccessibleName(b->text());
    return b;
}

// Builds an editable filter box that starts with one entry, the QueryFilter "all" text, which is
// also its current text. Refills later go through fillBox and keep that entry first.
QComboBox* filterBox(QWidget* parent, const char* name, const QString& label, const QString& startText) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert); // Enter runs the query, it adds nothing to the list
    box->addItem(startText);
    box->setCurrentText(startText);
    box->setAccessibleName(label);
    box->setMinimumWidth(150);
    box->setMaxVisibleItems(20);
    return box;
}

// The item box lists the items of the chosen category each time it drops down.
class DropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called just before the list opens so the list can be refilled. When it is empty the box
    // behaves as a plain QComboBox.
    std::function<void()> onDropDown;
    void showPopup() override {
        if (onDropDown)
            onDropDown();
        // The refill runs first, so the popup opens on the new list.
        QComboBox::showPopup();
    }
};

// Enter in a filter control runs the query, as the page's default button.
class EnterRunsQuery : public QObject {
public:
    EnterRunsQuery(QPushButton* button, QObject* parent) : QObject(parent), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event other than Return or Enter passes on untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Enter in an open list picks the entry; only a closed box hands Enter to the button.
        for (QObject* o = watched; o; o = o->parent())
            if (auto* box = qobject_cast<QComboBox*>(o); box && box->view()->isVisible())
                return false;
        // Clicking the default button runs BitBtn10Click through its guarded connection. Returning
        // true keeps the key from reaching the control.
        m_button->click();
        return true;
    }

private:
    // This pointer is not owned; the filter object itself is parented to the page.
    QPushButton* m_button;
};

// Paints a cell's text again in red, over the background the row shows.
void repaintRed(const DataGrid& grid, QPainter* painter, const QRect& rect, int row, int column) {
    // Row and column are the grid model's coordinates, as drawColumnCell passes them.
    const QModelIndex index = grid.model()->index(row, column);
    const bool selected = grid.selectionModel()->isSelected(index);
    painter->save();
    // The fill covers the text already drawn there, and a selected cell keeps its highlight
    // colour.
    painter->fillRect(rect, grid.palette().brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(Qt::red);
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    // The cell's own alignment is reused and the text is inset 4 pixels on each side, so the red
    // text stays on one line.
    painter->drawText(rect.adjusted(4, 0, -4, 0), align | Qt::TextSingleLine, index.data().toString());
    painter->restore();
}

} // namespace

// Construction order matters. The row layout must exist before buildQueryFilters appends the
// filter column to page->layout(), and connectQueryPage needs every widget built. Datasets are
// bound later, in connectDataModule.
QueryPage::QueryPage(QWidget* parent) : QWidget(parent) {
    QWidget* page = this;
    setObjectName(QStringLiteral("cxTabSheet4"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    Panel30 = new QWidget(page);
    Panel30->setObjectName(QStringLiteral("Panel30"));
    auto* bar = new QHBoxLayout(Panel30);
    bar->setContentsMargins(0, 2, 0, 2);
    SpeedButton4 = flatButton(Panel30, "SpeedButton4", "删除");
    SpeedButton5 = flatButton(Panel30, "SpeedButton5", "修改");
    SpeedButton6 = flatButton(Panel30, "SpeedButton6", "导出到excel");
    BillImportButton = flatButton(Panel30, "BillImportButton", "导入账单…");
    for (QToolButton* b : {SpeedButton4, SpeedButton5, SpeedButton6, BillImportButton})
        bar->addWidget(b);
    // The undo button sits on the same tool bar, after the four action buttons.
    UndoButton2 = makeUndoButton(Panel30, QStringLiteral("UndoButton2"));
    UndoButton2->setAutoRaise(true);
    bar->addWidget(UndoButton2);
    bar->addStretch(1);
    left->addWidget(Panel30);
    buildResultTabs(page);
    left->addWidget(cxPageControl3, 1);
    row->addLayout(left, 1);
    buildQueryFilters(page);
    connectQueryPage();
}

// The tab order Expenses, Incomes, Detail, Balance has to match QueryFilter::Tab, because
// currentIndex is cast to that enum throughout this page and in QueryActions.
void QueryPage::buildResultTabs(QWidget* page) {
    cxPageControl3 = new QTabWidget(page);
    cxPageControl3->setObjectName(QStringLiteral("cxPageControl3"));
    cxPageControl3->setTabPosition(QTabWidget::East);
    cxPageControl3->setAccessibleName(QStringLiteral("查询结果"));
    // Each entry names the member pointers that the loop fills in, so the grids exist before their
    // columns are set.
    struct Tab {
        QWidget** sheet;
        const char* sheetName;
        const char* caption;
        DataGrid** grid;
        const char* gridName;
        const char* gridLabel;
    };
    const Tab tabs[] = {
        {&cxTabSheet37, "cxTabSheet37", "支出", &DBGridEh5, "DBGridEh5", "支出查询结果"},
        {&cxTabSheet48, "cxTabSheet48", "收入", &DBGridEh9, "DBGridEh9", "收入查询结果"},
        {&cxTabSheet2, "cxTabSheet2", "收支．详", &DBGridEh2, "DBGridEh2", "收支明细查询结果"},
        {&cxTabSheet3, "cxTabSheet3", "收支．总", &DBGridEh3, "DBGridEh3", "收支汇总查询结果"},
    };
    for (const Tab& t : tabs) {
        auto* sheet = new QWidget(cxPageControl3);
        sheet->setObjectName(QString::fromLatin1(t.sheetName));
        auto* grid = new DataGrid(sheet);
        grid->setObjectName(QString::fromLatin1(t.gridName));
        grid->setAccessibleName(QString::fromUtf8(t.gridLabel));
        // The last column stretches to the grid's width.
        grid->horizontalHeader()->setStretchLastSection(true);
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
        cxPageControl3->addTab(sheet, QString::fromUtf8(t.caption));
        *t.sheet = sheet;
        *t.grid = grid;
    }
    // Columns can only be set once the loop has created the grids.
    DBGridEh5->setColumns(recordColumns(true));
    DBGridEh9->setColumns(recordColumns(false));
    DBGridEh2->setColumns(detailColumns());
    DBGridEh3->setColumns(balanceColumns());
    // The detail and balance results are computed rows, so those two grids allow neither editing
    // nor deleting.
    for (DataGrid* g : {DBGridEh2, DBGridEh3}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setDeleteEnabled(false);
    }
    colourFooter(DBGridEh5, QColor(0xC0, 0xDC, 0xC0)); // money green
    colourFooter(DBGridEh9, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    colourFooter(DBGridEh2, Qt::yellow);
    colourFooter(DBGridEh3, Qt::yellow);
    // Each grid paints its cells through this page's handler, which draws the record number and,
    // on the detail and balance grids, the red amounts.
    DBGridEh5->drawColumnCell = [this](QPainter* p, const QRect& r, int row, int c) {
        DBGridEh5DrawColumnCell(p, r, row, c);
    };
    DBGridEh9->drawColumnCell = [this](QPainter* p, const QRect& r, int row, int c) {
        DBGridEh9DrawColumnCell(p, r, row, c);
    };
    DBGridEh2->drawColumnCell = [this](QPainter* p, const QRect& r, int row, int c) {
        DBGridEh2DrawColumnCell(p, r, row, c);
    };
    DBGridEh3->drawColumnCell = [this](QPainter* p, const QRect& r, int row, int c) {
        DBGridEh3DrawColumnCell(p, r, row, c);
    };
    // This runs before connectQueryPage, so resultTabChanged does not run for this first tab.
    cxPageControl3->setCurrentWidget(cxTabSheet37);
    // Presses on the tab bar go through eventFilter, so a pending edit is left before the tab
    // changes.
    cxPageControl3->tabBar()->installEventFilter(this);
}

void QueryPage::buildQueryFilters(QWidget* page) {
    auto* side = new QVBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("请选择查询参数"), page);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* form = new QGridLayout(GroupBox1);
    // 当月 starts checked, so both date pickers start disabled to match CheckBox2Click's rule.
    CheckBox2 = new QCheckBox(QStringLiteral("当月"), GroupBox1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    CheckBox1 = new QCheckBox(QStringLiteral("所有日期"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* dates = new QHBoxLayout;
    dates->addWidget(CheckBox2);
    dates->addWidget(CheckBox1);
    dates->addStretch(1);
    form->addLayout(dates, 0, 0, 1, 2);

    // The pickers show today and stay disabled until neither date check box is checked.
    const auto datePicker = [this](const char* name, const QString& label) {
        auto* d = new QDateEdit(GroupBox1);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-M-d"));
        d->setCalendarPopup(true);
        d->setDate(Periods::today());
        d->setEnabled(false);
        d->setAccessibleName(label);
        return d;
    };
    DateTimePicker1 = datePicker("DateTimePicker1", QStringLiteral("起始日期"));
    DateTimePicker2 = datePicker("DateTimePicker2", QStringLiteral("截止日期"));
    auto* timeLabel = new QLabel(QStringLiteral("时间"), GroupBox1);
    timeLabel->setBuddy(DateTimePicker1);
    form->addWidget(timeLabel, 1, 0);
    form->addWidget(DateTimePicker1, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("至"), GroupBox1), 2, 0, Qt::AlignRight);
    form->addWidget(DateTimePicker2, 2, 1);

    ComboBox1 = filterBox(GroupBox1, "ComboBox1", QStringLiteral("人员"), QueryFilter::allPeople());
    ComboBox9 = filterBox(GroupBox1, "ComboBox9", QStringLiteral("方式"), QueryFilter::allMethods());
    ComboBox2 = filterBox(GroupBox1, "ComboBox2", QStringLiteral("类别"), QueryFilter::allCategories());
    // ComboBox3 is built by hand, with the same settings filterBox applies, because it needs
    // DropDownComboBox's drop-down hook.
    auto* items = new DropDownComboBox(GroupBox1);
    // A failure while refilling the list is caught by guard rather than escaping from showPopup.
    items->onDropDown = [this] { guard(this, [this] { ComboBox3DropDown(); }); };
    ComboBox3 = items;
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->setEditable(true);
    ComboBox3->setInsertPolicy(QComboBox::NoInsert);
    ComboBox3->addItem(QueryFilter::allItems());
    ComboBox3->setCurrentText(QueryFilter::allItems());
    ComboBox3->setAccessibleName(QStringLiteral("项目"));
    ComboBox3->setMinimumWidth(150);
    ComboBox3->setMaxVisibleItems(20);
    ComboBox4 = filterBox(GroupBox1, "ComboBox4", QStringLiteral("备注"), QueryFilter::allNotes());
    // Rows 0 to 2 hold the date check boxes and pickers, so the five labelled boxes fill rows 3 to
    // 7.
    int at = 3;
    for (auto [box, label] : {std::pair{ComboBox1, "人员"}, std::pair{ComboBox9, "方式"}, std::pair{ComboBox2, "类别"},
                              std::pair{ComboBox3, "项目"}, std::pair{ComboBox4, "备注"}}) {
        auto* l = new QLabel(QString::fromUtf8(label), GroupBox1);
        l->setBuddy(box);
        form->addWidget(l, at, 0);
        form->addWidget(box, at, 1);
        ++at;
    }
    side->addWidget(GroupBox1);

    BitBtn10 = new QPushButton(QStringLiteral("查询"), page);
    BitBtn10->setObjectName(QStringLiteral("BitBtn10"));
    BitBtn10->setDefault(true);
    BitBtn11 = new QPushButton(QStringLiteral("重设"), page);
    BitBtn11->setObjectName(QStringLiteral("BitBtn11"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn10);
    buttons->addWidget(BitBtn11);
    side->addLayout(buttons);
    side->addStretch(1);
    // The page's layout is the QHBoxLayout made in the constructor, which puts the filters to the
    // right of the result tabs.
    static_cast<QHBoxLayout*>(page->layout())->addLayout(side);

    auto* enter = new EnterRunsQuery(BitBtn10, page);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox2, CheckBox1, DateTimePicker1, DateTimePicker2, ComboBox1,
                                                      ComboBox9, ComboBox2, ComboBox3, ComboBox4}) {
        w->installEventFilter(enter);
        // In an editable box the keys reach its line edit, so the filter is installed there too.
        // EnterRunsQuery walks up from the line edit to find the box's list.
        if (auto* box = qobject_cast<QComboBox*>(w))
            box->lineEdit()->installEventFilter(enter);
    }
}

// Most handlers go through connectGuarded. The bill import button only forwards its click as
// importBillRequested.
void QueryPage::connectQueryPage() {
    connectGuarded(CheckBox2, &QCheckBox::clicked, this, &QueryPage::CheckBox2Click);
    connectGuarded(CheckBox1, &QCheckBox::clicked, this, &QueryPage::CheckBox1Click);
    connectGuarded(BitBtn10, &QPushButton::clicked, this, &QueryPage::BitBtn10Click);
    connectGuarded(BitBtn11, &QPushButton::clicked, this, &QueryPage::BitBtn11Click);
    connectGuarded(SpeedButton4, &QToolButton::clicked, this, &QueryPage::SpeedButton4Click);
    connectGuarded(SpeedButton5, &QToolButton::clicked, this, &QueryPage::SpeedButton5Click);
    connectGuarded(SpeedButton6, &QToolButton::clicked, this, &QueryPage::SpeedButton6Click);
    connect(BillImportButton, &QToolButton::clicked, this, &QueryPage::importBillRequested);
    connectGuarded(cxPageControl3, &QTabWidget::currentChanged, this, &QueryPage::resultTabChanged);
    // The edit button sits in the item column only, and ItemColumn guards against any other
    // column.
    connectGuarded(DBGridEh5, &DataGrid::editButtonClicked, this, [this](int column) {
        if (column == ItemColumn)
            DBGridEh5Columns6EditButtonClick();
    });
    connectGuarded(DBGridEh9, &DataGrid::editButtonClicked, this, [this](int column) {
        if (column == ItemColumn)
            DBGridEh9Columns6EditButtonClick();
    });
    // The text typed into the cell becomes the picker's starting filter. The chosen item and
    // category come back through the data module's Chosen fields.
    connectGuarded(DBGridEh5, &DataGrid::pickRequested, this, [this](int, const QString& typed) {
        GridEdit::writePickerChoice(DBGridEh5, Form2, DM->ChosenExpenseItem, DM->ChosenExpenseCategory,
                                    [typed] { Form2->setFilter(typed); });
    });
    connectGuarded(DBGridEh9, &DataGrid::pickRequested, this, [this](int, const QString& typed) {
        GridEdit::writePickerChoice(DBGridEh9, Form9, DM->ChosenIncomeItem, DM->ChosenIncomeCategory,
                                    [typed] { Form9->setFilter(typed); });
    });
    for (DataGrid* grid : {DBGridEh5, DBGridEh9}) {
        // Delete pressed on these two grids is handled in eventFilter.
        grid->installEventFilter(this);
        // Enter on an edited row saves it as "修改" does.
        connect(grid, &DataGrid::saveRequested, this, [this, grid] {
            // Only the grid on the front tab saves, so Enter in a hidden grid does nothing.
            if (grid == shownResultGrid())
                guard(this, [this] { SpeedButton5Click(); });
        });
    }
}

// Each grid is bound to its own query. Until this runs, dataset() on a grid may be null, which the
// tool bar handlers check for.
void QueryPage::connectDataModule() {
    DBGridEh5->setDataset(DM->ADOQchaxun);
    DBGridEh9->setDataset(DM->ADOQschaxun);
    DBGridEh2->setDataset(DM->ADOQscinome);
    DBGridEh3->setDataset(DM->ADOQzincome);
}

// Showing the page runs its own show handler, then that of the result tab in front.
void QueryPage::queryPageShown() {
    guard(this, [this] {
        // The page's handler runs first, then the front tab's handler fills or locks the filter
        // boxes.
        cxTabSheet4Show();
        resultTabShow(cxPageControl3->currentIndex());
    });
}

// Every showing of the page puts both dates back to today and refills the grids' pick lists from
// the dictionaries.
void QueryPage::cxTabSheet4Show() {
    DateTimePicker1->setDate(Periods::today());
    DateTimePicker2->setDate(Periods::today());
    fillPickLists();
}

// The true argument picks the expense lists and false picks the income lists. People are shared by
// both grids.
void QueryPage::fillPickLists() {
    PickLists::fillPeople({DBGridEh5, DBGridEh9});
    PickLists::fillMethods({DBGridEh5}, true);
    PickLists::fillMethods({DBGridEh9}, false);
    PickLists::fillNotes({DBGridEh5}, true);
    PickLists::fillNotes({DBGridEh9}, false);
}

// The two date check boxes exclude each other. For example, clicking 当月 on clears 所有日期 and
// disables the pickers, and clicking it off again re-enables them.
void QueryPage::CheckBox2Click() {
    CheckBox1->setChecked(false);
    DateTimePicker1->setEnabled(!CheckBox2->isChecked());
    DateTimePicker2->setEnabled(!CheckBox2->isChecked());
}

// This mirrors CheckBox2Click: the pickers are enabled only while neither box is checked.
void QueryPage::CheckBox1Click() {
    CheckBox2->setChecked(false);
    DateTimePicker1->setEnabled(!CheckBox1->isChecked());
    DateTimePicker2->setEnabled(!CheckBox1->isChecked());
}

bool QueryPage::eventFilter(QObject* watched, QEvent* event) {
    // Delete acts on the grid that has the keyboard; in a cell editor it edits the text.
    if (event->type() == QEvent::KeyPress && (watched == DBGridEh5 || watched == DBGridEh9)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out so both Delete keys count. Delete with Shift, Ctrl or
        // Alt is left to the grid.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            guard(this, [this] { SpeedButton4Click(); });
            // Consuming the key keeps the grid's own Delete handling from running as well.
            return true;
        }
    }
    // A press on another result tab first leaves the pending edit; when the user goes back to it, the click is
    // dropped.
    if (cxPageControl3 && watched == cxPageControl3->tabBar() &&
        GridEdit::tabPressDropped(this, cxPageControl3->tabBar(), event, [this] { return leaveQueryEdits(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QueryPage::resultTabChanged(int index) {
    // A change to the tab already recorded needs no work.
    if (index == m_resultTab)
        return;
    if (!leaveQueryEdits()) {
        // Blocking signals keeps the switch back from running this handler again. The tab stays
        // where its edit is pending.
        const QSignalBlocker block(cxPageControl3);
        cxPageControl3->setCurrentIndex(m_resultTab);
        return;
    }
    // The old tab is unlocked before the new tab's show handler runs. For example, going from
    // Detail to Balance unlocks the four boxes in cxTabSheet2Hide, then cxTabSheet3Show resets and
    // locks them again.
    if (QueryFilter::Tab(m_resultTab) == QueryFilter::Tab::Detail)
        cxTabSheet2Hide();
    else if (QueryFilter::Tab(m_resultTab) == QueryFilter::Tab::Balance)
        cxTabSheet3Hide();
    m_resultTab = index;
    resultTabShow(index);
    // The tab's rows stay what its last query found; the filters shown say which query that was.
    const auto last = m_lastQuery.constFind(index);
    // A tab that has not been queried yet keeps whatever filters are showing.
    if (last != m_lastQuery.constEnd())
        showQueryControls(*last);
}

void QueryPage::resultTabShow(int index) {
    switch (QueryFilter::Tab(index)) {
    case QueryFilter::Tab::Expenses:
        cxTabSheet37Show();
        break;
    case QueryFilter::Tab::Incomes:
        cxTabSheet48Show();
        break;
    case QueryFilter::Tab::Detail:
        cxTabSheet2Show();
        break;
    case QueryFilter::Tab::Balance:
        cxTabSheet3Show();
        break;
    }
}

namespace {

// Clearing drops the typed text as well. The start text goes back first and becomes the current
// entry.
void fillBox(QComboBox* box, const QString& startText, const QStringList& values) {
    box->clear();
    box->addItem(startText);
    box->addItems(values);
}

// The filter lists of the expense tab, or of the income tab.
void fillFilterLists(QueryPage& w, bool expenses) {
    using Dictionaries::Dict;
    // The method, category and note lists come from the dictionaries of the chosen side.
    const auto entries = [](Dict d) { return Dictionaries::entries(DM->ADOCon, d); };
    // People come from the xingming column of ADOQpeopledrop, the same list for both tabs.
    fillBox(w.ComboBox1, QueryFilter::allPeople(), ColumnReader::read(*DM->ADOQpeopledrop, QStringLiteral("xingming")));
    fillBox(w.ComboBox9, QueryFilter::allMethods(), entries(expenses ? Dict::ExpenseMethods : Dict::IncomeMethods));
    fillBox(w.ComboBox2, QueryFilter::allCategories(),
            entries(expenses ? Dict::ExpenseCategories : Dict::IncomeCategories));
    fillBox(w.ComboBox4, QueryFilter::allNotes(), entries(expenses ? Dict::ExpenseNotes : Dict::IncomeNotes));
    w.ComboBox1->setCurrentText(QueryFilter::allPeople());
    w.ComboBox2->setCurrentText(QueryFilter::allCategories());
    // The item box is not refilled here; its list is rebuilt on each drop-down from the category
    // chosen then.
    w.ComboBox3->setCurrentText(QueryFilter::allItems());
    w.ComboBox4->setCurrentText(QueryFilter::allNotes());
    w.ComboBox9->setCurrentText(QueryFilter::allMethods());
}

// On the detail and balance tabs only the date and person filters count.
void lockRecordFilters(QueryPage& w, bool locked) {
    // Locking first resets the four boxes to their "all" texts, so a hidden filter cannot narrow
    // the detail or balance query.
    if (locked) {
        w.ComboBox2->setCurrentText(QueryFilter::allCategories());
        w.ComboBox3->setCurrentText(QueryFilter::allItems());
        w.ComboBox4->setCurrentText(QueryFilter::allNotes());
        w.ComboBox9->setCurrentText(QueryFilter::allMethods());
    }
    for (QComboBox* box : {w.ComboBox2, w.ComboBox3, w.ComboBox4, w.ComboBox9})
        box->setEnabled(!locked);
}

} // namespace

void QueryPage::cxTabSheet37Show() {
    fillFilterLists(*this, true);
}

void QueryPage::cxTabSheet48Show() {
    fillFilterLists(*this, false);
}

// The detail tab locks the record filters, and cxTabSheet2Hide unlocks them when resultTabChanged
// leaves the tab.
void QueryPage::cxTabSheet2Show() {
    lockRecordFilters(*this, true);
}

void QueryPage::cxTabSheet2Hide() {
    lockRecordFilters(*this, false);
}

void QueryPage::cxTabSheet3Show() {
    lockRecordFilters(*this, true);
}

void QueryPage::cxTabSheet3Hide() {
    lockRecordFilters(*this, false);
}

void QueryPage::ComboBox3DropDown() {
    // The text typed into the box stays; only its list is new.
    const QString typed = ComboBox3->currentText();
    // The item list depends on the front tab and on the category text at the moment of the
    // drop-down.
    const QStringList items =
        QueryFilter::itemList(DM->ADOCon, QueryFilter::Tab(cxPageControl3->currentIndex()), ComboBox2->currentText());
    ComboBox3->clear();
    ComboBox3->addItems(items);
    ComboBox3->setCurrentText(typed);
}

// Only the dates and the five boxes are reset. The date check boxes and the pickers' enabled state
// stay as they are.
void QueryPage::BitBtn11Click() {
    DateTimePicker1->setDate(Periods::today());
    DateTimePicker2->setDate(Periods::today());
    ComboBox1->setCurrentText(QueryFilter::allPeople());
    ComboBox2->setCurrentText(QueryFilter::allCategories());
    ComboBox3->setCurrentText(QueryFilter::allItems());
    ComboBox4->setCurrentText(QueryFilter::allNotes());
    ComboBox9->setCurrentText(QueryFilter::allMethods());
}

void QueryPage::BitBtn10Click() {
    // The rows about to be replaced may hold an edit: it is stored first, or the query waits for it.
    if (!leaveQueryEdits())
        return;
    // The dates are compared only while the pickers are enabled. With 当月 or 所有日期 checked, the
    // pickers' dates play no part in the query.
    if (DateTimePicker1->isEnabled() && DateTimePicker1->date() > DateTimePicker2->date()) {
        // An empty result would look like a period without records.
        MsgBox::warning(this, QStringLiteral("开始日期不能晚于结束日期！"));
        DateTimePicker1->setFocus();
        return;
    }
    // The controls are read once, so the footers, the SQL and the remembered query all agree.
    const QueryFilter::Controls c = queryControls();
    DataGrid* grid = shownResultGrid();
    // Footer texts are keyed by column index and go to the grid on the front tab only.
    const QMap<int, QString> footers = QueryFilter::footerTexts(c);
    for (auto it = footers.begin(); it != footers.end(); ++it)
        grid->setFooterText(it.key(), it.value());
    const QString sql = QueryFilter::statement(c);
    Dataset* ds = grid->dataset();
    // The SQL is replaced while the dataset is closed, and reopening runs the new statement.
    ds->close();
    ds->setSql(sql);
    ds->open();
    // One entry is kept per tab, replacing any earlier one; resultTabChanged restores it when the
    // user returns to that tab.
    m_lastQuery.insert(int(c.tab), c);
}

QueryFilter::Controls QueryPage::queryControls() const {
    QueryFilter::Controls c;
    c.currentMonth = CheckBox2->isChecked();
    c.allDates = CheckBox1->isChecked();
    // The pickers' enabled state is stored as well, because showQueryControls sets the check boxes
    // without emitting clicked, so their handlers do not run.
    c.pickersEnabled = DateTimePicker1->isEnabled();
    c.from = DateTimePicker1->date();
    c.to = DateTimePicker2->date();
    c.person = ComboBox1->currentText();
    c.method = ComboBox9->currentText();
    c.category = ComboBox2->currentText();
    c.item = ComboBox3->currentText();
    c.note = ComboBox4->currentText();
    c.tab = QueryFilter::Tab(cxPageControl3->currentIndex());
    return c;
}

void QueryPage::showQueryControls(const QueryFilter::Controls& c) {
    CheckBox2->setChecked(c.currentMonth);
    CheckBox1->setChecked(c.allDates);
    DateTimePicker1->setEnabled(c.pickersEnabled);
    DateTimePicker2->setEnabled(c.pickersEnabled);
    DateTimePicker1->setDate(c.from);
    DateTimePicker2->setDate(c.to);
    ComboBox1->setCurrentText(c.person);
    // The detail and balance tabs hold these at 所有…: their own state wins there.
    if (ComboBox2->isEnabled()) {
        ComboBox9->setCurrentText(c.method);
        ComboBox2->setCurrentText(c.category);
        ComboBox3->setCurrentText(c.item);
        ComboBox4->setCurrentText(c.note);
    }
}

// Balance and any index outside the four, such as -1 with no tabs, fall through to DBGridEh3.
DataGrid* QueryPage::shownResultGrid() const {
    switch (QueryFilter::Tab(cxPageControl3->currentIndex())) {
    case QueryFilter::Tab::Expenses:
        return DBGridEh5;
    case QueryFilter::Tab::Incomes:
        return DBGridEh9;
    case QueryFilter::Tab::Detail:
        return DBGridEh2;
    case QueryFilter::Tab::Balance:
        break;
    }
    return DBGridEh3;
}

bool QueryPage::leaveQueryEdits() {
    // The && short-circuits: if the expense grid keeps its edit, the income grid is not asked.
    // Only these two grids can be edited.
    return GridEdit::leaveGridEdit(DBGridEh5) && GridEdit::leaveGridEdit(DBGridEh9);
}

// An empty filter opens the picker on every item, unlike a pick request, which passes the typed
// text.
void QueryPage::DBGridEh5Columns6EditButtonClick() {
    GridEdit::writePickerChoice(DBGridEh5, Form2, DM->ChosenExpenseItem, DM->ChosenExpenseCategory,
                                [] { Form2->setFilter({}); });
}

void QueryPage::DBGridEh9Columns6EditButtonClick() {
    GridEdit::writePickerChoice(DBGridEh9, Form9, DM->ChosenIncomeItem, DM->ChosenIncomeCategory,
                                [] { Form9->setFilter({}); });
}

void QueryPage::DBGridEh5DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column) {
    DrawRecordNumber(*DBGridEh5, column, rect, *painter, row);
}

void QueryPage::DBGridEh9DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column) {
    DrawRecordNumber(*DBGridEh9, column, rect, *painter, row);
}

// An expense row's signed amount in red.
void QueryPage::DBGridEh2DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column) {
    DrawRecordNumber(*DBGridEh2, column, rect, *painter, row);
    Dataset* ds = DBGridEh2->dataset();
    // Only the moneyy cell of an open dataset is recoloured; every other cell keeps the default
    // drawing.
    if (column != DBGridEh2->columnOfField(QStringLiteral("moneyy")) || !ds || !ds->isOpen())
        return;
    bool integer = false;
    // The flag is read from the dataset row, since its column is hidden. A non-integer or any
    // value other than -1 leaves the amount uncoloured.
    const int flag = ds->textAt(row, ds->fieldIndex(QStringLiteral("flag"))).toInt(&integer);
    if (integer && flag == -1)
        repaintRed(*DBGridEh2, painter, rect, row, column);
}

// A negative balance in red.
void QueryPage::DBGridEh3DrawColumnCell(QPainter* painter, const QRect& rect, int row, int column) {
    DrawRecordNumber(*DBGridEh3, column, rect, *painter, row);
    Dataset* ds = DBGridEh3->dataset();
    // Only the tt column is checked; the income and expense columns keep their set colours.
    if (column != DBGridEh3->columnOfField(QStringLiteral("tt")) || !ds || !ds->isOpen())
        return;
    // Negative as shown: a balance a hair below zero reads "￥0.00" and is no loss.
    if (Format::shownValue(ds->valueAt(row, ds->fieldIndex(QStringLiteral("tt"))).toDouble(), 2) < 0)
        repaintRed(*DBGridEh3, painter, rect, row, column);
}

// Reruns each open query in place after records change elsewhere.
void QueryPage::reloadResults() {
    const struct {
        Dataset* ds;
        DataGrid* grid;
    } results[] = {{DM->ADOQchaxun, DBGridEh5},
                   {DM->ADOQschaxun, DBGridEh9},
                   {DM->ADOQscinome, DBGridEh2},
                   {DM->ADOQzincome, DBGridEh3}};
    for (const auto& r : results) {
        // A closed dataset has never been queried and stays closed. A grid whose pending edit
        // cannot be left keeps its current rows.
        if (!r.ds->isOpen() || !GridEdit::leaveGridEdit(r.grid))
            continue;
        // Closing and reopening reruns the SQL that the last query set.
        r.ds->close();
        r.ds->open();
    }
}
