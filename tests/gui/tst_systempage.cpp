// The system page: the lock, the administrator account, the users grid, the login setting, the help panel,
// backups by hand and the restore of one.
#include "Backup.h"
#include "DataGrid.h"
#include "GuiTestDb.h"
#include "Passwords.h"
#include "TForm3.h"
#include "TForm4.h"
#include "TForm5.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

// Fixture for the system page: on top of GuiTestDb it adds two users beside the account with id 1,
// enters the main window as the given user and opens the system page, checking that the page
// really came up. Its static helpers read stored values back and drive the users grid the way a
// user does.
struct SystemFixture : GuiTestDb {
    // userId: who logged in (0: nobody); the status text is what the login window would have written.
    explicit SystemFixture(int userId = 1, const QString& marker = "用户[管理员]") {
        // Ids are given explicitly so tests can query by id. 张三 gives a non-ASCII name, and bob a
        // lower-case one that the case-insensitive clash checks ("BOB", "Bob") meet.
        addUser(2, "张三", "abc");
        addUser(3, "bob", "b");
        // The logged-in id is set before enterAfterLogin, so the page's rights follow the id and
        // not the status text. The "user named 管理员" row of lockedForOthers shows the text alone
        // unlocks nothing.
        DM->accounts.loggedInUserId = userId;
        // With userId 0 the marker is replaced by the empty-name text, whatever the caller passed.
        // loginSetting passes "用户[x]" with id 0 and gets this text.
        Form1->enterAfterLogin(userId == 0 ? QString("用户[]") : marker);
        // Waits until the window is on screen, so later mouse clicks and focus changes reach real
        // widgets.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Reaches the system page through the navigation bar, as a user would. The next line
        // checks that the click landed there.
        Form1->dxNavBar1Item10->click();
        QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet42);
    }
    // Stores the hash from Passwords::hash, not the typed text. qx is -1 when the user may log in
    // and 0 when not; layoutAndGrid shows -1 as "是".
    static void addUser(int id, const QString& name, const QString& password, bool mayLogIn = true) {
        DM->ADOCon.exec("insert into users (id, username, truename, psw, qx) values (:id, :n, '', :p, :q)",
                        {{"id", id}, {"n", name}, {"p", Passwords::hash(password)}, {"q", mayLogIn ? -1 : 0}});
        // An open users dataset is reopened so a row added after the page showed appears at once.
        // deleteThreeUsers relies on this for its count of four rows. A closed one picks the row
        // up when it is next opened.
        if (DM->ADOQusers->isOpen()) {
            DM->ADOQusers->close();
            DM->ADOQusers->open();
        }
    }
    // Returns the first column of the first row as text, so callers compare stored values as
    // strings. For example, flag() yields "-1" or "0".
    static QString stored(const QString& sql) { return DM->ADOCon.scalar(sql).toString(); }
    // The id is formatted into the SQL text; callers pass only the fixture's own ids.
    static QString storedPassword(int id) { return stored(QString("select psw from users where id = %1").arg(id)); }
    // Counts every row, the administrator's included: three at the start (admin, 张三, bob),
    // although the grid shows two.
    static int users() { return DM->ADOCon.scalar("select count(*) from users").toInt(); }
    // The stored login setting: "-1" when a password is asked at login and "0" when not.
    // loginSetting matches it against accounts.loginRequired().
    static QString flag() { return stored("select flagg from flagg where flagname = 'dl'"); }
    static DataGrid* grid() { return Form1->cxTabSheet42->DBGridEh7; }
    // Finds the model row by an exact, case-sensitive username match and returns -1 when there is
    // none, e.g. for "admin". Rows are looked up rather than assumed, so no test depends on the
    // grid's order.
    static int gridRowOf(const QString& name) {
        const int col = grid()->columnOfField("username");
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            if (grid()->model()->index(r, col).data().toString() == name)
                return r;
        return -1;
    }
    // Opens a cell's editor and types, as a user does; the editor stays open (no Enter, no Tab).
    static void typeInto(int row, const QString& field, const QString& text) {
        // The window must be active and the grid focused, or edit() would not move focus into the
        // cell's QLineEdit, which the lines below find through focusWidget.
        QApplication::setActiveWindow(Form1);
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, grid()->columnOfField(field)));
        // Opens the editor on the chosen cell without a key press. For the password column the
        // editor starts empty, because the cell's edit value is empty.
        grid()->edit(grid()->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Fails here when the column cannot be edited, instead of typing into whatever widget
        // holds the focus.
        QVERIFY(editor && grid()->isEditing());
        // selectAll before insert replaces the cell's whole text. With an empty text the cell is
        // merely passed through, which gridPasswordIsHashedNeverMaskWritten uses.
        editor->selectAll();
        editor->insert(text); // as an input method enters it (Chinese cannot be sent as key clicks)
    }
    // The text of each recorded message box in the order shown since the last clear, so a test can
    // compare the whole sequence at once.
    static QStringList texts() {
        QStringList t;
        for (const MsgBox::Shown& s : MsgBox::shown())
            t << s.text;
        return t;
    }
};

} // namespace

