// The quick-entry window: its two pages, showing and closing, and the save of a record.
#include "TForm6.h"

#include "CalcEdit.h"
#include "DictCombo.h"
#include "DictList.h"
#include "Format.h"
#include "Guard.h"
#include "MsgBox.h"
#include "Periods.h"
#include "TDM.h"
#include "TypeAhead.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

TForm6* Form6 = nullptr;

namespace {

// WideWidth holds both panels and NarrowWidth only the right one, which is RightPanelWidth wide;
// fitToScreen clamps either to the screen after taking TitleBarAllowance off its height.
constexpr int WideWidth = 917;
constexpr int NarrowWidth = 292;
constexpr int WindowHeight = 560;
constexpr int TitleBarAllowance = 32;
constexpr int RightPanelWidth = 250;

// The toggle shows HideLeftCaption while the left panel is visible and ShowLeftCaption while it is
// hidden.
const QString ShowLeftCaption = QStringLiteral("＝＞显示左栏");
const QString HideLeftCaption = QStringLiteral("＜＝隐藏左栏");

// Object names of one page's controls.
struct Names {
    // Each group lists, in member order, the list, field, add button, both group boxes, the
    // context menu and its delete and rename actions; caption is UTF-8 and titles the boxes,
    // tooltips and accessible names.
    const char *sheet, *left, *right, *calendar, *picker, *amount, *save, *ask, *report, *clearAfter, *counterPanel,
        *counter, *toggle;
    struct Group {
        const char *list, *field, *add, *listBox, *fieldBox, *menu, *deleteItem, *renameItem;
        const char* caption;
    } person, method, category, item, note;
    const char *calendarBox, *dateBox, *amountBox;
};

const Names ExpenseNames{
    "cxTabSheet1",
    "Panel1",
    "Panel2",
    "MonthCalendar1",
    "DateTimePicker1",
    "cxCalcEdit1",
    "BitBtn1",
    "CheckBox1",
    "CheckBox2",
    "CheckBox3",
    "Panel3",
    "Edit1",
    "SpeedButton1",
    {"ListBox2", "ComboBox1", "SpeedButton2", "GroupBox3", "GroupBox7", "PopupMenu1", "N1", "N10", "支出人"},
    {"ListBox5", "ComboBox4", "SpeedButton6", "GroupBox12", "GroupBox8", "PopupMenu5", "N5", "N11", "支付方式"},
    {"ListBox3", "ComboBox2", "SpeedButton3", "GroupBox4", "GroupBox9", "PopupMenu2", "N2", "N13", "支出类别"},
    {"ListBox4", "ComboBox3", "SpeedButton4", "GroupBox5", "GroupBox10", "PopupMenu3", "N3", "N15", "支出项目"},
    {"ListBox1", "ComboBox5", "SpeedButton5", "GroupBox2", "GroupBox11", "PopupMenu4", "N4", "N17", "备注"},
    "GroupBox1",
    "GroupBox6",
    "GroupBox13"};

// The income person group repeats the expense person menu names (PopupMenu1, N1, N10), so
// buildMenus finds that menu already made and both person lists share it.
const Names IncomeNames{
    "cxTabSheet2",
    "Panel6",
    "Panel4",
    "MonthCalendar2",
    "DateTimePicker2",
    "cxCalcEdit2",
    "BitBtn2",
    "CheckBox4",
    "CheckBox5",
    "CheckBox6",
    "Panel5",
    "Edit2",
    "SpeedButton7",
    {"ListBox7", "ComboBox6", "SpeedButton8", "GroupBox23", "GroupBox28", "PopupMenu1", "N1", "N10", "收入人"},
    {"ListBox10", "ComboBox10", "SpeedButton12", "GroupBox26", "GroupBox29", "PopupMenu6", "N6", "N12", "收入方式"},
    {"ListBox8", "ComboBox7", "SpeedButton9", "GroupBox24", "GroupBox30", "PopupMenu7", "N7", "N14", "收入类别"},
    {"ListBox9", "ComboBox8", "SpeedButton10", "GroupBox25", "GroupBox31", "PopupMenu8", "N8", "N16", "收入项目"},
    {"ListBox6", "ComboBox9", "SpeedButton11", "GroupBox22", "GroupBox32", "PopupMenu9", "N9", "N18", "备注"},
    "GroupBox21",
    "GroupBox27",
    "GroupBox33"};

// Object names are plain ASCII and go through Latin-1; captions go through fromUtf8 instead.
QString name(const char* n) {
    return QString::fromLatin1(n);
}

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename W> W* named(W* w, const char* objectName) {
    w->setObjectName(name(objectName));
    return w;
}

// The content and optional button are reparented into the box; the content takes stretch 1, so the
// button keeps only the width it needs.
QGroupBox* groupBox(QWidget* parent, const char* objectName, const QString& caption, QWidget* content,
                    QWidget* button = nullptr) {
    auto* box = named(new QGroupBox(caption, parent), objectName);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 2, 4, 4);
    row->setSpacing(3);
    content->setParent(box);
    row->addWidget(content, 1);
    if (button) {
        button->setParent(box);
        row->addWidget(button);
    }
    return box;
}

