#pragma once

#include <QString>

// The program body: creates the nine objects of the run, in their fixed order, and removes them again.
namespace Program {

// Creates Form5, Form1, DM, Form2, Form3, Form4, Form6, Form8, Form9. DM opens kv.dat beside the
// executable, or databasePath when one is given (tests). A database that cannot be opened shows the one
// failure message with its reason; start-up goes on. A read-only file is said once to be view-only.
void createObjects(const QString& databasePath = {});
// The whole run in a QApplication made by the caller: signals end it as "退出" does, the objects are
// created, the login window shows and the event loop runs until the end. Returns the exit code.
int run(const QString& databasePath = {});
void destroyObjects();

// The end of the run, whatever ends it ("退出", a signal, the desktop session): closes the database, so
// that its log goes into kv.dat and is removed.
void closeDatabase();
// The desktop session is ending (the program may still be asked to go on): kv.dat alone is made complete.
void saveForSessionEnd();

} // namespace Program