// Each slot builds its own SystemFixture. init installs the message-box hook that records boxes
// and hands out queued answers; cleanup resets it, so neither answers nor records carry into the
// next test.
class TestSystemPage : public QObject {
    Q_OBJECT
private slots:
    void init() { installMsgBoxTestHook(); }
    void cleanup() { MsgBox::resetTest(); }
    void layoutAndGrid();
    void lockedForOthers_data();
    void lockedForOthers();
    void administratorChange_data();
    void administratorChange();
    void repeatFollowsPassword();
    void loginSetting_data();
    void loginSetting();
    void showingTheSettingWritesNothing();
    void failedSwitchShowsStoredSetting();
    void noDataNoLoginSwitch();
    void deleteThreeUsers();
    void gridPasswordIsHashedNeverMaskWritten();
    void longPasswordWholeOrRefused_data();
    void longPasswordWholeOrRefused();
    void duplicateNameRefused_data();
    void duplicateNameRefused();
    void gridEditThenPageSwitch();
    void helpPanelToggle();
    void halfTypedAdministratorNameStays();
    void aboutAndHelpWindows();
    void helpPageAndPictures();
    void backupAndRestore();
    void backupTakesTypedEdit();
    void restoreRefusesForeignFile_data();
    void restoreRefusesForeignFile();
};

// The state an administrator first sees: the grid's visible columns, the administrator fields, the
// lock label and how passwords and login rights are shown.
void TestSystemPage::layoutAndGrid() {
    SystemFixture db;
    QStringList titles;
    // Hidden columns are skipped, so the comparison covers only the titles a user can see.
    for (const GridColumn& c : SystemFixture::grid()->columns())
        if (c.visible)
            titles << c.title;
    QCOMPARE(titles, QStringList({"序号", "用户名", "姓名", "密码", "登陆权限"}));
    QCOMPARE(Form1->cxTabSheet42->cxTextEdit1->text(), QString("admin"));
    // cxTextEdit3 starts disabled; repeatFollowsPassword shows it enabling once the password field
    // has text.
    QVERIFY(!Form1->cxTabSheet42->cxTextEdit3->isEnabled());
    QVERIFY(Form1->cxTabSheet42->DBGridEh7->isEnabled());
    QVERIFY(!Form1->findChild<QLabel*>("LabelLocked")->isVisible());
    // The administrator's row is never in the grid; stored passwords are never shown.
    QCOMPARE(SystemFixture::grid()->model()->rowCount(), 2);
    QCOMPARE(SystemFixture::gridRowOf("admin"), -1);
    const int psw = SystemFixture::grid()->columnOfField("psw");
    const int qx = SystemFixture::grid()->columnOfField("qx");
    const QModelIndex cell = SystemFixture::grid()->model()->index(0, psw);
    // The display value is a mask, while the edit value is empty, so an opened editor never starts
    // from the mask. The password test relies on this to show the mask is never stored.
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString("******"));
    QCOMPARE(cell.data(Qt::EditRole).toString(), QString());
    QCOMPARE(SystemFixture::grid()->model()->index(0, qx).data().toString(), QString("是"));
    QCOMPARE(Form1->cxTabSheet42->CheckBox3->text(), QString("系统登陆时是否需要输入密码？"));
    QCOMPARE(Form1->cxTabSheet42->cxPageControl5->tabText(0), QString("用户"));
}

// Three ways of not being the administrator, each with the status text the login would write.
void TestSystemPage::lockedForOthers_data() {
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("marker");
    QTest::newRow("no login asked") << 0 << "用户[]";
    QTest::newRow("ordinary user") << 2 << "用户[张三]";
    // An account named like the administrator shows the same text but has none of its rights.
    QTest::newRow("user named 管理员") << 4 << "用户[管理员]";
}

void TestSystemPage::lockedForOthers() {
    QFETCH(int, userId);
    QFETCH(QString, marker);
    SystemFixture db(userId, marker);
    // The status panel shows the marker unchanged, so in the last row the lock cannot come from
    // that text.
    QCOMPARE(Form1->statusPanelText(0), marker);
    QVERIFY(!Form1->cxTabSheet42->DBGridEh7->isEnabled());
    QVERIFY(Form1->findChild<QLabel*>("LabelLocked")->isVisible());
    // Every button that changes users, the administrator account or the data files is disabled;
    // each failure names the widget.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Form1->cxTabSheet42->BitBtn17, Form1->cxTabSheet42->BitBtn18, Form1->cxTabSheet42->BitBtn19,
             Form1->cxTabSheet42->SpeedButton7, Form1->cxTabSheet42->BitBtnBackup, Form1->cxTabSheet42->BitBtnRestore,
             Form1->cxTabSheet42->BitBtnToServer})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The handlers themselves refuse as well, silently: nothing asked, nothing written.
    Form1->cxTabSheet42->cxTextEdit1->setText("hacker");
    Form1->cxTabSheet42->cxTextEdit2->setText("x");
    Form1->cxTabSheet42->cxTextEdit3->setText("x");
    // The handlers are called directly, past the disabled buttons, so what is tested is the
    // refusal inside each handler.
    Form1->cxTabSheet42->BitBtn17Click();
    Form1->cxTabSheet42->SpeedButton7Click();
    // A selected row gives the delete handler something it could remove, so a missing check inside
    // it would show in the count below.
    SystemFixture::grid()->selectRow(0);
    Form1->cxTabSheet42->BitBtn18Click();
    Form1->cxTabSheet42->BitBtn19Click();
    Form1->cxTabSheet42->BackupClick();
    Form1->cxTabSheet42->RestoreClick();
    Form1->cxTabSheet42->ToServerClick();
    // Not even a refusal box: the handlers return without a word.
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(SystemFixture::users(), 3);
    // Browse state means no insert or edit was started by the add and save handlers.
    QCOMPARE(DM->ADOQusers->state(), Dataset::State::Browse);
    QCOMPARE(SystemFixture::stored("select username from users where id = 1"), QString("admin"));
    // The administrator's original password still verifies, so the typed "x" went nowhere.
    QVERIFY(Passwords::verify("807254", SystemFixture::storedPassword(1)));
    // The login setting still works: switching it on is open to everyone.
    QTest::mouseClick(Form1->cxTabSheet42->CheckBox3, Qt::LeftButton);
    // "-1" is the stored value for a password being asked at login.
    QCOMPARE(SystemFixture::flag(), QString("-1"));
}

