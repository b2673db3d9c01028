// The reports page of the main window: a tree of the ten statistics reports, the period, and the report
// shown in its preview window.
#include "ReportsPage.h"
#include "BuiltInLayout.h"
#include "DbError.h"
#include "Guard.h"
#include "MsgBox.h"
#include "Periods.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportProgress.h"
#include "ReportQueries.h"
#include "ReportSource.h"
#include "TDM.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ReportQueries;

namespace {

// The year lists hold 2010 to 2040 inclusive, 31 entries. Because the lists are editable, a year
// outside that range can still be typed and is passed on as text.
constexpr int FirstListYear = 2010;
constexpr int LastListYear = 2040;

// A year is shown with its unit, so 2024 becomes "2024年". BitBtn16Click selects entries by this
// same text, so it must match what periodList adds.
QString yearText(int year) {
    return QString::number(year) + QStringLiteral("年");
}

// A month is shown the same way: 3 becomes "3月", with no leading zero, as in the month list.
QString monthText(int month) {
    return QString::number(month) + QStringLiteral("月");
}

// Builds one editable period list. When years is true it holds FirstListYear to LastListYear;
// otherwise it holds the months 1 to 12. The name and accessible name are set here so the four
// lists of the page can be told apart.
QComboBox* periodList(QWidget* parent, const char* name, const QString& accessibleName, bool years) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessibleName);
    list->setEditable(true);
    // A typed text is used as it stands; it never becomes an entry of the list.
    list->setInsertPolicy(QComboBox::NoInsert);
    if (years)
        for (int y = FirstListYear; y <= LastListYear; ++y)
            list->addItem(yearText(y));
    else
        for (int m = 1; m <= 12; ++m)
            list->addItem(monthText(m));
    // Twelve visible rows show every month without scrolling; the 31 years scroll.
    list->setMaxVisibleItems(12);
    // Year texts are longer than month texts, so the year lists get the wider minimum.
    list->setMinimumWidth(years ? 96 : 72);
    return list;
}

// Enter or Return in a watched field presses the button, once: the key is taken, so it reaches nothing else.
class EnterClicks : public QObject {
public:
    // The button is the filter's parent, so the filter is destroyed with the button. One instance
    // can watch several fields.
    explicit EnterClicks(QPushButton* button) : QObject(button), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // A disabled button does nothing, but the key is still taken (true is returned),
                // so the field never sees that Enter either.
                if (m_button->isEnabled())
                    m_button->click();
                return true;
            }
        }
        // Every other event, including other keys, goes on to the field unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton* m_button;
};

} // namespace

