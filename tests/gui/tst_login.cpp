// The login window: the no-login hand-over, the user list, the checks of name and password, the exits.
#include "GuiTestDb.h"
#include "Passwords.h"
#include "TForm5.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTimer>
#include <QtTest>

namespace {

// Users beside the administrator (admin / 807254): names with blanks, quotes and an empty password.
void addUsers(Connection& con) {
    // Values go in through named parameters, so a name or password with a quote (O'Brien, it's) is
    // stored exactly as written. qx is -1 for a user who may log in and 0 for one who may not, and
    // the password is stored only as its hash.
    const auto add = [&](int id, const QString& name, const QString& password, bool mayLogIn) {
        con.exec("insert into users (id, username, truename, psw, qx) values (:id, :n, '', :p, :q)",
                 {{"id", id}, {"n", name}, {"p", Passwords::hash(password)}, {"q", mayLogIn ? -1 : 0}});
    };
    // Ids 2 to 5 follow the administrator's id 1. userListInIdOrder expects this order, with 李四
    // (qx 0) left out of the list.
    add(2, "张三", "abc", true);
    add(3, "李四", "secret", false);
    add(4, "O'Brien", "it's", true);
    // The empty password is what logIn's "blank-only password is empty" row expects "   " to match
    // once the blanks are trimmed.
    add(5, "王五", "", true);
}

struct LoginFixture : GuiTestDb {
    // By default the login fields are asked for and the extra users exist. Passing false as the
    // first argument gives the hand-over without login that noLoginHandsOverAfterTimer checks.
    explicit LoginFixture(bool askLogin = true, bool withUsers = true) {
        if (withUsers)
            addUsers(DM->ADOCon);
        // The login setting is written once the database is ready. missingSettingAsksForLogin and
        // unreadableSettingAsksForLogin then remove the flagg row 'dl' or the whole table to break
        // it.
        DM->accounts.setLoginRequired(askLogin);
    }
    // The window shown and on screen, so that clicks and keys reach it.
    static void start() {
        // Keys and clicks sent by the tests only reach the window once it is on screen, so every
        // test that types waits here first.
        Form5->start();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
    }
    static QWidget* fields() { return Form5->findChild<QWidget*>("LoginFields"); }
    // Covered means the stacked layout shows Panel2, the "系统登录中..." panel, in place of the login
    // fields.
    static bool covered() { return static_cast<QStackedLayout*>(Form5->layout())->currentWidget() == Form5->Panel2; }
    // As typed through an input method: the whole text at once.
    static void type(const QString& name, const QString& password) {
        // setText skips per-key handling, so any checks on the text run only when the login is
        // tried.
        Form5->ComboBox1->lineEdit()->setText(name);
        Form5->Edit2->setText(password);
    }
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void init() { installMsgBoxTestHook(); }
    void cleanup() { MsgBox::resetTest(); }
    void noLoginHandsOverAfterTimer();
    void missingSettingAsksForLogin();
    void userListInIdOrder_data();
    void userListInIdOrder();
    void logIn_data();
    void logIn();
    void enterInEitherField_data();
    void enterInEitherField();
    void wrongPasswordsWaitLonger();
    void exitEndsRun_data();
    void exitEndsRun();
    void unopenedDataNeverHangs();
    void unreadableSettingAsksForLogin();
    void windowLooks();
};

// Without login the window still appears, covered at 70 percent, and hands over only when Timer1's
// one-second tick fires. The user is then anonymous: marker "用户[]" and id 0.
void TestLogin::noLoginHandsOverAfterTimer() {
    LoginFixture db(false);
    QSignalSpy loggedIn(Form5, &TForm5::userLoggedIn);
    Form5->start();
    QVERIFY(Form5->isVisible());
    QVERIFY(LoginFixture::covered());
    QVERIFY(!LoginFixture::fields()->isVisible());
    QCOMPARE(Form5->ProgressBar1->value(), 70);
    QCOMPARE(Form5->Panel2->findChild<QLabel*>("Panel2Caption")->text(), QString("系统登录中..."));
    QVERIFY(Form5->Timer1->isActive());
    QCOMPARE(Form5->Timer1->interval(), 1000);
    QVERIFY(!Form1->isVisible()); // not before the second is over
    // The 10 s timeout only leaves slack over the 1000 ms interval on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(Form1->isVisible(), 10000);
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form5->Timer1->isActive());
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(Form1->statusPanelText(0), QString("用户[]"));
    QCOMPARE(DM->accounts.loggedInUserId, 0);
}

