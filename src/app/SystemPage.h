#pragma once

#include <QWidget>
#include <functional>

class DataGrid;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// The system page: user accounts, the administrator account, the login setting, backups by hand.
class SystemPage : public QWidget {
    Q_OBJECT
public:
    explicit SystemPage(QWidget* parent);

    QLabel* Label1;
    QLineEdit* cxTextEdit1; // the administrator's user name
    QLabel* Label4;
    QLineEdit* cxTextEdit2; // new password
    QLabel* Label5;
    QLineEdit* cxTextEdit3; // the password again
    QToolButton* SpeedButton7;
    QToolButton* SpeedButton8;
    QTabWidget* cxPageControl5;
    QWidget* cxTabSheet43;
    DataGrid* DBGridEh7;
    QPushButton* BitBtn17;
    QPushButton* BitBtn18;
    QPushButton* BitBtn19;
    QGroupBox* GroupBox7;
    QCheckBox* CheckBox3;
    QGroupBox* GroupBoxBackup;
    QPushButton* BitBtnBackup;     // "备份数据…"
    QPushButton* BitBtnRestore;    // "从备份恢复…"
    QPushButton* BitBtnToServer;   // "迁移到服务器…", on kv.dat only
    QPushButton* BitBtnFromServer; // "从服务器导出…", on a server only
    QLabel* LabelLocked;           // says why the account controls do nothing
    QFrame* Panel23;
    QToolButton* SpeedButton9;
    QLabel* Memo1; // the help panel's text: six fixed lines

    // Before a backup or a restore reads or replaces the records, the other pages store their pending
    // edits (installed by the main window); false when the user goes back to one.
    std::function<bool()> leaveOtherEdits;

    void cxTabSheet42Show();
    void BitBtn17Click();
    void BitBtn18Click();
    void BitBtn19Click();
    void SpeedButton7Click();
    void cxTextEdit2KeyUp();
    void CheckBox3Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void BackupClick();
    void RestoreClick();
    void ToServerClick();
    void FromServerClick();
    // Before the users' records are left (another page, the exit, a restore): see GridEdit::leaveGridEdit.
    bool leaveUsersEdit();
    // After the data were replaced: the datasets are open again; the page reads them anew.
    void reloadAfterRestore();

private:
    void connectSystemPage();
    // The administrator's controls work only for the account with id 1.
    void applySystemLock();
    bool systemUnlocked() const;
    // Runs a copy of the data with a cancellable progress window; false when the user stopped it.
    // Writes the server's accounts into a new kv.dat chosen in a save dialog (the backup on a server).
    void exportFromServer(const QString& caption);
    bool runWithProgress(const QString& title, const std::function<void(const std::function<bool(int, int)>&)>& work);
};
