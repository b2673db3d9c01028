/*
 * Turns a payment bill CSV into expense and income records through a preview the user can correct
 * before anything is stored. openFile reads the file, detects the column mapping and fills the
 * column combos; replan then builds m_rows with plan() from the table, mapping and options, and
 * fillPreview draws one preview row per entry. Changing the mapping or the method and kind combos
 * runs replan again, while fixing a row's category or item, or editing the rules table, saves a
 * rule, reapplies all rules to m_rows and redraws every row. m_filling is set whenever the code
 * writes cells itself, so the cellChanged handlers tell the user's edits from those writes.
 * importClicked stores the rows through import() with a progress dialog and emits imported when
 * records were stored.
 */
#include "BillImportDialog.h"

#include "BillRules.h"
#include "Connection.h"
#include "Dictionaries.h"
#include "Format.h"
#include "Guard.h"
#include "MsgBox.h"

#include <QColor>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace BillImport;

namespace {

// The row's Codes::Kind is kept as an int on its Kind cell, because that cell's text may show the
// bill's own direction instead of a kind name; the completer reads the kind from here.
constexpr int KindRole = Qt::UserRole + 1;
// At most this many problem lines are listed under the preview; any further ones are shown as a
// single ellipsis line.
constexpr int ProblemsShown = 8;

// Any kind other than Expense is named as income.
QString kindName(Codes::Kind kind) {
    return kind == Codes::Kind::Expense ? QStringLiteral("支出") : QStringLiteral("收入");
}

// Category and item cells are typed into, with the dictionary's entries of the row's kind offered as one types.
class DictionaryDelegate : public QStyledItemDelegate {
public:
    using Entries = std::function<QStringList(const QModelIndex&)>;
    // The callback is asked again for each editor, so the offered entries follow the row's current
    // kind and category.
    DictionaryDelegate(Entries entries, QObject* parent) : QStyledItemDelegate(parent), m_entries(std::move(entries)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Only text cells get a QLineEdit from the base delegate, so only they receive a
        // completer; other editors are returned unchanged.
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            QStringList entries;
            // entries starts empty and is filled only inside the guarded lookup, so the completer
            // gets an empty list if that lookup does not assign it.
            guard(parent, [&] { entries = m_entries(index); });
            // The completer is parented to the editor, so it is destroyed when the editor closes.
            auto* completer = new QCompleter(entries, edit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            // MatchContains offers every entry that contains the typed text anywhere, not only
            // entries that begin with it.
            completer->setFilterMode(Qt::MatchContains);
            edit->setCompleter(completer);
            edit->setObjectName(QStringLiteral("CellEditor"));
            edit->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        }
        return w;
    }

private:
    Entries m_entries;
};

// Only the editable flag is cleared, so the cell stays enabled and selectable.
QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

BillImportDialog::BillImportDialog(Connection& con, QWidget* parent) : QDialog(parent), m_con(con) {
    setObjectName(QStringLiteral("BillImportDialog"));
    setWindowTitle(QStringLiteral("导入账单"));
    auto* layout = new QVBoxLayout(this);

    // The file and what it was read as.
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("账单文件："), this));
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->setReadOnly(true);
    FileEdit->setAccessibleName(QStringLiteral("账单文件"));
    fileRow->addWidget(FileEdit, 1);
    ChooseFileButton = new QPushButton(QStringLiteral("选择文件…"), this);
    ChooseFileButton->setObjectName(QStringLiteral("ChooseFileButton"));
    ChooseFileButton->setAccessibleName(QStringLiteral("选择账单文件"));
    fileRow->addWidget(ChooseFileButton);
    FormatLabel = new QLabel(QStringLiteral("请选择微信支付、支付宝或其他 CSV 格式的账单文件。"), this);
    FormatLabel->setObjectName(QStringLiteral("FormatLabel"));
    fileRow->addWidget(FormatLabel, 1);
    layout->addLayout(fileRow);

    // Whose records, by which method when the bill names none.
    auto* optionsRow = new QHBoxLayout;
    // The combos are editable, so a person or method that is not in the dictionary can still be
    // typed in.
    const auto combo = [this](const char* name, const QString& label, const QStringList& entries) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->addItems(entries);
        c->setAccessibleName(label);
        c->setMinimumWidth(110);
        return c;
    };
    PersonCombo = combo("PersonCombo", QStringLiteral("人员"), Dictionaries::entries(con, Dictionaries::Dict::People));
    ExpenseMethodCombo = combo("ExpenseMethodCombo", QStringLiteral("支出方式"),
                               Dictionaries::entries(con, Dictionaries::Dict::ExpenseMethods));
    IncomeMethodCombo = combo("IncomeMethodCombo", QStringLiteral("收入方式"),
                              Dictionaries::entries(con, Dictionaries::Dict::IncomeMethods));
    KindCombo = combo("KindCombo", QStringLiteral("无收/支列时记为"), {QStringLiteral("支出"), QStringLiteral("收入")});
    // KindCombo is fixed to its two entries, because options() reads its index (0 for expense, 1
    // for income) rather than its text.
    KindCombo->setEditable(false);
    for (auto [label, c] : {std::pair{QStringLiteral("人员："), PersonCombo},
                            {QStringLiteral("账单未写方式时，支出方式："), ExpenseMethodCombo},
                            {QStringLiteral("收入方式："), IncomeMethodCombo},
                            {QStringLiteral("无收/支列时记为："), KindCombo}}) {
        optionsRow->addWidget(new QLabel(label, this));
        optionsRow->addWidget(c);
    }
    optionsRow->addStretch(1);
    layout->addLayout(optionsRow);

    // The columns of the file: filled from a preset or the names, changed by the user for any other CSV.
    auto* mappingBox = new QGroupBox(QStringLiteral("账单的列"), this);
    mappingBox->setObjectName(QStringLiteral("MappingBox"));
    auto* mappingGrid = new QGridLayout(mappingBox);
    // Five fields fit on each grid row: field f sits on row f/5, with its label in column (f%5)*2
    // and its combo beside it. For example, f=7 goes on row 1, with the label in column 4 and the
    // combo in column 5.
    for (int f = 0; f < FieldCount; ++f) {
        auto* c = new QComboBox(mappingBox);
        c->setObjectName(QStringLiteral("ColumnCombo%1").arg(f));
        c->setAccessibleName(QStringLiteral("“%1”所在的列").arg(fieldLabel(Field(f))));
        c->setMinimumWidth(100);
        mappingGrid->addWidget(new QLabel(fieldLabel(Field(f)) + QStringLiteral("："), mappingBox), f / 5, (f % 5) * 2);
        mappingGrid->addWidget(c, f / 5, (f % 5) * 2 + 1);
        // ColumnCombos is indexed by Field number; openFile and mappingChanged rely on this order.
        ColumnCombos << c;
    }
    layout->addWidget(mappingBox);

    // The preview beside the rules.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* previewPane = new QWidget(splitter);
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(new QLabel(QStringLiteral("预览（改正一行的类别或项目，即学会一条规则）："), previewPane));
    PreviewTable = new QTableWidget(0, Columns, previewPane);
    PreviewTable->setObjectName(QStringLiteral("PreviewTable"));
    PreviewTable->setAccessibleName(QStringLiteral("账单预览"));
    PreviewTable->setHorizontalHeaderLabels({QStringLiteral("导入"), QStringLiteral("行"), QStringLiteral("日期"),
                                             QStringLiteral("收支"), QStringLiteral("金额"), QStringLiteral("交易对方"),
                                             QStringLiteral("商品"), QStringLiteral("方式"), QStringLiteral("类别"),
                                             QStringLiteral("项目"), QStringLiteral("说明")});
    PreviewTable->verticalHeader()->hide();
    // AnyKeyPressed lets typing on a category or item cell start the editor at once.
    PreviewTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    PreviewTable->horizontalHeader()->setStretchLastSection(true);
    // resizeColumnsToContents measures only 200 rows, which keeps long bills fast to lay out.
    PreviewTable->horizontalHeader()->setResizeContentsPrecision(200);
    PreviewTable->setItemDelegate(new DictionaryDelegate(
        [this](const QModelIndex& index) -> QStringList {
            // The kind comes from the KindRole data on the same row's Kind cell.
            const auto kind = Codes::Kind(index.sibling(index.row(), Kind).data(KindRole).toInt());
            if (index.column() == Category)
                return Dictionaries::entries(m_con, Dictionaries::categories(kind));
            // The item column offers the items of the typed category when the dictionary knows
            // that category, and all items of the kind otherwise.
            if (index.column() == Item) {
                const QString category = index.sibling(index.row(), Category).data().toString();
                if (const auto items = Dictionaries::itemsOfCategory(m_con, kind, category))
                    return *items;
                return Dictionaries::entries(m_con, Dictionaries::items(kind));
            }
            // No other column offers suggestions.
            return {};
        },
        this));
    previewLayout->addWidget(PreviewTable, 1);
    ProblemsLabel = new QLabel(previewPane);
    ProblemsLabel->setObjectName(QStringLiteral("ProblemsLabel"));
    ProblemsLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    ProblemsLabel->setWordWrap(true);
    ProblemsLabel->hide();
    previewLayout->addWidget(ProblemsLabel);

    auto* rulesPane = new QWidget(splitter);
    auto* rulesLayout = new QVBoxLayout(rulesPane);
    rulesLayout->setContentsMargins(0, 0, 0, 0);
    rulesLayout->addWidget(new QLabel(QStringLiteral("规则：交易对方或商品包含…，则记为…"), rulesPane));
    // The columns are kind, pattern, category and item. The kind cell carries the rule's id under
    // Qt::UserRole, which is 0 for a row that has not been saved yet.
    RulesTable = new QTableWidget(0, 4, rulesPane);
    RulesTable->setObjectName(QStringLiteral("RulesTable"));
    RulesTable->setAccessibleName(QStringLiteral("分类规则"));
    RulesTable->setHorizontalHeaderLabels(
        {QStringLiteral("收支"), QStringLiteral("包含"), QStringLiteral("类别"), QStringLiteral("项目")});
    RulesTable->verticalHeader()->hide();
    RulesTable->horizontalHeader()->setStretchLastSection(true);
    rulesLayout->addWidget(RulesTable, 1);
    auto* ruleButtons = new QHBoxLayout;
    AddRuleButton = new QPushButton(QStringLiteral("添加规则"), rulesPane);
    AddRuleButton->setObjectName(QStringLiteral("AddRuleButton"));
    AddRuleButton->setAccessibleName(QStringLiteral("添加规则"));
    DeleteRuleButton = new QPushButton(QStringLiteral("删除规则"), rulesPane);
    DeleteRuleButton->setObjectName(QStringLiteral("DeleteRuleButton"));
    DeleteRuleButton->setAccessibleName(QStringLiteral("删除规则"));
    ruleButtons->addWidget(AddRuleButton);
    ruleButtons->addWidget(DeleteRuleButton);
    ruleButtons->addStretch(1);
    rulesLayout->addLayout(ruleButtons);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({760, 420});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    CountsLabel = new QLabel(this);
    CountsLabel->setObjectName(QStringLiteral("CountsLabel"));
    bottom->addWidget(CountsLabel, 1);
    ImportButton = new QPushButton(QStringLiteral("导入"), this);
    ImportButton->setObjectName(QStringLiteral("ImportButton"));
    ImportButton->setAccessibleName(QStringLiteral("导入"));
    // The button stays disabled until updateCounts finds at least one ticked, importable row.
    ImportButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(QStringLiteral("取消"));
    bottom->addWidget(ImportButton);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);

    connectGuarded(ChooseFileButton, &QPushButton::clicked, this, &BillImportDialog::chooseFile);
    for (QComboBox* c : ColumnCombos)
        connectGuarded(c, &QComboBox::activated, this, &BillImportDialog::mappingChanged);
    for (QComboBox* c : {ExpenseMethodCombo, IncomeMethodCombo, KindCombo})
        connectGuarded(c, &QComboBox::currentTextChanged, this, &BillImportDialog::replan);
    connectGuarded(PreviewTable, &QTableWidget::cellChanged, this, &BillImportDialog::previewEdited);
    connectGuarded(RulesTable, &QTableWidget::cellChanged, this, &BillImportDialog::ruleEdited);
    connectGuarded(AddRuleButton, &QPushButton::clicked, this, &BillImportDialog::addRule);
    connectGuarded(DeleteRuleButton, &QPushButton::clicked, this, &BillImportDialog::deleteRule);
    connectGuarded(ImportButton, &QPushButton::clicked, this, &BillImportDialog::importClicked);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The rules table is filled before any file is opened, so rules can be edited first.
    guard(this, [this] { fillRules(); });
    // With no rows yet, this keeps the import button disabled.
    updateCounts();
    // Roomy where the screen allows, never larger than it: on a 1024×600 laptop the buttons stay in reach.
    const QScreen* shownOn = parent ? parent->screen() : screen();
    QSize size(1180, 700);
    if (shownOn)
        size = size.boundedTo(shownOn->availableGeometry().size());
    // The preferred 1180×700 is cut to the available screen area and then grown back to the
    // layout's minimum. For example, an available area of 1024×560 gives 1024×560 unless the
    // layout needs more.
    resize(size.expandedTo(minimumSizeHint()));
}