// Builds the tree of reports on the left and the tab control on the right, with the period group
// on its first tab. It then loads the built-in layout into frxReport1 and connects the handlers.
// Nothing is selected here; InitReportPage does that.
ReportsPage::ReportsPage(QWidget* parent) : QWidget(parent) {
    QWidget* page = this;
    setObjectName(QStringLiteral("cxTabSheet39"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);

    TreeView1 = new QTreeWidget(page);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("报表"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setFixedWidth(220);
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon reportIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // There are two group nodes, expenses first and then incomes. Each holds the catalogue reports
    // whose source matches, in catalogue order. InitReportPage relies on the first group having at
    // least one child.
    for (const auto& [group, source] :
         {std::pair{expenseGroupName(), Source::Expenses}, std::pair{incomeGroupName(), Source::Incomes}}) {
        auto* node = new QTreeWidgetItem(TreeView1, {group});
        node->setIcon(0, groupIcon);
        for (const ReportNode& r : catalogue())
            if (r.source == source)
                (new QTreeWidgetItem(node, {r.name}))->setIcon(0, reportIcon);
    }
    row->addWidget(TreeView1);

    cxPageControl4 = new QTabWidget(page);
    cxPageControl4->setObjectName(QStringLiteral("cxPageControl4"));
    cxTabSheet40 = new QWidget(cxPageControl4);
    cxTabSheet40->setObjectName(QStringLiteral("cxTabSheet40"));
    cxTabSheet41 = new QWidget(cxPageControl4);
    cxTabSheet41->setObjectName(QStringLiteral("cxTabSheet41"));
    cxPageControl4->addTab(cxTabSheet40, QStringLiteral("报表条件"));
    // The second tab has no title; InitReportPage hides it.
    cxPageControl4->addTab(cxTabSheet41, QString());
    row->addWidget(cxPageControl4, 1);

    GroupBox6 = new QGroupBox(QStringLiteral("综合统计报表"), cxTabSheet40);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    // The red colour applies only to this box's title, through the object-name selector; other
    // group boxes keep the style default.
    GroupBox6->setStyleSheet(QStringLiteral("QGroupBox#GroupBox6::title { color: #d00000; }"));
    RadioButton1 = new QRadioButton(QStringLiteral("单月"), GroupBox6);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("多月"), GroupBox6);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    ComboBox5 = periodList(GroupBox6, "ComboBox5", QStringLiteral("起始年份"), true);
    ComboBox6 = periodList(GroupBox6, "ComboBox6", QStringLiteral("起始月份"), false);
    ComboBox7 = periodList(GroupBox6, "ComboBox7", QStringLiteral("结束年份"), true);
    ComboBox8 = periodList(GroupBox6, "ComboBox8", QStringLiteral("结束月份"), false);
    // Only the multi-month mode reads the end period. RadioButton1 (单月) starts checked, so the end
    // lists start disabled.
    ComboBox7->setEnabled(false);
    ComboBox8->setEnabled(false);
    BitBtn15 = new QPushButton(QStringLiteral("查看报表"), GroupBox6);
    BitBtn15->setObjectName(QStringLiteral("BitBtn15"));
    // As the default button, BitBtn15 is the one EnterClicks presses from the period lists.
    BitBtn15->setDefault(true);
    BitBtn16 = new QPushButton(QStringLiteral("重设"), GroupBox6);
    BitBtn16->setObjectName(QStringLiteral("BitBtn16"));
    for (QPushButton* b : {BitBtn15, BitBtn16}) {
        b->setMinimumSize(96, 30);
        b->setAccessibleName(b->text());
    }

    auto* grid = new QGridLayout(GroupBox6);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    auto* modes = new QHBoxLayout;
    modes->addWidget(RadioButton1);
    modes->addSpacing(24);
    modes->addWidget(RadioButton2);
    modes->addStretch(1);
    grid->addLayout(modes, 0, 0, 1, 3);
    auto* fromLabel = new QLabel(QStringLiteral("从"), GroupBox6);
    auto* toLabel = new QLabel(QStringLiteral("至"), GroupBox6);
    fromLabel->setBuddy(ComboBox5);
    toLabel->setBuddy(ComboBox7);
    grid->addWidget(fromLabel, 1, 0);
    grid->addWidget(ComboBox5, 1, 1);
    grid->addWidget(ComboBox6, 1, 2);
    grid->addWidget(toLabel, 2, 0);
    grid->addWidget(ComboBox7, 2, 1);
    grid->addWidget(ComboBox8, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn15);
    buttons->addWidget(BitBtn16);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 3);

    auto* sheet = new QVBoxLayout(cxTabSheet40);
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox6);
    top->addStretch(1);
    sheet->addLayout(top);
    auto* help = new QLabel(QStringLiteral("在左侧选择一张报表，选定单月或多月及报表期间，然后点击“查看报表”。\n"
                                           "报表在预览窗口中显示，可在那里翻页、缩放、打印或保存为 PDF。"),
                            cxTabSheet40);
    help->setObjectName(QStringLiteral("ReportsHelp"));
    help->setStyleSheet(QStringLiteral("color: #555555;"));
    sheet->addWidget(help);
    sheet->addStretch(1);

    // Until the first report is shown, frxReport1 holds the built-in month layout under the name
    // "内置报表". BitBtn15Click replaces it with the chosen template each time.
    frxReport1 = std::make_unique<Report>();
    frxReport1->loadFromXml(BuiltInLayout::monthReport(), QStringLiteral("内置报表"));

    connectGuarded(TreeView1, &QTreeWidget::currentItemChanged, this, &ReportsPage::TreeView1Change);
    connectGuarded(RadioButton1, &QRadioButton::clicked, this, &ReportsPage::RadioButton1Click);
    connectGuarded(RadioButton2, &QRadioButton::clicked, this, &ReportsPage::RadioButton2Click);
    connectGuarded(BitBtn15, &QPushButton::clicked, this, &ReportsPage::BitBtn15Click);
    connectGuarded(BitBtn16, &QPushButton::clicked, this, &ReportsPage::BitBtn16Click);
    // Enter in a period list shows the report, as the page's default button does.
    auto* enter = new EnterClicks(BitBtn15);
    for (QComboBox* list : {ComboBox5, ComboBox6, ComboBox7, ComboBox8})
        list->lineEdit()->installEventFilter(enter);
}

ReportsPage::~ReportsPage() = default;

// The steps run in this order: expand the tree, reset both periods to today, hide the untitled
// tab, then select the first report. That selection fires currentItemChanged, so TreeView1Change
// puts the report's name in GroupBox6's title before any click.
void ReportsPage::InitReportPage() {
    TreeView1->expandAll();
    BitBtn16Click();
    cxPageControl4->setTabVisible(cxPageControl4->indexOf(cxTabSheet41), false);
    // The first report node: position 1 counted over all nodes.
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0)->child(0));
}

// The group box title carries the selection. BitBtn15Click looks the report up by this title, so a
// selected group node leads to its "select a report" warning. With no current item, the title
// stays as it was.
void ReportsPage::TreeView1Change() {
    if (QTreeWidgetItem* node = TreeView1->currentItem())
        GroupBox6->setTitle(node->text(0));
}

// In single-month mode only the start year and month are read. The end lists keep their text but
// are disabled.
void ReportsPage::RadioButton1Click() {
    ComboBox7->setEnabled(false);
    ComboBox8->setEnabled(false);
}

