#pragma once

#include <QStyledItemDelegate>

class DataGrid;
class QValidator;

// Cell editors and cell painting of a DataGrid, chosen from the column's settings: a closed or
// suggesting drop-down for pick lists, a calculator edit for amounts, an edit with a "…" button,
// or a plain edit. Whatever is typed into a text field is limited to the field's width as it is typed,
// except a password, which is never cut. Every cell is painted as usual and then handed to the grid's
// draw hook.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DataGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text an editor would store: for a closed list the key of the item chosen.
    QString editorText(QWidget* editor) const;
    // The cell an open editor belongs to.
    static QModelIndex editorIndex(QWidget* editor);
    // Where the "…" button of an edit-button cell is drawn.
    static QRect editButtonRect(const QRect& cell);
    // The frame drawn around the current cell while the grid has the keyboard.
    static QColor focusFrameColor();

private:
    QWidget* createLineEditor(QWidget* parent, const QModelIndex& index) const;
    // The limit of a text field's width while typing, or null when the cell's field has none.
    QValidator* textLimit(const QModelIndex& index, QObject* parent) const;

    DataGrid* m_grid;
};