BillImportDialog::~BillImportDialog() {
    // An editor still open commits as its table goes, after this object's own members are gone.
    PreviewTable->disconnect(this);
    RulesTable->disconnect(this);
}

BillImport::Options BillImportDialog::options() const {
    Options o;
    o.person = PersonCombo->currentText().trimmed();
    o.expenseMethod = ExpenseMethodCombo->currentText().trimmed();
    o.incomeMethod = IncomeMethodCombo->currentText().trimmed();
    // Index 1 means income; any other index means expense. An empty person is caught later, in
    // importClicked.
    o.kind = KindCombo->currentIndex() == 1 ? Codes::Kind::Income : Codes::Kind::Expense;
    return o;
}

void BillImportDialog::chooseFile() {
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("导入账单"), QString(),
                                                     QStringLiteral("CSV 账单 (*.csv);;所有文件 (*)"));
    // An empty path means the file dialog was cancelled, and the current bill stays as it is.
    if (!path.isEmpty())
        openFile(path);
}

bool BillImportDialog::openFile(const QString& path) {
    return guard(this, [&] {
        // The old table and rows are cleared first, so a failed read leaves nothing from the
        // previous bill.
        m_table = Table{};
        m_rows.clear();
        FileEdit->setText(QDir::toNativeSeparators(path));
        // If anything before dismiss() exits the lambda by an exception, the preview is emptied
        // and the counts are refreshed.
        auto fail = qScopeGuard([this] {
            PreviewTable->setRowCount(0);
            updateCounts();
        });
        m_table = readFile(path);
        m_mapping = detect(m_table.header);
        const QString encoding =
            m_table.encoding == CsvReader::Encoding::Gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8");
        FormatLabel->setText(
            m_table.recognised && !m_mapping.preset.isEmpty()
                ? QStringLiteral("%1账单（%2），%3 行").arg(m_mapping.preset, encoding).arg(m_table.rows.size())
                : QStringLiteral("未识别的账单格式（%1）：请在下面指定各列").arg(encoding));
        for (int f = 0; f < FieldCount; ++f) {
            QComboBox* c = ColumnCombos[f];
            c->clear();
            // Item 0 means no column and carries -1; header column i carries i at combo index i+1.
            // A mapping value therefore maps to index value+1: column 3 is index 4, and -1 is
            // index 0.
            c->addItem(QStringLiteral("（无）"), -1);
            for (int i = 0; i < m_table.header.size(); ++i)
                c->addItem(m_table.header[i].isEmpty() ? QStringLiteral("第 %1 列").arg(i + 1) : m_table.header[i], i);
            c->setCurrentIndex(m_mapping.column[size_t(f)] + 1);
        }
        // The guard is dismissed before replan, so it covers only reading the file and filling the
        // combos.
        fail.dismiss();
        replan();
    });
}

