// The system page: user accounts, the administrator account, the login setting, backups by hand.
#include "SystemPage.h"

#include "Backup.h"
#include "DataGrid.h"
#include "DbError.h"
#include "DrawRecordNumber.h"
#include "GridEdit.h"
#include "Guard.h"
#include "MsgBox.h"
#include "Passwords.h"
#include "PgConnection.h"
#include "ProgramFolder.h"
#include "ServerConnect.h"
#include "ServerDialog.h"
#include "StoreCopy.h"
#include "TDM.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The users grid shows, in order: the record number, the hidden id, the user name, the real name,
// the masked password and the login right qx.
QList<GridColumn> userColumns() {
    const auto column = [](const char* field, const char* title, int width) {
        GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        return c;
    };
    // The record number column is narrowed to 30.
    GridColumn number = GridColumn::recordNumber();
    number.width = 30;
    GridColumn id = column("id", "id", 40);
    id.visible = false;
    GridColumn psw = column("psw", "密码", 100);
    psw.password = true;
    GridColumn qx = column("qx", "登陆权限", 60);
    // qx is a closed pick list. Keys and items are paired by position: a stored "-1" shows as 是
    // and "0" as 否. showPickItem puts the item text, not the key, in the cell.
    qx.pickKind = PickKind::Closed;
    qx.pickKeys = {QStringLiteral("-1"), QStringLiteral("0")};
    qx.pickItems = {QStringLiteral("是"), QStringLiteral("否")};
    qx.showPickItem = true;
    return {number, id, column("username", "用户名", 100), column("truename", "姓名", 100), psw, qx};
}

// Makes a text-only tool button whose accessible name is its caption. SpeedButton9's "×" has its
// accessible name set again afterwards, since the symbol alone says nothing.
QToolButton* speedButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(64, 26);
    b->setAccessibleName(b->text());
    return b;
}

// Makes a push button with the page's common minimum size; the caption is read as UTF-8.
QPushButton* bitButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(96, 28);
    return b;
}

// Every field gets the same fixed width of 130. A plain field is cut at 50 characters; a password
// field is masked and has no length limit.
QLineEdit* textEdit(QWidget* parent, const char* name, const char* accessible, bool password) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(QString::fromUtf8(accessible));
    e->setFixedWidth(130);
    // A password is checked whole when it is set, never cut while typing (the cut one would not log in).
    if (password)
        e->setEchoMode(QLineEdit::Password);
    else
        e->setMaxLength(50);
    return e;
}