// Per row: the typed name, password and repeat; the expected second message; the name stored
// afterwards; and the password that must then verify.
void TestSystemPage::administratorChange_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("validPassword");
    // Blanks around the name are trimmed before storing, giving "root". An empty password and
    // repeat leave the old password in force.
    QTest::newRow("name only") << " root "
                               << ""
                               << ""
                               << "修改成功！"
                               << "root"
                               << "807254";
    // The password is trimmed too, and the quote inside it reaches storage unchanged, as the later
    // verify shows.
    QTest::newRow("matching passwords") << "admin"
                                        << " new'pw "
                                        << "new'pw"
                                        << "修改成功！"
                                        << "admin"
                                        << "new'pw";
    QTest::newRow("name and password") << "O'Neil"
                                       << "p"
                                       << "p"
                                       << "修改成功！"
                                       << "O'Neil"
                                       << "p";
    // Differing password and repeat are refused; nothing is stored, not even the new name.
    QTest::newRow("mismatch") << "root"
                              << "a"
                              << "b"
                              << "两次密码输入不正确，请重新输入！"
                              << "admin"
                              << "807254";
    // A password with an empty repeat counts as a mismatch.
    QTest::newRow("password without repeat") << "root"
                                             << "a"
                                             << ""
                                             << "两次密码输入不正确，请重新输入！"
                                             << "admin"
                                             << "807254";
    // "   " trims to nothing, so it counts as no password change while the name still changes.
    QTest::newRow("blank-only password leaves it") << "root"
                                                   << "   "
                                                   << ""
                                                   << "修改成功！"
                                                   << "root"
                                                   << "807254";
    // A name of blanks only trims to empty and is refused before anything else is checked.
    QTest::newRow("empty name") << "  "
                                << "a"
                                << "a"
                                << "请输入管理员用户名！"
                                << "admin"
                                << "807254";
    // The clash test ignores case: "BOB" meets bob, and the message quotes the text as typed.
    QTest::newRow("name of another, other case") << "BOB"
                                                 << ""
                                                 << ""
                                                 << "用户名“BOB”已经有人使用，请换一个。"
                                                 << "admin"
                                                 << "807254";
    // The same name with no new password is reported as nothing to change, and nothing is written.
    QTest::newRow("nothing to change") << "admin"
                                       << ""
                                       << ""
                                       << "用户名和密码都没有变化，没有修改。"
                                       << "admin"
                                       << "807254";
}

// Drives the administrator's fields and save button for each data row and checks the two boxes,
// what is stored and how the fields look afterwards.
void TestSystemPage::administratorChange() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    QFETCH(QString, storedName);
    QFETCH(QString, validPassword);
    SystemFixture db;
    Form1->cxTabSheet42->cxTextEdit1->setText(name);
    Form1->cxTabSheet42->cxTextEdit2->setText(password); // as pasted: no key released
    // The repeat field is filled only when the page has enabled it, so no text goes where the user
    // could not have typed.
    if (Form1->cxTabSheet42->cxTextEdit3->isEnabled())
        Form1->cxTabSheet42->cxTextEdit3->setText(repeat);
    // Answers are used in order: Yes for the confirmation, then Ok for the result box. Every row,
    // refused or not, is asked first, as the next comparison shows.
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton7, Qt::LeftButton);
    QCOMPARE(SystemFixture::texts(), QStringList({"真的要修改管理员和密码吗？", message}));
    QCOMPARE(SystemFixture::stored("select username from users where id = 1"), storedName);
    // validPassword is the old password on the rows that change nothing, so the stored hash is
    // checked to be untouched.
    QVERIFY(Passwords::verify(validPassword, SystemFixture::storedPassword(1)));
    if (message == "修改成功！") {
        // The success box carries no icon, unlike the warnings of the refusals.
        QCOMPARE(MsgBox::shown()[1].icon, MsgBox::Icon::None);
        QCOMPARE(Form1->cxTabSheet42->cxTextEdit1->text(), storedName);
        QVERIFY(Form1->cxTabSheet42->cxTextEdit2->text().isEmpty() &&
                Form1->cxTabSheet42->cxTextEdit3->text().isEmpty());
        // After success both password fields are cleared and the repeat field is disabled again,
        // ready for a new change.
        QVERIFY(!Form1->cxTabSheet42->cxTextEdit3->isEnabled());
        // The new name logs in, with the password in force.
        QCOMPARE(DM->accounts.logIn(storedName, validPassword), 1);
    } else if (MsgBox::shown()[1].icon == MsgBox::Icon::Warning) {
        QCOMPARE(Form1->cxTabSheet42->cxTextEdit2->text(), password); // refused: the fields keep their texts
    }
}

