#pragma once

#include "Codes.h"
#include "CsvReader.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class Connection;

// Importing expenses and incomes from a payment app's bill (a CSV export): reading the file, finding its
// header below the summary lines such exports begin with, mapping its columns (presets for the two common
// payment apps, or a mapping the user chooses), reading every row, choosing each row's category and item by
// the rules (BillRules), marking rows already in the file, and storing the chosen rows in one transaction.
namespace BillImport {

// The columns a bill can have. Time and Amount are needed; without Direction every row is of the chosen kind.
enum class Field { Time, Type, Counterparty, Goods, Direction, Amount, Method, Status, TxNo, Note };
constexpr int FieldCount = 10;
// The Chinese name of a field, as the mapping dialog shows it.
QString fieldLabel(Field f);

// Which column of the file holds each field (-1: none).
struct Mapping {
    QString preset; // "微信支付", "支付宝", or empty for a mapping of the user's or guessed from the names
    std::array<int, FieldCount> column;
    Mapping() { column.fill(-1); }
    int& operator[](Field f) { return column[size_t(f)]; }
    int operator[](Field f) const { return column[size_t(f)]; }
    // Time and amount are there.
    bool usable() const;
};

// The largest bill read: a year of a busy household's bill is well under a megabyte.
constexpr qint64 MaxFileBytes = 10 * 1024 * 1024;

struct Table {
    CsvReader::Encoding encoding = CsvReader::Encoding::Utf8;
    int headerIndex = -1; // in records
    QStringList header;
    QList<CsvReader::Record> rows; // the records below the header (blank ones left out)
    bool recognised = false;       // the header has the names of a known bill
};

// Reads a bill's bytes. Throws DbError with a message for the user on an empty file or one without a header
// row. A header with the names of a known bill is recognised; otherwise the first record with as many
// fields as most records have is taken as the header, for the user to map.
Table read(const QByteArray& bytes);
// Reads the file; also refuses a file larger than MaxFileBytes or one that cannot be read.
Table readFile(const QString& path);

// The preset whose column names the header has, or else the columns guessed from their names.
Mapping detect(const QStringList& header);

enum class Skip {
    None,
    NotIncomeOrExpense, // a transfer, a refund under way, a closed trade: neither 收入 nor 支出
    OtherKind,          // of the kind the import leaves out
    Duplicate,          // imported before, or a stored record matches it
    Unreadable,         // its date or amount cannot be read
};
QString skipLabel(Skip s);

struct Row {
    int line = 0; // of the file
    QDate date;
    Codes::Kind kind = Codes::Kind::Expense;
    double amount = 0;
    QString counterparty, goods, type, method, status, txNo, billNote;
    QString direction; // the text of the 收/支 column
    QString problem;   // why the row cannot be read
    // Chosen for the import:
    QString category, item;
    QString ruleFrom;     // the pattern of the rule that chose them, empty when none did
    QString note;         // what the record's note will be
    QString recordMethod; // the method the record will have
    Skip skip = Skip::None;
    QString skipReason;  // a few words for the preview
    bool include = true; // stored by the import; rows with a skip start unticked
    bool fixed = false;  // the user chose category and item: rules leave them
};

struct Options {
    QString person;
    QString expenseMethod; // for rows whose bill names no method
    QString incomeMethod;
    // Rows without a 收/支 column are of this kind; with onlyKind set, rows of the other kind are left out.
    Codes::Kind kind = Codes::Kind::Expense;
    bool onlyKind = false;
};

// Reads every row by the mapping and plans it: kind, category and item by the rules, the note and method of
// the record, and whether it is skipped (and why). Reads the file's rules, imported numbers and records.
QList<Row> plan(Connection& con, const Table& table, const Mapping& mapping, const Options& options);
// Chooses category and item again for the rows the user did not fix, after the rules changed.
void applyRules(Connection& con, QList<Row>& rows);

struct Summary {
    int imported = 0;
    int expenses = 0;
    int incomes = 0;
    QList<QPair<Skip, int>> skipped; // by reason, only reasons that occurred
    int unticked = 0;                // rows without a skip reason that the user left out
    bool cancelled = false;
    QString text() const; // "导入 12 条（支出 10 条，收入 2 条）；跳过 3 条：重复 2 条，…"
};

// What import() would store and skip, without storing anything (a dry run).
Summary tally(const QList<Row>& rows);

// Told the rows stored so far and the total; returning false cancels (nothing is stored then).
using Progress = std::function<bool(int done, int total)>;

// Stores the included rows (skip None, or a duplicate the user ticked) as records of the person, in one
// transaction with their transaction numbers. Throws DbError when a row cannot be stored (nothing is then);
// refuses an import without a person, or a read-only file.
Summary import(Connection& con, const QList<Row>& rows, const Options& options, const Progress& progress = {});

// Rows that cannot be read, as "第 N 行：…" lines for a message.
QStringList problems(const QList<Row>& rows);

} // namespace BillImport