// Rows and totals of every table on both sides of a copy, one line each; a table whose two sides differ is
// marked (the copy itself refuses that, so a mark means something changed one side since).
QString talliesText(const QList<StoreCopy::Tally>& from, const QString& fromName, const QList<StoreCopy::Tally>& to,
                    const QString& toName) {
    // Numbers are written in the C locale, which gives a dot for the decimal point and no group
    // separators, e.g. 1234.5 shows as "1234.50".
    const QLocale c = QLocale::c();
    QStringList lines;
    lines << QStringLiteral("各表的行数和合计（%1 → %2）：").arg(fromName, toName);
    // allSame starts true only when both sides list the same number of tables. A table that exists
    // only on the to side gets no line of its own, but the count difference still marks the
    // result.
    bool allSame = from.size() == to.size();
    for (const StoreCopy::Tally& a : from) {
        const StoreCopy::Tally* b = nullptr;
        // The to side is searched by table name for each from table, so the two lists need not be
        // in the same order.
        for (const StoreCopy::Tally& t : to)
            if (t.table == a.table)
                b = &t;
        // Row counts must match exactly. Sums may differ by less than half a cent: 100.004 against
        // 100.000 counts as the same, 100.005 does not. A table missing on the to side always
        // counts as different.
        const bool same = b && b->rows == a.rows && qAbs(b->sum - a.sum) < 0.005;
        allSame = allSame && same;
        // Each line gives the table, its rows and total on the from side, then the same on the to
        // side. A table missing on the to side shows "—" and an empty total. A differing table
        // ends with "（不一致）".
        lines << QStringLiteral("%1：%2 行，合计 %3 → %4 行，合计 %5%6")
                     .arg(a.table, c.toString(a.rows), c.toString(a.sum, 'f', 2),
                          b ? c.toString(b->rows) : QStringLiteral("—"), b ? c.toString(b->sum, 'f', 2) : QString(),
                          same ? QString() : QStringLiteral("（不一致）"));
    }
    // The closing line depends only on allSame.
    lines << (allSame ? QStringLiteral("两边完全一致。") : QStringLiteral("两边有不一致的表，请检查。"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Lays out the page from top to bottom: the administrator name and password row, the hint shown
// while the page is locked, the users grid in its tab, the three row buttons, then the settings
// and backup groups side by side. The help panel on the right stays hidden until asked for. The
// locks themselves are applied in cxTabSheet42Show.
SystemPage::SystemPage(QWidget* parent) : QWidget(parent) {
    QWidget* page = this;
    setObjectName(QStringLiteral("cxTabSheet42"));
    auto* outer = new QHBoxLayout(page);
    auto* main = new QVBoxLayout;
    outer->addLayout(main, 1);

    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("管理员："), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    cxTextEdit1 = textEdit(page, "cxTextEdit1", "管理员用户名", false);
    Label1->setBuddy(cxTextEdit1);
    Label4 = new QLabel(QStringLiteral("密码："), page);
    Label4->setObjectName(QStringLiteral("Label4"));
    cxTextEdit2 = textEdit(page, "cxTextEdit2", "管理员新密码", true);
    Label4->setBuddy(cxTextEdit2);
    Label5 = new QLabel(QStringLiteral("再输密码："), page);
    Label5->setObjectName(QStringLiteral("Label5"));
    cxTextEdit3 = textEdit(page, "cxTextEdit3", "再输一次新密码", true);
    // The repeat field starts disabled. cxTextEdit2KeyUp enables it once the new password has some
    // non-blank text.
    cxTextEdit3->setEnabled(false);
    Label5->setBuddy(cxTextEdit3);
    SpeedButton7 = speedButton(page, "SpeedButton7", "修改");
    SpeedButton8 = speedButton(page, "SpeedButton8", "帮助");
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cxTextEdit1, Label4, cxTextEdit2, Label5, cxTextEdit3,
                                                      SpeedButton7, SpeedButton8})
        top->addWidget(w);
    top->addStretch(1);
    main->addLayout(top);

    LabelLocked = new QLabel(QStringLiteral("以管理员账号登录后，才能管理用户、修改管理员和备份恢复数据。"), page);
    LabelLocked->setObjectName(QStringLiteral("LabelLocked"));
    LabelLocked->setStyleSheet(QStringLiteral("color: #a05a00;"));
    LabelLocked->hide();
    main->addWidget(LabelLocked);

    cxPageControl5 = new QTabWidget(page);
    cxPageControl5->setObjectName(QStringLiteral("cxPageControl5"));
    cxTabSheet43 = new QWidget(cxPageControl5);
    cxTabSheet43->setObjectName(QStringLiteral("cxTabSheet43"));
    auto* sheet = new QVBoxLayout(cxTabSheet43);
    sheet->setContentsMargins(0, 0, 0, 0);
    DBGridEh7 = new DataGrid(cxTabSheet43);
    DBGridEh7->setObjectName(QStringLiteral("DBGridEh7"));
    DBGridEh7->setAccessibleName(QStringLiteral("用户"));
    DBGridEh7->setFooterVisible(false);
    sheet->addWidget(DBGridEh7);
    cxPageControl5->addTab(cxTabSheet43, QStringLiteral("用户"));
    main->addWidget(cxPageControl5, 1);

    auto* buttons = new QHBoxLayout;
    BitBtn17 = bitButton(page, "BitBtn17", "增加");
    // BitBtn17 (增加) is the page's default button.
    BitBtn17->setDefault(true);
    BitBtn18 = bitButton(page, "BitBtn18", "删除");
    BitBtn19 = bitButton(page, "BitBtn19", "修改 / 保存");
    buttons->addWidget(BitBtn17);
    buttons->addWidget(BitBtn18);
    buttons->addWidget(BitBtn19);
    buttons->addStretch(1);
    main->addLayout(buttons);

    auto* settings = new QHBoxLayout;
    GroupBox7 = new QGroupBox(QStringLiteral("系统设置"), page);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    auto* g7 = new QVBoxLayout(GroupBox7);
    CheckBox3 = new QCheckBox(QStringLiteral("系统登陆时是否需要输入密码？"), GroupBox7);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    g7->addWidget(CheckBox3);
    settings->addWidget(GroupBox7, 1);
    GroupBoxBackup = new QGroupBox(QStringLiteral("数据备份"), page);
    GroupBoxBackup->setObjectName(QStringLiteral("GroupBoxBackup"));
    auto* gb = new QHBoxLayout(GroupBoxBackup);
    BitBtnBackup = bitButton(GroupBoxBackup, "BitBtnBackup", "备份数据…");
    BitBtnRestore = bitButton(GroupBoxBackup, "BitBtnRestore", "从备份恢复…");
    BitBtnToServer = bitButton(GroupBoxBackup, "BitBtnToServer", "迁移到服务器…");
    BitBtnToServer->setToolTip(QStringLiteral("把 kv.dat 中的全部数据复制到数据库服务器上一个空的数据库"));
    BitBtnFromServer = bitButton(GroupBoxBackup, "BitBtnFromServer", "从服务器导出…");
    BitBtnFromServer->setToolTip(QStringLiteral("把服务器上的全部数据写入一个新的数据文件，可以离线打开"));
    gb->addWidget(BitBtnBackup);
    gb->addWidget(BitBtnRestore);
    gb->addWidget(BitBtnToServer);
    gb->addWidget(BitBtnFromServer);
    // BitBtnFromServer starts hidden. applySystemLock shows either it or BitBtnToServer, depending
    // on the kind of connection.
    BitBtnFromServer->hide();
    settings->addWidget(GroupBoxBackup, 1);
    main->addLayout(settings);

    Panel23 = new QFrame(page);
    Panel23->setObjectName(QStringLiteral("Panel23"));
    Panel23->setFrameShape(QFrame::StyledPanel);
    Panel23->setAutoFillBackground(true);
    // The help panel is painted in the tooltip base colour for both its Window and Base roles, so
    // every part of it has the same background.
    QPalette tip = Panel23->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    Panel23->setPalette(tip);
    Panel23->setFixedWidth(230);
    auto* help = new QVBoxLayout(Panel23);
    auto* helpTitle = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<b>帮助栏</b>"), Panel23);
    title->setObjectName(QStringLiteral("Panel23Title"));
    // The "×" button closes the panel. Its accessible name and tooltip replace the bare symbol.
    SpeedButton9 = speedButton(Panel23, "SpeedButton9", "×");
    SpeedButton9->setMinimumSize(22, 22);
    SpeedButton9->setAccessibleName(QStringLiteral("关闭帮助栏"));
    SpeedButton9->setToolTip(QStringLiteral("关闭帮助栏"));
    helpTitle->addWidget(title, 1);
    helpTitle->addWidget(SpeedButton9);
    help->addLayout(helpTitle);
    auto* line = new QFrame(Panel23);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    help->addWidget(line);
    Memo1 = new QLabel(Panel23);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTextFormat(Qt::PlainText);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Memo1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Memo1->setAccessibleName(QStringLiteral("帮助栏"));
    // The six short lines are joined with newlines into one plain text, so they wrap at the
    // panel's fixed width.
    Memo1->setText(
        QStringList{QStringLiteral("要用管理员账号登录，该窗口的"), QStringLiteral("按钮才能生效。管理员默认账号"),
                    QStringLiteral("：admin，密码：807254。如果"), QStringLiteral("想登录时出现登录框，请勾选【"),
                    QStringLiteral("系统登陆时是否需要输入密码？"), QStringLiteral("】")}
            .join(QLatin1Char('\n')));
    Memo1->setAccessibleDescription(Memo1->text()); // the six lines, read as one text
    help->addWidget(Memo1, 1);
    // The panel starts hidden; SpeedButton8 toggles it and SpeedButton9 hides it.
    Panel23->hide();
    outer->addWidget(Panel23);

    connectSystemPage();
}

void SystemPage::connectSystemPage() {
    connectGuarded(BitBtn17, &QPushButton::clicked, this, &SystemPage::BitBtn17Click);
    connectGuarded(BitBtn18, &QPushButton::clicked, this, &SystemPage::BitBtn18Click);
    connectGuarded(BitBtn19, &QPushButton::clicked, this, &SystemPage::BitBtn19Click);
    connectGuarded(SpeedButton7, &QToolButton::clicked, this, &SystemPage::SpeedButton7Click);
    connectGuarded(SpeedButton8, &QToolButton::clicked, this, &SystemPage::SpeedButton8Click);
    connectGuarded(SpeedButton9, &QToolButton::clicked, this, &SystemPage::SpeedButton9Click);
    // Any change of the text, typed, pasted or cut, decides whether the repeat is asked for.
    connectGuarded(cxTextEdit2, &QLineEdit::textChanged, this, &SystemPage::cxTextEdit2KeyUp);
    // clicked: only the user's own switch, never the page setting the box from the table.
    connectGuarded(CheckBox3, &QCheckBox::clicked, this, &SystemPage::CheckBox3Click);
    connectGuarded(BitBtnBackup, &QPushButton::clicked, this, &SystemPage::BackupClick);
    connectGuarded(BitBtnRestore, &QPushButton::clicked, this, &SystemPage::RestoreClick);
    connectGuarded(BitBtnToServer, &QPushButton::clicked, this, &SystemPage::ToServerClick);
    connectGuarded(BitBtnFromServer, &QPushButton::clicked, this, &SystemPage::FromServerClick);
    // The grid's draw hook paints the record number column through DrawRecordNumber; the other
    // cells are left to the grid.
    DBGridEh7->drawColumnCell = [this](QPainter* p, const QRect& r, int row, int column) {
        DrawRecordNumber(*DBGridEh7, column, r, *p, row);
    };
}

// True only when the data module exists, the administrator is logged in and the connection is
// open. Every handler that changes accounts or data checks this again, not only the enabled state
// of its button.
bool SystemPage::systemUnlocked() const {
    return DM && DM->accounts.administratorAtWork() && DM->ADOCon.isOpen();
}

// All account and backup controls are enabled or disabled together, following systemUnlocked.
void SystemPage::applySystemLock() {
    const bool unlocked = systemUnlocked();
    for (QWidget* w : std::initializer_list<QWidget*>{DBGridEh7, BitBtn17, BitBtn18, BitBtn19, SpeedButton7,
                                                      BitBtnBackup, BitBtnRestore, BitBtnToServer, BitBtnFromServer})
        w->setEnabled(unlocked);
    // Which way the accounts can move depends on where they are kept now; a server is restored by the
    // migration of a backup file, not by replacing its tables from here.
    const bool server = DM && DM->ADOCon.isServer();
    // Exactly one of BitBtnToServer and BitBtnFromServer is visible. With no data module the page
    // counts as not on a server, so BitBtnToServer and BitBtnRestore show, but disabled.
    BitBtnToServer->setVisible(!server);
    BitBtnFromServer->setVisible(server);
    BitBtnRestore->setVisible(!server);
    // Open to everyone, but only while there is a file to keep the setting in.
    CheckBox3->setEnabled(DM && DM->ADOCon.isOpen());
    // The hint is shown exactly when the controls above are locked.
    LabelLocked->setVisible(!unlocked);
}

// Runs when the page is shown and after a restore. The lock is applied even with no open
// connection, so the controls are always in the right state.
void SystemPage::cxTabSheet42Show() {
    applySystemLock();
    if (!DM || !DM->ADOCon.isOpen())
        return;
    // The grid is bound to ADOQusers and given its columns only when it shows another dataset or
    // none, so later shows do not rebuild the columns.
    if (DBGridEh7->dataset() != DM->ADOQusers) {
        DBGridEh7->setDataset(DM->ADOQusers);
        DBGridEh7->setColumns(userColumns());
    }
    // The reread happens only while browsing. Closing the dataset during an insert or edit would
    // lose the user's pending row.
    if (DM->ADOQusers->state() == Dataset::State::Browse) {
        // The accounts as stored now (another copy of the program may have changed them).
        DM->ADOQusers->close();
        DM->ADOQusers->open();
    }
    // A name the administrator is still typing stays; otherwise the stored one is shown.
    if (!cxTextEdit1->isModified())
        cxTextEdit1->setText(DM->accounts.administratorName());
    // Showing what is stored is not a switch of the user's: nothing is written.
    const QSignalBlocker block(CheckBox3);
    CheckBox3->setChecked(DM->accounts.loginRequired());
}

// With no dataset bound yet there is nothing pending, so true. Otherwise GridEdit::leaveGridEdit
// decides; false stops the caller.
bool SystemPage::leaveUsersEdit() {
    if (!DBGridEh7->dataset())
        return true;
    return GridEdit::leaveGridEdit(DBGridEh7);
}

// Adds a row and puts the cursor in its user-name cell. Nothing is added while the page is locked
// or a pending edit is not left.
void SystemPage::BitBtn17Click() {
    if (!systemUnlocked() || !DBGridEh7->isEnabled() || !leaveUsersEdit())
        return;
    DM->ADOQusers->append();
    DBGridEh7->setFocus();
    // The index is taken from the dataset's current row after append, in the column of the
    // "username" field.
    DBGridEh7->setCurrentIndex(
        DBGridEh7->model()->index(DM->ADOQusers->currentRow(), DBGridEh7->columnOfField(QStringLiteral("username"))));
}

// Deletes the selected user rows after a confirmation that gives their number, e.g. "你选择了 3 条数据".
// It returns quietly when the page is locked or the dataset is closed or empty.
void SystemPage::BitBtn18Click() {
    Dataset* ds = DM ? DM->ADOQusers : nullptr;
    if (!systemUnlocked() || !DBGridEh7->isEnabled() || !ds || !ds->isOpen())
        return;
    // A cell still being typed is committed, or refused, before any row goes.
    if (!DBGridEh7->commitEditor())
        return;
    if (ds->isEmpty())
        return;
    // With no row selected, the user is told how to select rows instead.
    QList<int> rows = DBGridEh7->selectedRows();
    if (rows.isEmpty()) {
        MsgBox::information(this,
                            QStringLiteral("请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"));
        return;
    }
    if (!MsgBox::question(this, QStringLiteral("你选择了 %1 条数据，真要删除吗？").arg(rows.size())))
        return;
    // A new row nobody filled in is dropped first.
    if (ds->state() == Dataset::State::Insert && !ds->isModified())
        ds->cancel();
    // When a delete fails, the dataset is read again as stored, so the grid shows that none of the
    // rows went. The error is then passed on to the caller.
    try {
        ds->removeRows(rows);
    } catch (const DbError&) {
        ds->close();
        ds->open(); // what is stored again: none of the rows went
        throw;
    }
    // The old row selection is cleared, since its row numbers now point at other records.
    DBGridEh7->clearRowSelection();
}

// Stores a pending insert or edit. The success message also shows when nothing was pending.
void SystemPage::BitBtn19Click() {
    if (!systemUnlocked() || !DBGridEh7->isEnabled() || !DBGridEh7->commitEditor())
        return;
    Dataset* ds = DM->ADOQusers;
    if (ds->isOpen() && ds->state() != Dataset::State::Browse)
        ds->post(); // an error ends the handler with its message; the edit stays for another try
    MsgBox::plain(this, QStringLiteral("数据修改或保存成功！"));
}

// A password of spaces only counts as empty: the repeat field is cleared and disabled again.
void SystemPage::cxTextEdit2KeyUp() {
    if (!cxTextEdit2->text().trimmed().isEmpty()) {
        cxTextEdit3->setEnabled(true);
    } else {
        cxTextEdit3->clear();
        cxTextEdit3->setEnabled(false);
    }
}

// Changes the administrator's name and, optionally, password. The checks run in this order: a name
// is given, a non-empty password matches its repeat, the password length is accepted, and the name
// is not used by another account. Each failed check puts the focus back in the field at fault.
void SystemPage::SpeedButton7Click() {
    if (!systemUnlocked())
        return;
    if (!MsgBox::question(this, QStringLiteral("真的要修改管理员和密码吗？")))
        return;
    // All three fields are trimmed first, so "  ab " is compared and stored as "ab".
    const QString name = cxTextEdit1->text().trimmed();
    const QString password = cxTextEdit2->text().trimmed();
    const QString repeat = cxTextEdit3->text().trimmed();
    if (name.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("请输入管理员用户名！"));
        cxTextEdit1->setFocus();
        return;
    }
    // The password field decides, not how it was filled: a non-empty one needs the same repeat.
    if (!password.isEmpty() && password != repeat) {
        MsgBox::warning(this, QStringLiteral("两次密码输入不正确，请重新输入！"));
        cxTextEdit2->setFocus();
        return;
    }
    if (const QString error = Passwords::lengthError(password); !error.isEmpty()) {
        MsgBox::warning(this, error);
        cxTextEdit2->setFocus();
        return;
    }
    // The administrator's own id is excluded, so keeping the current name is not a clash.
    if (DM->accounts.userNameTaken(name, Accounts::AdministratorId)) {
        MsgBox::warning(this, QStringLiteral("用户名“%1”已经有人使用，请换一个。").arg(name));
        cxTextEdit1->setFocus();
        return;
    }
    // A null password means the stored password stays. The result says whether anything was
    // changed.
    const bool changed = DM->accounts.changeAdministrator(name, password.isEmpty() ? nullptr : &password);
    cxTextEdit1->setText(name);
    // Clearing the modified flag lets the next show of the page put the stored name back in this
    // field.
    cxTextEdit1->setModified(false);
    cxTextEdit2->clear();
    cxTextEdit3->clear();
    cxTextEdit3->setEnabled(false);
    if (changed)
        MsgBox::plain(this, QStringLiteral("修改成功！"));
    else
        MsgBox::information(this, QStringLiteral("用户名和密码都没有变化，没有修改。"));
}

