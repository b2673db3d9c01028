#pragma once

#include "StoreSettings.h"

#include <QDialog>
#include <QString>

class PgConnection;
class QLineEdit;

// The password prompt: which server and user, what the server said of the last try, the field.
class ServerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    ServerPasswordDialog(const StoreSettings& settings, const QString& refusal, QWidget* parent = nullptr);
    QLineEdit* ServerPassword;
};

// Reaching the accounts on a database server, shared by the start of the program and the migration to a
// server: the password asked for as long as the server wants one (kept in memory only), and a database
// without the program's tables offered them.
namespace ServerConnect {

// The modal password prompt for settings' user. refusal, when given, is what the server said of the last
// try and stands above the field. False on 取消; password receives what was typed otherwise.
bool askPassword(QWidget* parent, const StoreSettings& settings, const QString& refusal, QString& password);

// Connects con, asking for the password while the server wants one or refuses the one given. False when
// the user gave up (取消); any other refusal (server unreachable, no such database or user) is thrown as
// DbError in the user's words. password holds the one that worked (empty when none was needed).
bool connect(QWidget* parent, PgConnection& con, const StoreSettings& settings, QString& password);

// The database's tables: this program's at its version pass; none at all are offered (yes creates them,
// no returns false); a newer program's or another program's are refused with a DbError. Nothing is
// changed on the server unless the user agreed to the creation.
bool prepareTables(QWidget* parent, PgConnection& con, const StoreSettings& settings);

} // namespace ServerConnect
