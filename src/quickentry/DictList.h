#pragma once

#include <QListWidget>

// A dictionary list of the quick-entry window: single selection, in the order filled. picked() comes when the
// user selects an entry (a click, or the arrow keys); selections made by the program raise nothing.
class DictList : public QListWidget {
    Q_OBJECT
public:
    explicit DictList(QWidget* parent = nullptr);

    QStringList entries() const;
    void setEntries(const QStringList& entries);
    void appendEntry(const QString& entry, bool select);
    int selectedRow() const; // -1 when no entry is selected
    QString selectedText() const;
    // Selects the first entry the text names (letter case and surrounding blanks ignored); false when none.
    bool selectEntry(const QString& text);
    int findEntry(const QString& text) const;
    void clearChoice();

signals:
    void picked();
    void opened(); // double-click

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
