#pragma once

#include "LoginThrottle.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The login window, the first window of the run. When the stored login setting asks for no password it
// shows "系统登录中..." for one second and hands over; otherwise it checks a user name and password.
// Handing over hides it for good and tells the program body who is at work.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // Runs once the event loop has started: shows the window, which decides what to ask.
    void start();

    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QFrame* Panel1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QFrame* Panel2;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    // After repeated wrong passwords for a name: "密码错误次数过多，请 N 秒后再试", counting down while "登录"
    // is disabled; TimerWait keeps the count (the window stays responsive meanwhile).
    QLabel* LabelWait;
    QTimer* TimerWait;
    LoginThrottle throttle;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void Timer1Timer();
    // Shows how long the name typed must still wait, and enables "登录" once it may try.
    void TimerWaitTimer();

    // The status-bar text for the account with this id and name.
    static QString userMarker(int userId, const QString& userName);

signals:
    // The user is let in: the marker is the logged-in text of the main window's status bar ("用户[]",
    // "用户[管理员]", "用户[" + name + "]"). The program body hands it to the main window, which shows itself.
    void userLoggedIn(const QString& userMarker);
    // "退出" or the close box before anyone was let in: the run ends.
    void loginCancelled();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void handOver(const QString& userMarker);
    void cancel();

    QWidget* m_fields; // the login controls, hidden while Panel2 covers the window
    bool m_shown = false;
    bool m_handedOver = false;
};

extern TForm5* Form5;
