#pragma once

#include "Codes.h"

#include <QList>
#include <QString>

class Connection;

// The rules that choose a category and item for a bill's row: "交易对方 or 商品 contains PATTERN → category /
// item", one list for expenses and one for incomes, kept in the file (table billrules). Patterns compare
// without regard to letter case; among the rules that fit a row the longest pattern wins (the most specific),
// then the oldest.
namespace BillRules {

struct Rule {
    qint64 id = 0;
    Codes::Kind kind = Codes::Kind::Expense;
    QString pattern;
    QString category;
    QString item;
};

QList<Rule> load(Connection& con);
// The rule that fits a row of this kind, or nullptr.
const Rule* match(const QList<Rule>& rules, Codes::Kind kind, const QString& counterparty, const QString& goods);
// Stores a rule: one with an id replaces that rule; a new one replaces a rule of the same kind and pattern.
// Returns the stored rule's id. An empty pattern is refused with DbError.
qint64 save(Connection& con, Rule rule);
void remove(Connection& con, qint64 id);
// What a fixed row teaches: its counterparty, or its goods when it names no counterparty.
QString patternFor(const QString& counterparty, const QString& goods);

} // namespace BillRules
