/*
 * Runs the login window. A stacked layout switches between the name and password fields and a
 * "logging in" cover. FormShow runs once, on the first non-spontaneous show, and decides whether
 * to ask. When no login is asked it starts Timer1, which hands over after a second. Wrong
 * passwords go to throttle, and TimerWait, restarted by failures and by name edits, keeps the
 * login button and the wait text in step with the time the throttle has left. m_handedOver makes
 * handOver and cancel one-shot, so at most one of userLoggedIn and loginCancelled is emitted.
 */
#include "TForm5.h"

#include "DbError.h"
#include "Guard.h"
#include "MsgBox.h"
#include "TDM.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Zorvane"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(330, 170);

    auto* stack = new QStackedLayout(this);

    m_fields = new QWidget(this);
    m_fields->setObjectName(QStringLiteral("LoginFields"));
    auto* grid = new QGridLayout(m_fields);
    grid->setContentsMargins(28, 20, 28, 14);
    grid->setHorizontalSpacing(8);
    Label1 = new QLabel(QStringLiteral("用户名："), m_fields);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(m_fields);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable with NoInsert: any name can be typed, but typed names are not added to the list.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setAccessibleName(QStringLiteral("用户名"));
    Label1->setBuddy(ComboBox1);
    Label2 = new QLabel(QStringLiteral("密    码："), m_fields);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(m_fields);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setAccessibleName(QStringLiteral("密码"));
    Label2->setBuddy(Edit2);
    Panel1 = new QFrame(m_fields);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    LabelWait = new QLabel(m_fields);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWait->setStyleSheet(QStringLiteral("color: #c00000;"));
    QSizePolicy keepRoom = LabelWait->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true); // the buttons stay where they are when it shows
    LabelWait->setSizePolicy(keepRoom);
    LabelWait->hide();
    BitBtn1 = new QPushButton(QStringLiteral("登录"), m_fields);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), m_fields);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Not auto-default, so Enter while this button has focus still presses 登录 instead of quitting.
    BitBtn2->setAutoDefault(false);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Panel1, 2, 0, 1, 2);
    grid->addWidget(LabelWait, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto* cover = new QVBoxLayout(Panel2);
    cover->setContentsMargins(30, 20, 30, 20);
    auto* caption = new QLabel(QStringLiteral("系统登录中..."), Panel2);
    caption->setObjectName(QStringLiteral("Panel2Caption"));
    caption->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    // The bar stays at 70: nothing here advances it, so it only shows that work is going on.
    ProgressBar1->setValue(70);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("系统登录中"));
    cover->addStretch(1);
    cover->addWidget(caption);
    cover->addWidget(ProgressBar1);
    cover->addStretch(1);

    stack->addWidget(m_fields);
    stack->addWidget(Panel2);
    stack->setCurrentWidget(Panel2); // shown first: covers the login controls until the setting says whether to ask

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One second of the cover when no login is asked, before handOver.
    Timer1->setInterval(1000);
    TimerWait = new QTimer(this);
    TimerWait->setObjectName(QStringLiteral("TimerWait"));
    TimerWait->setInterval(200); // the seconds shown never lag behind by more than a glance

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
    connectGuarded(Timer1, &QTimer::timeout, this, &TForm5::Timer1Timer);
    connectGuarded(TimerWait, &QTimer::timeout, this, &TForm5::TimerWaitTimer);
    // The wait belongs to a name: another name typed may try at once.
    connectGuarded(ComboBox1, &QComboBox::editTextChanged, this, &TForm5::TimerWaitTimer);
}

// Centres on the primary screen before showing. The fixed size makes rect() right even before the
// first show.
void TForm5::start() {
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Windowing-system shows, such as restoring from minimized, and any later show are skipped.
    // Otherwise FormShow would run again and clear the typed name.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    guard(this, [this] { FormShow(); });
}