// Multi-month mode opens the end year and month for input.
void ReportsPage::RadioButton2Click() {
    ComboBox7->setEnabled(true);
    ComboBox8->setEnabled(true);
}

// Sets both periods to the current year and month from Periods::today(). In March 2024, for
// example, both year lists read "2024年" and both month lists read "3月". On an editable list,
// setCurrentText sets the edit text even if no entry matches.
void ReportsPage::BitBtn16Click() {
    const QDate today = Periods::today();
    for (QComboBox* list : {ComboBox5, ComboBox7})
        list->setCurrentText(yearText(today.year()));
    for (QComboBox* list : {ComboBox6, ComboBox8})
        list->setCurrentText(monthText(today.month()));
}

// Shows the selected report. The steps are: find it by the box title, read the period, load its
// template, find the period memo, run its query on ADOQmonthreport, lay it out with progress, then
// show the preview window. Each failure shows a message and returns before anything is shown.
void ReportsPage::BitBtn15Click() {
    // A group node is no report: reading records into whatever layout is loaded would show them under
    // another report's title.
    const ReportNode* node = findReport(GroupBox6->title());
    if (!node) {
        MsgBox::warning(this,
                        QStringLiteral("请先在左侧选择一张报表（“支出报表”或“收入报表”下的一项），再点击“查看报表”。"));
        return;
    }
    // A period text that cannot be read raises DbError. It is shown here and nothing is loaded or
    // queried.
    ReportPeriod period;
    try {
        period = ReportQueries::period(RadioButton2->isChecked() ? PeriodMode::MultiMonth : PeriodMode::SingleMonth,
                                       ComboBox5->currentText(), ComboBox6->currentText(), ComboBox7->currentText(),
                                       ComboBox8->currentText());
    } catch (const DbError& e) {
        showError(this, e);
        return;
    }

    // The template replaces the whole layout, so the period memo is looked up only after loading it.
    const QString file = ProgramFolder::file(templatePath(*node));
    // A failed load reports the report's own error text, followed by the name of the report that
    // cannot be shown.
    if (!frxReport1->load(file)) {
        MsgBox::critical(this, frxReport1->errorText() + QStringLiteral("\n无法显示“%1”。").arg(node->name));
        return;
    }
    ReportObject* memo = frxReport1->findObject(QStringLiteral("memo3"));
    // Without the memo the period could not be printed, so the report is refused rather than shown
    // without its period.
    if (!memo) {
        MsgBox::critical(this, QStringLiteral("报表模板文件“%1”中没有名为“Memo3”的文本对象，无法写入报表期间。\n"
                                              "无法显示“%2”。")
                                   .arg(QFileInfo(file).absoluteFilePath(), node->name));
        return;
    }

    // The shared dataset is closed before its SQL is replaced, then reopened with the statement
    // for this report and period.
    Dataset* ds = DM->ADOQmonthreport;
    ds->close();
    ds->setSql(statement(*node, period));
    ds->open();
    memo->text = period.text;
    // progress lives only for this call. Its destructor removes the dialog on every return below
    // and ends ReportProgress::running(). ProgressSource reports every 2000th record read.
    ReportProgress progress(this, node->name);
    ProgressSource source(*ds, progress);
    frxReport1->setSource(&source);
    frxReport1->setProgress([&progress](int pages) { return progress.pagesLaidOut(pages); });
    // The source and the callback both refer to locals of this call. The guard detaches them from
    // frxReport1 on every exit, so the report never keeps pointers to them once they are gone.
    const auto detach = qScopeGuard([this] {
        frxReport1->setSource(nullptr);
        frxReport1->setProgress({});
    });
    // A false result is either an error or the user's cancel; cancelled() tells the two apart.
    if (!frxReport1->prepare()) {
        // The progress dialog goes first, so a message box never stands behind it.
        progress.close();
        // A cancel was the user's own choice: nothing to tell.
        if (!frxReport1->cancelled())
            MsgBox::critical(this, frxReport1->errorText());
        return;
    }

    // The preview window is made once and kept. Qt::Window makes it a top-level window although
    // this page is its parent. With WA_DeleteOnClose off, closing only hides it, so the pointer
    // stays valid for the next report.
    if (!frxPreviewWindow) {
        frxPreviewWindow = new ReportPreview(ReportPreview::Style::Window, this);
        frxPreviewWindow->setObjectName(QStringLiteral("frxPreviewWindow"));
        frxPreviewWindow->setWindowFlag(Qt::Window);
        frxPreviewWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The window title is the report name, a space, then the period text.
    frxPreviewWindow->showReport(*frxReport1, node->name + QLatin1Char(' ') + period.text);
    // The dialog is closed after showReport has the pages and before the window comes up, so it
    // never covers the preview.
    progress.close();
    frxPreviewWindow->show();
    frxPreviewWindow->raise();
    frxPreviewWindow->activateWindow();
}