// By the time this runs the box already shows the user's new choice; each refusal below sets it
// back.
void SystemPage::CheckBox3Click() {
    const bool wanted = CheckBox3->isChecked();
    if (!DM || !DM->ADOCon.isOpen()) {
        // For example, a click to turn the box on while no data is open leaves it off.
        CheckBox3->setChecked(!wanted); // nothing could keep the switch
        return;
    }
    // With the prompt off nobody logs in, so turning it on is open to all; turning it off is the administrator's.
    if (!wanted && !(DM && DM->accounts.administratorAtWork())) {
        CheckBox3->setChecked(true);
        MsgBox::warning(this, QStringLiteral("只有管理员才能取消登录密码。"));
        return;
    }
    // When storing the setting fails, the box shows the stored value read again. If that read also
    // fails, the box keeps the state before the click. The error is then passed on.
    try {
        DM->accounts.setLoginRequired(wanted);
    } catch (const DbError&) {
        // The box shows what is stored, whatever that is now.
        bool stored = !wanted;
        guard(this, [&] { stored = DM->accounts.loginRequired(); });
        CheckBox3->setChecked(stored);
        throw;
    }
}

// The help button opens the panel or, if it is open, closes it.
void SystemPage::SpeedButton8Click() {
    Panel23->setVisible(!Panel23->isVisible());
}

