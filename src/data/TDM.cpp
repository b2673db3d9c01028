/*
 * Builds the data module: one connection (ADOCon), the named datasets the windows work with, and
 * the handlers that fill defaults, check entries, compute fields and report changes. Each dataset
 * gets its SQL, field list and table here. DataModuleCreate opens kv.dat and openServer opens a
 * database server; both open the leibie, users and sleibie datasets, then try a trash purge whose
 * failure is ignored. Deletes and written changes of the four entry datasets pass through Trash
 * and the undo stack. restoreFrom closes every open dataset around replacing the data and reopens
 * them afterwards.
 */
#include "TDM.h"

#include "Backup.h"
#include "Balance.h"
#include "Codes.h"
#include "DbError.h"
#include "Dictionaries.h"
#include "Format.h"
#include "Periods.h"
#include "PgConnection.h"
#include "Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TDM* DM = nullptr;

const QString TDM::DatabasePassword = QStringLiteral("wqzkt81XJ90vu");

namespace {

// The column list shared by the expenses and sincome datasets. With methodAfterTeller, zffs (index
// 7) moves to index 3, right after teller, which is the order ADOQchaxun uses.
FieldList recordFields(bool methodAfterTeller = false) {
    FieldList f = {{"id", FieldType::AutoInc, 0, true}, {"datee", FieldType::Date},    {"teller", FieldType::Text, 50},
                   {"leibie", FieldType::Text, 50},     {"item", FieldType::Text, 50}, {"moneye", FieldType::Float},
                   {"beizhu", FieldType::Text, 255},    {"zffs", FieldType::Text, 50}};
    if (methodAfterTeller)
        f.move(7, 3);
    return f;
}

FieldList categoryFields() {
    return {{"id", FieldType::AutoInc, 0, true}, {"bianma", FieldType::Text, 50}, {"leibie", FieldType::Text, 50}};
}

// codeWidth sets the width of bianma, which ADOQueryCalcFields fills from fbianma and zbianma: 10
// for xiangmu and 20 for sxiangmu.
FieldList itemFields(int codeWidth) {
    return {{"id", FieldType::AutoInc, 0, true},
            {"bianma", FieldType::Text, codeWidth, true, true},
            {"fbianma", FieldType::Text, 50},
            {"zbianma", FieldType::Text, 50},
            {"xiangmu", FieldType::Text, 50}};
}

FieldList balanceFields() {
    return {{"ed", FieldType::Date},
            {"et", FieldType::Text, 50},
            {"em", FieldType::Float},
            {"sm", FieldType::Float},
            {"tt", FieldType::Float}};
}

} // namespace

