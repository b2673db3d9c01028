#pragma once

#include "Connection.h"
#include "Dataset.h"
#include "UndoStack.h"

#include <QObject>
#include <functional>

// The data module: the connection to kv.dat and every dataset more than one window uses.
class TDM : public QObject {
    Q_OBJECT
public:
    static const QString DatabasePassword;
    // Where the start-up failure message sends the user: the help file beside the executable, and its
    // section on a file that cannot be opened.
    static QString SupportAddress();

    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // kv.dat in the executable's directory; the working directory plays no part.
    static QString databasePath();

    // Opens the database beside the executable, with daily backups into backup/ beside it, and the
    // datasets that stay open from the start. Returns false after a failure; failureMessage() is then
    // the message for the user, with the reason under it.
    bool DataModuleCreate();
    bool openDatabase(const QString& path, bool dailyBackups = false);
    QString failureMessage() const;
    const QString& lastError() const { return m_lastError; }

    Connection ADOCon;

    Dataset* ADOQ;
    Dataset* ADOQincom;
    Dataset* ADOQclass;
    Dataset* ADOQuery;
    Dataset* ADOQuery1;
    Dataset* ADOQuery2;
    Dataset* ADOQpeopledrop;
    Dataset* ADOQchaxun;
    Dataset* ADOQschaxun;
    Dataset* ADOQscinome;
    Dataset* ADOQzincome;
    Dataset* ADOQinout;
    Dataset* ADOQmonthreport;
    Dataset* ADOQusers;
    Dataset* ADOQpercent;
    Dataset* ADOQcommon;

    // The saves and deletes of records in this run, for undo (entry and query datasets).
    UndoStack* undoStack;
    // The deleted records and entries waiting in the trash, newest first (read-only).
    Dataset* ADOQtrash;
    // The account deletes are stamped with: the logged-in user's name, empty when nobody logged in.
    QString accountName();
    // Takes back the newest step of undoStack (see UndoStack::undo).
    void undoLastChange();

    // The person, date text and method of the record that was current when the latest insert began.
    QString LastExpenseTeller, LastExpenseDate, LastExpenseMethod;
    QString LastIncomeTeller, LastIncomeDate, LastIncomeMethod;

    // Filled by the category and item pickers and read by the grids that take their choice; empty at start
    // and kept for the whole run. They live here so that the pickers and the pages need not know each other.
    QString SelectedExpenseCategoryCode, ChosenExpenseItem, ChosenExpenseCategory;
    QString SelectedIncomeCategoryCode, ChosenIncomeItem, ChosenIncomeCategory;

    // Installed by the main window: the position of the active period tab (0 "本月", 1..31, 32 "自定义月份"),
    // and the day-bar refreshes run after a record is saved. A refresh reports its own errors: a saved
    // record stays saved whatever happens to the bars.
    std::function<int()> activePeriodTab;
    std::function<void()> refreshExpenseDayBars;
    std::function<void()> refreshIncomeDayBars;

    // The dataset events of the entry datasets, the combined detail and the item lists.
    void ADOQBeforeInsert(Dataset& ds);
    void ADOQAfterInsert(Dataset& ds);
    void ADOQAfterPost(Dataset& ds);
    void ADOQAfterDelete(Dataset& ds);
    void ADOQincomBeforeInsert(Dataset& ds);
    void ADOQincomAfterInsert(Dataset& ds);
    void ADOQincomAfterPost(Dataset& ds);
    void ADOQincomAfterDelete(Dataset& ds);
    void ADOQscinomeCalcFields(Dataset& ds);
    void ADOQueryCalcFields(Dataset& ds);
    void ADOQuery2CalcFields(Dataset& ds);
    // Before a record of the entry or query datasets is stored: its item must belong to its category. An item
    // without a category brings its own; an item of another category, or one in no category, is refused with
    // a DbError saying so. A record whose category and item are those already stored passes as it is.
    void checkItemOfCategory(Dataset& ds, bool expenses);

    // Passwords of users: compared and set here only, stored as salted hashes.
    bool checkUserPassword(int userId, const QString& password);
    bool checkPassword(const QString& userName, const QString& password, int* userId = nullptr);
    void setUserPassword(int userId, const QString& password);

    // True when the file holds any expense or income record (false for a new, empty file).
    bool hasRecords();

    // The flagg row 'dl': true when the login asks for a user name and password (also when the row is missing).
    bool loginRequired();
    void setLoginRequired(bool required);

    // The session: who logged in at start (0: nobody, the login was not asked for). Rights follow the id,
    // never a name or a text on screen; the administrator is the account with id 1.
    static constexpr int AdministratorId = 1;
    int loggedInUserId = 0;
    bool administratorAtWork() const { return loggedInUserId == AdministratorId; }
    // The names offered at login: users who may log in, in id order.
    QStringList loginUserNames();
    // The id of the account that may log in with this name and password, or 0. On success it becomes the
    // session's user.
    int logIn(const QString& userName, const QString& password);
    QString administratorName();
    // True when an account other than exceptId has this name (compared as user names are, ignoring case).
    bool userNameTaken(const QString& userName, int exceptId);
    // Renames the administrator and, when a password is given, sets it too; in one transaction. Returns
    // false when nothing changed (the same name and no password).
    bool changeAdministrator(const QString& userName, const QString* password);
    // ADOQusers before a post: the user name trimmed, refused when empty or taken; a password typed into
    // the grid trimmed and stored as its hash (refused whole when longer than Passwords::MaxLength).
    void ADOQusersBeforePost(Dataset& ds);

    // Backups by hand and the restore of one (see Connection). The restore closes every open dataset,
    // replaces the data, and opens again the datasets that were open, whether it succeeded or not; a
    // dataset with a change still pending stops it before anything happens. Returns the backup kept of
    // the data replaced.
    void backupTo(const QString& target, const std::function<bool(int, int)>& progress = {});
    QString restoreFrom(const QString& file, const std::function<bool(int, int)>& progress = {});

private:
    Dataset* make(const QString& name, const QString& sql, const FieldList& fields, const QString& table = {});
    void connectDatasetEvents();
    void recordDefaults(Dataset& ds, QString& teller, QString& date, QString& method);
    void applyDefaults(Dataset& ds, const QString& teller, const QString& date, const QString& method);

    QString m_lastError;
};

// The one instance, created third at start.
extern TDM* DM;
