#pragma once

#include <QDialog>

class DataGrid;
class QLabel;
class QPushButton;

// 回收站: the deleted records and dictionary entries, newest first, with when and by whom they were deleted.
// The selected ones can be restored; the administrator can empty it. It shows the trash as the file holds it
// each time it is shown or after its own changes.
class TrashWindow : public QDialog {
    Q_OBJECT
public:
    explicit TrashWindow(QWidget* parent = nullptr);

    DataGrid* TrashGrid;
    QLabel* TrashNote; // how many rows wait, how long they stay, who may empty
    QPushButton* TrashRestore;
    QPushButton* TrashEmpty;
    QPushButton* TrashClose;

    // Lists the trash again; the empty button follows who is logged in.
    void refresh();
    void RestoreClick();
    void EmptyClick();

signals:
    // Rows went back to their tables: the windows that show them follow.
    void restored();

protected:
    void showEvent(QShowEvent* event) override;
};