// The fixture turned login off, but with the 'dl' row deleted the window falls back to showing the
// fields with no timer.
void TestLogin::missingSettingAsksForLogin() {
    LoginFixture db(false);
    DM->ADOCon.exec("delete from flagg where flagname = 'dl'");
    LoginFixture::start();
    QVERIFY(!LoginFixture::covered());
    QVERIFY(!Form5->Timer1->isActive());
    QVERIFY(LoginFixture::fields()->isVisible());
}

void TestLogin::userListInIdOrder_data() {
    QTest::addColumn<bool>("adminMayLogIn");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("administrator listed") << true << QStringList{"admin", "张三", "O'Brien", "王五"};
    QTest::newRow("administrator without qx") << false << QStringList{"张三", "O'Brien", "王五"};
}

void TestLogin::userListInIdOrder() {
    QFETCH(bool, adminMayLogIn);
    QFETCH(QStringList, names);
    LoginFixture db;
    // Setting qx to 0 for id 1 removes "admin" from the list, which shows the list is filtered on
    // qx and not on the name.
    DM->ADOCon.exec("update users set qx = :q where id = 1", {{"q", adminMayLogIn ? -1 : 0}});
    LoginFixture::start();
    QStringList listed;
    for (int i = 0; i < Form5->ComboBox1->count(); ++i)
        listed << Form5->ComboBox1->itemText(i);
    QCOMPARE(listed, names);
    // The editable combo box starts empty, so the user has to pick or type a name.
    QCOMPARE(Form5->ComboBox1->currentText(), QString()); // nothing chosen for the user
}

void TestLogin::logIn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("marker"); // empty: refused
    QTest::addColumn<int>("id");
    QTest::newRow("administrator") << "admin"
                                   << "807254"
                                   << "用户[管理员]" << 1;
    // Names match whatever their case, so "ADMIN" logs in as id 1.
    QTest::newRow("administrator, other case") << "ADMIN"
                                               << "807254"
                                               << "用户[管理员]" << 1;
    QTest::newRow("user") << "张三"
                          << "abc"
                          << "用户[张三]" << 2;
    // Blanks around the name and around the password are trimmed before the check.
    QTest::newRow("blanks around both") << "  张三  "
                                        << " abc  "
                                        << "用户[张三]" << 2;
    QTest::newRow("blank-only password is empty") << "王五"
                                                  << "   "
                                                  << "用户[王五]" << 5;
    QTest::newRow("quotes") << "O'Brien"
                            << "it's"
                            << "用户[O'Brien]" << 4;
    QTest::newRow("wrong password") << "张三"
                                    << "abd"
                                    << "" << 0;
    // Passwords match only with the same case: "ABC" is refused where "abc" is right.
    QTest::newRow("password case counts") << "张三"
                                          << "ABC"
                                          << "" << 0;
    QTest::newRow("unknown name") << "赵六"
                                  << "abc"
                                  << "" << 0;
    QTest::newRow("may not log in") << "李四"
                                    << "secret"
                                    << "" << 0;
    // The classic quote trick must fail like any wrong pair, with the same message.
    QTest::newRow("quote as injection") << "张三' or '1'='1"
                                        << "x' or '1'='1"
                                        << "" << 0;
}