// The amount as typed: empty, a number, or text that is none (nullopt with ok false).
std::optional<double> amountOf(const QString& typed, bool& ok) {
    // Starting with ok true lets blank input return nullopt with ok true, while a parse failure
    // returns nullopt with ok false; checkValues tells the two apart this way.
    ok = true;
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    const auto v = Format::parseAmount(typed);
    ok = v.has_value();
    return v;
}

void letWindowRepaint() {
    // Paint and timer events run while keys and clicks wait, so the window redraws between slow
    // reads without taking user input mid-fill.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QString TForm6::Page::word() const {
    return expenses ? QStringLiteral("支出") : QStringLiteral("收入");
}

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("收支快速录入窗口"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    cxPageControl1 = named(new QTabWidget(this), "cxPageControl1");
    cxPageControl1->setTabPosition(QTabWidget::East);
    cxPageControl1->setAccessibleName(QStringLiteral("支出或收入"));
    layout->addWidget(cxPageControl1);

    // These two fields are set first because buildPage chooses the object names and the
    // dictionaries from expenses.
    expensePage.expenses = true;
    expensePage.kind = Codes::Kind::Expense;
    incomePage.expenses = false;
    incomePage.kind = Codes::Kind::Income;
    buildPage(expensePage);
    buildPage(incomePage);
    cxPageControl1->addTab(expensePage.sheet, QStringLiteral("支出"));
    cxPageControl1->addTab(incomePage.sheet, QStringLiteral("收入"));
    // Connected only after both tabs are added, so the currentChanged raised by adding the first
    // tab never reaches pageShown.
    connectGuarded(cxPageControl1, &QTabWidget::currentChanged, this,
                   [this](int index) { index == 0 ? cxTabSheet1Show() : cxTabSheet2Show(); });
    connectPage(expensePage);
    connectPage(incomePage);
    connectNamedHandlers();
    // The window starts at the wide width with both panels shown, clamped to the screen.
    fitToScreen(WideWidth);
    FormCreate();
}

