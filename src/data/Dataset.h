#pragma once

#include "ColumnStore.h"
#include "FieldDef.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class Statement;

// A named query over the connection: SQL text in the Jet dialect, named parameters, fields, a static
// snapshot of rows with a current record, and write-back of appends, edits and deletes by id.
// Rows are read on demand, so a million-row result shows its first rows at once. The cursor reads a
// snapshot of the file taken at open; writes go through the connection's writer and never wait for it.
// Records appended while rows are still unread stay after every row of the result (a tail that later
// rows are read in front of).
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    // A record of one opening: a bookmark taken before a reopen is refused, never lands elsewhere.
    using Bookmark = uint64_t;
    using Hook = std::function<void(Dataset&)>;

    Dataset(Connection& con, const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return m_name; }
    Connection& connection() const { return m_con; }

    // The field list; left empty, the fields are taken from each result (types from the declared columns).
    void setFields(const FieldList& fields);
    // The table that appends, edits and deletes are written to; empty makes the dataset read-only.
    void setTable(const QString& table) { m_table = table; }
    const QString& table() const { return m_table; }

    // Changing the SQL of an open dataset throws: the old rows (and a pending edit) would silently stay.
    void setSql(const QString& jetSql);
    const QString& sql() const { return m_sql; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const { return m_params.value(name); }

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void execSql(); // runs the SQL as a statement that returns no rows

    // Records: counting reads every remaining row of the result.
    int recordCount();
    bool isEmpty();
    int fetchedCount() const { return int(m_order.size()) - m_unreadLeft; } // rows read, including appended ones
    // Rows to show: once the number of records is known (see countIfReady) and nothing was appended
    // meanwhile, the rows not read yet count too, each in its place. valueAt and textAt give their
    // values, read a page at a time from the cursor's own snapshot; any other use of such a row (moveTo,
    // setValueAt) reads the page around it first (readRow), never the rows before it. rowsFetched then
    // marks rows that were there already. Such a row shows blank until its page has been read in the
    // background (unreadPageArrived).
    int rowCount() const { return int(m_order.size()); }
    int unreadRows() const { return m_unreadLeft; }
    bool isRowRead(int row) const;
    // Reads the page of rows around a row shown but not read yet (nothing for a row read already).
    void readRow(int row);
    bool canFetchMore() const { return m_cursor != nullptr; }
    void fetchMore(int rows);
    void fetchAll();

    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_current < 0 ? 0 : m_current + 1; }
    int currentRow() const { return m_current; }
    // Posts a pending change first, like any move; a new record nobody changed is dropped instead.
    void moveTo(int row);

    Bookmark bookmark() const;
    void gotoBookmark(Bookmark bookmark);

    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef& field(int i) const { return m_fields[i]; }
    const FieldList& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent
    QString fieldLabel(int i) const;

    // The current record.
    QVariant value(const QString& field) const;
    QString asText(const QString& field) const; // dates as date text, null as ""
    double asFloat(const QString& field) const; // null as 0
    qint64 asInteger(const QString& field) const;
    bool asBool(const QString& field) const;
    void setValue(const QString& field, const QVariant& value); // enters edit mode when browsing
    void setText(const QString& field, const QString& text);    // parses by the field's type

    // Any record by row (0-based), for grids.
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;
    void setValueAt(int row, int field, const QVariant& value);
    void setTextAt(int row, int field, const QString& text);

    void append();
    void edit();
    // False when nothing was pending, or when the pending record was a new one nobody changed (it is dropped).
    // An edit of a record another program changed or deleted meanwhile is refused and stays pending.
    bool post();
    void cancel();
    void remove();
    // Deletes the records at these rows (several selected in a grid) in one transaction: all go or none
    // does. After an error the dataset's rows no longer match the file; the caller opens it again.
    void removeRows(const QList<int>& rows);
    bool isModified() const { return m_modified; }

    // The sum of a numeric or calculated field over all records, read or not, kept up to date through
    // every change made through this dataset.
    double sum(const QString& field);
    // The same sum when it is at hand without waiting: the whole result is read, or the engine has summed
    // it already. Otherwise the engine sums it off this thread (with the number of records, for the scroll
    // range) and sumsReady() follows; a grid's footer paints without holding back the rows.
    std::optional<double> sumIfReady(const QString& field);
    // The number of records of the result as opened plus those appended since, when known without reading
    // every row (after a background sum, or when everything is read).
    std::optional<int> countIfReady() const;

    // Orders the rows by a field's stored value (dates as dates, numbers as numbers, text as Chinese is
    // sorted; empty values first), ties in the statement's order. Reads every row first; a pending change is
    // posted as on any move; the current record stays current. The order is kept through later openings
    // until sortBy with an empty field name clears it.
    void sortBy(const QString& field, bool ascending);
    const QString& sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }

    // Converts text for a field as setText does; throws DbError naming the field.
    QVariant parseText(int field, const QString& text) const;

    Hook beforeInsert, afterInsert, beforePost, afterPost, afterDelete, calcFields;

    // A record written to the file through this dataset, by column name.
    struct Change {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Insert;
        QString table;
        QVariant id;
        QVariantMap before;   // Update: the changed columns as they were; Delete: the columns as read
        QVariantMap after;    // Insert: every column written; Update: the changed columns
        QList<qint64> keptAs; // Delete: what keepDeleted returned
    };
    // Runs inside a delete's transaction before the record goes, with the delete's own condition (SQLite text
    // over the table's columns and its parameters): keeps a copy of the record and says where. A failure of
    // either the copy or the delete leaves both undone.
    std::function<QList<qint64>(const QString& table, const QString& where, const QVariantMap& params)> keepDeleted;
    // After a post, or after the deletes of one removeRows together, once they are in the file.
    std::function<void(const QList<Change>& changes)> changesWritten;
    // Asked after a post with the saved record current: false when the record no longer belongs to this
    // result (a date outside the period the statement selects). It stays in the file and leaves the rows
    // shown, before afterPost runs, so counts and sums hold only what the statement would select.
    std::function<bool(const Dataset&)> belongsToResult;

