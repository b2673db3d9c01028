/*
 * Reads and changes the users table and the 'dl' row of flagg through one Connection. Passwords
 * are written only as Passwords::hash results and are checked with Passwords::verify. logIn keeps
 * the matching id as the session user, which accountName and administratorAtWork then read. The
 * administrator rename with its password, and the login switch with its row check, each run in one
 * Transaction committed at the end.
 */
#include "Accounts.h"

#include "Connection.h"
#include "Dataset.h"
#include "DbError.h"
#include "Passwords.h"
#include "Transaction.h"

void Accounts::setUserPassword(int userId, const QString& password) {
    // A password of the wrong length is refused before anything is written.
    if (const QString error = Passwords::lengthError(password); !error.isEmpty())
        throw DbError::refusal(error);
    // exec returns the rows changed, and 0 means no user has this id.
    if (m_con.exec(QStringLiteral("update users set psw = :psw where id = :id"),
                   {{QStringLiteral("psw"), Passwords::hash(password)}, {QStringLiteral("id"), userId}}) == 0)
        throw DbError(QStringLiteral("用户不存在，密码未修改。"));
}

bool Accounts::loginRequired() {
    const QVariant v = m_con.scalar(QStringLiteral("select flagg from flagg where flagname = 'dl'"));
    // A missing row (null) asks for a login. Any stored value but 0, such as -1, asks too.
    return v.isNull() || v.toLongLong() != 0;
}

void Accounts::setLoginRequired(bool required) {
    // On is stored as -1 and off as 0.
    const QString value = required ? QStringLiteral("-1") : QStringLiteral("0");
    // A file whose setting row went missing gets it back: otherwise the switch would be shown but not kept.
    Transaction tx(m_con);
    if (m_con.scalar(QStringLiteral("select count(*) from flagg where flagname = 'dl'")).toInt() == 0)
        m_con.exec(QStringLiteral("insert into flagg (flagname, flagg) values ('dl', ") + value + QStringLiteral(")"));
    else
        m_con.exec(QStringLiteral("update flagg set flagg = ") + value + QStringLiteral(" where flagname = 'dl'"));
    tx.commit();
}

QStringList Accounts::loginUserNames() {
    QStringList names;
    Statement st = m_con.prepare(QStringLiteral("select username from users where qx = true order by id"));
    while (st.step())
        names << st.text(0);
    return names;
}

int Accounts::logIn(const QString& userName, const QString& password) {
    // Names are unique ignoring case; older files may still hold two alike: the first whose password fits.
    Statement st =
        m_con.prepare(QStringLiteral("select id, psw from users where username = :name and qx = true order by id"));
    st.bind(QStringLiteral("name"), userName);
    // Rows come in id order, and the first whose hash verifies wins. When none matches, 0 is
    // returned and loggedInUserId stays as it was.
    while (st.step()) {
        if (Passwords::verify(password, st.text(1))) {
            loggedInUserId = int(st.int64(0));
            return loggedInUserId;
        }
    }
    return 0;
}

QString Accounts::accountName() {
    // Without a login no query is made and the name is empty.
    if (loggedInUserId == 0)
        return {};
    return m_con
        .scalar(QStringLiteral("select username from users where id = :id"), {{QStringLiteral("id"), loggedInUserId}})
        .toString();
}

QString Accounts::administratorName() {
    return m_con.scalar(QStringLiteral("select username from users  where id = 1")).toString();
}

// exceptId leaves out the record being edited; a new record passes 0, so it is compared with every
// account.
bool Accounts::userNameTaken(const QString& userName, int exceptId) {
    return m_con
               .scalar(QStringLiteral("select count(*) from users where username = :name and id <> :id"),
                       {{QStringLiteral("name"), userName}, {QStringLiteral("id"), exceptId}})
               .toInt() > 0;
}

bool Accounts::changeAdministrator(const QString& userName, const QString* password) {
    // Without a password and with the same name it returns false without opening a transaction.
    if (!password && administratorName() == userName)
        return false;
    Transaction tx(m_con);
    if (m_con.exec(QStringLiteral("update users set username = :name where id = 1"),
                   {{QStringLiteral("name"), userName}}) == 0)
        throw DbError(QStringLiteral("管理员账号不存在，没有修改。"));
    // A password refused here throws before the commit, and the rename is not committed.
    if (password)
        setUserPassword(AdministratorId, *password);
    tx.commit();
    return true;
}

void Accounts::checkUserRecord(Dataset& ds) {
    const QString name = ds.asText(QStringLiteral("username")).trimmed();
    if (name.isEmpty())
        throw DbError::refusal(QStringLiteral("请输入用户名！"));
    const QVariant id = ds.value(QStringLiteral("id"));
    // A record not stored yet has a null id and is checked as id 0.
    if (userNameTaken(name, id.isNull() ? 0 : id.toInt()))
        throw DbError::refusal(QStringLiteral("用户名“%1”已经有人使用，请换一个。").arg(name));
    // The name is written back only when trimming changed it.
    if (name != ds.asText(QStringLiteral("username")))
        ds.setText(QStringLiteral("username"), name);
    // A yes/no column left empty means "no": the column takes no null.
    if (ds.value(QStringLiteral("qx")).isNull())
        ds.setValue(QStringLiteral("qx"), false);
    // What the grid holds is either the stored hash or a password just typed; only the latter is hashed.
    const QVariant psw = ds.value(QStringLiteral("psw"));
    if (!psw.isNull() && !Passwords::isHash(psw.toString())) {
        // The length is checked on the text as typed, and the hash is made from the trimmed text.
        if (const QString error = Passwords::lengthError(psw.toString()); !error.isEmpty())
            throw DbError::refusal(error);
        ds.setValue(QStringLiteral("psw"), Passwords::hash(psw.toString().trimmed()));
    }
}
