#include "ItemPicker.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "Dictionaries.h"
#include "Guard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

GridColumn column(const char* field, const QString& title, int width, bool visible = true) {
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = title;
    c.width = width;
    c.visible = visible;
    c.readOnly = true;
    return c;
}

QList<GridColumn> categoryColumns() {
    return {GridColumn::recordNumber(), column("id", QStringLiteral("id"), 0, false),
            column("bianma", QStringLiteral("编码"), 70), column("leibie", QStringLiteral("类别"), 110)};
}

QList<GridColumn> itemColumns() {
    return {GridColumn::recordNumber(),
            column("id", QStringLiteral("id"), 0, false),
            column("bianma", QStringLiteral("编码"), 80),
            column("fbianma", QStringLiteral("fbianma"), 0, false),
            column("zbianma", QStringLiteral("zbianma"), 0, false),
            column("xiangmu", QStringLiteral("项目"), 140)};
}

// A grid to choose from: whole rows, nothing edited or deleted.
DataGrid* pickGrid(QWidget* parent, const char* name, Dataset* dataset, const QList<GridColumn>& columns) {
    auto* grid = new DataGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setColumns(columns);
    grid->setDataset(dataset);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setDeleteEnabled(false);
    grid->setFooterVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the grid for the next control (from the categories to the items) instead of walking its
    // cells, which wraps to the next row and so changes the category unseen.
    grid->setTabKeyNavigation(false);
    return grid;
}

} // namespace

ItemPicker::ItemPicker(const Setup& setup, QWidget* parent) : QDialog(parent), m_setup(setup) {
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    // A title but no buttons on it: the picker ends through 取消 or 确定 only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setPlaceholderText(QStringLiteral("输入类别或项目名称中的字查找"));
    EditFilter->setClearButtonEnabled(true);
    buildGrids();
    buildButtons();
    auto* layout = new QVBoxLayout(this);
    auto* find = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("查找(&F)"), this);
    findLabel->setBuddy(EditFilter);
    EditFilter->setAccessibleName(QStringLiteral("查找"));
    find->addWidget(findLabel);
    find->addWidget(EditFilter, 1);
    layout->addLayout(find);
    connectGuarded(EditFilter, &QLineEdit::textEdited, this, &ItemPicker::applyFilter);
    setTabOrder(EditFilter, DBGridEh1);
    setTabOrder(DBGridEh1, DBGridEh2);
    setTabOrder(DBGridEh2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    auto* grids = new QHBoxLayout;
    grids->addWidget(DBGridEh1, 45);
    grids->addWidget(DBGridEh2, 55);
    layout->addLayout(grids);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addSpacing(24);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedSize(600, 400);
}

void ItemPicker::buildGrids() {
    DBGridEh1 = pickGrid(this, "DBGridEh1", m_setup.categories, categoryColumns());
    DBGridEh2 = pickGrid(this, "DBGridEh2", m_setup.items, itemColumns());
    // The category of the listed items stays marked while the user works in the item grid.
    QPalette p = DBGridEh1->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    DBGridEh1->setPalette(p);
    connectGuarded(DBGridEh1, &QAbstractItemView::clicked, this, &ItemPicker::DBGridEh1CellClick);
    connectGuarded(DBGridEh2, &QAbstractItemView::doubleClicked, this, &ItemPicker::DBGridEh2DblClick);
    // Moving through the categories with the keyboard lists the items of the category reached, so the item
    // list always belongs to the marked category.
    connectGuarded(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& current, const QModelIndex& previous) {
                       if (DBGridEh1->hasFocus() && current.isValid() && current.row() != previous.row())
                           loadItems();
                   });
    // Letters typed on a list go to the filter.
    DBGridEh1->installEventFilter(this);
    DBGridEh2->installEventFilter(this);
}

