/*
 * A single-selection list of dictionary entries whose program-side fills and selections run under
 * a QSignalBlocker, so only the user raises signals. A click or a selection-moving key raises
 * picked() and a double-click raises opened(). entries() reads the rows back in order, and
 * findEntry and selectEntry match text through Dictionaries::indexOf over that copy.
 */
#include "DictList.h"

#include "Dictionaries.h"

#include <QKeyEvent>
#include <QSignalBlocker>

DictList::DictList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListWidget::itemClicked, this, &DictList::picked);
}

QStringList DictList::entries() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

void DictList::setEntries(const QStringList& entries) {
    // Blocked, so neither clear() nor addItems() raises a signal; the rows arrive in the order
    // given and the old selection goes with them.
    const QSignalBlocker block(this);
    clear();
    addItems(entries);
}

void DictList::appendEntry(const QString& entry, bool select) {
    const QSignalBlocker block(this);
    addItem(entry);
    if (select)
        setCurrentRow(count() - 1);
}

int DictList::selectedRow() const {
    const QList<QListWidgetItem*> items = selectedItems();
    // Single selection leaves at most one selected item, so the first is the selected one.
    return items.isEmpty() ? -1 : row(items.first());
}

QString DictList::selectedText() const {
    const int r = selectedRow();
    return r < 0 ? QString() : item(r)->text();
}

int DictList::findEntry(const QString& text) const {
    return Dictionaries::indexOf(entries(), text);
}

bool DictList::selectEntry(const QString& text) {
    const int r = findEntry(text);
    const QSignalBlocker block(this);
    if (r < 0)
        return false;
    setCurrentRow(r);
    scrollToItem(item(r));
    return true;
}

void DictList::clearChoice() {
    const QSignalBlocker block(this);
    clearSelection();
    setCurrentRow(-1);
}

void DictList::keyPressEvent(QKeyEvent* event) {
    const int before = selectedRow();
    QListWidget::keyPressEvent(event);
    // Only a key that moves the selection to another row raises picked(); a key that leaves it in
    // place, or leaves nothing selected, stays silent.
    if (selectedRow() != before && selectedRow() >= 0)
        emit picked();
}

void DictList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    emit opened();
}