void BillImportDialog::mappingChanged() {
    for (int f = 0; f < FieldCount; ++f)
        m_mapping.column[size_t(f)] =
            ColumnCombos[f]->currentData().isValid() ? ColumnCombos[f]->currentData().toInt() : -1;
    // A mapping chosen by hand is no longer the detected preset, so the preset name is dropped.
    m_mapping.preset.clear();
    replan();
}

void BillImportDialog::replan() {
    // Nothing has been read yet, so there is nothing to plan.
    if (m_table.headerIndex < 0)
        return;
    if (!m_mapping.usable()) {
        m_rows.clear();
        fillPreview();
        // This is set after fillPreview, whose updateCounts would otherwise overwrite the hint
        // with the row counts.
        CountsLabel->setText(QStringLiteral("请指定“交易时间”和“金额”所在的列。"));
        return;
    }
    // The new plan replaces m_rows, so any ticks held there from earlier are lost.
    m_rows = plan(m_con, m_table, m_mapping, options());
    fillPreview();
}

void BillImportDialog::fillPreview() {
    // m_filling keeps previewEdited from treating these setItem calls as user edits; repainting is
    // held off until every row is set.
    m_filling = true;
    PreviewTable->setUpdatesEnabled(false);
    PreviewTable->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r)
        fillPreviewRow(r);
    PreviewTable->setUpdatesEnabled(true);
    m_filling = false;
    PreviewTable->resizeColumnsToContents(); // measured on the first rows (the header's precision)
    for (const int c : {Category, Item})     // room to type into, also while empty
        PreviewTable->setColumnWidth(c, std::max(PreviewTable->columnWidth(c), 90));
    const QStringList problems = BillImport::problems(m_rows);
    ProblemsLabel->setVisible(!problems.isEmpty());
    // For example, 11 problems give a heading with 11, the first 8 lines, and an ellipsis line.
    if (!problems.isEmpty()) {
        QString text = QStringLiteral("以下 %1 行无法识别，不会导入：\n").arg(problems.size()) +
                       problems.mid(0, ProblemsShown).join(QLatin1Char('\n'));
        if (problems.size() > ProblemsShown)
            text += QStringLiteral("\n……");
        ProblemsLabel->setText(text);
    }
    updateCounts();
}