TDM::TDM(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM"));
    ADOQ = make("ADOQ",
                "select *  from expenses where datee between   :Pmonthbegin and  :Pmonthend order by datee,id ASC  ",
                recordFields(), "expenses");
    ADOQincom =
        make("ADOQincom",
             "select *  from sincome  where datee between   :Psmonthbegin and  :Psmonthend order by datee,id ASC  ",
             recordFields(), "sincome");
    ADOQclass = make("ADOQclass", "select * from leibie", categoryFields(), "leibie");
    ADOQuery = make("ADOQuery", "select * from xiangmu", itemFields(10), "xiangmu");
    ADOQuery1 = make("ADOQuery1", "select * from sleibie", categoryFields(), "sleibie");
    ADOQuery2 = make("ADOQuery2", "select * from sxiangmu", itemFields(20), "sxiangmu");
    ADOQpeopledrop = make("ADOQpeopledrop", "select * from people order by id",
                          {{"xingming", FieldType::Text, 50}, {"id", FieldType::AutoInc, 0, true}}, "people");
    ADOQchaxun = make("ADOQchaxun", "select *  from expenses  order by datee,id ASC  ", recordFields(true), "expenses");
    ADOQschaxun = make("ADOQschaxun", "select *  from sincome  order by datee,id ASC  ", recordFields(), "sincome");

    // The detail list copies the record fields but makes id a plain Integer and widens every text
    // field to 255. It then adds flag and moneyy. The union gives expenses rows flag '-1' and
    // sincome rows '1', so an expense of 30 shows a moneyy of -30.
    FieldList detail = recordFields();
    detail[0] = {"id", FieldType::Integer, 0, true};
    for (FieldDef& f : detail)
        if (f.type == FieldType::Text)
            f.width = 255;
    detail << FieldDef{"flag", FieldType::Text, 0, true}
           << FieldDef{"moneyy", FieldType::Float, 0, true, true, {}, "flag * moneye"};
    ADOQscinome =
        make("ADOQscinome", "select *,'-1' as flag  from expenses union all select *,'1' as flag from sincome", detail);
    ADOQzincome = make("ADOQzincome", Balance::statement(), balanceFields());
    ADOQinout = make("ADOQinout", Balance::statement(), balanceFields());
    ADOQmonthreport =
        make("ADOQmonthreport", "select * from expenses  order by teller,leibie,item,datee", recordFields());
    // The user with id 1 is never listed in this dataset.
    ADOQusers = make("ADOQusers", "select * from users where id <> 1",
                     {{"id", FieldType::AutoInc, 0, true},
                      {"username", FieldType::Text, 50},
                      {"truename", FieldType::Text, 50},
                      {"psw", FieldType::Text, 200},
                      {"qx", FieldType::Bool}},
                     "users");
    ADOQpercent = make("ADOQpercent", "select sum(moneye) as datesum  from expenses where datee between :bd and :ed",
                       {{"datesum", FieldType::Float}});
    ADOQcommon = make("ADOQcommon", QString(), {});
    ADOQtrash = make("ADOQtrash", Trash::listSql(),
                     {{"id", FieldType::Integer, 0, true},
                      {"deletedat", FieldType::Text, 19, true},
                      {"account", FieldType::Text, 50, true},
                      {"source", FieldType::Text, 20, true},
                      {"sourcename", FieldType::Text, 20, true, true},
                      {"entry", FieldType::Text, 255, true},
                      {"datee", FieldType::Date, 0, true},
                      {"teller", FieldType::Text, 50, true},
                      {"leibie", FieldType::Text, 50, true},
                      {"item", FieldType::Text, 50, true},
                      {"moneye", FieldType::Float, 0, true},
                      {"beizhu", FieldType::Text, 255, true},
                      {"zffs", FieldType::Text, 50, true},
                      {"recordid", FieldType::Integer, 0, true}});
    // The undo stack is created after every dataset and before connectDatasetEvents, because the
    // changesWritten handlers set there call into it.
    undoStack = new UndoStack(ADOCon, this);

    connectDatasetEvents();
}

void TDM::connectDatasetEvents() {
    // hook turns a member handler into a callable bound to this, so each dataset event calls the
    // matching TDM method.
    const auto hook = [this](void (TDM::*handler)(Dataset&)) {
        return [this, handler](Dataset& ds) { (this->*handler)(ds); };
    };
    ADOQ->beforeInsert = hook(&TDM::ADOQBeforeInsert);
    ADOQ->afterInsert = hook(&TDM::ADOQAfterInsert);
    ADOQ->afterPost = hook(&TDM::ADOQAfterPost);
    ADOQ->afterDelete = hook(&TDM::ADOQAfterDelete);
    ADOQincom->beforeInsert = hook(&TDM::ADOQincomBeforeInsert);
    ADOQincom->afterInsert = hook(&TDM::ADOQincomAfterInsert);
    ADOQincom->afterPost = hook(&TDM::ADOQincomAfterPost);
    // An entry grid lists the records of its period only: a record saved with a date outside it (from the
    // quick-entry window, or a date typed over) is stored but no longer listed or summed there.
    const auto inPeriod = [](const char* begin, const char* end) {
        // Compares the record's datee with the dataset's own period parameters, inclusive at both
        // ends. With Pmonthbegin on 1 March and Pmonthend on 31 March, a record dated 31 March
        // stays listed and one dated 1 April does not.
        return [begin, end](const Dataset& ds) {
            const QDate date = ds.value(QStringLiteral("datee")).toDate();
            return date >= ds.param(QString::fromLatin1(begin)).toDate() &&
                   date <= ds.param(QString::fromLatin1(end)).toDate();
        };
    };
    ADOQ->belongsToResult = inPeriod("Pmonthbegin", "Pmonthend");
    ADOQincom->belongsToResult = inPeriod("Psmonthbegin", "Psmonthend");
    ADOQincom->afterDelete = hook(&TDM::ADOQincomAfterDelete);
    ADOQscinome->calcFields = hook(&TDM::ADOQscinomeCalcFields);
    ADOQuery->calcFields = hook(&TDM::ADOQueryCalcFields);
    ADOQuery2->calcFields = hook(&TDM::ADOQuery2CalcFields);
    ADOQusers->beforePost = hook(&TDM::ADOQusersBeforePost);
    ADOQtrash->calcFields = [](Dataset& ds) {
        ds.setValue(QStringLiteral("sourcename"), Trash::sourceLabel(ds.asText(QStringLiteral("source"))));
    };
    // Deleted records wait in the trash, and every save or delete of them can be taken back.
    for (Dataset* ds : {ADOQ, ADOQincom, ADOQchaxun, ADOQschaxun}) {
        // keepDeleted hands the table, condition and parameters of a delete to Trash::keep along
        // with the current account name. Every written change set is recorded on the undo stack.
        ds->keepDeleted = [this](const QString& table, const QString& where, const QVariantMap& params) {
            return Trash::keep(ADOCon, table, where, params, accounts.accountName());
        };
        ds->changesWritten = [this](const QList<Dataset::Change>& changes) { undoStack->record(changes); };
    }
    // Expense datasets check items against expense categories, and income datasets against income
    // ones.
    for (Dataset* ds : {ADOQ, ADOQchaxun})
        ds->beforePost = [this](Dataset& d) { checkItemOfCategory(d, true); };
    for (Dataset* ds : {ADOQincom, ADOQschaxun})
        ds->beforePost = [this](Dataset& d) { checkItemOfCategory(d, false); };
}

