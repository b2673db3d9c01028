#include "GridDelegate.h"

#include "CalcEdit.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Format.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QValidator>

namespace {

const char* const IndexProperty = "zorvaneGridIndex";

QIcon ellipsisIcon() {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int x : {2, 6, 10})
        p.drawRect(x, 9, 2, 2);
    return QIcon(pm);
}

// Limits a text editor to a number of characters as the engine counts them (QLineEdit's own limit counts
// UTF-16 units, which cuts emoji short and can split one in half). What comes in is cut to the room left, at a
// whole character; the text already there stays whole, wherever the cursor stands.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

    // The line edit asks after it has taken the change, so the text before it is kept here.
    State validate(QString& input, int& pos) const override {
        if (Format::characters(input) > m_limit)
            limit(input, pos);
        m_last = input;
        return Acceptable;
    }

private:
    void limit(QString& input, int& pos) const {
        // The new part is what stands between the unchanged start and the unchanged end of the text. The
        // cursor stands right after what came in, so the text behind it is the unchanged end; only where it
        // does not fit (a text set whole) the longest common end counts. Guessing from the texts alone would
        // take a paste ending like the selection it replaces ("…ab" over "bob") as cut in its middle.
        const QString& before = m_last;
        qsizetype tail = input.size() - pos;
        if (tail < 0 || tail > before.size() || QStringView(input).right(tail) != QStringView(before).right(tail)) {
            tail = 0;
            while (tail < before.size() && tail < input.size() &&
                   before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
                ++tail;
        }
        qsizetype head = 0;
        while (head < before.size() - tail && head < input.size() - tail && before[head] == input[head])
            ++head;
        if (head > 0 && input[head - 1].isHighSurrogate())
            --head;
        if (tail > 0 && input[input.size() - tail].isLowSurrogate())
            --tail;
        const QString start = input.left(head);
        const QString end = input.right(tail);
        const QString added = input.mid(head, input.size() - head - tail);
        const qsizetype room = m_limit - Format::characters(start) - Format::characters(end);
        if (room < 0) { // the text was too long before: keep its first characters
            input = cutTo(input, m_limit);
            pos = int(std::min<qsizetype>(pos, input.size()));
            return;
        }
        const QString kept = cutTo(added, room);
        input = start + kept + end;
        pos = int(start.size() + kept.size());
    }

    // The first characters of a text, never half of an emoji.
    static QString cutTo(const QString& text, qsizetype characters) {
        qsizetype units = 0;
        for (qsizetype chars = 0; units < text.size() && chars < characters; ++chars)
            units +=
                text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate() ? 2 : 1;
        return text.left(units);
    }

    int m_limit;
    mutable QString m_last;
};

} // namespace

GridDelegate::GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const GridColumn& col = m_grid->column(index.column());
    QWidget* editor = nullptr;
    if (col.pickKind != PickKind::None) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(col.pickKind == PickKind::Suggest);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(16);
        combo->addItems(col.pickItems);
        // A suggesting list is typed into like any text cell: the same limit while typing.
        if (combo->isEditable())
            if (QValidator* limit = textLimit(index, combo))
                combo->setValidator(limit);
        editor = combo;
    } else {
        editor = createLineEditor(parent, index);
    }
    editor->setProperty(IndexProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    m_grid->noteEditor(editor);
    return editor;
}

QWidget* GridDelegate::createLineEditor(QWidget* parent, const QModelIndex& index) const {
    const GridColumn& col = m_grid->column(index.column());
    QLineEdit* edit = col.calculator ? new CalcEdit(parent) : new QLineEdit(parent);
    edit->setFrame(false);
    if (col.password)
        edit->setEchoMode(QLineEdit::Password);
    // A password is never cut: its length is checked whole when the cell is left.
    if (!col.password)
        if (QValidator* limit = textLimit(index, edit))
            edit->setValidator(limit);
    if (col.editButton) {
        QAction* button = edit->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
        button->setToolTip(QStringLiteral("…"));
        DataGrid* grid = m_grid;
        connect(button, &QAction::triggered, edit, [grid, edit] { grid->onEditButton(edit); });
    }
    return edit;
}

QValidator* GridDelegate::textLimit(const QModelIndex& index, QObject* parent) const {
    const Dataset* ds = m_grid->dataset();
    const int f = m_grid->fieldOf(index.column());
    if (ds && f >= 0 && ds->field(f).type == FieldType::Text && ds->field(f).width > 0)
        return new CharacterLimit(ds->field(f).width, parent);
    return nullptr;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const GridColumn& col = m_grid->column(index.column());
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            const QStringList& keys = col.pickKeys.isEmpty() ? col.pickItems : col.pickKeys;
            combo->setCurrentIndex(int(keys.indexOf(text)));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
    }
}

QString GridDelegate::editorText(QWidget* editor) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable())
            return combo->currentText();
        const QModelIndex index = editorIndex(editor);
        const GridColumn& col = m_grid->column(index.column());
        const QStringList& keys = col.pickKeys.isEmpty() ? col.pickItems : col.pickKeys;
        const int i = combo->currentIndex();
        // Nothing chosen from a closed list leaves the cell as it was.
        return i >= 0 && i < keys.size() ? keys[i] : index.data(Qt::EditRole).toString();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit->text();
    return {};
}

QModelIndex GridDelegate::editorIndex(QWidget* editor) {
    return editor ? QModelIndex(editor->property(IndexProperty).value<QPersistentModelIndex>()) : QModelIndex();
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, editorText(editor), Qt::EditRole);
}

QRect GridDelegate::editButtonRect(const QRect& cell) {
    const int w = qMin(18, cell.height());
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    if (index.column() == 0) // the record number is drawn by the hook alone
        opt.text.clear();
    QStyledItemDelegate::paint(painter, opt, index);
    const GridColumn& col = m_grid->column(index.column());
    if (col.editButton && index == m_grid->currentIndex()) {
        const QRect b = editButtonRect(option.rect);
        painter->fillRect(b, option.palette.button());
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(b.adjusted(0, 0, -1, -1));
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawText(b, Qt::AlignCenter, QStringLiteral("…"));
    }
    if (m_grid->drawColumnCell)
        m_grid->drawColumnCell(painter, option.rect, index.row(), index.column());
    // The cell that takes the keys stands out from the selected row around it.
    if (index == m_grid->currentIndex() && m_grid->hasFocus()) {
        painter->save();
        painter->setPen(QPen(focusFrameColor(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

QColor GridDelegate::focusFrameColor() {
    return QColor(0xFF, 0x8C, 0x00);
}
