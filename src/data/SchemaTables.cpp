// The tables of kv.dat: their definitions (shared with the server's schema), the check of an open file against
// them, and the upgrades. Works on the engine's handle alone, so that the connection can check a file before it
// changes anything.
#include "SchemaTables.h"

#include "DbError.h"
#include "Statement.h"

#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace SchemaTables {
namespace {

Column text(const QString& name, int width, bool nocase = true) {
    return {name, Column::Kind::Text, width, nocase};
}

Column date(const QString& name) {
    return {name, Column::Kind::Date};
}

Column money(const QString& name) {
    return {name, Column::Kind::Money};
}

Column yesNo(const QString& name) {
    return {name, Column::Kind::YesNo};
}

// A column of the trash: the kind of its source's column, without that column's checks.
Column plain(const char* name, Column::Kind kind, bool notNull = false) {
    return {QString::fromLatin1(name), kind, 0, false, false, notNull};
}

// A column's definition in SQLite.
QString sqliteColumn(const Column& c) {
    const QString& n = c.name;
    switch (c.kind) {
    case Column::Kind::Text:
        // Text columns compare without regard to case, as Jet does, and refuse values over their width.
        if (c.checked)
            return QStringLiteral("%1 TEXT%2 CONSTRAINT len_%1_%3 CHECK (length(%1) <= %3)")
                .arg(n, c.nocase ? QStringLiteral(" COLLATE NOCASE") : QString())
                .arg(c.width);
        return n + (c.notNull ? QStringLiteral(" TEXT NOT NULL") : QStringLiteral(" TEXT"));
    case Column::Kind::Date:
        // Date arithmetic moves "2024-02-30" to another day, so only a real calendar date equals itself after it.
        if (c.checked)
            return QStringLiteral("%1 DATE CONSTRAINT date_%1 CHECK (%1 is null or date(%1, '+0 days') is %1)").arg(n);
        return n + QStringLiteral(" DATE");
    case Column::Kind::Money:
        if (c.checked)
            return QStringLiteral("%1 DOUBLE CONSTRAINT num_%1 CHECK (%1 is null or (typeof(%1) in ('integer', 'real') "
                                  "and abs(%1) <= 1.7976931348623157e308))")
                .arg(n);
        return n + QStringLiteral(" DOUBLE");
    case Column::Kind::YesNo:
        return QStringLiteral("%1 BOOLEAN NOT NULL DEFAULT 0 CHECK (%1 in (-1, 0))").arg(n);
    case Column::Kind::Integer:
        return n + QStringLiteral(" INTEGER");
    case Column::Kind::Key:
        return n + QStringLiteral(" TEXT PRIMARY KEY");
    }
    return n;
}

using TableDef = Table;

QString createStatement(const TableDef& t) {
    QStringList columns;
    for (const Column& c : t.columns)
        columns << sqliteColumn(c);
    return t.autoId ? QStringLiteral("create table %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, %2)")
                          .arg(t.name, columns.join(QStringLiteral(", ")))
                    : QStringLiteral("create table %1 (%2)").arg(t.name, columns.join(QStringLiteral(", ")));
}

QList<Column> recordColumns() {
    // Both record tables keep this order: the detail query unites them by position.
    return {date("datee"),   text("teller", 50),  text("leibie", 50), text("item", 50),
            money("moneye"), text("beizhu", 255), text("zffs", 50)};
}

// Deleted rows of every table that sends its deletes here: where they came from, when and by whom, and the
// row itself under its own column names (a source fills the columns it has, the rest stay null). Values
// are copied as stored, so the checks of their own table already hold for them.
QList<Column> trashColumns() {
    using K = Column::Kind;
    return {plain("source", K::Text, true), plain("recordid", K::Integer), plain("deletedat", K::Text, true),
            plain("account", K::Text),      plain("datee", K::Date),       plain("teller", K::Text),
            plain("leibie", K::Text),       plain("item", K::Text),        plain("moneye", K::Money),
            plain("beizhu", K::Text),       plain("zffs", K::Text),        plain("xingming", K::Text),
            plain("bianma", K::Text),       plain("fbianma", K::Text),     plain("zbianma", K::Text),
            plain("xiangmu", K::Text)};
}

QStringList trashIndexes() {
    return {QStringLiteral("create index if not exists trash_deletedat on trash (deletedat)")};
}

} // namespace