// Runs before a record is posted. An empty item passes. Otherwise the item must belong to a
// category of the same kind: an empty category is filled with the item's owner, and a different
// category is refused. Names are compared after Dictionaries::clean, and categories through
// sameEntry rather than plain equality.
void TDM::checkItemOfCategory(Dataset& ds, bool expenses) {
    const QString category = Dictionaries::clean(ds.asText(QStringLiteral("leibie")));
    const QString item = Dictionaries::clean(ds.asText(QStringLiteral("item")));
    if (item.isEmpty())
        return;
    if (ds.state() == Dataset::State::Edit) {
        // Records stored before an entry was renamed or deleted stay editable as they are.
        Statement st = ADOCon.prepare(QStringLiteral("select leibie, item from ") + ds.table() +
                                      QStringLiteral(" where id = :id"));
        st.bind(QStringLiteral("id"), ds.value(QStringLiteral("id")));
        if (st.step() && Dictionaries::clean(st.text(0)) == category && Dictionaries::clean(st.text(1)) == item)
            return;
    }
    const Codes::Kind kind = expenses ? Codes::Kind::Expense : Codes::Kind::Income;
    const QString word = expenses ? QStringLiteral("支出") : QStringLiteral("收入");
    const auto owner = Dictionaries::categoryOfItem(ADOCon, kind, item);
    // An item that is not found, or is found with an empty owner name, is refused with a refusal
    // error instead of being stored.
    if (!owner || owner->name.isEmpty())
        throw DbError::refusal(QStringLiteral("[%1项目]“%2”不在任何[%1类别]中，请从列表中选择项目。").arg(word, item));
    // Picking an item alone fills in its category: an item "bus" owned by "travel" is posted with
    // leibie "travel".
    if (category.isEmpty()) {
        ds.setText(QStringLiteral("leibie"), owner->name);
        return;
    }
    if (!Dictionaries::sameEntry(category, owner->name))
        throw DbError::refusal(QStringLiteral("[%1项目]“%2”属于[%1类别]“%3”，不属于“%4”，请重新选择项目。")
                                   .arg(word, item, owner->name, category));
}

// Reads teller, date and payment method from the row that is current before the insert, and
// applyDefaults then puts them on the new row. The two steps share the LastExpense fields, so they
// must run in this order.
void TDM::ADOQBeforeInsert(Dataset& ds) {
    recordDefaults(ds, LastExpenseTeller, LastExpenseDate, LastExpenseMethod);
}

void TDM::ADOQAfterInsert(Dataset& ds) {
    applyDefaults(ds, LastExpenseTeller, LastExpenseDate, LastExpenseMethod);
}

void TDM::ADOQAfterPost(Dataset& ds) {
    // Emits recordsChanged with the expense kind and the date of the saved record.
    emit recordsChanged(Codes::Kind::Expense, ds.value(QStringLiteral("datee")).toDate());
}

