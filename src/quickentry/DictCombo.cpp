#include "DictCombo.h"

#include "Dictionaries.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Restores the text after the items change: a combo box replaces its text with the current item.
class KeepText {
public:
    explicit KeepText(QComboBox* box) : m_box(box), m_text(box->currentText()), m_block(box) {}
    ~KeepText() {
        if (m_box->currentText() != m_text)
            m_box->setEditText(m_text);
    }

private:
    QComboBox* m_box;
    QString m_text;
    QSignalBlocker m_block;
};

} // namespace

DictCombo::DictCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    // Leaving the field would otherwise count as choosing the entry its text equals, and a category
    // "chosen" that way would clear the item typed after it.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &DictCombo::typed);
    connect(this, &QComboBox::activated, this, &DictCombo::picked);
}

void DictCombo::setNew(bool isNew) {
    m_new = isNew;
    QPalette p = palette();
    p.setColor(QPalette::Text, isNew ? QColor(Qt::red) : QPalette().color(QPalette::Text));
    setPalette(p);
    lineEdit()->setPalette(p);
}

QStringList DictCombo::entries() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void DictCombo::setEntries(const QStringList& entries) {
    KeepText keep(this);
    clear();
    addItems(entries);
}

void DictCombo::appendEntry(const QString& entry) {
    KeepText keep(this);
    addItem(entry);
}

int DictCombo::findEntry(const QString& entry) const {
    return Dictionaries::indexOf(entries(), entry);
}

bool DictCombo::removeEntry(const QString& entry) {
    const int i = findEntry(entry);
    if (i < 0)
        return false;
    KeepText keep(this);
    removeItem(i);
    return true;
}

bool DictCombo::renameEntry(const QString& oldName, const QString& newName) {
    const int i = findEntry(oldName);
    if (i < 0)
        return false;
    KeepText keep(this);
    setItemText(i, newName);
    return true;
}

void DictCombo::showPopup() {
    emit aboutToDropDown();
    QComboBox::showPopup();
}
