/*
 * Builds the server password prompt, connects in a loop that alternates between connecting and
 * asking for a password, and then checks the database's tables. connect shows a notice while
 * con.connect blocks. On a DbError it either rethrows or calls askPassword and tries again. The
 * password string is both input and output, so each retry uses what was typed last and the caller
 * ends up holding the one that worked. prepareTables works on the same PgConnection and turns
 * PgSchema's status into a pass, an offer to create the tables, or a thrown refusal.
 */
#include "ServerConnect.h"

#include "DbError.h"
#include "MsgBox.h"
#include "PgConnection.h"
#include "PgSchema.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

ServerPasswordDialog::ServerPasswordDialog(const StoreSettings& settings, const QString& refusal, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ServerPasswordDialog"));
    setWindowTitle(QStringLiteral("连接数据库服务器"));
    // Application-modal, so no other window of the program can be used while the connection waits
    // for a password.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(settings.description(), this);
    where->setObjectName(QStringLiteral("ServerName"));
    where->setWordWrap(true);
    layout->addWidget(where);
    // The red refusal line appears only when refusal is non-empty, so a prompt for a password that
    // was never tried shows no server message.
    if (!refusal.isEmpty()) {
        auto* said = new QLabel(refusal, this);
        said->setObjectName(QStringLiteral("ServerRefusal"));
        said->setWordWrap(true);
        said->setMinimumWidth(300);
        said->setStyleSheet(QStringLiteral("color: #b00000;"));
        said->setAccessibleName(QStringLiteral("服务器的答复"));
        // The accessible description repeats the server's words, so a screen reader reads them
        // along with the label.
        said->setAccessibleDescription(refusal);
        layout->addWidget(said);
    }
    auto* label = new QLabel(QStringLiteral("用户“%1”的密码(&P)：").arg(settings.user), this);
    layout->addWidget(label);
    ServerPassword = new QLineEdit(this);
    ServerPassword->setObjectName(QStringLiteral("ServerPassword"));
    ServerPassword->setEchoMode(QLineEdit::Password);
    ServerPassword->setAccessibleName(QStringLiteral("数据库服务器密码"));
    ServerPassword->setMinimumWidth(300);
    // The buddy lets the Alt shortcut marked in the label text move focus to the field.
    label->setBuddy(ServerPassword);
    layout->addWidget(ServerPassword);
    auto* note = new QLabel(QStringLiteral("密码只在本次运行中使用，不会保存。"), this);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ServerPasswordOk"));
    // Being the default button, Enter in the field accepts.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ServerPasswordCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    ServerPassword->setFocus();
}

namespace ServerConnect {

// The dialog lives on the stack for one exec. password is written only on accept, so on 取消 the
// caller's previous value stays as it was.
bool askPassword(QWidget* parent, const StoreSettings& settings, const QString& refusal, QString& password) {
    ServerPasswordDialog dialog(settings, refusal, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.ServerPassword->text();
    return true;
}

namespace {

// A server that does not answer keeps the connection waiting up to its timeout (10 s): the user sees why.
std::unique_ptr<QLabel> connectingNotice(QWidget* parent, const StoreSettings& settings) {
    // The label is created without a parent, so it is a top-level window owned only by the
    // returned unique_ptr. It closes when that pointer is destroyed, also during stack unwinding.
    auto notice = std::make_unique<QLabel>(QStringLiteral("正在连接%1……").arg(settings.description()));
    notice->setObjectName(QStringLiteral("ConnectingNotice"));
    notice->setWindowTitle(QStringLiteral("Zorvane"));
    notice->setWindowFlag(Qt::WindowStaysOnTopHint);
    notice->setAlignment(Qt::AlignCenter);
    notice->setMargin(24);
    notice->adjustSize();
    // Centred on the parent's screen, or on the primary screen when there is no parent. With no
    // screen at all it keeps its default position.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        notice->move(screen->availableGeometry().center() - notice->rect().center());
    notice->show();
    // Lets the notice paint before the blocking connect starts. User input is left pending, so no
    // click reaches another window during this.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return notice;
}

} // namespace

// Loops until a connect succeeds, the prompt is cancelled, or an error that a password cannot mend
// is rethrown. Example: a server that demands a password gets an empty one, so connect throws with
// passwordNeeded true and password empty. The prompt then opens with no refusal text. If the typed
// password is wrong, the second failure shows the server's message above the field.
bool connect(QWidget* parent, PgConnection& con, const StoreSettings& settings, QString& password) {
    for (;;) {
        try {
            {
                // The inner block destroys the notice before the return and, on a throw, before
                // the catch opens the prompt, so the notice never sits over the dialog.
                const std::unique_ptr<QLabel> notice = connectingNotice(parent, settings);
                con.connect(settings, password);
            }
            return true;
        } catch (const DbError& e) {
            // The server's own words name a failed sign-in; anything else (no server, no database) is not
            // mended by another password.
            const bool signInFailed = e.detail().contains(QLatin1String("authentication"));
            // The DbError is rethrown unchanged for the caller to show.
            if (!con.passwordNeeded() && !signInFailed)
                throw;
            const QString refusal = con.passwordNeeded() && password.isEmpty() ? QString() : e.message();
            if (!askPassword(parent, settings, refusal, password))
                return false;
        }
    }
}

// version is filled by status and is read only for the Newer message.
bool prepareTables(QWidget* parent, PgConnection& con, const StoreSettings& settings) {
    int version = 0;
    switch (PgSchema::status(con, &version)) {
    case PgSchema::Status::Current:
        return true;
    // Nothing is created unless the user answers yes. No returns false and leaves the database
    // untouched.
    case PgSchema::Status::Missing:
        if (!MsgBox::question(
                parent,
                QStringLiteral("数据库服务器上的数据库“%1”还没有本程序的表，现在创建吗？").arg(settings.database)))
            return false;
        PgSchema::create(con);
        return true;
    case PgSchema::Status::Newer:
        throw DbError::refusal(
            QStringLiteral("数据库服务器上的数据库“%1”来自更新版本的程序（版本 %2），本程序不能使用它，请升级本程序。")
                .arg(settings.database)
                .arg(version));
    // Foreign breaks out of the switch to the throw below, and so does any status value the switch
    // does not list.
    case PgSchema::Status::Foreign:
        break;
    }
    throw DbError::refusal(
        QStringLiteral(
            "数据库服务器上的数据库“%1”里已有别的表，不是本程序的数据。请换一个空的数据库，或让管理员新建一个。")
            .arg(settings.database));
}

} // namespace ServerConnect
