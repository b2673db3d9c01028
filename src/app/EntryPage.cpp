// The entry page of the main window: period tabs, the expense and income grids, the day bars.
#include "EntryPage.h"
#include "DataGrid.h"
#include "DayBar.h"
#include "DayShares.h"
#include "EntryColumns.h"
#include "Format.h"
#include "GridEdit.h"
#include "Guard.h"
#include "MsgBox.h"
#include "Periods.h"
#include "PickLists.h"
#include "SummaryTab.h"
#include "TDM.h"
#include "TForm2.h"
#include "TForm6.h"
#include "TForm9.h"
#include "UndoButton.h"

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int FullBarHeight = 72;
constexpr int LowBarHeight = 34;
constexpr int GridRowsWanted = 10; // rows the expense or income grid shows at least, when the screen allows
constexpr int ItemColumn = 6;

QToolButton* toolButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(84);
    b->setMinimumHeight(28);
    b->setAccessibleName(b->text());
    return b;
}

// Lets the page repaint while a long refresh goes on; user input waits, so no handler starts in between.
void letWindowRepaint() {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

EntryPage::EntryPage(QWidget* parent) : QWidget(parent) {
    QWidget* page = this;
    setObjectName(QStringLiteral("cxTabSheet1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    buildEntryToolbar(page);
    buildDayBars(page);
    buildPeriodTabs(page);
    column->addWidget(Panel10);
    column->addWidget(Panel16);
    column->addWidget(cxPageControl2);

    cxPageControl6 = new QTabWidget(page);
    cxPageControl6->setObjectName(QStringLiteral("cxPageControl6"));
    cxTabSheet45 = new QWidget(cxPageControl6);
    cxTabSheet45->setObjectName(QStringLiteral("cxTabSheet45"));
    cxTabSheet46 = new QWidget(cxPageControl6);
    cxTabSheet46->setObjectName(QStringLiteral("cxTabSheet46"));
    DBGridEh1 = new DataGrid(cxTabSheet45);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAccessibleName(QStringLiteral("支出记录"));
    DBGridEh8 = new DataGrid(cxTabSheet46);
    DBGridEh8->setObjectName(QStringLiteral("DBGridEh8"));
    DBGridEh8->setAccessibleName(QStringLiteral("收入记录"));
    for (auto [sheet, grid] : {std::pair{cxTabSheet45, DBGridEh1}, std::pair{cxTabSheet46, DBGridEh8}}) {
        grid->horizontalHeader()->setStretchLastSection(true); // the note takes the rest of the width
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
    }
    FirstStartHint1 = buildFirstStartHint(DBGridEh1, QStringLiteral("FirstStartHint1"), true);
    FirstStartHint8 = buildFirstStartHint(DBGridEh8, QStringLiteral("FirstStartHint8"), false);
    cxPageControl6->addTab(cxTabSheet45, QStringLiteral("支出"));
    cxPageControl6->addTab(cxTabSheet46, QStringLiteral("收入"));
    cxPageControl6->setAccessibleName(QStringLiteral("支出或收入"));
    cxPageControl6->tabBar()->installEventFilter(this);

    cxPageControl7 = new QTabWidget(page);
    cxPageControl7->setObjectName(QStringLiteral("cxPageControl7"));
    cxTabSheet47 = new SummaryTab(cxPageControl7);

    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QStringLiteral("entrySplitter"));
    splitter->addWidget(cxPageControl6);
    splitter->addWidget(cxPageControl7);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    column->addWidget(splitter, 1);
    m_entrySplitter = splitter;
    installEventFilter(this);
    DateTimePicker3->setDate(Periods::sameDayPreviousMonth(Periods::today()));
    connectEntryPage();
}

// Shown in an entry grid while the file holds no record at all: what to do first, and a way to do it.
QWidget* EntryPage::buildFirstStartHint(DataGrid* grid, const QString& name, bool expenses) {
    auto* hint = new QFrame(grid->viewport());
    hint->setObjectName(name);
    hint->setFrameShape(QFrame::StyledPanel);
    hint->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(hint);
    l->setContentsMargins(16, 12, 16, 12);
    const QString w = expenses ? QStringLiteral("支出") : QStringLiteral("收入");
    auto* text = new QLabel(QStringLiteral("这里还没有任何记录。第一次使用时：\n"
                                           "1. 点击“快速录入”，先添加%1人、%2方式和%1类别（以及类别下的项目）；\n"
                                           "2. 然后在那里录入第一条记录，或回到这里点击“增加”。")
                                .arg(w, expenses ? QStringLiteral("支付") : QStringLiteral("收入")),
                            hint);
    text->setWordWrap(true);
    l->addWidget(text);
    auto* open = new QPushButton(QStringLiteral("打开快速录入"), hint);
    open->setObjectName(name + QStringLiteral("Button"));
    open->setToolTip(QStringLiteral("打开“快速录入”窗口"));
    l->addWidget(open, 0, Qt::AlignLeft);
    hint->setAccessibleName(QStringLiteral("第一次使用"));
    hint->setAccessibleDescription(text->text());
    connectGuarded(open, &QPushButton::clicked, this, &EntryPage::SpeedButton10Click);
    grid->viewport()->installEventFilter(this);
    hint->hide();
    return hint;
}

// The hint shows in an empty grid of a file without records, and goes once a row (even a new one) is there.
void EntryPage::updateFirstStartHints() {
    bool empty = false;
    guard(this, [&] { empty = DM && !DM->hasRecords(); });
    for (auto [grid, hint] : {std::pair{DBGridEh1, FirstStartHint1}, std::pair{DBGridEh8, FirstStartHint8}}) {
        hint->setVisible(empty && grid->model()->rowCount() == 0);
        placeFirstStartHint(grid, hint);
    }
}

void EntryPage::placeFirstStartHint(DataGrid* grid, QWidget* hint) {
    const QRect area = grid->viewport()->rect();
    const int width = std::min(area.width() - 16, 560);
    const int height =
        std::min(hint->heightForWidth(width) > 0 ? hint->heightForWidth(width) : hint->sizeHint().height(),
                 std::max(0, area.height() - 8));
    hint->setGeometry(area.left() + 8, area.top() + 8, std::max(0, width), height);
}

void EntryPage::buildEntryToolbar(QWidget* page) {
    Panel10 = new QWidget(page);
    Panel10->setObjectName(QStringLiteral("Panel10"));
    auto* row = new QHBoxLayout(Panel10);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    SpeedButton1 = toolButton(Panel10, "SpeedButton1", "增加");
    SpeedButton2 = toolButton(Panel10, "SpeedButton2", "删除");
    SpeedButton3 = toolButton(Panel10, "SpeedButton3", "修改 / 保存");
    SpeedButton10 = toolButton(Panel10, "SpeedButton10", "快速录入");
    SpeedButton11 = toolButton(Panel10, "SpeedButton11", "刷新收支汇总");
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton10, SpeedButton11})
        row->addWidget(b);
    UndoButton1 = makeUndoButton(Panel10, QStringLiteral("UndoButton1"));
    row->addWidget(UndoButton1);
    row->addStretch(1);
}