void TDM::ADOQAfterDelete(Dataset&) {
    // Nothing: the grid's own delete leaves the day bars; the page's delete button refreshes them itself.
}

void TDM::ADOQincomBeforeInsert(Dataset& ds) {
    recordDefaults(ds, LastIncomeTeller, LastIncomeDate, LastIncomeMethod);
}

void TDM::ADOQincomAfterInsert(Dataset& ds) {
    applyDefaults(ds, LastIncomeTeller, LastIncomeDate, LastIncomeMethod);
}

void TDM::ADOQincomAfterPost(Dataset& ds) {
    emit recordsChanged(Codes::Kind::Income, ds.value(QStringLiteral("datee")).toDate());
}

void TDM::ADOQincomAfterDelete(Dataset&) {
    // Nothing, as ADOQAfterDelete.
}

// An expense row carries its amount negated, an income row its amount as it is.
void TDM::ADOQscinomeCalcFields(Dataset& ds) {
    // flag is stored as the text '-1' or '1', so it is converted to a number before the
    // multiplication.
    ds.setValue(QStringLiteral("moneyy"),
                ds.asText(QStringLiteral("flag")).toDouble() * ds.asFloat(QStringLiteral("moneye")));
}

void TDM::ADOQueryCalcFields(Dataset& ds) {
    ds.setValue(QStringLiteral("bianma"),
                Codes::fullItemCode(ds.asText(QStringLiteral("fbianma")), ds.asText(QStringLiteral("zbianma"))));
}

void TDM::ADOQuery2CalcFields(Dataset& ds) {
    ADOQueryCalcFields(ds); // the same full item code over sxiangmu
}

TDM::~TDM() {
    // The datasets go first: with no statement left open, closing removes the log at once.
    qDeleteAll(findChildren<Dataset*>(Qt::FindDirectChildrenOnly));
    ADOCon.close();
}

// Every dataset is a child of this object on the shared connection, which is how the destructor
// and restoreFrom find them all with findChildren.
Dataset* TDM::make(const QString& name, const QString& sql, const FieldList& fields, const QString& table) {
    auto* ds = new Dataset(ADOCon, name, this);
    ds->setSql(sql);
    ds->setFields(fields);
    ds->setTable(table);
    return ds;
}

// kv.dat always sits in the program's own folder, whatever the working directory is.
QString TDM::databasePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kv.dat"));
}

QString TDM::SupportAddress() {
    const QString help = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/2.htm"));
    return QStringLiteral("或查看帮助文件 %1 中的“程序无法打开数据”一节").arg(QDir::toNativeSeparators(help));
}

// Clears backup leftovers beside the file and in its backup folder, opens kv.dat with daily
// backups, then attempts the trash purge. Only a failed open returns false, and failureMessage
// then shows the stored reason.
bool TDM::DataModuleCreate() {
    const QString path = databasePath();
    // What a run killed in the middle of a backup or a restore left behind; never what a running copy uses.
    Backup::removeLeftovers(QFileInfo(path).absolutePath());
    Backup::removeLeftovers(Backup::folderFor(path));
    if (!openDatabase(path, true))
        return false;
    // The purge runs only after a successful open, and its failure does not stop the start.
    try {
        Trash::purgeIfDue(ADOCon, Periods::today());
    } catch (const DbError&) {
        // Another copy holds the file for longer than the busy wait: the old rows go at the next start.
    }
    return true;
}

// Opens the file with DatabasePassword, sets or clears the daily backup folder, and opens the
// three datasets needed at once. Any DbError on the way is kept in m_lastError and reported as
// false, while a success clears an earlier error.
bool TDM::openDatabase(const QString& path, bool dailyBackups) {
    try {
        // The schema is checked inside open(), before anything in the file may change.
        ADOCon.open(path, DatabasePassword);
        ADOCon.setBackupFolder(dailyBackups ? Backup::folderFor(path) : QString());
        ADOQclass->open();
        ADOQusers->open();
        ADOQuery1->open();
        m_lastError.clear();
        return true;
    } catch (const DbError& e) {
        m_lastError = e.message();
        return false;
    }
}

// The connection is made on a fresh PgConnection first, so a failed connect leaves ADOCon
// untouched. Only a live connection is handed over.
bool TDM::openServer(const StoreSettings& settings, const QString& password) {
    auto connected = std::make_unique<PgConnection>();
    try {
        connected->connect(settings, password);
    } catch (const DbError& e) {
        m_lastError = e.message();
        return false;
    }
    return openServer(std::move(connected));
}