// Real key clicks drive the password field, so its handling of typed text runs as for a user.
void TestSystemPage::repeatFollowsPassword() {
    SystemFixture db;
    QApplication::setActiveWindow(Form1);
    Form1->cxTabSheet42->cxTextEdit2->setFocus();
    QTest::keyClicks(Form1->cxTabSheet42->cxTextEdit2, "ab");
    QVERIFY(Form1->cxTabSheet42->cxTextEdit3->isEnabled());
    QTest::keyClicks(Form1->cxTabSheet42->cxTextEdit3, "ab");
    // Two backspaces empty the password field, which disables the repeat field and clears its "ab"
    // as well.
    QTest::keyClick(Form1->cxTabSheet42->cxTextEdit2, Qt::Key_Backspace);
    QTest::keyClick(Form1->cxTabSheet42->cxTextEdit2, Qt::Key_Backspace);
    QVERIFY(!Form1->cxTabSheet42->cxTextEdit3->isEnabled());
    QVERIFY(Form1->cxTabSheet42->cxTextEdit3->text().isEmpty());
    // No is the end of it.
    MsgBox::queueAnswer(MsgBox::Answer::No);
    // Only one answer, No, is queued, because no result box should follow. The stored name staying
    // "admin" proves nothing was written.
    Form1->cxTabSheet42->cxTextEdit1->setText("root");
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton7, Qt::LeftButton);
    QCOMPARE(SystemFixture::stored("select username from users where id = 1"), QString("admin"));
}

// Switching the setting on is open to all; switching it off is for the administrator only.
void TestSystemPage::loginSetting_data() {
    QTest::addColumn<int>("userId");
    QTest::addColumn<bool>("mayTurnOff");
    QTest::newRow("administrator") << 1 << true;
    QTest::newRow("ordinary user") << 2 << false;
    QTest::newRow("nobody logged in") << 0 << false;
}

void TestSystemPage::loginSetting() {
    QFETCH(int, userId);
    QFETCH(bool, mayTurnOff);
    // The status text is the same for all rows; the rights come from the id alone.
    SystemFixture db(userId, "用户[x]");
    // The box starts unticked because the stored setting starts at "0".
    QVERIFY(!Form1->cxTabSheet42->CheckBox3->isChecked());
    QTest::mouseClick(Form1->cxTabSheet42->CheckBox3, Qt::LeftButton);
    QCOMPARE(SystemFixture::flag(), QString("-1"));
    QVERIFY(MsgBox::shown().isEmpty());
    // Non-administrators get exactly one refusal box, answered with Ok.
    if (!mayTurnOff)
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->CheckBox3, Qt::LeftButton);
    // On refusal the stored value stays "-1", and the box shows the tick again rather than the
    // user's click.
    QCOMPARE(SystemFixture::flag(), mayTurnOff ? QString("0") : QString("-1"));
    QCOMPARE(Form1->cxTabSheet42->CheckBox3->isChecked(), !mayTurnOff);
    QCOMPARE(SystemFixture::texts(), mayTurnOff ? QStringList() : QStringList({"只有管理员才能取消登录密码。"}));
    // accounts.loginRequired() reads the same stored setting, so the two checks must agree.
    QCOMPARE(DM->accounts.loginRequired(), !mayTurnOff);
}

void TestSystemPage::showingTheSettingWritesNothing() {
    // Run as an ordinary user: were the page's own setting of the box taken as a switch-off, a
    // refusal box would appear.
    SystemFixture db(2, "用户[张三]");
    // Every write of the setting leaves a trace.
    DM->ADOCon.execNative("create table writes (n integer)");
    DM->ADOCon.execNative("create trigger count_writes after update on flagg begin insert into writes values (1); end");
    const auto writes = [] { return DM->ADOCon.scalar("select count(*) from writes").toInt(); };
    // For each stored value the page is left and shown again, so it reloads the box; the write
    // count must not move.
    for (const char* value : {"-1", "0"}) {
        DM->ADOCon.execNative(QString("update flagg set flagg = %1 where flagname = 'dl'").arg(value));
        const int before = writes();
        Form1->dxNavBar1Item4->click();
        Form1->dxNavBar1Item10->click();
        // The box mirrors the stored value: ticked for "-1", unticked for "0".
        QCOMPARE(Form1->cxTabSheet42->CheckBox3->isChecked(), QString(value) == "-1");
        QCOMPARE(writes(), before);
    }
    // Not refused either: the page's own setting of the box is no switch of the user's.
    QVERIFY(MsgBox::shown().isEmpty());
}

// Checks that a setting which cannot be stored is reported and not shown as switched.
void TestSystemPage::failedSwitchShowsStoredSetting() {
    SystemFixture db;
    // The trigger aborts every update of flagg, so the click's write fails.
    DM->ADOCon.execNative("create trigger no_switch before update on flagg begin select raise(abort, '不许改'); end");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->CheckBox3, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    // A failed store gets a Critical box, unlike the Warning of a refusal.
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Critical);
    // The box falls back to the stored "0", not to the state the click left.
    QVERIFY(!Form1->cxTabSheet42->CheckBox3->isChecked());
    QCOMPARE(SystemFixture::flag(), QString("0"));
}

// Checks that with no open data the login setting cannot be switched and raises no errors.
void TestSystemPage::noDataNoLoginSwitch() {
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // the start-up failure message
    // Built with false: the next line shows the connection stays closed, and the queued Ok answers
    // the start-up failure box.
    GuiTestDb db(false);
    QVERIFY(!DM->ADOCon.isOpen());
    // Clears the start-up box, so only boxes raised by the page are checked below.
    MsgBox::clearShown();
    Form1->enterAfterLogin("用户[]");
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    Form1->dxNavBar1Item10->click();
    QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet42);
    // Nothing can be stored, so the box cannot be switched: no tick shown that is not kept, no errors.
    QVERIFY(!Form1->cxTabSheet42->CheckBox3->isEnabled());
    // A tick forced in code, then the handler called directly: the handler must take the tick away
    // again.
    Form1->cxTabSheet42->CheckBox3->setChecked(true);
    Form1->cxTabSheet42->CheckBox3Click();
    QVERIFY(!Form1->cxTabSheet42->CheckBox3->isChecked());
    QVERIFY2(MsgBox::shown().isEmpty(), qPrintable(SystemFixture::texts().join('|')));
}