// Builds one page in order: the families' widgets first, unparented, so the panels can reparent
// them into group boxes; then the left and right panels, the menus that hang on the lists, and the
// tab order once every widget exists.
void TForm6::buildPage(Page& page) {
    const Names& n = page.expenses ? ExpenseNames : IncomeNames;
    using Dictionaries::Dict;
    page.person.dict = Dict::People;
    page.method.dict = page.expenses ? Dict::ExpenseMethods : Dict::IncomeMethods;
    page.category.dict = page.expenses ? Dict::ExpenseCategories : Dict::IncomeCategories;
    page.item.dict = page.expenses ? Dict::ExpenseItems : Dict::IncomeItems;
    page.note.dict = page.expenses ? Dict::ExpenseNotes : Dict::IncomeNotes;
    const struct {
        Family* family;
        const Names::Group* names;
    } groups[] = {{&page.person, &n.person},
                  {&page.method, &n.method},
                  {&page.category, &n.category},
                  {&page.item, &n.item},
                  {&page.note, &n.note}};
    for (const auto& g : groups) {
        g.family->list = named(new DictList, g.names->list);
        g.family->field = named(new DictCombo, g.names->field);
        g.family->add = named(new QToolButton, g.names->add);
        g.family->add->setText(QStringLiteral("保存"));
        // Click-only focus keeps Tab off the button; Ctrl+Enter in its field clicks it instead.
        g.family->add->setFocusPolicy(Qt::ClickFocus);
        g.family->add->setToolTip(
            QStringLiteral("把左边的内容保存为新的[%1]（Ctrl+Enter）").arg(QString::fromUtf8(g.names->caption)));
        g.family->add->setAccessibleName(QStringLiteral("保存%1").arg(QString::fromUtf8(g.names->caption)));
        g.family->list->setAccessibleName(QString::fromUtf8(g.names->caption));
        g.family->field->setAccessibleName(QString::fromUtf8(g.names->caption));
    }

    // Parented to the tab widget here; addTab in the constructor places it as a tab.
    page.sheet = named(new QWidget(cxPageControl1), n.sheet);
    // On a screen lower or narrower than the window the page scrolls; nothing is cut off.
    auto* sheetLayout = new QVBoxLayout(page.sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page.sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    sheetLayout->addWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The left panel takes all spare width (stretch 1); the right panel keeps its fixed width.
    page.left = buildLeftPanel(page);
    page.right = buildRightPanel(page);
    row->addWidget(page.left, 1);
    row->addWidget(page.right, 0);
    buildMenus(page);
    setTabOrder(page);
}

// Lays out a two-by-three grid: calendar, category and item on top; person, method and note below.
// The calendar column gets stretch 5 against 4 for each list column.
QWidget* TForm6::buildLeftPanel(Page& page) {
    const Names& n = page.expenses ? ExpenseNames : IncomeNames;
    auto* panel = named(new QWidget(page.sheet), n.left);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(3);
    page.calendar = named(new QCalendarWidget, n.calendar);
    page.calendar->setGridVisible(false);
    page.calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in Chinese like every other text of the window, whatever the system's language.
    page.calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    page.calendar->setAccessibleName(page.word() + QStringLiteral("日期日历"));
    const QString date = page.word() + QStringLiteral("日期");
    grid->addWidget(groupBox(panel, n.calendarBox, date, page.calendar), 0, 0);
    const struct {
        Family* family;
        const Names::Group* names;
        int row, column;
    } lists[] = {{&page.category, &n.category, 0, 1},
                 {&page.item, &n.item, 0, 2},
                 {&page.person, &n.person, 1, 0},
                 {&page.method, &n.method, 1, 1},
                 {&page.note, &n.note, 1, 2}};
    for (const auto& l : lists) {
        l.family->listBox = groupBox(panel, l.names->listBox, QString::fromUtf8(l.names->caption), l.family->list);
        grid->addWidget(l.family->listBox, l.row, l.column);
    }
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 4);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    return panel;
}