// Replaces every cell of row r with new items built from m_rows[r]. Callers set m_filling, because
// setItem emits cellChanged.
void BillImportDialog::fillPreviewRow(int r) {
    const Row& row = m_rows[r];
    auto* include = readOnly(QString());
    // Unreadable rows and rows that are neither income nor expense get an inert, unchecked box
    // whatever row.include says. Rows skipped for any other reason stay tickable.
    const bool importable = row.skip != Skip::Unreadable && row.skip != Skip::NotIncomeOrExpense;
    include->setFlags(importable ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable)
                                 : Qt::ItemIsSelectable);
    include->setCheckState(row.include && importable ? Qt::Checked : Qt::Unchecked);
    PreviewTable->setItem(r, Include, include);
    PreviewTable->setItem(r, Line, readOnly(QString::number(row.line)));
    PreviewTable->setItem(r, Date, readOnly(row.date.isValid() ? Format::dateText(row.date) : QString()));
    // Such rows show the bill's own direction text, while KindRole still carries row.kind.
    auto* kind = readOnly(row.skip == Skip::NotIncomeOrExpense ? row.direction : kindName(row.kind));
    kind->setData(KindRole, int(row.kind));
    PreviewTable->setItem(r, Kind, kind);
    // A row with a problem shows no amount.
    auto* amount = readOnly(row.problem.isEmpty() ? Format::money(row.amount) : QString());
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PreviewTable->setItem(r, Amount, amount);
    PreviewTable->setItem(r, Counterparty, readOnly(row.counterparty));
    PreviewTable->setItem(r, Goods, readOnly(row.goods));
    PreviewTable->setItem(r, Method, readOnly(row.recordMethod));
    auto* category = new QTableWidgetItem(row.category);
    auto* item = new QTableWidgetItem(row.item);
    if (!importable) {
        category->setFlags(category->flags() & ~Qt::ItemIsEditable);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    PreviewTable->setItem(r, Category, category);
    PreviewTable->setItem(r, Item, item);
    // A skip reason takes precedence; otherwise the rule that set the category is named.
    QString reason = row.skip != Skip::None ? skipLabel(row.skip) + QStringLiteral("：") + row.skipReason : QString();
    if (reason.isEmpty() && !row.ruleFrom.isEmpty())
        reason = QStringLiteral("按规则“%1”").arg(row.ruleFrom);
    PreviewTable->setItem(r, Reason, readOnly(reason));
    // Every skipped row is greyed out, including the ones that can still be ticked.
    if (row.skip != Skip::None)
        for (int c = 0; c < Columns; ++c)
            PreviewTable->item(r, c)->setForeground(QColor(0x80, 0x80, 0x80));
}

