#include "DataGrid.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "DbError.h"
#include "DrawRecordNumber.h"
#include "Format.h"
#include "GridDelegate.h"
#include "GridFooter.h"
#include "Guard.h"
#include "MsgBox.h"
#include "Passwords.h"
#include "Schema.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <utility>

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_model(new DatasetModel(this)), m_delegate(new GridDelegate(this)),
      m_footer(new GridFooter(this)) {
    drawColumnCell = [this](QPainter* p, const QRect& r, int row, int column) {
        DrawRecordNumber(*this, column, r, *p, row);
    };
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(AnyKeyPressed | DoubleClicked | EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setUpRecordIndicator();
    // Pixel scrolling: the range is fitted to the viewport less the footer strip (fitVerticalRange).
    setVerticalScrollMode(ScrollPerPixel);
    // The vertical bar stays: the table view sizes its range for a viewport without the footer strip, so a bar
    // that came and went with it would change the viewport's width and height and never settle.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    // A click on a column title sorts by that column's stored value; a second click the other way.
    horizontalHeader()->setSectionsClickable(true);
    // Not the table's own reaction, which selects the column: in whole-row selection that is every row.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::sortByColumnTitle);

    connect(m_model, &DatasetModel::dataError, this, [this](const DbError& error) { showError(this, error); });
    auto footerUpdate = [this] { m_footer->update(); };
    connect(horizontalHeader(), &QHeaderView::sectionResized, m_footer, footerUpdate);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, m_footer, footerUpdate);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, footerUpdate);
    // The header keeps an entry per row it ever held, even after a reset; past a large result a fresh one
    // gives those megabytes back.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_renewIndicator = verticalHeader()->count() > LargeIndicator; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!std::exchange(m_renewIndicator, false))
            return;
        const bool hidden = verticalHeader()->isHidden();
        setVerticalHeader(new QHeaderView(Qt::Vertical, this));
        setUpRecordIndicator();
        verticalHeader()->setHidden(hidden);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::fitRecordNumberWidth);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::fitRecordNumberWidth);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &DataGrid::onFocusChanged);
}

// The record indicator: a narrow strip before the rows marks the current record and its state.
void DataGrid::setUpRecordIndicator() {
    QHeaderView* header = verticalHeader();
    header->setFixedWidth(14);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setAccessibleName(QStringLiteral("记录指示"));
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(fontMetrics().height() + 6);
}

DataGrid::~DataGrid() {
    // Focus moves while the child widgets are destroyed, after this part of the object is gone already.
    disconnect(m_focusConnection);
}

QColor DataGrid::recordNumberBackground() {
    return QColor(0xE0, 0xE0, 0xE0);
}

void DataGrid::setDataset(Dataset* dataset) {
    if (Dataset* old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &Dataset::currentChanged, this, &DataGrid::followDataset);
        connect(dataset, &Dataset::reset, this, &DataGrid::onDatasetChanged);
        connect(dataset, &Dataset::reset, this, &DataGrid::showSortIndicator);
        for (auto signal : {&Dataset::rowInserted, &Dataset::rowRemoved, &Dataset::rowChanged})
            connect(dataset, signal, m_footer, [this] { m_footer->update(); });
        connect(dataset, &Dataset::sumsReady, m_footer, [this] { m_footer->update(); });
        // The record being edited is the selection, so that a delete never takes a row selected before.
        connect(dataset, &Dataset::stateChanged, this, [this] {
            const Dataset::State s = this->dataset()->state();
            if (s == Dataset::State::Edit || s == Dataset::State::Insert)
                selectCurrentRow();
        });
    }
    applyColumnLayout();
    followDataset();
}

Dataset* DataGrid::dataset() const {
    return m_model->dataset();
}

void DataGrid::setColumns(const QList<GridColumn>& columns) {
    m_model->setColumns(columns);
    applyColumnLayout();
    followDataset();
}

const QList<GridColumn>& DataGrid::columns() const {
    return m_model->columns();
}

