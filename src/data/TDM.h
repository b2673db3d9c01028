#pragma once

#include "Accounts.h"
#include "Codes.h"
#include "Connection.h"
#include "Dataset.h"
#include "StoreSettings.h"
#include "UndoStack.h"

#include <QDate>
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
    // The same on a server database (Connection::openServer): no backups of a file, and the trash is
    // purged of old rows as at a start on kv.dat.
    bool openServer(const StoreSettings& settings, const QString& password = {});
    bool openServer(std::unique_ptr<PgConnection> connected);
    QString failureMessage() const;
    const QString& lastError() const { return m_lastError; }

    Connection ADOCon;
    // The users' accounts, the session of this run and the login setting.
    Accounts accounts{ADOCon};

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
    // Takes back the newest step of undoStack (see UndoStack::undo).
    void undoLastChange();

    // The person, date text and method of the record that was current when the latest insert began.
    QString LastExpenseTeller, LastExpenseDate, LastExpenseMethod;
    QString LastIncomeTeller, LastIncomeDate, LastIncomeMethod;

    // Filled by the category and item pickers and read by the grids that take their choice; empty at start
    // and kept for the whole run. They live here so that the pickers and the pages need not know each other.
    QString SelectedExpenseCategoryCode, ChosenExpenseItem, ChosenExpenseCategory;
    QString SelectedIncomeCategoryCode, ChosenIncomeItem, ChosenIncomeCategory;

    // The date a new record of the entry datasets starts with, handed in by the page that shows them each
    // time it shows a period: today, one day, or the date of the record current when the insert began.
    struct NewRecordDate {
        enum class From { Today, Day, CurrentRecord };
        From from = From::Today;
        QDate day;          // From::Day
        int missingDay = 0; // a day the shown month lacks (the entry datasets then stay closed), or 0
    };
    NewRecordDate newRecordDate;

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

    // True when the file holds any expense or income record (false for a new, empty file).
    bool hasRecords();

    // ADOQusers before a post: see Accounts::checkUserRecord.
    void ADOQusersBeforePost(Dataset& ds);

    // Backups by hand and the restore of one (see Connection). The restore closes every open dataset,
    // replaces the data, and opens again the datasets that were open, whether it succeeded or not; a
    // dataset with a change still pending stops it before anything happens. Returns the backup kept of
    // the data replaced.
    void backupTo(const QString& target, const std::function<bool(int, int)>& progress = {});
    QString restoreFrom(const QString& file, const std::function<bool(int, int)>& progress = {});

signals:
    // A record of an entry dataset was stored, dated date. Whoever shows sums of the records listens; a
    // listener reports its own errors: a saved record stays saved whatever happens to the sums.
    void recordsChanged(Codes::Kind kind, const QDate& date);

private:
    Dataset* make(const QString& name, const QString& sql, const FieldList& fields, const QString& table = {});
    void connectDatasetEvents();
    void recordDefaults(Dataset& ds, QString& teller, QString& date, QString& method);
    void applyDefaults(Dataset& ds, const QString& teller, const QString& date, const QString& method);

    QString m_lastError;
};

// The one instance, created third at start.
extern TDM* DM;