void TestLogin::logIn() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, marker);
    QFETCH(int, id);
    LoginFixture db;
    QSignalSpy loggedIn(Form5, &TForm5::userLoggedIn);
    LoginFixture::start();
    LoginFixture::type(name, password);
    // The warning is queued before the click because the message box is modal and would otherwise
    // block the click.
    if (marker.isEmpty())
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
    if (marker.isEmpty()) {
        // The same words whatever was wrong; the window stays as it was for another try.
        QCOMPARE(MsgBox::shown().size(), 1);
        QCOMPARE(MsgBox::shown()[0].text, QString("用户名或密码有误！"));
        QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Warning);
        QCOMPARE(MsgBox::shown()[0].caption, QString("Zorvane"));
        QVERIFY(Form5->isVisible());
        QVERIFY(!Form1->isVisible());
        // After a refusal both fields keep what was typed, so the user can correct one character.
        QCOMPARE(Form5->ComboBox1->currentText(), name);
        QCOMPARE(Form5->Edit2->text(), password);
        QCOMPARE(loggedIn.count(), 0);
        QCOMPARE(DM->accounts.loggedInUserId, 0);
        return;
    }
    QVERIFY(MsgBox::shown().isEmpty());
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(Form1->statusPanelText(0), marker);
    QCOMPARE(DM->accounts.loggedInUserId, id);
    QVERIFY(!Form5->isVisible());
    QVERIFY(Form1->isVisible());
}

void TestLogin::enterInEitherField_data() {
    QTest::addColumn<bool>("inName");
    QTest::newRow("Enter in the name") << true;
    QTest::newRow("Enter in the password") << false;
}

void TestLogin::enterInEitherField() {
    QFETCH(bool, inName);
    LoginFixture db;
    LoginFixture::start();
    // Key events need an active window with a focused field before Return reaches the handler.
    QApplication::setActiveWindow(Form5);
    LoginFixture::type("张三", "abc");
    QWidget* field = inName ? static_cast<QWidget*>(Form5->ComboBox1->lineEdit()) : Form5->Edit2;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(Form1->statusPanelText(0), QString("用户[张三]"));
    QVERIFY(!Form5->isVisible());
}

// Three wrong passwords for a name cost nothing; after each further one the next try waits 2, 4, 8, 16 and at
// most 30 seconds, counted down in the window while "登录" is disabled. Other names are not held up.
void TestLogin::wrongPasswordsWaitLonger() {
    LoginFixture db;
    // The throttle reads this injected clock, in milliseconds, so the test moves time on by hand
    // instead of sleeping.
    qint64 now = 5'000'000;
    Form5->throttle.clock = [&now] { return now; };
    LoginFixture::start();
    auto* wait = Form5->findChild<QLabel*>("LabelWait");
    QVERIFY(wait);
    const auto tryWrong = [](const QString& name) {
        LoginFixture::type(name, "807250");
        MsgBox::queueAnswer(MsgBox::Answer::Ok);
        QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
        QCOMPARE(MsgBox::shown().last().text, QString("用户名或密码有误！"));
    };
    const auto waitShown = [wait](int seconds) {
        return !Form5->BitBtn1->isEnabled() && wait->isVisible() && Form5->TimerWait->isActive() &&
               wait->text() == QString("密码错误次数过多，请 %1 秒后再试").arg(seconds);
    };
    // Each free try only shows the warning, so the button stays enabled and the wait label stays
    // hidden.
    for (int i = 0; i < LoginThrottle::FreeTries; ++i) {
        QVERIFY(Form5->BitBtn1->isEnabled() && !wait->isVisible());
        tryWrong("admin");
    }
    // The wait doubles from 2 s after each further failure and stops at 30. The sixth throttled
    // failure therefore still waits 30.
    for (int seconds : {2, 4, 8, 16, 30, 30}) {
        QVERIFY2(waitShown(seconds), qPrintable(wait->text()));
        // Enter tries nothing meanwhile (a message box would fail the test).
        QTest::keyClick(Form5->Edit2, Qt::Key_Return);
        // For the 2 s wait: 1999 ms pass, so 1 ms is left and the label shows 1 second. The count
        // rounds up rather than showing 0.
        now += seconds * 1000 - 1;
        // The slot is called directly to make the countdown read the moved clock, instead of
        // waiting for TimerWait to fire.
        Form5->TimerWaitTimer();
        QVERIFY2(waitShown(1), qPrintable(wait->text())); // the last second is still counted
        now += 1;
        Form5->TimerWaitTimer();
        QVERIFY(Form5->BitBtn1->isEnabled() && !wait->isVisible() && !Form5->TimerWait->isActive());
        tryWrong(" ADMIN "); // the same name, whatever its case and blanks
    }
    // Nine messages: three free tries plus six throttled ones. The Return presses during the waits
    // added none.
    QCOMPARE(MsgBox::shown().size(), 9);
    // Another name may try at once, and has its own three free tries.
    LoginFixture::type("张三", "x");
    QVERIFY(Form5->BitBtn1->isEnabled() && !wait->isVisible());
    // Two failures stay within 张三's own free tries, so the button stays enabled.
    for (int i = 0; i < LoginThrottle::FreeTries - 1; ++i)
        tryWrong("张三");
    QVERIFY(Form5->BitBtn1->isEnabled());
    // Back on the first name the wait goes on; once it is over the right password lets the administrator in.
    LoginFixture::type("admin", "807254");
    QVERIFY(waitShown(30));
    // Exactly 30000 ms makes the wait end, and the right password then goes through with no
    // message.
    now += 30'000;
    Form5->TimerWaitTimer();
    QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
    QCOMPARE(Form1->statusPanelText(0), QString("用户[管理员]"));
}