void BillImportDialog::previewEdited(int r, int column) {
    // This ignores the code's own writes and rows outside m_rows.
    if (m_filling || r < 0 || r >= m_rows.size())
        return;
    Row& row = m_rows[r];
    if (column == Include) {
        // A tick changes only inclusion and the counts; it teaches no rule.
        row.include = PreviewTable->item(r, Include)->checkState() == Qt::Checked;
        updateCounts();
        return;
    }
    if (column != Category && column != Item)
        return;
    // Both cells are read back whichever one was edited, so the row keeps the pair the user sees.
    row.category = PreviewTable->item(r, Category)->text().trimmed();
    row.item = PreviewTable->item(r, Item)->text().trimmed();
    // An item names its category: the one it is filed under wins over a category typed before it.
    if (column == Item && !row.item.isEmpty())
        if (const auto of = Dictionaries::categoryOfItem(m_con, row.kind, row.item); of && !of->name.isEmpty())
            row.category = of->name;
    // The row is marked as chosen by hand, and it no longer comes from a rule.
    row.fixed = true;
    row.ruleFrom.clear();
    // The fix teaches a rule for the counterparty (or goods), which the other rows of it follow at once.
    const QString pattern = BillRules::patternFor(row.counterparty, row.goods);
    // Without a pattern or a category, no rule is saved and only this row changes. The rule is
    // saved with id 0, as unsaved rows in the rules table also carry.
    if (!pattern.isEmpty() && !row.category.isEmpty()) {
        BillRules::save(m_con, {0, row.kind, pattern, row.category, row.item});
        applyRules(m_con, m_rows);
        // The rules table is reloaded so it shows the rule just learned.
        fillRules();
    }
    // All rows are redrawn, because the reapplied rules may have changed any of them.
    m_filling = true;
    for (int i = 0; i < m_rows.size(); ++i)
        fillPreviewRow(i);
    m_filling = false;
    updateCounts();
}