void EntryPage::buildDayBars(QWidget* page) {
    Panel16 = new QWidget(page);
    Panel16->setObjectName(QStringLiteral("Panel16"));
    Panel16->setFixedHeight(FullBarHeight);
    for (int i = 1; i <= 32; ++i) {
        auto* bar = new DayBar(Panel16);
        bar->setObjectName(QStringLiteral("cxProgressBar%1").arg(i));
        dayBars.append(bar);
    }
    dayBars[0]->setPosition(100); // the whole month, never changed
    dayBars[0]->setToolTip(QStringLiteral("本月"));
    dayBars[0]->setAccessibleName(QStringLiteral("本月"));
    for (int day = 1; day <= 31; ++day)
        dayBars[day]->setAccessibleName(QStringLiteral("%1日").arg(day));

    Panel25 = new QWidget(Panel16);
    Panel25->setObjectName(QStringLiteral("Panel25"));
    auto* l = new QHBoxLayout(Panel25);
    l->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(QStringLiteral("月份"), Panel25);
    l->addWidget(label);
    DateTimePicker3 = new QDateEdit(Panel25);
    DateTimePicker3->setObjectName(QStringLiteral("DateTimePicker3"));
    DateTimePicker3->setAccessibleName(QStringLiteral("月份"));
    label->setBuddy(DateTimePicker3);
    DateTimePicker3->setDisplayFormat(QStringLiteral("yyyy-M"));
    DateTimePicker3->setCalendarPopup(false);
    DateTimePicker3->setCurrentSection(QDateTimeEdit::MonthSection);
    DateTimePicker3->setMinimumWidth(110);
    l->addWidget(DateTimePicker3);
    Panel25->setAutoFillBackground(true);
    Panel25->hide();
    Panel16->installEventFilter(this);
}

