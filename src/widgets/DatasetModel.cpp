/*
 * Presents a Dataset as a flat Qt table: m_columns gives the columns, m_fields maps each one to a
 * dataset field index, and m_rows is the row count the view has been told of. setDataset and
 * setColumns reset the model; after that the dataset's signals drive every change, each "about to"
 * signal opening a begin call that its matching done signal closes. data, flags and setData all go
 * through fieldOf, so a column whose field did not resolve shows nothing and cannot be edited.
 * Rows are pulled through fetchMore until the dataset reports its count, and then onCountKnown
 * adds all the remaining rows at once.
 */
#include "DatasetModel.h"

#include "Dataset.h"
#include "DbError.h"
#include "DrawRecordNumber.h"
#include "Format.h"

#include <QColor>

namespace {

// Rows asked of the dataset by each fetchMore call.
constexpr int FetchStep = 4096;

// Fields of these types are right-aligned in data.
bool isNumeric(FieldType t) {
    return t == FieldType::Float || t == FieldType::Integer || t == FieldType::AutoInc;
}

} // namespace

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataset(Dataset* dataset) {
    // The reset is opened before the old dataset is let go and is closed only once fields and row
    // count come from the new one, so the view never pairs the new columns with an old count.
    beginResetModel();
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataset;
    if (m_ds)
        connectDataset();
    resolveFields();
    m_rows = m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0;
    endResetModel();
}

Dataset* DatasetModel::dataset() const {
    return m_ds;
}