// Rebuilds the rules table from the stored rules; m_filling keeps ruleEdited from saving what is
// only being displayed.
void BillImportDialog::fillRules() {
    m_filling = true;
    const QList<BillRules::Rule> rules = BillRules::load(m_con);
    RulesTable->setRowCount(int(rules.size()));
    for (int r = 0; r < rules.size(); ++r) {
        auto* kind = new QTableWidgetItem(kindName(rules[r].kind));
        kind->setData(Qt::UserRole, rules[r].id);
        RulesTable->setItem(r, 0, kind);
        RulesTable->setItem(r, 1, new QTableWidgetItem(rules[r].pattern));
        RulesTable->setItem(r, 2, new QTableWidgetItem(rules[r].category));
        RulesTable->setItem(r, 3, new QTableWidgetItem(rules[r].item));
    }
    RulesTable->resizeColumnsToContents();
    m_filling = false;
}

void BillImportDialog::ruleEdited(int r, int) {
    if (m_filling)
        return;
    const auto text = [&](int c) {
        // A cell without an item reads as empty text.
        return RulesTable->item(r, c) ? RulesTable->item(r, c)->text().trimmed() : QString();
    };
    BillRules::Rule rule;
    rule.id = RulesTable->item(r, 0) ? RulesTable->item(r, 0)->data(Qt::UserRole).toLongLong() : 0;
    // Any text other than 收入 is taken as expense.
    rule.kind = text(0) == u"收入" ? Codes::Kind::Income : Codes::Kind::Expense;
    rule.pattern = text(1);
    rule.category = text(2);
    rule.item = text(3);
    if (rule.pattern.isEmpty())
        return; // stored once it says what it looks for
    // The id returned by save is kept on the kind cell, where later edits of this row and
    // deleteRule read it.
    const qint64 id = BillRules::save(m_con, rule);
    m_filling = true;
    // setData emits cellChanged, so it is wrapped in m_filling.
    RulesTable->item(r, 0)->setData(Qt::UserRole, id);
    m_filling = false;
    // Unlike previewEdited, this does not reload the rules table; only the preview is redrawn.
    applyRules(m_con, m_rows);
    m_filling = true;
    for (int i = 0; i < m_rows.size(); ++i)
        fillPreviewRow(i);
    m_filling = false;
}