// Checks deletion with no selection and with three rows picked by the mouse.
void TestSystemPage::deleteThreeUsers() {
    SystemFixture db;
    // Two more users make four grid rows: 张三, bob, c and d.
    SystemFixture::addUser(5, "c", "c");
    SystemFixture::addUser(6, "d", "d");
    DataGrid* g = SystemFixture::grid();
    QCOMPARE(g->model()->rowCount(), 4);
    // Delete with nothing selected shows only the selection hint and deletes nothing.
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn18, Qt::LeftButton);
    QCOMPARE(SystemFixture::texts(),
             QStringList({"请单击选择单条数据,Ctrl+单击选择多条数据,shift+单击选择连续多条数据"}));
    MsgBox::clearShown();
    // Clicks the centre of column 2 in the given row with the given modifiers; Ctrl adds a row to
    // the selection instead of replacing it.
    const auto clickRow = [g](int row, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->visualRect(g->model()->index(row, 2)).center());
    };
    clickRow(0, Qt::NoModifier);
    clickRow(1, Qt::ControlModifier);
    // Rows 0, 1 and 3 are selected, leaving row 2, which the check below finds to be c.
    clickRow(3, Qt::ControlModifier);
    QCOMPARE(g->selectedRows().size(), 3);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn18, Qt::LeftButton);
    // The confirmation counts the selected rows: 3 here.
    QCOMPARE(SystemFixture::texts(), QStringList({"你选择了 3 条数据，真要删除吗？"}));
    // Two are left: the administrator and c.
    QCOMPARE(SystemFixture::users(), 2);
    QCOMPARE(SystemFixture::stored("select username from users where id <> 1"), QString("c"));
    QCOMPARE(g->model()->rowCount(), 1);
}

// Checks that the grid's password column never stores its mask and stores a typed password only as
// a trimmed hash.
void TestSystemPage::gridPasswordIsHashedNeverMaskWritten() {
    SystemFixture db;
    const int row = SystemFixture::gridRowOf("张三");
    const QString before = SystemFixture::storedPassword(2);
    // Through the password cell without typing, then a change of another column: the mask is not a password.
    SystemFixture::typeInto(row, "psw", "");
    SystemFixture::typeInto(row, "truename", "张老三");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn19, Qt::LeftButton);
    QCOMPARE(SystemFixture::texts(), QStringList({"数据修改或保存成功！"}));
    QCOMPARE(SystemFixture::stored("select truename from users where id = 2"), QString("张老三"));
    // The stored hash is unchanged by the save.
    QCOMPARE(SystemFixture::storedPassword(2), before);
    // A password typed into the cell is trimmed and stored as its hash; the grid shows the mask.
    MsgBox::clearShown();
    // Blanks around the password and a quote inside it; the value stored must be the trimmed text.
    SystemFixture::typeInto(row, "psw", "  新密码'1 ");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn19, Qt::LeftButton);
    const QString stored = SystemFixture::storedPassword(2);
    // isHash shows the stored value is not the typed text itself.
    QVERIFY(Passwords::isHash(stored));
    QVERIFY(Passwords::verify("新密码'1", stored));
    QCOMPARE(SystemFixture::grid()->model()->index(row, SystemFixture::grid()->columnOfField("psw")).data().toString(),
             QString("******"));
    QCOMPARE(DM->accounts.logIn("张三", "新密码'1"), 2);
}

// A long password is taken whole or refused with the reason, in the grid and in the administrator's fields;
// a cut one would be stored while the typed one fails at login.
void TestSystemPage::longPasswordWholeOrRefused_data() {
    // Each case runs through both the grid and the administrator fields, so both paths are held to
    // the same limit.
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // 199 ASCII letters plus one CJK character make 200 characters, though 202 bytes in UTF-8.
    // Accepting it shows the limit counts characters, not bytes.
    const QString longest = QString(199, 'x') + "密";
    // 201 characters: one over the limit.
    const QString tooLong = longest + "z";
    for (bool grid : {true, false}) {
        const char* where = grid ? "grid" : "administrator";
        QTest::addRow("%s, 200 characters", where) << grid << longest << true;
        // 2 + 200 + 1 = 203 characters as typed, accepted because blanks are trimmed before
        // counting.
        QTest::addRow("%s, 200 and blanks around", where) << grid << "  " + longest + " " << true;
        QTest::addRow("%s, 201 characters", where) << grid << tooLong << false;
    }
    // The administrator's fields once cut at 50.
    QTest::newRow("administrator, 60 characters") << false << QString(60, 'p') << true;
}