QList<Table> tables() {
    QList<TableDef> t;
    t << TableDef{"expenses", recordColumns()} << TableDef{"sincome", recordColumns()};
    t << TableDef{"people", {text("xingming", 50)}};
    t << TableDef{"zffs", {text("zffs", 50)}} << TableDef{"ssyfs", {text("zffs", 50)}};
    for (const char* name : {"leibie", "sleibie"})
        t << TableDef{name, {text("bianma", 50), text("leibie", 50)}};
    for (const char* name : {"xiangmu", "sxiangmu"})
        t << TableDef{name, {text("fbianma", 50), text("zbianma", 50), text("xiangmu", 50)}};
    t << TableDef{"beizhu", {text("beizhu", 255)}} << TableDef{"sbeizhu", {text("beizhu", 255)}};
    // psw holds a salted hash, never the password itself; it is compared exactly.
    t << TableDef{"users", {text("username", 50), text("truename", 50), text("psw", 200, false), yesNo("qx")}};
    t << TableDef{"flagg", {text("flagname", 50), yesNo("flagg")}};
    t << TableDef{"meta", {{"name", Column::Kind::Key}, plain("value", Column::Kind::Text)}, false};
    t << TableDef{"trash", trashColumns(), true, 3};
    // A rule: a bill row of this kind ('expense', 'income') whose counterparty or goods contain the pattern
    // gets this category and item.
    t << TableDef{"billrules", {text("kind", 10), text("pattern", 255), text("leibie", 50), text("item", 50)}, true, 4};
    // Every transaction number a bill import stored, with the record it became, so that importing a bill again
    // adds nothing. The number stays when the record is deleted: a deleted row is not brought back by a re-import.
    t << TableDef{"billimported",
                  {text("txno", 255), text("kind", 10), plain("recordid", Column::Kind::Integer),
                   plain("importedat", Column::Kind::Text)},
                  true,
                  4};
    return t;
}

QStringList columnNames(const Table& t) {
    QStringList names;
    if (t.autoId)
        names << QStringLiteral("id");
    for (const Column& c : t.columns)
        names << c.name;
    return names;
}

namespace {

// Version 2. The (datee) indexes stay: they keep the order by date and id without a sort.
QStringList sumIndexes() {
    return {QStringLiteral("create index if not exists expenses_datee_moneye on expenses (datee, moneye)"),
            QStringLiteral("create index if not exists sincome_datee_moneye on sincome (datee, moneye)")};
}

// Version 4.
QStringList billIndexes() {
    return {QStringLiteral("create unique index if not exists billimported_txno on billimported (txno)"),
            QStringLiteral("create index if not exists billrules_kind on billrules (kind)")};
}

} // namespace

QStringList indexStatements() {
    QStringList s;
    s << QStringLiteral("create index expenses_datee on expenses (datee)")
      << QStringLiteral("create index sincome_datee on sincome (datee)")
      << QStringLiteral("create index people_xingming on people (xingming)")
      << QStringLiteral("create index zffs_zffs on zffs (zffs)")
      << QStringLiteral("create index ssyfs_zffs on ssyfs (zffs)")
      << QStringLiteral("create index leibie_leibie on leibie (leibie)")
      << QStringLiteral("create index leibie_bianma on leibie (bianma)")
      << QStringLiteral("create index sleibie_leibie on sleibie (leibie)")
      << QStringLiteral("create index sleibie_bianma on sleibie (bianma)")
      << QStringLiteral("create index xiangmu_fbianma on xiangmu (fbianma)")
      << QStringLiteral("create index xiangmu_xiangmu on xiangmu (xiangmu)")
      << QStringLiteral("create index sxiangmu_fbianma on sxiangmu (fbianma)")
      << QStringLiteral("create index sxiangmu_xiangmu on sxiangmu (xiangmu)")
      << QStringLiteral("create index beizhu_beizhu on beizhu (beizhu)")
      << QStringLiteral("create index sbeizhu_beizhu on sbeizhu (beizhu)")
      << QStringLiteral("create index users_username on users (username)");
    s << sumIndexes();
    s << trashIndexes();
    s << billIndexes();
    return s;
}