const GridColumn& DataGrid::column(int i) const {
    return m_model->column(i);
}

int DataGrid::columnOfField(const QString& field) const {
    return m_model->columnOfField(field);
}

int DataGrid::fieldOf(int column) const {
    return m_model->fieldOf(column);
}

QList<GridColumn> DataGrid::defaultColumns(const Dataset& dataset) {
    QList<GridColumn> cols{GridColumn::recordNumber()};
    for (int f = 0; f < dataset.fieldCount(); ++f) {
        GridColumn c;
        c.field = dataset.field(f).name;
        c.title = dataset.fieldLabel(f);
        c.visible = c.field.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0;
        cols << c;
    }
    return cols;
}

void DataGrid::applyColumnLayout() {
    const QList<GridColumn>& cols = columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].visible);
        if (cols[i].width > 0)
            horizontalHeader()->resizeSection(i, cols[i].width);
    }
    fitRecordNumberWidth();
    m_footer->update();
}

// The record-number column widens for the digits of the last row: a million rows still show their numbers.
void DataGrid::fitRecordNumberWidth() {
    if (columns().isEmpty() || !columns()[0].field.isEmpty() || columns()[0].width <= 0)
        return;
    const int digits = int(QString::number(std::max(1, m_model->rowCount())).size());
    const int needed = fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9'))) + 10;
    const int width = std::max(columns()[0].width, needed);
    if (horizontalHeader()->sectionSize(0) != width)
        horizontalHeader()->resizeSection(0, width);
}

void DataGrid::onDatasetChanged() {
    // A (re)opened dataset starts with nothing selected; its current record becomes current without selecting.
    m_selOrder.clear();
    clearSelection();
    applyColumnLayout();
    followDataset();
}

void DataGrid::followDataset() {
    Dataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->currentRow() < 0 || ds->currentRow() >= m_model->rowCount())
        return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == ds->currentRow())
        return;
    int col = cur.isValid() ? cur.column() : -1;
    if (col <= 0 || isColumnHidden(col))
        for (col = 1; col < m_model->columnCount() && isColumnHidden(col); ++col) {
        }
    if (col >= m_model->columnCount())
        col = 0;
    m_following = true;
    const QModelIndex target = m_model->index(ds->currentRow(), col);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    if (ds->state() != Dataset::State::Browse)
        selectCurrentRow();
    scrollTo(target);
    m_following = false;
    // A row just appended lies beyond the scroll range until the view has laid itself out again.
    QTimer::singleShot(0, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    m_footer->update();
    Dataset* ds = dataset();
    // While rows come and go, the view moves its current index by itself; the dataset decides where it goes.
    if (m_following || m_model->changingRows() || !ds || !ds->isOpen() || !current.isValid())
        return;
    if (current.row() == ds->currentRow())
        return;
    int target = current.row();
    if (ds->state() == Dataset::State::Insert && !ds->isModified()) {
        // An appended row nobody changed is dropped when the cursor leaves it, never stored.
        const int appended = ds->currentRow();
        m_following = true;
        const bool dropped = guard(this, [&] {
            closeOpenEditor();
            ds->cancel();
        });
        m_following = false;
        if (dropped && target > appended)
            --target;
    } else if (recordPending()) {
        // The change is stored before the cursor goes, or the user goes back to it or drops it; a half-filled
        // new record is never stored by a move.
        const int edited = ds->currentRow();
        const int rows = ds->rowCount();
        m_following = true;
        bool left = false;
        guard(this, [&] { left = leaveRecord(); });
        m_following = false;
        if (!left) {
            QTimer::singleShot(0, this, &DataGrid::followDataset);
            return;
        }
        if (ds->rowCount() < rows && target > edited) // a new record was dropped
            --target;
    }
    if (!guard(this, [&] { ds->moveTo(target); }) || target != current.row())
        QTimer::singleShot(0, this, &DataGrid::followDataset);
}

// ---- pick lists and footer

