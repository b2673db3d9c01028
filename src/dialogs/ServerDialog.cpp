/*
 * Lays out the server fields of the migration dialog, filled from start, and hands back what was
 * typed. settings() copies m_start and overwrites only the fields the form shows, so values it
 * does not show survive. accept() builds those settings and keeps the dialog open while the host
 * or database is empty. password() is read separately and is never part of the returned settings.
 */
#include "ServerDialog.h"

#include "MsgBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Builds one line edit. Its accessible name also serves accept's warning, which names the missing
// field by it.
QLineEdit* field(QWidget* parent, const char* name, const char* accessible, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(QString::fromUtf8(accessible));
    e->setMinimumWidth(240);
    return e;
}

} // namespace

ServerDialog::ServerDialog(const StoreSettings& start, QWidget* parent) : QDialog(parent), m_start(start) {
    setObjectName(QStringLiteral("ServerDialog"));
    setWindowTitle(QStringLiteral("迁移到服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("把本机文件 kv.dat 中的全部数据复制到数据库服务器上一个空的数据库。\n"
                                            "复制在一个事务中完成：中途取消或出错，服务器保持原样。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    ServerHost = field(this, "ServerHost", "服务器地址", start.host);
    ServerPort = new QSpinBox(this);
    ServerPort->setObjectName(QStringLiteral("ServerPort"));
    ServerPort->setAccessibleName(QStringLiteral("端口"));
    // The range of a port number. A start.port outside it is clamped by the spin box.
    ServerPort->setRange(1, 65535);
    ServerPort->setValue(start.port);
    ServerDatabase = field(this, "ServerDatabase", "数据库", start.database);
    ServerUser = field(this, "ServerUser", "用户", start.user);
    // The password field always starts empty, whatever start holds.
    ServerPasswordField = field(this, "ServerPasswordField", "密码", {});
    ServerPasswordField->setEchoMode(QLineEdit::Password);
    ServerPasswordField->setPlaceholderText(QStringLiteral("空着：用密码文件，或需要时再问"));
    form->addRow(QStringLiteral("服务器(&H)："), ServerHost);
    form->addRow(QStringLiteral("端口(&P)："), ServerPort);
    form->addRow(QStringLiteral("数据库(&D)："), ServerDatabase);
    form->addRow(QStringLiteral("用户(&U)："), ServerUser);
    form->addRow(QStringLiteral("密码(&W)："), ServerPasswordField);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("密码只用于这次连接，不会保存。"), this);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("连接并迁移"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ServerDialogOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ServerDialogCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    (start.host.isEmpty() ? ServerHost : ServerPasswordField)->setFocus();
}

StoreSettings ServerDialog::settings() const {
    StoreSettings s = m_start;
    // server is set to true whatever start says.
    s.server = true;
    // The text fields are trimmed, so a host of only blanks counts as empty in accept. The
    // password is not trimmed.
    s.host = ServerHost->text().trimmed();
    s.port = ServerPort->value();
    s.database = ServerDatabase->text().trimmed();
    s.user = ServerUser->text().trimmed();
    return s;
}

QString ServerDialog::password() const {
    return ServerPasswordField->text();
}

void ServerDialog::accept() {
    const StoreSettings s = settings();
    // The host is checked before the database. With both empty, the first warning names the host,
    // and the next OK names the database.
    QLineEdit* missing = s.host.isEmpty() ? ServerHost : s.database.isEmpty() ? ServerDatabase : nullptr;
    if (missing) {
        MsgBox::warning(this, QStringLiteral("请填写%1。").arg(missing->accessibleName()));
        missing->setFocus();
        return;
    }
    // The dialog closes only once both required fields are filled.
    QDialog::accept();
}