void SystemPage::SpeedButton9Click() {
    Panel23->hide();
}

// Runs work with a step callback that takes (done, total) and returns false once the user
// cancelled. A DbError raised after a cancel is taken as that cancel, and the result is false. Any
// other DbError goes on to the caller. When work returns normally, the result is true.
bool SystemPage::runWithProgress(const QString& title,
                                 const std::function<void(const std::function<bool(int, int)>&)>& work) {
    // The dialog is window-modal to this page and runs from 0 to 100 until a total is known.
    QProgressDialog progress(title, QStringLiteral("取消"), 0, 100, this);
    progress.setObjectName(QStringLiteral("BackupProgress"));
    progress.setWindowTitle(QStringLiteral("Zorvane"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000); // shown only when the copy takes longer than a second
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    bool cancelled = false;
    try {
        work([&](int done, int total) {
            // A total of zero or less leaves the range as it was. step(50, 200), for example, sets
            // the maximum to 200 and the value to 50, a quarter of the bar.
            if (total > 0) {
                progress.setMaximum(total);
                progress.setValue(done);
            }
            // Until the dialog shows (and blocks the window), clicks and keys wait: another backup, restore or
            // page switch must not start in the middle of this copy.
            QApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
            // The cancel is remembered for the catch below, where the dialog's state tells a
            // cancel from a real error.
            cancelled = progress.wasCanceled();
            return !cancelled;
        });
    } catch (const DbError&) {
        if (cancelled)
            return false;
        throw;
    }
    return true;
}

// Backs up all data. On a server this is an export to a new file; otherwise it is a copy of the
// data file to a chosen .dat file. The suggested name is kv- followed by the current time as
// yyyyMMdd-HHmmss, in the home folder.
void SystemPage::BackupClick() {
    if (!systemUnlocked())
        return;
    // What is typed on any page is saved first: the backup holds what the user sees.
    if ((leaveOtherEdits && !leaveOtherEdits()) || !leaveUsersEdit())
        return;
    if (DM->ADOCon.isServer()) {
        exportFromServer(QStringLiteral("备份数据"));
        return;
    }
    const QString suggested =
        QDir(QDir::homePath())
            .filePath(QStringLiteral("kv-%1.dat").arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
    const QString target = FileDialog::getSaveFileName(this, QStringLiteral("备份数据"), suggested,
                                                       QStringLiteral("Zorvane 数据文件 (*.dat)"));
    // An empty name means the file dialog was cancelled.
    if (target.isEmpty())
        return;
    if (!MsgBox::question(this,
                          QStringLiteral("把现在的全部数据备份到\n%1\n吗？").arg(QDir::toNativeSeparators(target))))
        return;
    // backupTo gets the step callback. A cancel ends with a message saying no file was written.
    if (!runWithProgress(QStringLiteral("正在备份数据…"),
                         [&](const std::function<bool(int, int)>& step) { DM->backupTo(target, step); })) {
        MsgBox::information(this, QStringLiteral("备份已取消，没有写入任何文件。"));
        return;
    }
    MsgBox::plain(this, QStringLiteral("数据已备份到：\n%1\n（和 kv.dat 一样加密，可以用“从备份恢复…”恢复）")
                            .arg(QDir::toNativeSeparators(target)));
}

void SystemPage::RestoreClick() {
    // A server's tables are not replaced from a file here (see the help: start on the file and migrate it).
    if (!systemUnlocked() || DM->ADOCon.isServer())
        return;
    // Every page's pending change goes first: the restore replaces all records at once.
    if ((leaveOtherEdits && !leaveOtherEdits()) || !leaveUsersEdit())
        return;
    // The open dialog starts in the backup folder of the current data file when that folder
    // exists, otherwise in the home folder.
    const QString folder = Backup::folderFor(DM->ADOCon.path());
    const QString file = FileDialog::getOpenFileName(this, QStringLiteral("从备份恢复：选择一份备份"),
                                                     QFileInfo::exists(folder) ? folder : QDir::homePath(),
                                                     QStringLiteral("Zorvane 数据文件 (*.dat);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    const QFileInfo fi(file);
    // The question names the backup, its modified time, and the folder where the current data will
    // be kept first.
    if (!MsgBox::question(this, QStringLiteral("用这份备份替换现在的全部数据吗？\n\n%1\n（修改时间 %2）\n\n"
                                               "现在的数据会先另存为一份备份，放在 %3。")
                                    .arg(QDir::toNativeSeparators(file),
                                         fi.lastModified().toString(QStringLiteral("yyyy-M-d HH:mm:ss")),
                                         QDir::toNativeSeparators(folder))))
        return;
    QString kept;
    bool finished = false;
    try {
        finished = runWithProgress(QStringLiteral("正在恢复数据…"), [&](const std::function<bool(int, int)>& step) {
            // kept is the path where restoreFrom stored the data as it was before the restore; the
            // final message shows it.
            kept = DM->restoreFrom(file, step);
        });
    } catch (const DbError& e) {
        // The page is read again whether the restore failed, was cancelled or finished, so the
        // grid and fields show what is stored now.
        reloadAfterRestore();
        showError(this, e, MsgBox::appCaption(), QStringLiteral("没有恢复，数据保持原样。"));
        return;
    }
    reloadAfterRestore();
    if (!finished) {
        MsgBox::information(this, QStringLiteral("恢复已取消，数据保持原样。"));
        return;
    }
    MsgBox::plain(this, QStringLiteral("已从备份恢复数据：\n%1\n\n恢复前的数据已另存为：\n%2")
                            .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept)));
}

// Copies all data of the local file to a database server, then offers to make that server the one
// used at start-up. A server connection, or a locked page, returns at once.
void SystemPage::ToServerClick() {
    if (!systemUnlocked() || DM->ADOCon.isServer())
        return;
    // Pending edits first: the copy takes what is stored.
    if ((leaveOtherEdits && !leaveOtherEdits()) || !leaveUsersEdit())
        return;
    StoreSettings start;
    const QString iniPath = ProgramFolder::file(StoreSettings::fileName());
    try {
        start = StoreSettings::fromFile(iniPath);
    } catch (const DbError&) {
        // A broken settings file only fills nothing in; the user types the server anew.
    }
    // When the settings file is missing, unreadable or does not name a server, the dialog is
    // filled with localhost and zorvane as host, database and user.
    if (!start.server) {
        start.host = QStringLiteral("localhost");
        start.database = QStringLiteral("zorvane");
        start.user = QStringLiteral("zorvane");
    }
    ServerDialog dialog(start, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const StoreSettings settings = dialog.settings();
    // The password is taken apart from the settings; the start-up file written at the end leaves
    // it out.
    QString password = dialog.password();
    PgConnection server;
    // A failed connection or table preparation ends the migration; the helpers show their own
    // messages.
    if (!ServerConnect::connect(this, server, settings, password))
        return;
    if (!ServerConnect::prepareTables(this, server, settings))
        return;
    QList<StoreCopy::Tally> copied;
    bool finished = false;
    try {
        // StoreCopy reports qint64 counts, which are narrowed to int for the progress dialog.
        finished = runWithProgress(QStringLiteral("正在把数据复制到服务器…"), [&](const auto& step) {
            copied = StoreCopy::toServer(DM->ADOCon, server,
                                         [&](qint64 done, qint64 total) { return step(int(done), int(total)); });
        });
    } catch (const DbError& e) {
        // The error is rebuilt with a sentence added saying the server is unchanged; its detail
        // and kind are kept.
        showError(this, DbError(e.message() + QStringLiteral("\n\n没有迁移，服务器上的数据保持原样。"), e.detail(),
                                e.kind()));
        return;
    }
    if (!finished) {
        MsgBox::information(this, QStringLiteral("迁移已取消，服务器上的数据保持原样。"));
        return;
    }
    // The tallies compare the local file's figures from the copy with those read back from the
    // server.
    MsgBox::plain(this, QStringLiteral("数据已复制到%1。\n\n").arg(settings.description()) +
                            talliesText(copied, QStringLiteral("本机文件"), StoreCopy::tallies(server),
                                        QStringLiteral("服务器")));
    // Only after the user agrees is the settings file written; it takes effect at the next start.
    if (!MsgBox::question(this, QStringLiteral("以后启动时使用这个服务器吗？\n\n将在程序文件夹写入 %1"
                                               "（不含密码），重新启动程序后生效。此后在本机文件 kv.dat "
                                               "上做的修改不会到服务器上。")
                                    .arg(QDir::toNativeSeparators(iniPath))))
        return;
    settings.writeFile(iniPath);
    MsgBox::plain(this, QStringLiteral("已写入 %1。请重新启动程序。").arg(QDir::toNativeSeparators(iniPath)));
}

// Exports all server data to a new file. It works only while connected to a server, and it leaves
// pending edits first.
void SystemPage::FromServerClick() {
    if (!systemUnlocked() || !DM->ADOCon.isServer())
        return;
    if ((leaveOtherEdits && !leaveOtherEdits()) || !leaveUsersEdit())
        return;
    exportFromServer(QStringLiteral("从服务器导出"));
}

// Shared by BackupClick on a server and by FromServerClick; only the dialog caption differs.
void SystemPage::exportFromServer(const QString& caption) {
    const QString suggested =
        QDir(QDir::homePath())
            .filePath(QStringLiteral("kv-%1.dat").arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
    const QString target =
        FileDialog::getSaveFileName(this, caption, suggested, QStringLiteral("Zorvane 数据文件 (*.dat)"), false);
    if (target.isEmpty())
        return;
    // An existing file is refused, so an export only ever creates a new file and never replaces
    // one.
    if (QFileInfo::exists(target)) {
        MsgBox::warning(this, QStringLiteral("文件 %1 已经存在。\n导出只写新文件，不覆盖已有的文件，请换一个文件名。")
                                  .arg(QDir::toNativeSeparators(target)));
        return;
    }
    QList<StoreCopy::Tally> copied;
    bool finished = false;
    try {
        finished = runWithProgress(QStringLiteral("正在从服务器导出数据…"), [&](const auto& step) {
            // The file is written with TDM::DatabasePassword, the password the program opens its
            // data files with.
            copied = StoreCopy::toFile(*DM->ADOCon.server(), target, TDM::DatabasePassword,
                                       [&](qint64 done, qint64 total) { return step(int(done), int(total)); });
        });
    } catch (const DbError& e) {
        showError(this, DbError(e.message() + QStringLiteral("\n\n没有写入任何文件。"), e.detail(), e.kind()));
        return;
    }
    if (!finished) {
        MsgBox::information(this, QStringLiteral("导出已取消，没有写入任何文件。"));
        return;
    }
    // The new file's own count, read back through the program's own way of opening it.
    QList<StoreCopy::Tally> written;
    {
        // A separate connection opens the new file and is closed within this block, so the second
        // column of figures comes from the file as written, not from the copy's own count.
        Connection file;
        file.open(target, TDM::DatabasePassword);
        written = StoreCopy::tallies(file);
        file.close();
    }
    MsgBox::plain(this, QStringLiteral("服务器上的数据已写入：\n%1\n（和 kv.dat 一样加密，可以离线用本程序打开）\n\n")
                                .arg(QDir::toNativeSeparators(target)) +
                            talliesText(copied, QStringLiteral("服务器"), written, QStringLiteral("文件")));
}

// The datasets are open again over the restored data; this page, the one in view, reads them anew; the
// others do so when they are shown again.
void SystemPage::reloadAfterRestore() {
    // With the name field no longer marked as modified, cxTabSheet42Show replaces it with the
    // stored administrator name.
    guard(this, [this] {
        cxTextEdit1->setModified(false);
        cxTabSheet42Show();
    });
}
