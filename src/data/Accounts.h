#pragma once

#include <QString>
#include <QStringList>

class Connection;
class Dataset;

// The users' accounts and this run's session: who may log in, their passwords (stored as salted hashes,
// compared and set here only), who logged in at start, and the setting that asks for a login at all.
// Rights follow the id, never a name or a text on screen; the administrator is the account with id 1.
class Accounts {
public:
    explicit Accounts(Connection& con) : m_con(con) {}

    static constexpr int AdministratorId = 1;

    // The session: who logged in at start (0: nobody, the login was not asked for).
    int loggedInUserId = 0;
    bool administratorAtWork() const { return loggedInUserId == AdministratorId; }
    // The account deletes are stamped with: the logged-in user's name, empty when nobody logged in.
    QString accountName();

    // The flagg row 'dl': true when the login asks for a user name and password (also when the row is missing).
    bool loginRequired();
    void setLoginRequired(bool required);

    // The names offered at login: users who may log in, in id order.
    QStringList loginUserNames();
    // The id of the account that may log in with this name and password, or 0. On success it becomes the
    // session's user.
    int logIn(const QString& userName, const QString& password);

    void setUserPassword(int userId, const QString& password);
    QString administratorName();
    // True when an account other than exceptId has this name (compared as user names are, ignoring case).
    bool userNameTaken(const QString& userName, int exceptId);
    // Renames the administrator and, when a password is given, sets it too; in one transaction. Returns
    // false when nothing changed (the same name and no password).
    bool changeAdministrator(const QString& userName, const QString* password);
    // A user's record before it is stored: the user name trimmed, refused when empty or taken; a password
    // typed into the grid trimmed and stored as its hash (refused whole when longer than Passwords::MaxLength).
    void checkUserRecord(Dataset& ds);

private:
    Connection& m_con;
};