void TestLogin::exitEndsRun_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("退出") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Esc") << 2;
}

// The 退出 button, closing the window and Esc in the password field each emit loginCancelled once
// and never userLoggedIn, even with right credentials typed.
void TestLogin::exitEndsRun() {
    QFETCH(int, how);
    LoginFixture db;
    QSignalSpy cancelled(Form5, &TForm5::loginCancelled);
    QSignalSpy loggedIn(Form5, &TForm5::userLoggedIn);
    LoginFixture::start();
    LoginFixture::type("admin", "807254");
    if (how == 0)
        QTest::mouseClick(Form5->BitBtn2, Qt::LeftButton);
    else if (how == 1)
        Form5->close();
    else
        QTest::keyClick(Form5->Edit2, Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form1->isVisible());
    QCOMPARE(DM->accounts.loggedInUserId, 0);
}

void TestLogin::unopenedDataNeverHangs() {
    // The answer is queued before the fixture is built so that the message box shown while the
    // data fails to open is answered.
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // the start-up failure message
    // Passing false leaves the connection unopened. start must still reach the main window as an
    // anonymous user instead of waiting for a login that cannot be checked.
    GuiTestDb db(false);
    QVERIFY(!DM->ADOCon.isOpen());
    Form5->start();
    QTRY_VERIFY(Form1->isVisible());
    QVERIFY(!Form5->isVisible());
    QCOMPARE(Form1->statusPanelText(0), QString("用户[]"));
}

void TestLogin::unreadableSettingAsksForLogin() {
    LoginFixture db(false);
    // With the flagg table gone the setting cannot be read: a Critical message is shown and the
    // fields are offered, and the user list is still filled from users.
    DM->ADOCon.execNative("drop table flagg");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    LoginFixture::start();
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].icon, MsgBox::Icon::Critical);
    QVERIFY(!LoginFixture::covered());
    QVERIFY(!Form5->Timer1->isActive());
    QVERIFY(Form5->ComboBox1->count() > 0);
}

void TestLogin::windowLooks() {
    LoginFixture db;
    LoginFixture::start();
    QCOMPARE(Form5->windowTitle(), QString("Zorvane"));
    QVERIFY(Form5->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(Form5->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Form5->Label1->text(), QString("用户名："));
    QCOMPARE(Form5->Label2->text(), QString("密    码："));
    QCOMPARE(Form5->Edit2->echoMode(), QLineEdit::Password);
    QVERIFY(Form5->ComboBox1->isEditable());
    QVERIFY(Form5->BitBtn1->isDefault());
    QCOMPARE(Form5->BitBtn1->text(), QString("登录"));
    QCOMPARE(Form5->BitBtn2->text(), QString("退出"));

    // A name of blanks only counts as no name, so the message asks for one and the window stays.
    LoginFixture::type("   ", "807254");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(Form5->BitBtn1, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().size(), 1);
    QCOMPARE(MsgBox::shown()[0].text, QString("请输入用户名！"));
    QVERIFY(Form5->isVisible());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