void DatasetModel::connectDataset() {
    // aboutToReset opens the model reset directly, and onReset closes it after resolving fields
    // again, so the dataset must send these two as a pair.
    connect(m_ds, &Dataset::aboutToReset, this, &DatasetModel::beginResetModel);
    connect(m_ds, &Dataset::reset, this, &DatasetModel::onReset);
    connect(m_ds, &Dataset::rowsFetched, this, &DatasetModel::onFetched);
    connect(m_ds, &Dataset::aboutToInsertRow, this, &DatasetModel::onAboutToInsert);
    connect(m_ds, &Dataset::rowInserted, this, &DatasetModel::onInserted);
    connect(m_ds, &Dataset::aboutToRemoveRow, this, &DatasetModel::onAboutToRemove);
    connect(m_ds, &Dataset::rowRemoved, this, &DatasetModel::onRemoved);
    connect(m_ds, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
    connect(m_ds, &Dataset::sumsReady, this, &DatasetModel::onCountKnown);
    // A page of rows not read yet arrived: the view repaints what it shows of them.
    // Such rows may stand anywhere, between rows read already.
    connect(m_ds, &Dataset::unreadPageArrived, this, [this] {
        if (m_rows > 0 && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    });
    // The record indicator follows the current record and its state: only the rows it leaves and reaches
    // change (the header walks every row it is told of, and a result may have a million).
    const auto indicatorChanged = [this] {
        // Both the row left and the row reached are refreshed: moving from row 3 to row 7 sends
        // header changes for rows 3 and 7 only. During an insert or remove no header signal goes
        // out, but m_indicatorRow still follows the current row.
        const int now = m_ds ? m_ds->currentRow() : -1;
        if (m_rows > 0 && !m_changing)
            for (int row : {m_indicatorRow, now})
                if (row >= 0 && row < m_rows)
                    emit headerDataChanged(Qt::Vertical, row, row);
        m_indicatorRow = now;
    };
    connect(m_ds, &Dataset::currentChanged, this, indicatorChanged);
    connect(m_ds, &Dataset::stateChanged, this, indicatorChanged);
}

void DatasetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void DatasetModel::resolveFields() {
    // Fields are known only once the dataset is open, and may differ from one opening to the next.
    m_fields.clear();
    for (const GridColumn& c : m_columns)
        m_fields << (m_ds && m_ds->isOpen() && !c.field.isEmpty() ? m_ds->fieldIndex(c.field) : -1);
}

int DatasetModel::fieldOf(int column) const {
    // Out-of-range columns also give -1, so callers need no bounds check of their own.
    return column >= 0 && column < m_fields.size() ? m_fields[column] : -1;
}

int DatasetModel::columnOfField(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DatasetModel::onReset() {
    resolveFields();
    m_rows = m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0;
    endResetModel();
}

// Rows read later come in front of records appended meanwhile, which stay last. Rows the view showed
// already, before they were read, only change.
void DatasetModel::onFetched(int first, int count) {
    // first equal to m_rows means rows at the end; a start beyond the rows known is ignored.
    if (count <= 0 || first < 0 || first > m_rows)
        return;
    // Only rows the dataset holds beyond m_rows are new; the rest of count were rows of the view
    // already. For example, with m_rows 100, a rowCount of 104, first 20 and count 10, rows 20..23
    // are inserted and rows 24..29 get dataChanged.
    const int added = std::min(count, m_ds->rowCount() - m_rows);
    if (added > 0) {
        // m_changing is set around the insert so that the indicator lambda sends no header change
        // while rows shift.
        m_changing = true;
        beginInsertRows({}, first, first + added - 1);
        m_rows += added;
        endInsertRows();
        m_changing = false;
    }
    if (count > added && !m_columns.isEmpty())
        emit dataChanged(index(first + added, 0), index(first + count - 1, int(m_columns.size()) - 1));
}

// Once the number of records is known, the rows not read yet join the view: its scroll range is the
// whole result, and the rows in view are read a page at a time.
void DatasetModel::onCountKnown() {
    const int total = m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0;
    // Nothing happens when the count does not exceed the rows already shown.
    if (total <= m_rows)
        return;
    m_changing = true;
    // The missing rows are appended after the known ones: with m_rows 4096 and a total of 10000,
    // rows 4096..9999 are inserted.
    beginInsertRows({}, m_rows, total - 1);
    m_rows = total;
    endInsertRows();
    m_changing = false;
}

void DatasetModel::onAboutToInsert(int row) {
    // Opens an insert that onInserted closes; m_changing stays true in between.
    m_changing = true;
    beginInsertRows({}, row, row);
}

void DatasetModel::onInserted() {
    // The count grows after the dataset has inserted the row but before endInsertRows, so the view
    // reads the new size.
    ++m_rows;
    endInsertRows();
    m_changing = false;
}

void DatasetModel::onAboutToRemove(int row) {
    // Opens a removal that onRemoved closes, in the same way as an insert.
    m_changing = true;
    beginRemoveRows({}, row, row);
}

void DatasetModel::onRemoved() {
    --m_rows;
    endRemoveRows();
    m_changing = false;
}

void DatasetModel::onRowChanged(int row) {
    if (row >= 0 && row < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::displayValue(int row, int column) const {
    const int f = fieldOf(column);
    // data calls this only when the field resolved, so both col and f are valid here.
    const GridColumn& col = m_columns[column];
    // Any non-empty secret shows the same mask, so its length cannot be read from the cell.
    if (col.password)
        return m_ds->textAt(row, f).isEmpty() ? QString() : QStringLiteral("******");
    if (col.showPickItem) {
        // A stored value with no key, or a key without a matching item, falls through to the
        // formatting below.
        const int i = int(col.pickKeys.indexOf(m_ds->textAt(row, f)));
        if (i >= 0 && i < col.pickItems.size())
            return col.pickItems[i];
    }
    // Money formatting applies only to Float fields; a null value shows as empty, not as zero.
    if (m_columns[column].money && m_ds->field(f).type == FieldType::Float) {
        const QVariant v = m_ds->valueAt(row, f);
        return v.isNull() ? QString() : Format::money(v.toDouble());
    }
    return m_ds->textAt(row, f);
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // No dataset, or a row beyond m_rows, gives no data.
    if (!index.isValid() || !m_ds || index.row() >= m_rows)
        return {};
    const int row = index.row(), col = index.column();
    // Column 0 is the record-number column whatever its field: its text comes from
    // recordNumberText, centred at the top.
    if (col == 0) {
        if (role == Qt::DisplayRole)
            return recordNumberText(row);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignHCenter | Qt::AlignTop);
        return {};
    }
    const int f = fieldOf(col);
    if (f < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayValue(row, col);
    case Qt::EditRole:
        // A secret's editor gets an empty text, which setData then treats as no change.
        return m_columns[col].password ? QString() : m_ds->textAt(row, f);
    case Qt::ForegroundRole:
        return m_columns[col].redText ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::TextAlignmentRole:
        return isNumeric(m_ds->field(f).type) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? indicator(section, role) : QVariant();
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section >= 0 && section < m_columns.size() ? m_columns[section].title : QString();
}

// The record indicator: the current record is marked, as browsed, edited or new.
QVariant DatasetModel::indicator(int row, int role) const {
    // Every row except the current one gets an empty text.
    if (!m_ds || !m_ds->isOpen() || row != m_ds->currentRow())
        return QString();
    const bool speak = role == Qt::AccessibleTextRole;
    switch (m_ds->state()) {
    case Dataset::State::Insert:
        return speak ? QStringLiteral("当前记录（新增）") : QStringLiteral("*");
    case Dataset::State::Edit:
        return speak ? QStringLiteral("当前记录（修改中）") : QStringLiteral("I");
    default:
        return speak ? QStringLiteral("当前记录") : QStringLiteral("▶");
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int f = fieldOf(index.column());
    // A read-only column, an unresolved field or a dataset with no table name stays selectable but
    // not editable.
    if (f < 0 || m_columns[index.column()].readOnly || m_ds->table().isEmpty())
        return flags;
    const FieldDef& def = m_ds->field(f);
    if (!def.readOnly && !def.calculated && def.type != FieldType::AutoInc)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags is checked again, so a write to a non-editable cell is refused even when the view
    // asks.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = fieldOf(index.column());
    const QString text = value.toString();
    // Leaving a cell unchanged must not put the record into edit mode; a secret's editor starts empty.
    if (text == m_ds->textAt(index.row(), f) || (m_columns[index.column()].password && text.isEmpty()))
        return true;
    try {
        // A DbError from the dataset is sent out as dataError, and the edit reports failure.
        m_ds->setTextAt(index.row(), f, text);
    } catch (const DbError& e) {
        emit dataError(e);
        return false;
    }
    return true;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    // More rows are offered only while the dataset has no unread rows, that is, before its count
    // is known and rows are merely pulled on demand.
    return !parent.isValid() && !m_fetchBlocked && m_ds && m_ds->isOpen() && m_ds->canFetchMore() &&
           m_ds->unreadRows() == 0;
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    try {
        // m_rows does not change here; the rows read come back through rowsFetched and onFetched.
        m_ds->fetchMore(FetchStep);
    } catch (const DbError& e) {
        emit dataError(e);
    }
}
