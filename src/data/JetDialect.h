#pragma once

#include <QString>
#include <QStringList>

// Turns the program's Jet (Access) SQL into the text of the target engine. A tokenizer, not text
// substitution: quoted strings and parameter names pass through untouched.
//   #2024-1-5#            -> '2024-01-05'          select top N ...       -> select ... limit N
//   delete * from         -> delete from           true / false           -> -1 / 0
//   IsNull(x)             -> (x is null)           iif(c, a, b)           -> (case when c then a else b end)
//   a order by .. union all b order by ..          -> a union all b order by ..  (one order for the union)
//   select top N .. union all b                    -> select * from (select .. limit N) union all b
// year() and month() stay as they are: the connection registers them as functions.
//
// For PostgreSQL (Target::Postgres) the same, and besides:
//   #2024-1-5#            -> date '2024-01-05'     year(x)/month(x)/day(x) -> extract(.. from cast(x as date))
//   where true / and false (a condition)  -> true / false; anywhere else true / false -> -1 / 0 (yes/no values)
//   a like b              -> a ilike b escape ''   (case-insensitive and no escape character, as in SQLite)
//   a & b                 -> a || b                [name]                 -> "name"
//   a subquery in from without a name gets one (the server requires it)
// :name parameters pass through in both: the statement binds them (PgStatement numbers them), never pastes.
// The text columns on the server are citext in the C collation, so = and order by compare as NOCASE does.
namespace JetDialect {

enum class Target { Sqlite, Postgres };

// Throws DbError on text it cannot carry (an unterminated string, a date literal that is not a date).
QString translate(const QString& jet, Target target = Target::Sqlite);

// The same, without the statement's final order clause: for wrapping a query in an aggregate, where
// sorting would only cost time. An order that decides which rows a top takes is kept.
QString translateUnordered(const QString& jet, Target target = Target::Sqlite);

// A statement taken apart for reading it in other shapes: its union-all members in SQLite text, each
// without an order of its own, and the terms of the order the whole result has ("datee", "id ASC").
// members is empty when the statement cannot be taken apart so (a plain union, a member with top).
struct Shape {
    QStringList members;
    QStringList order;
};
Shape shape(const QString& jet, Target target = Target::Sqlite);

// An order's terms turned the other way ("datee" -> "datee desc", "id ASC" -> "id asc" reversed).
QStringList reversedOrder(const QStringList& terms);

// "column is :param" in the target's words: true where both are null or both equal (an optimistic update's
// check that a column still holds what was read).
QString sameValue(const QString& column, const QString& param, Target target);

// A Jet string literal: the text between single quotes with inner quotes doubled.
// The refusal of a text holding a NUL character.
QString nulMessage();
QString quoted(const QString& text);

} // namespace JetDialect