void DataGrid::setPickList(int column, const QStringList& keys, const QStringList& display) {
    GridColumn& c = m_model->columnRef(column);
    c.pickKind = keys.isEmpty() ? PickKind::Suggest : PickKind::Closed;
    c.pickKeys = keys;
    c.pickItems = display;
}

void DataGrid::clearPickList(int column) {
    GridColumn& c = m_model->columnRef(column);
    c.pickKind = PickKind::None;
    c.pickKeys.clear();
    c.pickItems.clear();
}

QStringList DataGrid::pickKeys(int column) const {
    return this->column(column).pickKeys;
}

QStringList DataGrid::pickItems(int column) const {
    return this->column(column).pickItems;
}

void DataGrid::setFooterText(int column, const QString& text) {
    m_model->columnRef(column).footerText = text;
    m_footer->update();
}

QString DataGrid::footerText(int column) const {
    const GridColumn& c = this->column(column);
    Dataset* ds = dataset();
    if (!c.footerSum || !m_footerSums || !ds || !ds->isOpen() || fieldOf(column) < 0)
        return c.footerText;
    try {
        // Kept by the dataset through every change: asking again costs nothing. A sum over rows not yet
        // read comes from the engine in the background; the rows are not held back for it.
        const std::optional<double> sum = ds->sumIfReady(c.field);
        return sum ? Format::money(*sum) : QStringLiteral("…");
    } catch (const DbError&) {
        return {}; // painting is no place for a message box; the error shows where the data is used
    }
}

void DataGrid::setFooterSumsEnabled(bool enabled) {
    m_footerSums = enabled;
    m_footer->update();
}

int DataGrid::footerHeight() const {
    return m_footerVisible ? fontMetrics().height() + 8 : 0;
}

void DataGrid::setFooterVisible(bool visible) {
    m_footerVisible = visible;
    m_footer->setVisible(visible);
    updateGeometries();
}

void DataGrid::updateGeometries() {
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    // The table view lays out for a viewport without the footer strip and clamps the scroll position to that
    // shorter range: the last rows would end under the footer. The position is kept and fitted again below.
    const int scrolled = verticalScrollBar()->value();
    QTableView::updateGeometries();
    // The table view sets its margins for the headers; the footer takes a strip under the rows.
    QMargins m = viewportMargins();
    m.setBottom(footerHeight());
    setViewportMargins(m);
    const QRect vp = viewport()->geometry();
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), footerHeight());
    m_footer->update();
    fitVerticalRange();
    if (verticalScrollMode() == ScrollPerPixel)
        verticalScrollBar()->setValue(std::min(scrolled, verticalScrollBar()->maximum()));
    m_inGeometry = false;
}

// The table view sizes its scroll range for a viewport without the footer strip; size it again for the
// strip, or the last row could never be scrolled into view.
void DataGrid::fitVerticalRange() {
    const int rows = model() ? model()->rowCount() : 0;
    const int height = viewport()->height();
    if (rows == 0 || height <= 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerPixel) {
        const int total = verticalHeader()->length();
        bar->setRange(0, std::max(0, total - height));
        bar->setPageStep(height);
        return;
    }
    int fitting = 0;
    for (int used = 0, row = rows - 1; row >= 0; --row) {
        used += rowHeight(row);
        if (used > height)
            break;
        ++fitting;
    }
    fitting = std::max(1, fitting);
    bar->setRange(0, rows - fitting);
    bar->setPageStep(fitting);
}

void DataGrid::horizontalScrollbarValueChanged(int value) {
    // The item view fetches more rows whenever the horizontal bar sits at its end, which it does on every
    // layout of a grid that needs no horizontal scrolling: rows are fetched only as the rows scroll.
    m_model->setFetchBlocked(true);
    QTableView::horizontalScrollbarValueChanged(value);
    m_model->setFetchBlocked(false);
}

// ---- selection

bool DataGrid::rowSelected(int row) const {
    return selectionModel()->isSelected(m_model->index(row, 0));
}

void DataGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    m_selOrder.erase(
        std::remove_if(m_selOrder.begin(), m_selOrder.end(),
                       [this](const QPersistentModelIndex& i) { return !i.isValid() || !rowSelected(i.row()); }),
        m_selOrder.end());
    QList<int> rows;
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        const bool known = std::any_of(m_selOrder.begin(), m_selOrder.end(),
                                       [row](const QPersistentModelIndex& i) { return i.row() == row; });
        if (!known && rowSelected(row))
            m_selOrder << QPersistentModelIndex(m_model->index(row, 0));
    }
}

QList<int> DataGrid::selectedRows() const {
    QList<int> rows;
    for (const QPersistentModelIndex& i : m_selOrder)
        if (i.isValid() && rowSelected(i.row()))
            rows << i.row();
    return rows;
}

void DataGrid::clearRowSelection() {
    clearSelection();
    m_selOrder.clear();
}

// ---- deleting

void DataGrid::deleteRows() {
    Dataset* ds = dataset();
    if (!m_deleteEnabled || !ds || !ds->isOpen() || ds->isEmpty() || ds->table().isEmpty())
        return;
    QList<int> rows = selectedRows();
    const bool selection = !rows.isEmpty();
    if (!selection && ds->currentRow() >= 0)
        rows << ds->currentRow();
    if (rows.isEmpty())
        return;
    if (!MsgBox::question(this, selection ? QStringLiteral("删除选中的记录吗？") : QStringLiteral("删除当前记录吗？")))
        return;
    closeOpenEditor();
    guard(this, [&] { deleteTargets(rows); });
    clearRowSelection();
    m_footer->update();
}

void DataGrid::deleteTargets(QList<int> rows) {
    Dataset* ds = dataset();
    // An appended row nobody filled in is dropped first, so that moving to the other rows does not save it.
    if (ds->state() == Dataset::State::Insert && !ds->isModified()) {
        const int appended = ds->currentRow();
        rows.removeAll(appended);
        ds->cancel();
    }
    const int idField = ds->fieldIndex(QStringLiteral("id"));
    struct Target {
        int row;
        QVariant id;
    };
    QList<Target> targets;
    for (int r : rows) {
        ds->readRow(r); // a row shown but not read yet: its page, not the rows before it
        targets << Target{r, idField >= 0 ? ds->valueAt(r, idField) : QVariant()};
    }
    // From the bottom up, and each row found again by its id: deletes never hit a shifted row,
    // even when an after-delete handler refreshes the dataset.
    std::sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.row > b.row; });
    for (const Target& t : targets) {
        int row = t.row;
        if (idField >= 0 && !t.id.isNull() && (!ds->isRowRead(row) || ds->valueAt(row, idField) != t.id)) {
            row = -1;
            for (int r = 0; r < ds->rowCount() && row < 0; ++r)
                if (ds->isRowRead(r) && ds->valueAt(r, idField) == t.id)
                    row = r;
        }
        if (!ds->isRowRead(row))
            continue;
        ds->moveTo(row);
        ds->remove();
    }
}

// ---- editing

bool DataGrid::acceptText(int column, const QString& text, QString* message) const {
    const Dataset* ds = dataset();
    const int f = fieldOf(column);
    if (!ds || f < 0)
        return true;
    if (this->column(column).password) {
        *message = Passwords::lengthError(text);
        return message->isEmpty();
    }
    try {
        ds->parseText(f, text);
        return true;
    } catch (const DbError&) {
    }
    // The message names the column as the user sees it.
    const QString title = this->column(column).title;
    const QString shown = text.trimmed();
    switch (ds->field(f).type) {
    case FieldType::Date:
        *message = QStringLiteral("“%1”：“%2”不是有效的日期。").arg(title, shown);
        break;
    case FieldType::Float:
        *message = QStringLiteral("“%1”：“%2”不是有效的数字。").arg(title, shown);
        break;
    default:
        *message = QStringLiteral("“%1”：“%2”不是有效的整数。").arg(title, shown);
        break;
    }
    return false;
}

