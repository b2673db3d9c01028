#pragma once

#include <QComboBox>
#include <QStringList>

// An entry field of the quick-entry window: editable text with a drop-down of dictionary entries and no
// completion while typing. Its "new" marker (red text) says the text is not an entry of its dictionary.
// typed() comes only from the user's editing, picked() only from choosing an entry (drop-down, arrow keys);
// text set by the program raises neither. Changing the drop-down entries never changes the text.
class DictCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool markedNew READ isNew WRITE setNew)
public:
    explicit DictCombo(QWidget* parent = nullptr);

    bool isNew() const { return m_new; }
    void setNew(bool isNew);

    QStringList entries() const;
    void setEntries(const QStringList& entries);
    void appendEntry(const QString& entry);
    // The first drop-down entry equal to the text (whole text, letter case ignored); false when none is.
    bool removeEntry(const QString& entry);
    bool renameEntry(const QString& oldName, const QString& newName);
    int findEntry(const QString& entry) const;

    void showPopup() override;

signals:
    void typed();
    void picked();
    void aboutToDropDown();

private:
    QString m_keep;
    bool m_new = false;
};