void EntryPage::buildPeriodTabs(QWidget* page) {
    cxPageControl2 = new QTabWidget(page);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    // On a narrow screen the row scrolls (the bars above follow their tabs) instead of widening the window.
    cxPageControl2->setUsesScrollButtons(true);
    cxPageControl2->tabBar()->setExpanding(false);
    cxPageControl2->setAccessibleName(QStringLiteral("期间"));
    // The chosen period stands out plainly: filled, bold, white on blue.
    cxPageControl2->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 3px 5px; min-width: 18px; border: 1px solid #a8b8cc; border-bottom: none;"
        " background: #eef2f7; color: #1d2b3a; }"
        "QTabBar::tab:hover { background: #dde7f3; }"
        "QTabBar::tab:selected { background: #2f6db5; color: white; font-weight: bold; border-color: #2f6db5; }"));
    const auto addTab = [this](const QString& name, const QString& caption) {
        auto* sheet = new QWidget(cxPageControl2);
        sheet->setObjectName(name);
        cxPageControl2->addTab(sheet, caption);
    };
    addTab(QStringLiteral("cxTabSheet5"), QStringLiteral("本月"));
    for (int day = 1; day <= 31; ++day)
        addTab(QStringLiteral("cxTabSheet%1").arg(day + 5), QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')));
    addTab(QStringLiteral("cxTabSheet44"), QStringLiteral("自定义月份"));
    // Tabs only: the row carries no content of its own.
    cxPageControl2->setFixedHeight(cxPageControl2->tabBar()->sizeHint().height());
    cxPageControl2->tabBar()->installEventFilter(this);
}

// Each bar stands above its period tab.
void EntryPage::layoutDayBars() {
    QTabBar* tabs = cxPageControl2->tabBar();
    const int h = Panel16->height();
    for (int i = 0; i < dayBars.size(); ++i) {
        const QRect tab = tabs->tabRect(i);
        const QPoint at = Panel16->mapFrom(this, tabs->mapTo(this, tab.topLeft()));
        const int w = std::min(22, tab.width() - 4);
        dayBars[i]->setGeometry(at.x() + (tab.width() - w) / 2, 2, w, h - 4);
    }
    const QRect custom = tabs->tabRect(CustomMonthTab);
    const QPoint at = Panel16->mapFrom(this, tabs->mapTo(this, custom.topLeft()));
    const QSize size = Panel25->sizeHint();
    Panel25->setGeometry(std::max(0, std::min(at.x(), Panel16->width() - size.width())), (h - size.height()) / 2,
                         size.width(), size.height());
}

// A low window (a small screen, large scaling) keeps the grid at ten rows or more: the bars get lower and the
// summary below the grid folds away; the user can still drag it open. A taller window gives both back.
void EntryPage::fitEntryPageHeight() {
    DataGrid* grid = DBGridEh1;
    const int rows = grid->verticalHeader()->defaultSectionSize() * GridRowsWanted;
    const int gridChrome = grid->horizontalHeader()->sizeHint().height() +
                           grid->verticalHeader()->defaultSectionSize() +
                           cxPageControl6->tabBar()->sizeHint().height() + 2 * grid->frameWidth() + 8;
    const int above = Panel10->sizeHint().height() + cxPageControl2->height() + 12;
    const int summary = cxPageControl7->minimumSizeHint().height() + m_entrySplitter->handleWidth();
    const int height = this->height();
    const bool low = height < above + FullBarHeight + rows + gridChrome + summary + 60;
    Panel16->setFixedHeight(low ? LowBarHeight : FullBarHeight);
    const bool fold = height < above + LowBarHeight + rows + gridChrome + summary;
    const QList<int> sizes = m_entrySplitter->sizes();
    if (fold && sizes.value(1) > 0) {
        m_summaryFolded = true;
        m_entrySplitter->setSizes({sizes.value(0) + sizes.value(1), 0});
    } else if (!fold && m_summaryFolded) {
        m_summaryFolded = false;
        const int total = sizes.value(0) + sizes.value(1);
        m_entrySplitter->setSizes({total * 3 / 4, total - total * 3 / 4});
    }
}

