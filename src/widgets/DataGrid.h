#pragma once

#include "GridColumn.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>

class Dataset;
class DatasetModel;
class GridDelegate;
class GridFooter;

// The data grid of every window: a table over a Dataset with a record-number column (column 0),
// column settings as GridColumn data, pick lists, "…" edit buttons, a calculator for amounts, a footer
// with fixed texts and live sums, in-place editing that refuses bad dates and amounts at once,
// multi-row selection and Ctrl+Delete. The grid's current row is the dataset's current record.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using DrawCell = std::function<void(QPainter*, const QRect&, int row, int column)>;

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;
    using QTableView::edit;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const;

    // Column 0 should be GridColumn::recordNumber(); the others name the dataset's fields.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const;
    const GridColumn& column(int i) const;
    int columnOfField(const QString& field) const;
    int fieldOf(int column) const; // the dataset field, -1 when none
    // The record-number column followed by every field of the open dataset; "id" hidden.
    static QList<GridColumn> defaultColumns(const Dataset& dataset);

    // A closed list when keys are given (the cell stores the key of the item chosen), else a suggesting one.
    void setPickList(int column, const QStringList& keys, const QStringList& display);
    void clearPickList(int column);
    QStringList pickKeys(int column) const;
    QStringList pickItems(int column) const;

    void setFooterText(int column, const QString& text);
    // What the footer cell shows: a column with footerSum shows the dataset's sum as money.
    QString footerText(int column) const;
    // Switched off at exit, so that closing windows never asks the engine for sums.
    void setFooterSumsEnabled(bool enabled);
    bool footerSumsEnabled() const { return m_footerSums; }
    GridFooter* footer() const { return m_footer; }
    // Grids without sums or labels (the pickers) leave the footer row out.
    void setFooterVisible(bool visible);

    // The selected rows, in the order they were selected.
    QList<int> selectedRows() const;
    void clearRowSelection();
    // Ctrl+Delete: asks, then deletes the selected rows (the current row when none is selected).
    void deleteRows();
    void setDeleteEnabled(bool enabled) { m_deleteEnabled = enabled; }

    // A cell editor is open (also one that holds refused text).
    bool isEditing() const { return state() == EditingState; }
    // Stores the text of the open cell editor and closes it: the typed value is part of the pending edit.
    // Every action that posts or leaves the grid's records calls this first. Returns false when the text
    // is refused: the message was shown and the editor stays open on it. True when no editor is open.
    bool commitEditor();

    // What keeps the pending record from being stored as it stands (a new record not filled in), or empty.
    // Installed by windows; asked before a move or an action stores the record.
    std::function<QString()> rowCheck;
    // Before the cursor or an action leaves the pending record: the open editor is stored, a new record nobody
    // changed is dropped and any other change is posted. When rowCheck objects or the post fails, the user
    // chooses between going back to the edit (false: the move does not happen) and discarding the change.
    bool leaveRecord();

    // Called after each cell is painted; windows install their own and call DrawRecordNumber from it.
    // The default draws the record number, so every grid has it.
    DrawCell drawColumnCell;
    static QColor recordNumberBackground();

signals:
    void editButtonClicked(int column);
    // A column whose value comes from a picker was asked for it by the keyboard or a double-click; typed is
    // the text typed on the cell (empty for F2, F4, Alt+Down, Enter and the double-click).
    void pickRequested(int column, const QString& typed);
    // Enter confirmed a cell (or was pressed on a row) whose record has a change pending.
    void saveRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void horizontalScrollbarValueChanged(int value) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Typing where no editor opens never searches the rows: the cursor would jump to another record and the
    // next keys would change it.
    void keyboardSearch(const QString&) override {}

private:
    friend class GridDelegate;
    static constexpr int LargeIndicator = 100000; // rows
    bool m_renewIndicator = false;
    void setUpRecordIndicator();
    void noteEditor(QWidget* editor) { m_editor = editor; }
    void applyColumnLayout();
    void fitRecordNumberWidth();
    void followDataset();
    void onDatasetChanged();
    void onFocusChanged(QWidget* old, QWidget* now);
    void dropUnchangedAppend();
    void onEditButton(QWidget* editor);
    void closeOpenEditor();
    bool storeEditorText(QWidget* editor);
    bool acceptText(int column, const QString& text, QString* message) const;
    bool isInside(const QWidget* w) const;
    QModelIndex nextCell(int step) const;
    bool rowSelected(int row) const;
    void deleteTargets(QList<int> rows);
    int footerHeight() const;
    void fitVerticalRange();
    bool recordPending() const;
    void selectCurrentRow();
    void sortByColumnTitle(int column);
    void showSortIndicator();

    DatasetModel* m_model;
    GridDelegate* m_delegate;
    GridFooter* m_footer;
    QPointer<QWidget> m_editor; // the open cell editor, if any
    QMetaObject::Connection m_focusConnection;
    QList<QPersistentModelIndex> m_selOrder;
    bool m_footerSums = true;
    bool m_footerVisible = true;
    bool m_deleteEnabled = true;
    bool m_following = false;  // moving the view to the dataset's record
    bool m_validating = false; // a refusal message is on screen
    bool m_refused = false;    // the last commit was refused: the editor stays open
    bool m_inGeometry = false;
};