// Types the password into the grid or the administrator fields, then checks it was stored whole or
// refused with nothing stored and the text left in place.
void TestSystemPage::longPasswordWholeOrRefused() {
    QFETCH(bool, grid);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    SystemFixture db;
    // Id 2 is 张三's row in the grid, and id 1 is the administrator.
    const int id = grid ? 2 : 1;
    const QString before = SystemFixture::storedPassword(id);
    // QPointer turns into null if the editor is deleted, so the later check also proves the editor
    // survived the refusal.
    QPointer<QLineEdit> editor;
    if (grid) {
        SystemFixture::typeInto(SystemFixture::gridRowOf("张三"), "psw", password);
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // The editor holds every character typed: no length limit cuts the text while typing.
        QCOMPARE(editor->text(), password); // nothing cut while typing
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        Form1->cxTabSheet42->BitBtn19->click(); // the editor keeps the focus: only the button's own check runs
    } else {
        Form1->cxTabSheet42->cxTextEdit2->setText(password);
        Form1->cxTabSheet42->cxTextEdit3->setText(password);
        QCOMPARE(Form1->cxTabSheet42->cxTextEdit2->text(), password);
        QCOMPARE(Form1->cxTabSheet42->cxTextEdit3->text(), password);
        // Yes for the confirmation and Ok for the result, as in administratorChange.
        MsgBox::queueAnswer(MsgBox::Answer::Yes);
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QTest::mouseClick(Form1->cxTabSheet42->SpeedButton7, Qt::LeftButton);
    }
    const QString name = grid ? "张三" : "admin";
    if (accepted) {
        QCOMPARE(SystemFixture::texts().last(), QString(grid ? "数据修改或保存成功！" : "修改成功！"));
        // Logging in with the trimmed text returns the user's id, so the whole password was
        // stored.
        QCOMPARE(DM->accounts.logIn(name, password.trimmed()), id);
        return;
    }
    // A refusal is a warning naming the limit of 200 and the typed count of 201.
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown().last().text,
             QString("密码太长：最多 200 个字符，输入的有 201 个。密码没有修改，请输入短一些的密码。"));
    QCOMPARE(SystemFixture::storedPassword(id), before);
    // The first 200 characters do not log in either, so no cut password was stored in place of a
    // refusal.
    QCOMPARE(DM->accounts.logIn(name, password.left(200)), 0); // nothing cut was stored either
    if (grid) {
        QVERIFY(SystemFixture::grid()->isEditing() && editor); // the text stays for the user to shorten
        QCOMPARE(editor->text(), password);
        // Escape abandons the open edit before the fixture goes away.
        QTest::keyClick(editor, Qt::Key_Escape);
    } else {
        QCOMPARE(Form1->cxTabSheet42->cxTextEdit2->text(), password);
    }
}

// Each name differs from a stored one only in case.
void TestSystemPage::duplicateNameRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the administrator's, other case") << "ADMIN";
    QTest::newRow("another user's") << "Bob";
}

// Types a clashing username into 张三's row and saves it.
void TestSystemPage::duplicateNameRefused() {
    QFETCH(QString, name);
    SystemFixture db;
    SystemFixture::typeInto(SystemFixture::gridRowOf("张三"), "username", name);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn19, Qt::LeftButton);
    // A refusal, never the success message: a warning, as on the administrator's path; the edit stays for
    // the user to mend.
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[0].text.contains("已经有人使用"));
    // The dataset stays in Edit, holding the typed name for the user to change.
    QCOMPARE(DM->ADOQusers->state(), Dataset::State::Edit);
    QCOMPARE(SystemFixture::stored("select username from users where id = 2"), QString("张三"));
}

// Checks what leaving the system page does with a pending insert, an edit that cannot be saved,
// and an empty added row.
void TestSystemPage::gridEditThenPageSwitch() {
    SystemFixture db;
    // A new user typed and the page left without saving: the record is kept.
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn17, Qt::LeftButton);
    QCOMPARE(DM->ADOQusers->state(), Dataset::State::Insert);
    // The new record is the dataset's current row; its name typed with blanks around is stored
    // trimmed.
    SystemFixture::typeInto(DM->ADOQusers->currentRow(), "username", " 新用户 ");
    // Leaving the page stores the pending insert without the save button.
    Form1->dxNavBar1Item4->click();
    QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet1);
    // Four users: the three from the start plus the new one.
    QCOMPARE(SystemFixture::users(), 4);
    QCOMPARE(SystemFixture::stored("select username from users where id > 3"), QString("新用户"));
    QVERIFY(SystemFixture::stored("select psw from users where id > 3").isEmpty()); // no password: no login yet

    // A change that cannot be saved is reported; going back to it keeps the page and the typed text.
    Form1->dxNavBar1Item10->click();
    // Renaming bob to 张三 clashes with an existing user, so the save on leaving must fail.
    SystemFixture::typeInto(SystemFixture::gridRowOf("bob"), "username", "张三");
    // BackToEdit answers the failure box by staying on the page with the edit kept.
    MsgBox::queueAnswer(MsgBox::Answer::BackToEdit);
    Form1->dxNavBar1Item4->click();
    QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet42);
    QCOMPARE(MsgBox::shown().size(), 1);
    QVERIFY(MsgBox::shown()[0].text.contains("已经有人使用"));
    // The typed name is still in the dataset, not stored and not lost.
    QCOMPARE(DM->ADOQusers->asText("username"), QString("张三"));
    // Discarding it lets the page go and stores nothing.
    MsgBox::queueAnswer(MsgBox::Answer::Discard);
    Form1->dxNavBar1Item4->click();
    QCOMPARE(Form1->cxPageControl1->currentWidget(), Form1->cxTabSheet1);
    // After Discard bob's stored name is unchanged.
    QCOMPARE(SystemFixture::stored("select username from users where id = 3"), QString("bob"));
    // An added row nobody filled in is dropped, never stored.
    Form1->dxNavBar1Item10->click();
    // A new row added and left untouched; the user count staying at four shows it was not stored.
    QTest::mouseClick(Form1->cxTabSheet42->BitBtn17, Qt::LeftButton);
    Form1->dxNavBar1Item4->click();
    QCOMPARE(SystemFixture::users(), 4);
}