// Adds an empty expense rule with id 0 and opens its pattern cell for typing. The rule is stored
// by ruleEdited once a pattern is entered.
void BillImportDialog::addRule() {
    m_filling = true;
    const int r = RulesTable->rowCount();
    RulesTable->insertRow(r);
    auto* kind = new QTableWidgetItem(QStringLiteral("支出"));
    kind->setData(Qt::UserRole, 0);
    RulesTable->setItem(r, 0, kind);
    for (int c = 1; c < 4; ++c)
        RulesTable->setItem(r, c, new QTableWidgetItem);
    // m_filling is cleared before the editor opens, so the user's typing reaches ruleEdited.
    m_filling = false;
    RulesTable->setCurrentCell(r, 1);
    RulesTable->setFocus();
    RulesTable->editItem(RulesTable->item(r, 1));
}

void BillImportDialog::deleteRule() {
    const int r = RulesTable->currentRow();
    if (r < 0)
        return;
    const qint64 id = RulesTable->item(r, 0)->data(Qt::UserRole).toLongLong();
    // A row that was never saved has id 0 and nothing stored; reloading the rules table simply
    // drops it.
    if (id != 0)
        BillRules::remove(m_con, id);
    fillRules();
    applyRules(m_con, m_rows);
    m_filling = true;
    for (int i = 0; i < m_rows.size(); ++i)
        fillPreviewRow(i);
    m_filling = false;
}

// Counts with the same importable test as fillPreviewRow. For example, 10 rows with 2 unreadable
// and 1 unticked give 7 to import and 3 skipped.
void BillImportDialog::updateCounts() {
    int included = 0;
    int skipped = 0;
    for (const Row& r : m_rows) {
        if (r.include && r.skip != Skip::Unreadable && r.skip != Skip::NotIncomeOrExpense)
            ++included;
        else
            ++skipped;
    }
    ImportButton->setEnabled(included > 0);
    // The counts are shown only once a header has been found.
    if (m_table.headerIndex >= 0)
        CountsLabel->setText(
            QStringLiteral("共 %1 行：将导入 %2 条，跳过 %3 条。").arg(m_rows.size()).arg(included).arg(skipped));
    else
        CountsLabel->clear();
}

void BillImportDialog::importClicked() {
    const Options o = options();
    // Records need a person, so the import does not start without one.
    if (o.person.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("请选择这些记录的人员。"));
        PersonCombo->setFocus();
        return;
    }
    const QStringList problems = BillImport::problems(m_rows);
    // If the user declines to skip the unreadable rows, nothing is stored.
    if (!problems.isEmpty() &&
        !MsgBox::question(
            this,
            QStringLiteral("有 %1 行无法识别（日期或金额有误），跳过这些行，导入其余的吗？").arg(problems.size())))
        return;
    QProgressDialog progress(QStringLiteral("正在导入账单…"), QStringLiteral("取消"), 0, 100, this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(QStringLiteral("导入账单"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress dialog appears only if the import runs for longer than a second.
    progress.setMinimumDuration(1000);
    const Summary s = import(m_con, m_rows, o, [&progress](int done, int total) {
        // Progress is shown as a percentage: 37 of 120 gives 30, and a total of 0 shows 100. The
        // callback's return value tells import whether to go on, and it turns false once Cancel is
        // pressed.
        progress.setValue(total > 0 ? done * 100 / total : 100);
        return !progress.wasCanceled();
    });
    // reset() hides the progress dialog before the message box appears.
    progress.reset();
    m_summary = s.text();
    // After a cancelled import, the summary is shown and the dialog stays open.
    if (s.cancelled) {
        MsgBox::information(this, m_summary, QStringLiteral("导入账单"));
        return;
    }
    // imported is emitted only when records were actually stored.
    if (s.imported > 0)
        emit imported();
    MsgBox::information(this, m_summary, QStringLiteral("导入账单"));
    // Closes the dialog as accepted after the summary has been seen.
    accept();
}