bool EntryPage::eventFilter(QObject* watched, QEvent* event) {
    // Delete acts on the grid that has the keyboard; in a cell editor it edits the text.
    if (event->type() == QEvent::KeyPress && (watched == DBGridEh1 || watched == DBGridEh8)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            guard(this, [this] { SpeedButton2Click(); });
            return true;
        }
    }
    if (watched == this && event->type() == QEvent::Resize)
        fitEntryPageHeight();
    if (event->type() == QEvent::Resize) {
        if (watched == DBGridEh1->viewport())
            placeFirstStartHint(DBGridEh1, FirstStartHint1);
        else if (watched == DBGridEh8->viewport())
            placeFirstStartHint(DBGridEh8, FirstStartHint8);
    }
    // The tab row scrolls without an event of its own: the bars follow whenever it repaints.
    if ((watched == Panel16 || watched == cxPageControl2->tabBar()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Move ||
         event->type() == QEvent::LayoutRequest || event->type() == QEvent::Paint))
        layoutDayBars();
    // A click on another tab that would leave the entry grids' records first leaves their pending edit,
    // while the grid and its editor are still on screen; when the user goes back to the edit, the click is
    // dropped.
    if ((watched == cxPageControl2->tabBar() || watched == cxPageControl6->tabBar()) &&
        GridEdit::tabPressDropped(this, static_cast<QTabBar*>(watched), event, [this] { return leaveEntryEdits(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void EntryPage::connectEntryPage() {
    connectGuarded(SpeedButton1, &QToolButton::clicked, this, &EntryPage::SpeedButton1Click);
    connectGuarded(SpeedButton2, &QToolButton::clicked, this, &EntryPage::SpeedButton2Click);
    connectGuarded(SpeedButton3, &QToolButton::clicked, this, &EntryPage::SpeedButton3Click);
    connectGuarded(SpeedButton10, &QToolButton::clicked, this, &EntryPage::SpeedButton10Click);
    connectGuarded(SpeedButton11, &QToolButton::clicked, this, &EntryPage::SpeedButton11Click);
    connectGuarded(cxPageControl2, &QTabWidget::currentChanged, this, &EntryPage::periodChanged);
    connectGuarded(cxPageControl6, &QTabWidget::currentChanged, this, &EntryPage::subTabChanged);
    m_pickerDate = DateTimePicker3->date();
    for (DataGrid* grid : {DBGridEh1, DBGridEh8})
        grid->installEventFilter(this);
    connectGuarded(DateTimePicker3, &QDateEdit::dateChanged, this, &EntryPage::pickerMonthChanged);
    connectGuarded(DBGridEh1, &DataGrid::editButtonClicked, this, [this](int column) {
        if (column == ItemColumn)
            DBGridEh1Columns6EditButtonClick();
    });
    connectGuarded(DBGridEh8, &DataGrid::editButtonClicked, this, [this](int column) {
        if (column == ItemColumn)
            DBGridEh8Columns6EditButtonClick();
    });
    // The category and item cells by keyboard: the picker opens with what was typed as its filter.
    connectGuarded(DBGridEh1, &DataGrid::pickRequested, this, [this](int, const QString& typed) {
        GridEdit::writePickerChoice(DBGridEh1, Form2, DM->ChosenExpenseItem, DM->ChosenExpenseCategory,
                                    [typed] { Form2->setFilter(typed); });
    });
    connectGuarded(DBGridEh8, &DataGrid::pickRequested, this, [this](int, const QString& typed) {
        GridEdit::writePickerChoice(DBGridEh8, Form9, DM->ChosenIncomeItem, DM->ChosenIncomeCategory,
                                    [typed] { Form9->setFilter(typed); });
    });
    // Enter on a record ready to be stored saves it as "修改 / 保存" does; on a new record not filled in yet it
    // only confirms the cell, and typing goes on.
    for (DataGrid* grid : {DBGridEh1, DBGridEh8})
        connectGuarded(grid, &DataGrid::saveRequested, this, [this, grid] {
            if (grid == shownEntryGrid() && grid->rowCheck().isEmpty())
                SpeedButton3Click();
        });
}

void EntryPage::connectDataModule() {
    DBGridEh1->setColumns(entryColumns(true));
    DBGridEh1->setDataset(DM->ADOQ);
    DBGridEh8->setColumns(entryColumns(false));
    DBGridEh8->setDataset(DM->ADOQincom);
    DBGridEh1->rowCheck = [] { return missingParts(*DM->ADOQ, true); };
    DBGridEh8->rowCheck = [] { return missingParts(*DM->ADOQincom, false); };
    for (DataGrid* grid : {DBGridEh1, DBGridEh8}) {
        QAbstractItemModel* model = grid->model();
        connect(model, &QAbstractItemModel::modelReset, this, &EntryPage::updateFirstStartHints);
        connect(model, &QAbstractItemModel::rowsInserted, this, &EntryPage::updateFirstStartHints);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &EntryPage::updateFirstStartHints);
    }
    // The bars follow a saved record; a failed refresh shows its own error and leaves the save a success.
    connect(DM, &TDM::recordsChanged, this, [this](Codes::Kind kind) {
        guard(this, [this, kind] {
            if (kind == Codes::Kind::Expense)
                RefreshExpenseDayBars();
            else
                RefreshIncomeDayBars();
        });
    });
}

bool EntryPage::leaveEntryEdits() {
    return GridEdit::leaveGridEdit(DBGridEh1) && GridEdit::leaveGridEdit(DBGridEh8);
}

// Showing the page shows its active tabs again: lists refilled, the period reopened, the bars recomputed.
void EntryPage::entryPageShown() {
    guard(this, [this] {
        cxTabSheet1Show();
        periodTabShow(cxPageControl2->currentIndex());
        if (expenseShown())
            cxTabSheet45Show();
        else
            cxTabSheet46Show();
    });
}

QDate EntryPage::DayInCurrentMonth(int day) {
    return Periods::dayInCurrentMonth(day);
}

void EntryPage::activePeriod(QDate& begin, QDate& end) const {
    const int position = cxPageControl2->currentIndex();
    const QDate today = Periods::today();
    if (position <= 0) {
        begin = Periods::monthBegin(today);
        end = Periods::monthEnd(today);
    } else if (position < CustomMonthTab) {
        begin = end = DayInCurrentMonth(position);
    } else {
        begin = Periods::monthBegin(DateTimePicker3->date());
        end = Periods::monthEnd(DateTimePicker3->date());
    }
}

bool EntryPage::expenseShown() const {
    return cxPageControl6->currentWidget() == cxTabSheet45;
}

DataGrid* EntryPage::shownEntryGrid() const {
    if (cxPageControl6->currentWidget() == cxTabSheet45)
        return DBGridEh1;
    if (cxPageControl6->currentWidget() == cxTabSheet46)
        return DBGridEh8;
    return nullptr;
}

namespace {

void openRange(Dataset* ds, const QString& beginParam, const QString& endParam, const QDate& begin, const QDate& end) {
    ds->close();
    // A day the month does not have leaves the grid empty and closed to new records.
    if (begin == Format::sentinelDate())
        return;
    ds->setParam(beginParam, begin);
    ds->setParam(endParam, end);
    ds->open();
}

} // namespace

void EntryPage::OpenExpenseRange(const QDate& begin, const QDate& end) {
    openRange(DM->ADOQ, QStringLiteral("Pmonthbegin"), QStringLiteral("Pmonthend"), begin, end);
}

void EntryPage::OpenIncomeRange(const QDate& begin, const QDate& end) {
    openRange(DM->ADOQincom, QStringLiteral("Psmonthbegin"), QStringLiteral("Psmonthend"), begin, end);
}

void EntryPage::periodChanged(int position) {
    if (position == m_periodTab)
        return;
    if (!leaveEntryEdits()) {
        const QSignalBlocker block(cxPageControl2);
        cxPageControl2->setCurrentIndex(m_periodTab);
        return;
    }
    if (m_periodTab == CustomMonthTab)
        cxTabSheet44Hide();
    m_periodTab = position;
    periodTabShow(position);
}

void EntryPage::periodTabShow(int position) {
    if (position == CustomMonthTab) {
        Panel25->show();
        Panel25->raise();
        layoutDayBars();
    }
    // New records start in the period shown: today in this month, the day of a day tab, or the date of the
    // record current when the insert began in a month picked by the user.
    TDM::NewRecordDate newDate;
    if (position <= 0) {
        newDate.from = TDM::NewRecordDate::From::Today;
    } else if (position < CustomMonthTab) {
        newDate.from = TDM::NewRecordDate::From::Day;
        newDate.day = DayInCurrentMonth(position);
        if (newDate.day == Format::sentinelDate())
            newDate.missingDay = position;
    } else {
        newDate.from = TDM::NewRecordDate::From::CurrentRecord;
    }
    DM->newRecordDate = newDate;
    QDate begin, end;
    activePeriod(begin, end);
    if (expenseShown())
        OpenExpenseRange(begin, end);
    else
        OpenIncomeRange(begin, end);
}

void EntryPage::cxTabSheet44Hide() {
    Panel25->hide();
}

void EntryPage::pickerMonthChanged() {
    if (DateTimePicker3->date() == m_pickerDate)
        return;
    if (!leaveEntryEdits()) {
        const QSignalBlocker block(DateTimePicker3);
        DateTimePicker3->setDate(m_pickerDate);
        return;
    }
    m_pickerDate = DateTimePicker3->date();
    DateTimePicker3Change();
}

void EntryPage::DateTimePicker3Change() {
    // The expense grid follows the picked month whichever sub-tab is shown; the income grid keeps its
    // records until it is opened again.
    const QDate picked = DateTimePicker3->date();
    OpenExpenseRange(Periods::monthBegin(picked), Periods::monthEnd(picked));
}

void EntryPage::subTabChanged(int index) {
    if (index == m_subTab)
        return;
    if (!leaveEntryEdits()) {
        const QSignalBlocker block(cxPageControl6);
        cxPageControl6->setCurrentIndex(m_subTab);
        return;
    }
    m_subTab = index;
    if (expenseShown())
        cxTabSheet45Show();
    else
        cxTabSheet46Show();
}

void EntryPage::cxTabSheet45Show() {
    QDate begin, end;
    activePeriod(begin, end);
    OpenExpenseRange(begin, end);
    letWindowRepaint();
    RefreshExpenseDayBars();
}

void EntryPage::cxTabSheet46Show() {
    QDate begin, end;
    activePeriod(begin, end);
    OpenIncomeRange(begin, end);
    letWindowRepaint();
    RefreshIncomeDayBars();
}

void EntryPage::SpeedButton1Click() {
    DataGrid* grid = shownEntryGrid();
    if (!grid || !grid->dataset() || !grid->dataset()->isOpen())
        return;
    // The row being edited is saved first; a new row left unchanged goes, so "增加" twice adds one row.
    if (!GridEdit::leaveGridEdit(grid))
        return;
    grid->dataset()->append();
    // Typing starts in the date cell of the new row.
    grid->setCurrentIndex(grid->model()->index(grid->dataset()->currentRow(), grid->columnOfField("datee")));
    grid->setFocus();
}

void EntryPage::SpeedButton2Click() {
    DataGrid* grid = shownEntryGrid();
    if (!grid || !grid->dataset())
        return;
    Dataset* ds = grid->dataset();
    if (!ds->isOpen() || ds->isEmpty())
        return;
    const bool expenses = grid == DBGridEh1;
    const QString caption =
        expenses ? QStringLiteral("[ 支出录入 ]操作框提示你") : QStringLiteral("[ 收入录入 ]操作框提示你");
    const int selected = int(grid->selectedRows().size());
    if (selected == 0) {
        MsgBox::information(this, QStringLiteral("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"),
                            caption);
        return;
    }
    if (!MsgBox::question(this, GridEdit::deleteQuestion(grid, grid->selectedRows()), caption))
        return;
    if (!GridEdit::leaveGridEdit(grid))
        return;
    // All or none: when one record cannot be deleted, none is, and the grid shows them as the file holds them.
    guard(this, [&] {
        GridEdit::deleteRecords(grid, grid->selectedRows(), [&] {
            QDate begin, end;
            activePeriod(begin, end);
            expenses ? OpenExpenseRange(begin, end) : OpenIncomeRange(begin, end);
        });
    });
    grid->clearRowSelection();
    expenses ? RefreshExpenseDayBars() : RefreshIncomeDayBars();
}

void EntryPage::SpeedButton3Click() {
    DataGrid* grid = shownEntryGrid();
    if (!grid || !grid->commitEditor())
        return;
    Dataset* ds = grid->dataset();
    const bool expenses = grid == DBGridEh1;
    try {
        if (ds && ds->isOpen()) {
            if (ds->state() == Dataset::State::Insert && !ds->isModified()) {
                ds->cancel(); // nothing was typed into the new row: nothing to store
            } else {
                // A new record is stored whole or not at all.
                if (const QString missing = grid->rowCheck ? grid->rowCheck() : QString(); !missing.isEmpty()) {
                    MsgBox::warning(this, missing);
                    grid->setFocus();
                    return;
                }
                ds->post();
            }
        }
    } catch (const DbError& e) {
        // The edit stays in the grid for the user to mend.
        showError(this, e);
        return;
    }
    MsgBox::plain(this, expenses ? QStringLiteral("[ 支出录入 ] 数据修改或保存成功！")
                                 : QStringLiteral("[ 收入录入 ] 数据修改或保存成功！"));
}

void EntryPage::SpeedButton10Click() {
    // The quick-entry window appends through the entry datasets: the pending edit is settled first.
    if (!leaveEntryEdits())
        return;
    Form6->exec();
}

// The month of the picker on "自定义月份", otherwise the current month.
void EntryPage::SpeedButton11Click() {
    const QDate month = cxPageControl2->currentIndex() == CustomMonthTab ? DateTimePicker3->date() : Periods::today();
    cxTabSheet47->RefreshIncomeExpenseSummary(Periods::monthBegin(month), Periods::monthEnd(month));
}

void EntryPage::cxTabSheet1Show() {
    fillPickLists();
    letWindowRepaint();
}

void EntryPage::fillPickLists() {
    PickLists::fillPeople({DBGridEh1, DBGridEh8});
    PickLists::fillMethods({DBGridEh1}, true);
    PickLists::fillNotes({DBGridEh1}, true);
    PickLists::fillMethods({DBGridEh8}, false);
    PickLists::fillNotes({DBGridEh8}, false);
}

DayBar* EntryPage::dayBar(int number) const {
    // The list holds the bars in the order of their names; a search of the window's children by name on every
    // refresh cost more than the statement that fills them.
    return number >= 1 && number <= dayBars.size() ? dayBars[number - 1] : nullptr;
}

void EntryPage::RefreshExpenseDayBars() {
    refreshDayBars(true);
}

void EntryPage::RefreshIncomeDayBars() {
    refreshDayBars(false);
}

// Each day's share of the current month's total, in percent, on bars 2 to 32.
void EntryPage::refreshDayBars(bool expenses) {
    QList<QDate> days;
    for (int day = 1; day <= 31; ++day)
        days << DayInCurrentMonth(day);
    const QList<double> sums = DayShares::daySums(*DM, expenses, days);
    const double total = DayShares::monthTotal(days, sums, Periods::today());
    if (total == 0) {
        // The hints keep the shares of the previous refresh.
        for (int bar = 2; bar <= 32; ++bar) {
            dayBar(bar)->setPosition(0);
            dayBar(bar)->setShowText(false);
        }
        letWindowRepaint();
        return;
    }
    for (int day = 1; day <= 31; ++day) {
        const DayShares::Share share = DayShares::share(sums[day - 1], total);
        DayBar* bar = dayBar(day + 1);
        bar->setPosition(share.position);
        bar->setToolTip(share.hint);
        bar->setShowText(share.showText);
    }
    // One statement read every day, so the bars are filled together and the page repaints once, not 31 times.
    letWindowRepaint();
}

void EntryPage::DBGridEh1Columns6EditButtonClick() {
    GridEdit::writePickerChoice(DBGridEh1, Form2, DM->ChosenExpenseItem, DM->ChosenExpenseCategory,
                                [] { Form2->setFilter({}); });
}

void EntryPage::DBGridEh8Columns6EditButtonClick() {
    GridEdit::writePickerChoice(DBGridEh8, Form9, DM->ChosenIncomeItem, DM->ChosenIncomeCategory,
                                [] { Form9->setFilter({}); });
}

void EntryPage::reopenEntryDataset(bool expenses) {
    Dataset* ds = expenses ? DM->ADOQ : DM->ADOQincom;
    // A dataset that is closed (a day the month does not have) stays closed.
    if (!ds->isOpen() || !GridEdit::leaveGridEdit(expenses ? DBGridEh1 : DBGridEh8))
        return;
    ds->close();
    ds->open();
}

void EntryPage::refreshAfterRecordsChanged() {
    reopenEntryDataset(true);
    reopenEntryDataset(false);
    // The bars show the sub-tab in view: expenses or incomes.
    refreshDayBars(expenseShown());
    updateFirstStartHints();
}