// Panel23 starts hidden; SpeedButton8 toggles it and SpeedButton9 hides it.
void TestSystemPage::helpPanelToggle() {
    SystemFixture db;
    QVERIFY(!Form1->cxTabSheet42->Panel23->isVisible());
    // The help text has six lines, and the checked start is how it opens.
    QCOMPARE(Form1->cxTabSheet42->Memo1->text().split('\n').size(), 6);
    QVERIFY(Form1->cxTabSheet42->Memo1->text().startsWith("要用管理员账号登录，该窗口的\n按钮才能生效。"));
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton8, Qt::LeftButton);
    QVERIFY(Form1->cxTabSheet42->Panel23->isVisible());
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton8, Qt::LeftButton);
    QVERIFY(!Form1->cxTabSheet42->Panel23->isVisible());
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton8, Qt::LeftButton);
    QTest::mouseClick(Form1->cxTabSheet42->SpeedButton9, Qt::LeftButton);
    QVERIFY(!Form1->cxTabSheet42->Panel23->isVisible());
}

// Checks that text typed into the administrator fields survives leaving the page and coming back,
// without being stored.
void TestSystemPage::halfTypedAdministratorNameStays() {
    SystemFixture db;
    QApplication::setActiveWindow(Form1);
    Form1->cxTabSheet42->cxTextEdit1->setFocus();
    // Selecting all first makes the typed "roo" replace "admin" instead of adding to it.
    Form1->cxTabSheet42->cxTextEdit1->selectAll();
    QTest::keyClicks(Form1->cxTabSheet42->cxTextEdit1, "roo");
    QTest::keyClicks(Form1->cxTabSheet42->cxTextEdit2, "pw");
    // Leaves for another page and comes back, which must not reload the fields from storage.
    Form1->dxNavBar1Item4->click();
    Form1->dxNavBar1Item10->click();
    // What the administrator was typing is still there, and nothing was stored.
    QCOMPARE(Form1->cxTabSheet42->cxTextEdit1->text(), QString("roo"));
    QCOMPARE(Form1->cxTabSheet42->cxTextEdit2->text(), QString("pw"));
    QCOMPARE(SystemFixture::stored("select username from users where id = 1"), QString("admin"));
}

// Checks the About and Help windows: their titles, content, modality and that help keeps the page
// it was on.
void TestSystemPage::aboutAndHelpWindows() {
    SystemFixture db;
    QCOMPARE(Form3->windowTitle(), QString("关于..."));
    QCOMPARE(Form3->Memo1->text(), QString("Zorvane\n版本：3.0"));
    // The About picture is 64 by 64.
    QCOMPARE(Form3->Image1->pixmap().size(), QSize(64, 64));
    QVERIFY(Form3->isModal());
    // The About window stays above other windows and is modal; the Help window below is not modal.
    QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Form4->windowTitle(), QString("帮助"));
    QVERIFY(!Form4->isModal());
    // Loaded once, at creation: a page the user went to is what the next showing shows.
    const QString page = db.dir.filePath("other.htm");
    QFile f(page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>另一页</p></body></html>");
    f.close();
    // The help window goes to another page before it is shown through the navigation bar.
    Form4->WebBrowser1->setSource(QUrl::fromLocalFile(page));
    QTest::mouseClick(Form1->dxNavBar1Item2, Qt::LeftButton);
    QVERIFY(Form4->isVisible());
    Form4->close();
    QVERIFY(!Form4->isVisible());
    QTest::mouseClick(Form1->dxNavBar1Item2, Qt::LeftButton);
    // After a close and a new showing the help window is still on that page, so showing does not
    // reload it.
    QCOMPARE(Form4->WebBrowser1->source(), QUrl::fromLocalFile(page));
    QVERIFY(Form1->isEnabled()); // the main window stays usable beside it
    Form4->close();
}