void TForm5::FormShow() {
    // No data: the failure was said at creation; the main window shows its error state, nobody is logged in.
    if (!DM || !DM->ADOCon.isOpen()) {
        // A zero-delay timer defers the handover until showEvent has returned, so the window is
        // not hidden in the middle of being shown.
        QTimer::singleShot(0, this, [this] { handOver(QStringLiteral("用户[]")); });
        return;
    }
    // A setting that cannot be read asks for the password: the safe side, and never a window left waiting.
    bool ask = true;
    try {
        ask = DM->accounts.loginRequired();
    } catch (const DbError& e) {
        showError(this, e);
    }
    if (!ask) {
        static_cast<QStackedLayout*>(layout())->setCurrentWidget(Panel2);
        Timer1->start();
        return;
    }
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(m_fields);
    ComboBox1->setFocus();
    // The list is refilled from the accounts. Index -1 and an empty edit text leave no name
    // preselected.
    ComboBox1->clear();
    ComboBox1->addItems(DM->accounts.loginUserNames());
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
}

void TForm5::Timer1Timer() {
    Timer1->stop();
    handOver(QStringLiteral("用户[]"));
}

void TForm5::TimerWaitTimer() {
    // The name is read as typed, untrimmed. throttle's key trims and case-folds it, so " ADMIN "
    // and "admin" share one wait.
    const qint64 left = throttle.waitLeftMs(ComboBox1->currentText());
    BitBtn1->setEnabled(left == 0);
    LabelWait->setVisible(left > 0);
    if (left == 0) {
        TimerWait->stop();
        return;
    }
    // Rounds up: 1200 ms left shows 2 seconds and 1 ms shows 1, so the text never reads 0 while
    // the button is still disabled.
    LabelWait->setText(QStringLiteral("密码错误次数过多，请 %1 秒后再试").arg((left + 999) / 1000));
    // Started only when stopped, so typing in the name does not keep restarting the interval and
    // delaying the next tick.
    if (!TimerWait->isActive())
        TimerWait->start();
}

// The administrator's id gives a fixed marker, whatever name was typed. Any other id gives
// 用户[name], with the name as typed, trimmed.
QString TForm5::userMarker(int userId, const QString& userName) {
    return userId == Accounts::AdministratorId ? QStringLiteral("用户[管理员]")
                                               : QStringLiteral("用户[%1]").arg(userName);
}

void TForm5::BitBtn1Click() {
    // A click that arrives after handover or cancel is ignored.
    if (m_handedOver)
        return;
    const QString name = ComboBox1->currentText().trimmed();
    if (name.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("请输入用户名！"));
        ComboBox1->setFocus();
        return;
    }
    if (throttle.waitLeftMs(name) > 0) { // "登录" is disabled meanwhile; this is the safe side
        TimerWaitTimer();
        return;
    }
    // Blanks around the password are dropped before logIn, just as they are around the name.
    const QString password = Edit2->text().trimmed();
    const int id = DM->accounts.logIn(name, password);
    // 0 is taken as a failed login, and any other value as the user's id.
    if (id == 0) {
        throttle.failed(name); // the wait runs from the failure, also while the message shows
        MsgBox::warning(this, QStringLiteral("用户名或密码有误！"));
        TimerWaitTimer();
        return;
    }
    handOver(userMarker(id, name));
}

void TForm5::BitBtn2Click() {
    // close() goes through closeEvent, which cancels.
    close();
}

void TForm5::handOver(const QString& marker) {
    if (m_handedOver)
        return;
    m_handedOver = true;
    // Timer1 needs no stop here: on every path that reaches this point it was either stopped by
    // Timer1Timer or never started.
    TimerWait->stop();
    hide();
    emit userLoggedIn(marker);
}

void TForm5::cancel() {
    if (m_handedOver)
        return;
    m_handedOver = true; // nobody is let in after this
    Timer1->stop();
    TimerWait->stop();
    hide();
    emit loginCancelled();
}

// The close box, "退出" and Esc end the run while nobody has been let in.
void TForm5::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // Runs after the base handling. After a handover, m_handedOver is already set, so a later
    // close emits nothing.
    cancel();
}

void TForm5::reject() {
    // Esc reaches reject, which ends the login just as the close box does.
    QDialog::reject();
    cancel();
}