void DataGrid::commitData(QWidget* editor) {
    if (m_validating) { // a message box took the focus from the editor: not a new commit
        m_refused = true;
        return;
    }
    if (!storeEditorText(editor))
        m_refused = true;
}

// Checks the editor's text for its field and stores it; a refusal is shown and the editor gets the focus back.
bool DataGrid::storeEditorText(QWidget* editor) {
    const QModelIndex index = GridDelegate::editorIndex(editor);
    if (!index.isValid())
        return true;
    const QString text = m_delegate->editorText(editor);
    QString message;
    bool stored = acceptText(index.column(), text, &message);
    if (!stored && window()->isHidden()) // the window is closing: nobody is there to correct the text
        return false;
    m_validating = true;
    if (!stored)
        MsgBox::warning(this, message);
    else
        stored = m_model->setData(index, text, Qt::EditRole); // a data error shows its own message
    m_validating = false;
    if (!stored)
        QTimer::singleShot(0, editor, [editor] { editor->setFocus(); });
    return stored;
}

bool DataGrid::recordPending() const {
    const Dataset* ds = dataset();
    return ds && ds->isOpen() &&
           (ds->state() == Dataset::State::Edit || (ds->state() == Dataset::State::Insert && ds->isModified()));
}

void DataGrid::selectCurrentRow() {
    const Dataset* ds = dataset();
    if (!ds || ds->currentRow() < 0 || ds->currentRow() >= m_model->rowCount() || !selectionModel())
        return;
    if (selectedRows() == QList<int>{ds->currentRow()})
        return;
    selectionModel()->select(m_model->index(ds->currentRow(), 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool DataGrid::leaveRecord() {
    if (!commitEditor())
        return false;
    Dataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->state() == Dataset::State::Browse)
        return true;
    if (ds->state() == Dataset::State::Insert && !ds->isModified()) {
        ds->cancel(); // a new row nobody changed is dropped, never stored
        m_footer->update();
        return true;
    }
    QString problem = rowCheck ? rowCheck() : QString();
    if (problem.isEmpty()) {
        try {
            ds->post();
            return true;
        } catch (const DbError& e) {
            problem = e.message();
        }
    }
    if (MsgBox::backToEdit(this, problem + QStringLiteral("\n\n修改尚未保存：返回修改，还是放弃修改？"))) {
        setFocus();
        return false;
    }
    ds->cancel();
    m_footer->update();
    return true;
}

bool DataGrid::commitEditor() {
    if (!m_editor || state() != EditingState)
        return true;
    QWidget* editor = m_editor;
    if (!storeEditorText(editor)) {
        m_refused = false;
        return false;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_footer->update();
    return true;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (m_refused) { // the editor stays open on the refused text
        m_refused = false;
        return;
    }
    QTableView::closeEditor(editor, hint);
    m_footer->update();
    // Enter in a cell editor: the cell is confirmed and the record saved.
    if (hint == QAbstractItemDelegate::SubmitModelCache && recordPending())
        emit saveRequested();
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid() || !column(index.column()).opensPicker)
        return QTableView::edit(index, trigger, event);
    // No cell editor here; arriving by Tab opens nothing either.
    if (state() == EditingState || !(editTriggers() & trigger) ||
        (trigger != AnyKeyPressed && trigger != EditKeyPressed && trigger != DoubleClicked))
        return false;
    QString typed;
    if (trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress)
        typed = static_cast<QKeyEvent*>(event)->text();
    else if (trigger == AnyKeyPressed && event && event->type() == QEvent::InputMethod)
        typed = static_cast<QInputMethodEvent*>(event)->commitString();
    if (trigger == AnyKeyPressed && typed.trimmed().isEmpty())
        return false;
    emit pickRequested(index.column(), typed.trimmed());
    return true;
}

// Closes the open editor without storing its text.
void DataGrid::closeOpenEditor() {
    if (!m_editor || state() != EditingState)
        return;
    QTableView::closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::onEditButton(QWidget* editor) {
    const QModelIndex index = GridDelegate::editorIndex(editor);
    // The handler usually sets the field itself: the editor's text must be stored and gone before it runs.
    if (!commitEditor())
        return;
    if (index.isValid())
        emit editButtonClicked(index.column());
}

QModelIndex DataGrid::nextCell(int step) const {
    const QModelIndex cur = currentIndex();
    const QHeaderView* h = horizontalHeader();
    const int count = h->count();
    int visual = h->visualIndex(cur.column());
    int row = cur.row();
    for (int i = 0; i < 2 * count; ++i) {
        visual += step;
        if (visual >= count)
            visual = 0, ++row;
        else if (visual < 0)
            visual = count - 1, --row;
        if (row < 0 || row >= m_model->rowCount())
            return cur;
        const int logical = h->logicalIndex(visual);
        if (logical != 0 && !isColumnHidden(logical))
            return m_model->index(row, logical);
    }
    return cur;
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Tab and Shift+Tab go from cell to cell over the data columns, never into the record numbers.
    if ((action == MoveNext || action == MovePrevious) && currentIndex().isValid())
        return nextCell(action == MoveNext ? 1 : -1);
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        deleteRows();
        event->accept();
        return;
    }
    const QModelIndex cur = currentIndex();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    if (state() != EditingState && cur.isValid() && column(cur.column()).opensPicker &&
        ((event->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
         (event->key() == Qt::Key_Down && mods == Qt::AltModifier) || enter)) {
        event->accept();
        emit pickRequested(cur.column(), {});
        return;
    }
    if (state() != EditingState && enter && recordPending()) {
        event->accept();
        emit saveRequested();
        return;
    }
    // Esc outside a cell editor gives up the record's pending change: a new row goes, an edit is undone.
    Dataset* ds = dataset();
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && ds && ds->isOpen() &&
        ds->state() != Dataset::State::Browse && state() != EditingState) {
        guard(this, [ds] { ds->cancel(); });
        m_footer->update();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    // A refused editor is still open: the click must not move the current cell away from it.
    if (state() == EditingState && m_editor) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index == currentIndex() && column(index.column()).editButton &&
        GridDelegate::editButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        event->accept();
        emit editButtonClicked(index.column());
        return;
    }
    QTableView::mousePressEvent(event);
}

// ---- leaving the grid

bool DataGrid::isInside(const QWidget* w) const {
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void DataGrid::onFocusChanged(QWidget* old, QWidget* now) {
    // Only a move to another control of the same window leaves the grid: message boxes, dialogs opened
    // from an edit button, popups and switching to another program do not.
    if (!old || !now || !isInside(old) || isInside(now) || now->window() != window() || m_validating)
        return;
    dropUnchangedAppend();
}

void DataGrid::dropUnchangedAppend() {
    Dataset* ds = dataset();
    if (!ds || ds->state() != Dataset::State::Insert || ds->isModified())
        return;
    closeOpenEditor();
    guard(this, [ds] { ds->cancel(); });
}

void DataGrid::sortByColumnTitle(int column) {
    Dataset* ds = dataset();
    const int field = fieldOf(column);
    if (!ds || !ds->isOpen() || field < 0 || !commitEditor())
        return;
    const QString name = ds->field(field).name;
    const bool ascending = ds->sortField() != name || !ds->sortAscending();
    try {
        ds->sortBy(name, ascending);
    } catch (const DbError& e) {
        showError(this, e); // a pending change that cannot be stored: the rows stay as they were
        return;
    }
    showSortIndicator();
}

void DataGrid::showSortIndicator() {
    Dataset* ds = dataset();
    const int column = ds && !ds->sortField().isEmpty() ? columnOfField(ds->sortField()) : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, ds->sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}