bool ItemPicker::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == DBGridEh1 || watched == DBGridEh2) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.trimmed().isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            EditFilter->setFocus();
            EditFilter->insert(text);
            guard(this, [this] { applyFilter(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ItemPicker::setFilter(const QString& text) {
    EditFilter->setText(text.trimmed());
    applyFilter();
}

void ItemPicker::makeCurrent(DataGrid* grid, int row) {
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 2),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(grid->currentIndex());
}

void ItemPicker::applyFilter() {
    Dataset* categories = m_setup.categories;
    const QString text = EditFilter->text().trimmed();
    if (!categories || !categories->isOpen())
        return;
    categories->fetchAll();
    const int count = categories->fetchedCount();
    const int nameField = categories->fieldIndex(QStringLiteral("leibie"));
    const int codeField = categories->fieldIndex(QStringLiteral("bianma"));
    if (text.isEmpty()) {
        for (int r = 0; r < count; ++r)
            DBGridEh1->setRowHidden(r, false);
        filterItems();
        return;
    }
    const QStringList withItems =
        Dictionaries::categoryCodesWithItemsLike(categories->connection(), m_setup.kind, text);
    int first = -1, firstByName = -1;
    for (int r = 0; r < count; ++r) {
        const bool byName = categories->textAt(r, nameField).contains(text, Qt::CaseInsensitive);
        const bool shown = byName || withItems.contains(categories->textAt(r, codeField));
        DBGridEh1->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
        if (byName && firstByName < 0)
            firstByName = r;
    }
    const int target = firstByName >= 0 ? firstByName : first;
    if (target < 0) { // nothing matches: no list to choose from
        if (m_setup.items && m_setup.items->isOpen())
            filterItems();
        return;
    }
    makeCurrent(DBGridEh1, target);
    loadItems();
}

// The listed items that match the filter, unless the category's own name does; the first of them selected.
void ItemPicker::filterItems() {
    Dataset* items = m_setup.items;
    if (!items || !items->isOpen())
        return;
    items->fetchAll();
    const QString text = EditFilter->text().trimmed();
    const int category = m_setup.categories ? m_setup.categories->currentRow() : -1;
    const bool categoryHidden = category >= 0 && DBGridEh1->isRowHidden(category);
    const bool all = text.isEmpty() || m_listedCategory.contains(text, Qt::CaseInsensitive);
    const int nameField = items->fieldIndex(QStringLiteral("xiangmu"));
    int first = -1;
    for (int r = 0; r < items->fetchedCount(); ++r) {
        const bool shown = !categoryHidden && (all || items->textAt(r, nameField).contains(text, Qt::CaseInsensitive));
        DBGridEh2->setRowHidden(r, !shown);
        if (shown && first < 0)
            first = r;
    }
    if (text.isEmpty())
        return;
    if (first >= 0)
        makeCurrent(DBGridEh2, first);
    else
        DBGridEh2->clearSelection();
}

void ItemPicker::buildButtons() {
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // 确定 is connected by each picker: the expense picker runs DBGridEh2DblClick, the income picker its
    // own BitBtn2Click.
}

void ItemPicker::showEvent(QShowEvent* event) {
    // Typing goes on where it started, in the filter.
    EditFilter->setFocus();
    EditFilter->end(false);
    // Centred on the screen, not over the main window.
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void ItemPicker::DBGridEh1CellClick() {
    loadItems();
}

void ItemPicker::DBGridEh2DblClick() {
    choose();
}

void ItemPicker::loadItems() {
    Dataset* categories = m_setup.categories;
    if (!categories || !categories->isOpen() || categories->currentRow() < 0)
        return;
    const QString code = categories->asText(QStringLiteral("bianma"));
    *m_setup.selectedCategoryCode = code;
    m_listedCategory = categories->asText(QStringLiteral("leibie"));
    // A failed open leaves the list closed, so 确定 then does nothing.
    Dictionaries::openItemsOfCode(*m_setup.items, m_setup.kind, code);
    filterItems();
}

void ItemPicker::choose() {
    // Nothing to choose before a category was clicked, or from an empty list: the picker stays open.
    Dataset* items = m_setup.items;
    Dataset* categories = m_setup.categories;
    if (!items || !items->isOpen() || items->currentRow() < 0 || DBGridEh2->isRowHidden(items->currentRow()))
        return;
    if (!categories || !categories->isOpen() || categories->currentRow() < 0)
        return;
    // The category the list was loaded for, so an item never goes with another category.
    const QString item = items->asText(QStringLiteral("xiangmu"));
    *m_setup.chosenItem = item;
    *m_setup.chosenCategory = m_listedCategory;
    accept();
}