// Every picture the help page shows is in the help folder, and the start-up failure's section is there.
void TestSystemPage::helpPageAndPictures() {
    // Reads the help page from the source tree; no fixture is needed.
    const QDir help(QStringLiteral(ZORVANE_SOURCE_DIR "/help"));
    QFile f(help.filePath("2.htm"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QVERIFY(html.contains("<h2 id=\"cannot-open\">程序无法打开数据</h2>"));
    const QRegularExpression img("<img src=\"([^\"]+)\"");
    int pictures = 0;
    // The counter rises in the loop's increment, once per picture found; the check below keeps a
    // page without pictures from passing.
    for (auto it = img.globalMatch(html); it.hasNext(); ++pictures) {
        const QString name = it.next().captured(1);
        // Each picture name is resolved against the help folder.
        QVERIFY2(help.exists(name), qPrintable(name));
    }
    QVERIFY(pictures > 0);
    // Every link inside the page lands on a section.
    const QRegularExpression link("href=\"#([^\"]+)\"");
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString id = it.next().captured(1);
        // The target must appear as an id attribute with exactly that name in quotes.
        QVERIFY2(html.contains(QString("id=\"%1\"").arg(id)), qPrintable(id));
    }
}

// Backs the data up to a chosen file, changes the data, restores the file and checks what was
// restored, what was kept and that work goes on.
void TestSystemPage::backupAndRestore() {
    SystemFixture db;
    const auto expenses = [] { return DM->ADOCon.scalar("select count(*) from expenses").toInt(); };
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '张三', 12.5)",
                    {{"d", QDate(2024, 3, 5)}});
    // A name with a space, CJK text and a quote, to check the backup path is taken as given.
    const QString copy = db.dir.filePath("我的备份 'a'.dat");
    // The queued name answers the file dialog; Yes and Ok answer the confirmation and result
    // boxes.
    FileDialog::queueFileName(copy);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtnBackup, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 2);
    QVERIFY(MsgBox::shown()[1].text.startsWith("数据已备份到"));
    QVERIFY(QFile::exists(copy));
    // A finished backup leaves no file with ".part" appended.
    QVERIFY(!QFile::exists(copy + ".part"));

    // Later work: another record and a renamed user; then the copy comes back.
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '李四', 99)", {{"d", QDate(2024, 3, 6)}});
    DM->ADOCon.exec("update users set username = '改过' where id = 2");
    QCOMPARE(expenses(), 2);
    MsgBox::clearShown();
    FileDialog::queueFileName(copy);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtnRestore, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 2);
    // The restore asks first, with a Question box.
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Question);
    QVERIFY2(MsgBox::shown()[1].text.startsWith("已从备份恢复数据"), qPrintable(MsgBox::shown()[1].text));
    // Back to the one record of the backup.
    QCOMPARE(expenses(), 1);
    QCOMPARE(SystemFixture::stored("select teller from expenses"), QString("张三"));
    // The page shows the restored data without a restart.
    QVERIFY(DM->ADOQusers->isOpen());
    QVERIFY(SystemFixture::gridRowOf("张三") >= 0);
    QCOMPARE(SystemFixture::gridRowOf("改过"), -1);

    // The data replaced were kept first, as a whole, readable backup.
    const QStringList kept = Backup::list(Backup::folderFor(db.path()));
    QCOMPARE(kept.size(), 1);
    // The result message names that kept file.
    QVERIFY(MsgBox::shown()[1].text.contains(kept[0]));
    const QString keptCopy = db.dir.filePath("kept-check.dat");
    // The check opens a copy, so the kept file itself is not opened here.
    QVERIFY(QFile::copy(QDir(Backup::folderFor(db.path())).filePath(kept[0]), keptCopy));
    Connection old;
    // Opened with the same password as the main data, the kept backup holds the replaced state: 2
    // records and the renamed user.
    old.open(keptCopy, TDM::DatabasePassword);
    QCOMPARE(old.scalar("select count(*) from expenses").toInt(), 2);
    QCOMPARE(old.scalar("select username from users where id = 2").toString(), QString("改过"));
    old.close();
    // The chosen file was only read.
    QVERIFY(!QFile::exists(copy + "-wal"));
    // Saving goes on as before.
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '王五', 1)", {{"d", QDate(2024, 3, 7)}});
    // A new record after the restore is stored: 1 + 1 = 2.
    QCOMPARE(expenses(), 2);
}

// Checks that an edit still open in the grid goes into the backup.
void TestSystemPage::backupTakesTypedEdit() {
    SystemFixture db;
    // A name typed over 张三, the editor still open: what the user sees is what the backup holds.
    SystemFixture::typeInto(SystemFixture::gridRowOf("张三"), "truename", "张老三");
    const QString copy = db.dir.filePath("typed.dat");
    FileDialog::queueFileName(copy);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtnBackup, Qt::LeftButton);
    QVERIFY2(MsgBox::shown().last().text.startsWith("数据已备份到"), qPrintable(SystemFixture::texts().join('|')));
    // The typed name is stored in the live data as well.
    QCOMPARE(SystemFixture::stored("select truename from users where id = 2"), QString("张老三"));
    Connection saved;
    // The backup opens with the program's password and holds the typed name.
    saved.open(copy, TDM::DatabasePassword);
    QCOMPARE(saved.scalar("select truename from users where id = 2").toString(), QString("张老三"));
}

// Three kinds of files that are not this program's data.
void TestSystemPage::restoreRefusesForeignFile_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("random bytes") << 0;
    QTest::newRow("other key") << 1;
    QTest::newRow("empty file") << 2;
}

// Each file is offered for restore, and the data and the backup folder must stay as they were.
void TestSystemPage::restoreRefusesForeignFile() {
    QFETCH(int, kind);
    SystemFixture db;
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values (:d, '张三', 12.5)",
                    {{"d", QDate(2024, 3, 5)}});
    const QString bad = db.dir.filePath("bad.dat");
    // Kind 1 is a data file made by Schema::createFile with another key.
    if (kind == 1) {
        Schema::createFile(bad, "another key");
    } else {
        // Kind 0 gets 4096 identical bytes; kind 2 stays empty.
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == 0)
            f.write(QByteArray(4096, '\x5a'));
    }
    FileDialog::queueFileName(bad);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form1->cxTabSheet42->BitBtnRestore, Qt::LeftButton);
    // Two boxes: the question, then a warning that nothing was restored.
    QCOMPARE(MsgBox::shown().size(), 2);
    QCOMPARE(MsgBox::shown()[1].icon, MsgBox::Icon::Warning);
    QVERIFY(MsgBox::shown()[1].text.startsWith("没有恢复，数据保持原样。"));
    // The one record inserted above is still there.
    QCOMPARE(DM->ADOCon.scalar("select count(*) from expenses").toInt(), 1);
    // The users dataset stays open, so the page goes on working after the refusal.
    QVERIFY(DM->ADOQusers->isOpen());
    // Nothing left behind in the backup folder.
    QVERIFY(QDir(Backup::folderFor(db.path())).entryList(QDir::Files).isEmpty());
}

// Creates the application and runs every private slot, with init and cleanup around each.
QTEST_MAIN(TestSystemPage)
#include "tst_systempage.moc"