QWidget* TForm6::buildRightPanel(Page& page) {
    const Names& n = page.expenses ? ExpenseNames : IncomeNames;
    auto* panel = named(new QWidget(page.sheet), n.right);
    panel->setFixedWidth(RightPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    page.picker = named(new QDateEdit, n.picker);
    page.picker->setCalendarPopup(true);
    page.picker->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    page.picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    page.picker->setAccessibleName(page.word() + QStringLiteral("日期"));
    column->addWidget(groupBox(panel, n.dateBox, page.word() + QStringLiteral("日期"), page.picker));
    const struct {
        Family* family;
        const Names::Group* names;
    } fields[] = {{&page.person, &n.person},
                  {&page.method, &n.method},
                  {&page.category, &n.category},
                  {&page.item, &n.item},
                  {&page.note, &n.note}};
    for (const auto& f : fields)
        column->addWidget(
            groupBox(panel, f.names->fieldBox, QString::fromUtf8(f.names->caption), f.family->field, f.family->add));
    page.amount = named(new CalcEdit, n.amount);
    page.amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    page.amount->setStyleSheet(QStringLiteral("color: red;"));
    const QString amountCaption = page.word() + QStringLiteral("金额（元）");
    page.amount->setAccessibleName(amountCaption);
    column->addWidget(groupBox(panel, n.amountBox, amountCaption, page.amount));

    page.save = named(new QPushButton(QStringLiteral("保存"), panel), n.save);
    page.save->setMinimumHeight(30);
    // With autoDefault off the button does not turn into the dialog's default when focused; Enter
    // is handled in keyPressEvent for the page in view.
    page.save->setAutoDefault(false);
    page.save->setToolTip(QStringLiteral("保存这条%1数据（Enter）").arg(page.word()));
    column->addWidget(page.save);
    page.ask = named(new QCheckBox(QStringLiteral("弹出是否保存提示框"), panel), n.ask);
    page.report = named(new QCheckBox(QStringLiteral("弹出保存成功提示框"), panel), n.report);
    // Only the success report starts checked; the ask and clear-after options start unchecked.
    page.report->setChecked(true);
    page.clearAfter = named(new QCheckBox(QStringLiteral("保存后清空数据"), panel), n.clearAfter);
    for (QCheckBox* box : {page.ask, page.report, page.clearAfter})
        column->addWidget(box);

    // The count stands in the gap of the panel's caption: "已录入 [n] 条支出数据".
    page.counterPanel = named(new QFrame(panel), n.counterPanel);
    static_cast<QFrame*>(page.counterPanel)->setFrameShape(QFrame::StyledPanel);
    // The blank run in the caption only sets the counter's width. For 支出 the labels read 已录入 and
    // 条支出数据, and the counter is as wide as the blanks between them plus 8 pixels.
    const QString caption = QStringLiteral("已录入         条%1数据").arg(page.word());
    page.counterPanel->setAccessibleName(caption);
    auto* counterRow = new QHBoxLayout(page.counterPanel);
    counterRow->setContentsMargins(6, 3, 6, 3);
    counterRow->setSpacing(2);
    const int gap = int(caption.indexOf(QStringLiteral("条")));
    counterRow->addStretch();
    counterRow->addWidget(new QLabel(caption.left(3), page.counterPanel));
    page.counter = named(new QLineEdit(QStringLiteral("0"), page.counterPanel), n.counter);
    page.counter->setReadOnly(true);
    page.counter->setFrame(false);
    page.counter->setFocusPolicy(Qt::NoFocus);
    page.counter->setAlignment(Qt::AlignCenter);
    page.counter->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    page.counter->setFixedWidth(page.counter->fontMetrics().horizontalAdvance(caption.mid(3, gap - 3)) + 8);
    page.counter->setAccessibleName(QStringLiteral("已录入%1数据条数").arg(page.word()));
    counterRow->addWidget(page.counter);
    counterRow->addWidget(new QLabel(caption.mid(gap), page.counterPanel));
    counterRow->addStretch();
    column->addWidget(page.counterPanel);

    // Each page has a toggle, and both call SpeedButton1Click.
    page.toggle = named(new QToolButton(panel), n.toggle);
    page.toggle->setText(HideLeftCaption);
    page.toggle->setAccessibleName(QStringLiteral("隐藏或显示左栏"));
    page.toggle->setFocusPolicy(Qt::ClickFocus);
    column->addWidget(page.toggle, 0, Qt::AlignLeft);
    column->addStretch();
    return panel;
}

// Gives each family a context menu and its delete and rename actions. findChild searches every
// descendant, so a menu name the other page already created is reused rather than built twice.
void TForm6::buildMenus(Page& page) {
    const Names& n = page.expenses ? ExpenseNames : IncomeNames;
    const QIcon deleteIcon = style()->standardIcon(QStyle::SP_TrashIcon);
    const struct {
        Family* family;
        const Names::Group* names;
    } groups[] = {{&page.person, &n.person},
                  {&page.method, &n.method},
                  {&page.category, &n.category},
                  {&page.item, &n.item},
                  {&page.note, &n.note}};
    for (const auto& g : groups) {
        QMenu* menu = findChild<QMenu*>(name(g.names->menu));
        if (!menu) {
            // Both person lists share one menu.
            menu = named(new QMenu(this), g.names->menu);
            named(menu->addAction(deleteIcon, QStringLiteral("删除")), g.names->deleteItem);
            named(menu->addAction(QStringLiteral("修改")), g.names->renameItem);
        }
        // The actions are read by position: 0 is delete and 1 is rename, in the order addAction
        // created them.
        g.family->deleteItem = menu->actions().at(0);
        g.family->renameItem = menu->actions().at(1);
        DictList* list = g.family->list;
        // customContextMenuRequested gives the point in viewport coordinates, so the viewport maps
        // it to the screen.
        connect(list, &QWidget::customContextMenuRequested, this,
                [menu, list](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    }
}

void TForm6::setTabOrder(Page& page) {
    // The record's fields in the order they are read, then the save and its options; the lists come last.
    const QList<QWidget*> order = {
        page.picker,        page.person.field, page.method.field, page.category.field, page.item.field, page.note.field,
        page.amount,        page.save,         page.ask,          page.report,         page.clearAfter, page.calendar,
        page.category.list, page.item.list,    page.person.list,  page.method.list,    page.note.list};
    // Each call puts order[i] right after order[i-1], so Tab runs along the list from the picker
    // to the note list.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm6::connectPage(Page& page) {
    Page* p = &page;
    // p points at a member page, so it stays valid for the window's lifetime. A calendar click
    // sets the picker, whose dateChanged then sets the calendar back under a blocker, so the two
    // never loop.
    connectGuarded(page.calendar, &QCalendarWidget::selectionChanged, this,
                   [p] { p->picker->setDate(p->calendar->selectedDate()); });
    connectGuarded(page.picker, &QDateEdit::dateChanged, this, [p](const QDate& d) {
        const QSignalBlocker block(p->calendar);
        p->calendar->setSelectedDate(d);
    });
    connectGuarded(page.toggle, &QToolButton::clicked, this, &TForm6::SpeedButton1Click);
    connectGuarded(page.save, &QPushButton::clicked, this,
                   page.expenses ? &TForm6::BitBtn1Click : &TForm6::BitBtn2Click);
    // A finished amount shows as money; text that is no number stays for the save to point out.
    const auto showAsMoney = [p] {
        bool ok = false;
        if (p->amount->text() == p->amountShown)
            return; // already shown as money: reading it back would drop what lies past the cents
        if (const auto v = amountOf(p->amount->text(), ok)) {
            p->amountShown = Format::money(*v);
            p->amountTyped = *v;
            p->amount->setText(p->amountShown);
        }
    };
    // textEdited comes only from the user, not from setText, so the money text set by showAsMoney
    // does not clear amountShown; any real edit forces the next read to parse again.
    connectGuarded(page.amount, &QLineEdit::textEdited, this, [p] { p->amountShown.clear(); });
    connectGuarded(page.amount, &QLineEdit::editingFinished, this, showAsMoney);
    connectGuarded(page.amount, &CalcEdit::calculated, this, showAsMoney);

    // Person, method and note use the shared handlers for list clicks, field picks and typing.
    // Item shares the list and pick handlers, but its typing goes to connectNamedHandlers;
    // category is wired there entirely.
    for (Family* f : {&page.person, &page.method, &page.note}) {
        connectGuarded(f->list, &DictList::picked, this, [this, f] { listClick(*f); });
        connectGuarded(f->field, &DictCombo::picked, this, [this, f] { fieldPicked(*f); });
        connectGuarded(f->field, &DictCombo::typed, this, [this, f] { fieldTyped(*f); });
    }
    connectGuarded(page.item.list, &DictList::picked, this, [this, p] { listClick(p->item); });
    connectGuarded(page.item.field, &DictCombo::picked, this, [this, p] { fieldPicked(p->item); });
    // A double-click on any of the five lists goes to ListBox2DblClick with its page and family.
    for (Family* f : {&page.person, &page.method, &page.category, &page.item, &page.note})
        connectGuarded(f->list, &DictList::opened, this, [this, p, f] { ListBox2DblClick(*p, *f); });
}

// Connects the handlers that serve one control each. Both person add buttons go to
// SpeedButton2Click, and only the expense person menu actions are connected, because the income
// person family holds the same two actions.
void TForm6::connectNamedHandlers() {
    Page& e = expensePage;
    Page& i = incomePage;
    const struct {
        DictList* list;
        void (TForm6::*handler)();
    } clicks[] = {{e.category.list, &TForm6::ListBox3Click}, {i.category.list, &TForm6::ListBox8Click}};
    for (const auto& c : clicks)
        connectGuarded(c.list, &DictList::picked, this, c.handler);
    const struct {
        DictCombo* field;
        void (TForm6::*picked)();
        void (TForm6::*typed)();
    } fields[] = {{e.category.field, &TForm6::ComboBox2Select, &TForm6::ComboBox2Change},
                  {i.category.field, &TForm6::ComboBox7Select, &TForm6::ComboBox7Change},
                  {e.item.field, nullptr, &TForm6::ComboBox3Change},
                  {i.item.field, nullptr, &TForm6::ComboBox8Change}};
    for (const auto& f : fields) {
        if (f.picked)
            connectGuarded(f.field, &DictCombo::picked, this, f.picked);
        connectGuarded(f.field, &DictCombo::typed, this, f.typed);
    }
    connectGuarded(e.item.field, &DictCombo::aboutToDropDown, this, &TForm6::ComboBox3DropDown);
    connectGuarded(i.item.field, &DictCombo::aboutToDropDown, this, &TForm6::ComboBox8DropDown);
    const struct {
        QAbstractButton* button;
        void (TForm6::*handler)();
    } adds[] = {{e.person.add, &TForm6::SpeedButton2Click},   {i.person.add, &TForm6::SpeedButton2Click},
                {e.category.add, &TForm6::SpeedButton3Click}, {e.item.add, &TForm6::SpeedButton4Click},
                {e.note.add, &TForm6::SpeedButton5Click},     {e.method.add, &TForm6::SpeedButton6Click},
                {i.category.add, &TForm6::SpeedButton9Click}, {i.item.add, &TForm6::SpeedButton10Click},
                {i.note.add, &TForm6::SpeedButton11Click},    {i.method.add, &TForm6::SpeedButton12Click}};
    for (const auto& a : adds)
        connectGuarded(a.button, &QAbstractButton::clicked, this, a.handler);
    // The person menu serves both pages: its items are connected once and act on the page in view.
    const struct {
        QAction* item;
        void (TForm6::*handler)();
    } menus[] = {{e.person.deleteItem, &TForm6::N1Click},    {e.category.deleteItem, &TForm6::N2Click},
                 {e.item.deleteItem, &TForm6::N3Click},      {e.note.deleteItem, &TForm6::N4Click},
                 {e.method.deleteItem, &TForm6::N5Click},    {i.method.deleteItem, &TForm6::N6Click},
                 {i.category.deleteItem, &TForm6::N7Click},  {i.item.deleteItem, &TForm6::N8Click},
                 {i.note.deleteItem, &TForm6::N9Click},      {e.person.renameItem, &TForm6::N10Click},
                 {e.method.renameItem, &TForm6::N11Click},   {i.method.renameItem, &TForm6::N12Click},
                 {e.category.renameItem, &TForm6::N13Click}, {i.category.renameItem, &TForm6::N14Click},
                 {e.item.renameItem, &TForm6::N15Click},     {i.item.renameItem, &TForm6::N16Click},
                 {e.note.renameItem, &TForm6::N17Click},     {i.note.renameItem, &TForm6::N18Click}};
    for (const auto& m : menus)
        connectGuarded(m.item, &QAction::triggered, this, m.handler);
}

TForm6::Page& TForm6::activePage() {
    // Tab 0 is the expense page; any other index counts as the income page.
    return cxPageControl1->currentIndex() == 0 ? expensePage : incomePage;
}

void TForm6::FormCreate() {
    // Both pages start on the same day, with picker and calendar set alike.
    const QDate today = Periods::today();
    for (Page* p : {&expensePage, &incomePage}) {
        p->picker->setDate(today);
        p->calendar->setSelectedDate(today);
    }
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, so
    // the form is cleared and refilled only when the program shows it.
    if (event->spontaneous())
        return;
    // m_showing stays true through the fill, so a done() raised meanwhile is put off until
    // FormShow returns.
    m_showing = true;
    guard(this, [this] { FormShow(); });
    m_showing = false;
}

void TForm6::FormShow() {
    // With no expensesShown callback the expense page opens. Switching tabs here can raise
    // currentChanged, so host.showExpenses hears about the page first.
    const bool expenses = !host.expensesShown || host.expensesShown();
    cxPageControl1->setCurrentIndex(expenses ? 0 : 1);
    // Both pages are emptied: counts, field texts and amounts. Dates are left alone, and the lists
    // are refilled next.
    clearPage(expensePage);
    clearPage(incomePage);
    fillDictionaries();
    activePage().picker->setFocus();
}

void TForm6::clearPage(Page& page) {
    page.savedCount = 0;
    page.counter->setText(QStringLiteral("0"));
    page.item.list->clear();
    for (Family* f : {&page.person, &page.category, &page.item, &page.method, &page.note})
        f->field->setEditText(QString());
    page.amount->clear();
}

// Each dictionary is read once and handed to every family that uses it, so People fills both
// person lists and fields. Except after category dictionaries, the window repaints between reads.
void TForm6::fillDictionaries() {
    using Dictionaries::Dict;
    Connection& con = DM->ADOCon;
    for (Dict d : Dictionaries::fillOrder()) {
        const QStringList entries = Dictionaries::entries(con, d);
        for (Family* f : familiesOf(d)) {
            f->list->setEntries(entries);
            f->field->setEntries(entries);
        }
        if (!Dictionaries::isCategory(d))
            letWindowRepaint();
    }
}

QList<TForm6::Family*> TForm6::familiesOf(Dictionaries::Dict dict) {
    // Scans all ten families on both pages; People matches two, and each other dictionary matches
    // only the family on its own page.
    QList<Family*> out;
    for (Page* p : {&expensePage, &incomePage})
        for (Family* f : {&p->person, &p->method, &p->category, &p->item, &p->note})
            if (f->dict == dict)
                out << f;
    return out;
}

void TForm6::done(int result) {
    if (m_showing) {
        // Asked to close while the lists fill (the fill lets queued events run): close once showing is over,
        // or a modal run would start after the window has already gone and wait for ever.
        QTimer::singleShot(0, this, [this, result] { done(result); });
        return;
    }
    // FormClose runs only if the window is on screen, so closing an already hidden window does not
    // refresh the host again.
    if (isVisible())
        guard(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TForm6::FormClose() {
    // The host's pick lists are refreshed first; then each query is closed, and some are reopened
    // so they load again.
    if (host.refreshPickLists)
        host.refreshPickLists();
    letWindowRepaint();
    DM->ADOQclass->close();
    DM->ADOQclass->open();
    DM->ADOQuery->close();
    DM->ADOQuery1->close();
    DM->ADOQuery1->open();
    DM->ADOQuery2->close();
}

void TForm6::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter is checked before plain Enter so it never saves the record. isAncestorOf covers
    // the combo's inner editor, and with focus outside every field the keys do nothing.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Enter in a field is its "保存" button: a new entry is added without the mouse.
        for (Page* p : {&expensePage, &incomePage})
            for (Family* f : {&p->person, &p->method, &p->category, &p->item, &p->note})
                if (f->field->isAncestorOf(focusWidget()) || f->field == focusWidget()) {
                    f->add->click();
                    return;
                }
        return;
    }
    if (enter) {
        // Enter on a page saves its record (both save buttons are the default of their page).
        activePage().save->click();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return; // the window closes only by its close box: typed values are not thrown away by a key
    QDialog::keyPressEvent(event);
}

void TForm6::cxTabSheet1Show() {
    pageShown(expensePage);
}

void TForm6::cxTabSheet2Show() {
    pageShown(incomePage);
}

void TForm6::pageShown(Page& page) {
    if (host.showExpenses)
        host.showExpenses(page.expenses);
}

void TForm6::SpeedButton1Click() {
    // Both buttons act on the expense page's panel; at the narrow width only the right panels fit, so the
    // income page's lists go and come with it.
    const bool show = expensePage.left->isHidden();
    expensePage.left->setVisible(show);
    incomePage.left->setVisible(show);
    expensePage.toggle->setText(show ? HideLeftCaption : ShowLeftCaption);
    // Hiding the lists also narrows the window to the right panel's width, and showing them widens
    // it again.
    fitToScreen(show ? WideWidth : NarrowWidth);
}

// The window's own size, or less where the screen is smaller (its title bar included).
void TForm6::fitToScreen(int width) {
    // Before the window has a screen of its own, the primary screen's size is used.
    const QRect screen = (this->screen() ? this->screen() : QApplication::primaryScreen())->availableGeometry();
    // For a 1366×728 available area this gives 917×560; for 800×560 it gives 800×528, since 560−32
    // is less than 560.
    setFixedSize(std::min(width, screen.width()), std::min(WindowHeight, screen.height() - TitleBarAllowance));
}

void TForm6::BitBtn1Click() {
    save(expensePage);
}

void TForm6::BitBtn2Click() {
    save(incomePage);
}

// Always returns false, so checkValues can refuse with return refuse(...); the focus then goes to
// the field at fault.
bool TForm6::refuse(const QString& message, QWidget* focus) {
    if (m_typeAhead)
        m_typeAhead->takePending(); // keys typed before the message cannot close it unread
    MsgBox::warning(this, message);
    focus->setFocus();
    return false;
}

// Checks run in a fixed order and the first failure stops them: the four required fields (filled
// and not new), then the amount (present, a number, under 1e12), the note length, then the date.
// The note itself may be blank. amount is written only on success.
bool TForm6::checkValues(Page& page, double& amount) {
    const QString w = page.word();
    const struct {
        Family* family;
        QString what;
    } fields[] = {{&page.person, w + QStringLiteral("人")},
                  {&page.method, w + QStringLiteral("方式")},
                  {&page.category, w + QStringLiteral("类别")},
                  {&page.item, w + QStringLiteral("项目")}};
    for (const auto& f : fields) {
        if (Dictionaries::clean(f.family->field->currentText()).isEmpty())
            return refuse(QStringLiteral("请选择[%1]！").arg(f.what), f.family->field);
        if (f.family->field->isNew())
            return refuse(QStringLiteral("请先保存[%1]！").arg(f.what), f.family->field);
    }
    bool ok = false;
    const auto value = amountOf(page.amount->text(), ok);
    const QString amountWhat = w + QStringLiteral("金额");
    if (ok && !value)
        return refuse(QStringLiteral("请填写[%1]！").arg(amountWhat), page.amount);
    if (!ok)
        return refuse(
            QStringLiteral("[%1]“%2”不是有效的数字，请重新填写！").arg(amountWhat, page.amount->text().trimmed()),
            page.amount);
    // When the field still shows the money text, the full typed value is used, so 12.345 is kept
    // rather than the rounded text read back.
    const double typed = page.amount->text() == page.amountShown ? page.amountTyped : *value;
    // fabs bounds negative amounts too: −1e12 is refused just as 1e12 is.
    if (std::fabs(typed) >= 1e12)
        return refuse(QStringLiteral("[%1]太大（达到一万亿），请检查是否输错！").arg(amountWhat), page.amount);
    const QString note = Dictionaries::clean(page.note.field->currentText());
    const int width = Dictionaries::width(page.note.dict);
    // The note is counted with Format::characters and held to the width Dictionaries gives for the
    // page's note dictionary.
    if (Format::characters(note) > width)
        return refuse(
            QStringLiteral("[备注]最多%1个字符，现在有%2个，请删减！").arg(width).arg(Format::characters(note)),
            page.note.field);
    if (!page.picker->date().isValid())
        return refuse(QStringLiteral("[%1日期]不是有效的日期！").arg(w), page.picker);
    amount = typed;
    return true;
}

void TForm6::save(Page& page) {
    // Keys typed from here on wait for the save to end; see TypeAhead.
    TypeAhead typeAhead(this);
    // m_typeAhead points at this TypeAhead only for the save's lifetime, and the rollback restores
    // the old pointer on every return, so refuse reaches it only during a save.
    const QScopedValueRollback<TypeAhead*> hold(m_typeAhead, &typeAhead);
    double amount = 0;
    if (!checkValues(page, amount))
        return;
    Dataset* ds = page.expenses ? DM->ADOQ : DM->ADOQincom;
    // Nothing is appended while the host's dataset is closed. A positive missingDay gets a message
    // naming that day; otherwise a plain message is shown.
    if (!ds->isOpen()) {
        const int missingDay = DM->newRecordDate.missingDay;
        const QString grid = page.word() + QStringLiteral("表格");
        if (missingDay > 0)
            MsgBox::warning(this, QStringLiteral("主窗口显示的是本月没有的日期（%1日），%2没有打开，数据没有保存。\n"
                                                 "请先在主窗口选择“本月”或本月的某一天，再保存。")
                                      .arg(missingDay)
                                      .arg(grid));
        else
            MsgBox::warning(this, QStringLiteral("主窗口的%1没有打开，数据没有保存。").arg(grid));
        return;
    }
    if (page.ask->isChecked()) {
        // Pending keys are taken first, so keys typed in advance cannot answer the question.
        typeAhead.takePending();
        if (!MsgBox::question(this, QStringLiteral("真的要录入该条%1数据吗").arg(page.word())))
            return;
    }
    // A DbError cancels any open insert and is thrown again, so the count below is not raised and
    // clearAfter does not wipe the values.
    try {
        ds->append();
        ds->setValue(QStringLiteral("datee"), page.picker->date());
        ds->setValue(QStringLiteral("teller"), Dictionaries::clean(page.person.field->currentText()));
        ds->setValue(QStringLiteral("zffs"), Dictionaries::clean(page.method.field->currentText()));
        ds->setValue(QStringLiteral("leibie"), Dictionaries::clean(page.category.field->currentText()));
        ds->setValue(QStringLiteral("item"), Dictionaries::clean(page.item.field->currentText()));
        ds->setValue(QStringLiteral("moneye"), amount);
        ds->setValue(QStringLiteral("beizhu"), Dictionaries::clean(page.note.field->currentText()));
        ds->post();
    } catch (const DbError&) {
        // Nothing stays pending: a record reported as not saved is never stored by a later move.
        if (ds->state() == Dataset::State::Insert)
            ds->cancel();
        throw;
    }
    // The counter counts posts made since the window was last shown; clearPage sets it back to 0.
    ++page.savedCount;
    page.counter->setText(QString::number(page.savedCount));
    // The next record starts in the person field (the date usually stays): keys typed meanwhile go there.
    typeAhead.continueIn(page.person.field);
    if (page.report->isChecked()) {
        typeAhead.takePending();
        MsgBox::plain(this, QStringLiteral("%1数据录入成功！").arg(page.word()), MsgBox::appCaption());
    }
    // Clearing keeps the date, so a run of records on one day needs only new fields and amounts.
    if (page.clearAfter->isChecked()) {
        for (Family* f : {&page.person, &page.category, &page.item, &page.method, &page.note})
            f->field->setEditText(QString());
        page.amount->clear();
    }
}