bool TDM::openServer(std::unique_ptr<PgConnection> connected) {
    try {
        ADOCon.openServer(std::move(connected));
        ADOQclass->open();
        ADOQusers->open();
        ADOQuery1->open();
        m_lastError.clear();
    } catch (const DbError& e) {
        // A connection that opened but whose datasets failed to open is closed again, so the
        // module is not left half-open on the server.
        ADOCon.close();
        m_lastError = e.message();
        return false;
    }
    try {
        Trash::purgeIfDue(ADOCon, Periods::today());
    } catch (const DbError&) {
        // Another PC holds the accounts' write lock longer than the wait: the old rows go at the next start.
    }
    return true;
}

QString TDM::failureMessage() const {
    QString text = QStringLiteral("程序有误，请联系开发者（") + SupportAddress() + QStringLiteral("）");
    if (!m_lastError.isEmpty())
        text += QStringLiteral("\n\n原因：") + m_lastError;
    return text;
}

// An empty dataset or no current row clears all three values. The new record then gets an empty
// teller and method, and an empty date when the date comes from the current record.
void TDM::recordDefaults(Dataset& ds, QString& teller, QString& date, QString& method) {
    if (ds.isEmpty() || ds.currentRow() < 0) {
        teller.clear();
        date.clear();
        method.clear();
        return;
    }
    teller = ds.asText(QStringLiteral("teller"));
    date = ds.asText(QStringLiteral("datee"));
    method = ds.asText(QStringLiteral("zffs"));
}

void TDM::applyDefaults(Dataset& ds, const QString& teller, const QString& date, const QString& method) {
    // The date follows newRecordDate: today, a fixed day, or the date text taken from the row that
    // was current before the insert. Teller and payment method always come from that row.
    switch (newRecordDate.from) {
    case NewRecordDate::From::Today:
        ds.setValue(QStringLiteral("datee"), Periods::today());
        break;
    case NewRecordDate::From::Day:
        ds.setValue(QStringLiteral("datee"), newRecordDate.day);
        break;
    case NewRecordDate::From::CurrentRecord:
        ds.setText(QStringLiteral("datee"), date);
        break;
    }
    ds.setText(QStringLiteral("teller"), teller);
    ds.setText(QStringLiteral("zffs"), method);
}

bool TDM::hasRecords() {
    if (!ADOCon.isOpen())
        return true; // nothing to begin with: no first-start hint either
    // Stops at the first id found in expenses or in sincome. A null result from both means neither
    // table has a record.
    return !ADOCon.scalar(QStringLiteral("select top 1 id from expenses")).isNull() ||
           !ADOCon.scalar(QStringLiteral("select top 1 id from sincome")).isNull();
}

void TDM::ADOQusersBeforePost(Dataset& ds) {
    accounts.checkUserRecord(ds);
}

void TDM::undoLastChange() {
    // Undo is done in the current account's name, the same name Trash::keep records.
    undoStack->undo(accounts.accountName());
}

void TDM::backupTo(const QString& target, const std::function<bool(int, int)>& progress) {
    ADOCon.backupTo(target, progress);
}

// Refuses while any open dataset is editing or inserting, then closes all open ones before the
// restore. Afterwards it reopens exactly those that were open, also after a failed restore, and
// only then rethrows the error as a refusal.
QString TDM::restoreFrom(const QString& file, const std::function<bool(int, int)>& progress) {
    const QList<Dataset*> all = findChildren<Dataset*>(Qt::FindDirectChildrenOnly);
    for (Dataset* ds : all)
        if (ds->isOpen() && ds->state() != Dataset::State::Browse)
            throw DbError::refusal(QStringLiteral("还有没保存的修改，请先保存或取消，再恢复。"));
    QList<Dataset*> wereOpen;
    for (Dataset* ds : all) {
        if (ds->isOpen()) {
            wereOpen << ds;
            ds->close();
        }
    }
    QString kept;
    QString error;
    try {
        kept = ADOCon.restoreFrom(file, progress);
    } catch (const DbError& e) {
        error = e.message();
    }
    for (Dataset* ds : wereOpen)
        ds->open();
    if (!error.isNull())
        throw DbError::refusal(error);
    undoStack->clear(); // its steps belong to the data just replaced
    return kept;
}
