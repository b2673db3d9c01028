#pragma once

#include "StoreSettings.h"

#include <QString>
#include <QStringList>

// The program body: creates the nine objects of the run, in their fixed order, and removes them again.
namespace Program {

// Creates Form5, Form1, DM, Form2, Form3, Form4, Form6, Form8, Form9. DM opens kv.dat beside the
// executable, or databasePath when one is given (tests). A database that cannot be opened shows the one
// failure message with its reason; start-up goes on. A read-only file is said once to be view-only.
void createObjects(const QString& databasePath = {});
// Where this run keeps the accounts: zorvane.ini beside the program, then the command line (which wins).
// A bad file or argument: DbError.
StoreSettings storeSettings(const QStringList& arguments);
// The same objects over a database server: connects first (asking for the password while the server wants
// one), offers the tables to a database without them and refuses one of a newer or another program. False,
// with nothing created and nothing changed on the server, when that fails (the message was shown) or the
// user gave up; the run then ends.
bool createObjectsOnServer(const StoreSettings& settings);
// The whole run in a QApplication made by the caller: signals end it as "退出" does, the objects are
// created (over kv.dat or the server the settings name), the login window shows and the event loop runs until the end.
// Returns the exit code.
int run(const QString& databasePath = {});
void destroyObjects();

// The end of the run, whatever ends it ("退出", a signal, the desktop session): closes the database, so
// that its log goes into kv.dat and is removed.
void closeDatabase();
// The desktop session is ending (the program may still be asked to go on): kv.dat alone is made complete.
void saveForSessionEnd();

} // namespace Program