signals:
    void aboutToReset();
    void reset();                           // opened or closed
    void rowsFetched(int first, int count); // rows read from the result, inserted at first (see rowCount)
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();
    void sumsReady();         // a background sum (see sumIfReady) has arrived
    void unreadPageArrived(); // rows shown but not read yet have their values now (see rowCount)

private:
    void requireOpen() const;
    int requireField(const QString& name) const;
    void requireCurrent() const;
    void fieldsFromStatement(const Statement& st);
    QString totalOf(const QString& expression) const;
    struct Span {
        int first = -1, last = -1;
        void add(int row) {
            first = first < 0 ? row : std::min(first, row);
            last = std::max(last, row);
        }
    };
    Span readRows(int limit);                                      // the rows it filled
    int resultEnd() const { return int(m_order.size()) - m_tail; } // first appended row
    // Rows not read yet stand in m_order as this flag with their place in the result.
    static constexpr uint32_t UnreadFlag = 0x80000000u;
    static bool isUnread(uint32_t entry) { return entry & UnreadFlag; }
    void showUnreadRows();
    uint32_t newStorageRow();
    void eraseRow(int row);
    void loadCursorRow(uint32_t row, int cols);
    void calcLoaded(const std::vector<int>& rows);
    void readPageAround(int row);
    struct UnreadPage;
    std::shared_ptr<UnreadPage> readPage(int first);
    struct PageColumns;
    PageColumns pageColumns() const;
    static void loadPage(Statement& st, UnreadPage& page, const PageColumns& columns, bool reversed);
    QString pageSql(int first, int rows, bool& reversed) const;
    bool canReadBackwards() const;
    void waitForCount();
    void releaseCursor();
    void runCalc(int row);
    void storeValue(int row, int field, const QVariant& value);
    void changeCell(int row, int field, const QVariant& value);
    void forgetRow(int row);
    // Takes a row out of the rows shown, and out of the sums; the record in the file is not touched.
    void dropRow(int row);
    // After dropRow: the row now at that place (or the last one) becomes current.
    void currentAfterDrop(int row);
    QVariant checkedValue(int field, const QVariant& value) const;
    void checkStored(int field, const QVariant& value) const;
    void validate(int row) const;
    int leaveRow(int target);
    bool dropUntouchedInsert();
    void writeInsert(int row, Change& change);
    void writeUpdate(int row, Change& change);
    void reportChange(const Change& change);
    QList<Change>* m_batch = nullptr; // removeRows collects its deletes here
    double engineSum(int field);
    std::unique_ptr<Statement> onCursorHandle(const QString& sql) const;
    QString aggregateSql(const QStringList& aggregates) const;
    QString narrowedMember(const QString& member, const QStringList& aggregates) const;
    QVariant unreadValue(int index, int field) const;
    struct BackgroundRead;
    struct SumJob;
    void startSumJob();
    // Waits for the background sum (interrupting it first when asked) and keeps what it found.
    bool finishSumJob(bool interrupt);
    void setState(State s);
    void setCurrent(int row);
    uint32_t storageRow(int row) const { return m_order[size_t(row)]; }
    void applySort();
    QString m_sortField;
    bool m_sortAscending = true;

    Connection& m_con;
    QString m_name;
    QString m_table;
    QString m_sql;
    QMap<QString, QVariant> m_params;
    QStringList m_members;    // the statement's union-all members, each unordered (see JetDialect::shape)
    QStringList m_orderTerms; // the order of the whole result
    FieldList m_fixedFields;
    FieldList m_fields;
    std::vector<int> m_resultToField; // result column -> field index or -1
    ColumnStore m_store;
    std::vector<uint32_t> m_order; // visible row -> storage row (or UnreadFlag | place in the result)
    int m_unreadLeft = 0;          // entries of m_order not read yet
    std::vector<bool> m_done;      // places in the result read already (by the cursor or by a page)
    size_t m_fillFrom = 0;         // no entry before this one is unread
    std::unique_ptr<Statement> m_cursor;
    int m_tail = 0;            // rows appended while the cursor still had rows to read
    uint32_t m_generation = 0; // counts openings, for bookmarks
    State m_state = State::Inactive;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    bool m_inCalc = false;
    bool m_loading = false;           // calculating rows as read: their values are the result's, not changes
    std::vector<QVariant> m_original; // the edited record before the edit, for cancel
    // Sums: the result's own sum (taken from the engine or from the rows) plus every change since opening.
    std::vector<double> m_changes;  // field -> what this dataset's changes added to its sum
    QMap<int, double> m_resultSums; // field -> sum of the result as opened, once asked for
    QList<int> m_sumsWanted;        // fields asked of sumIfReady this opening
    int m_resultCount = -1;         // records of the result as opened, once known
    int m_rowsAdded = 0;            // records appended less records removed since opening
    int m_rowsRead = 0;             // rows read from the cursor this opening
    struct PageJob;
    void startPageJob();
    void finishPageJob(bool interrupt);
    std::map<int, std::shared_ptr<UnreadPage>> m_unreadPages; // by first row of the result
    mutable int m_pageWanted = -1;                            // first row of the page to read next
    std::unique_ptr<PageJob> m_pageJob;
    std::unique_ptr<SumJob> m_sumJob;
    uint64_t m_readSerial = 0; // numbers the background reads
};