namespace {

QVariant scalar(sqlite3* db, const QString& sql) {
    Statement st(db, sql);
    return st.step() ? st.value(0) : QVariant();
}

void exec(sqlite3* db, const QString& sql) {
    Statement(db, sql).step();
}

// One upgrade step: all of it or nothing.
class Step {
public:
    explicit Step(sqlite3* db) : m_db(db) { exec(m_db, QStringLiteral("begin immediate")); }
    ~Step() {
        if (!m_done)
            sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    void commit() {
        exec(m_db, QStringLiteral("commit"));
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace

QStringList createStatements() {
    QStringList s;
    for (const Table& t : tables())
        s << createStatement(t);
    s << indexStatements();
    return s;
}

void check(sqlite3* db) {
    const QVariant hasMeta =
        scalar(db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'meta'"));
    if (hasMeta.toInt() == 0)
        throw DbError(QStringLiteral("数据库文件不是本程序的文件（缺少版本信息）。"));
    const int version =
        scalar(db, QStringLiteral("select value from meta where name = 'schema_version'")).toString().toInt();
    if (version > Version)
        throw DbError(QStringLiteral("数据库文件来自更新版本的程序（版本 %1），请升级本程序。").arg(version));
    if (version < 1)
        throw DbError(QStringLiteral("数据库文件的版本信息无效。"));
    // Every table and column now, so that a damaged file is refused at start, not later with the
    // engine's own words.
    for (const Table& t : tables()) {
        if (t.since > version)
            continue; // the upgrade adds it
        Statement st(db, QStringLiteral("pragma table_info(%1)").arg(t.name));
        QStringList present;
        while (st.step())
            present << st.text(1).toLower();
        if (present.isEmpty())
            throw DbError(QStringLiteral("数据库文件缺少数据表“%1”，文件不完整或不是本程序的文件。").arg(t.name));
        for (const QString& column : columnNames(t))
            if (!present.contains(column))
                throw DbError(QStringLiteral("数据库文件的数据表“%1”缺少列“%2”，文件不完整或不是本程序的文件。")
                                  .arg(t.name, column));
    }
}

std::function<void()> upgradeStarting;

void upgrade(sqlite3* db) {
    const int version =
        scalar(db, QStringLiteral("select value from meta where name = 'schema_version'")).toString().toInt();
    if (version < Version && upgradeStarting)
        upgradeStarting();
    if (version < 2) {
        Step step(db);
        for (const QString& st : sumIndexes())
            exec(db, st);
        exec(db, QStringLiteral("update meta set value = '2' where name = 'schema_version'"));
        step.commit();
    }
    if (version < 3) {
        Step step(db);
        for (const Table& t : tables())
            if (t.since == 3)
                exec(db, createStatement(t).replace(QStringLiteral("create table"),
                                                    QStringLiteral("create table if not exists")));
        for (const QString& st : trashIndexes())
            exec(db, st);
        exec(db, QStringLiteral("update meta set value = '3' where name = 'schema_version'"));
        step.commit();
    }
    if (version < 4) {
        Step step(db);
        for (const Table& t : tables())
            if (t.since == 4)
                exec(db, createStatement(t).replace(QStringLiteral("create table"),
                                                    QStringLiteral("create table if not exists")));
        for (const QString& st : billIndexes())
            exec(db, st);
        exec(db, QStringLiteral("update meta set value = '4' where name = 'schema_version'"));
        step.commit();
    }
}

} // namespace SchemaTables
