/*
 * Keeps the billrules table that turns text in a bill row into a category and item. load reads
 * every rule in id order, and match picks one rule for a row from that list. save and remove
 * change the table, and patternFor gives the text a user-fixed row would be taught under. Kind is
 * stored as the text expense or income, and anything other than income loads as an expense.
 */
#include "BillRules.h"

#include "Connection.h"
#include "DbError.h"
#include "Transaction.h"

namespace BillRules {
namespace {

QString kindText(Codes::Kind kind) {
    return kind == Codes::Kind::Expense ? QStringLiteral("expense") : QStringLiteral("income");
}

// A bill's placeholder for "nothing here".
bool blank(const QString& text) {
    return text.isEmpty() || text == QLatin1String("/");
}

} // namespace

QList<Rule> load(Connection& con) {
    QList<Rule> rules;
    Statement st = con.prepareNative(
        QStringLiteral("select id, kind, pattern, coalesce(leibie, ''), coalesce(item, '') from billrules order by id"));
    // Null category or item columns arrive as empty strings through coalesce. The id order here is
    // what lets match keep the oldest of equally long patterns.
    while (st.step())
        rules.append({st.int64(0), st.text(1) == QLatin1String("income") ? Codes::Kind::Income : Codes::Kind::Expense,
                      st.text(2), st.text(3), st.text(4)});
    return rules;
}

const Rule* match(const QList<Rule>& rules, Codes::Kind kind, const QString& counterparty, const QString& goods) {
    const Rule* best = nullptr;
    for (const Rule& r : rules) {
        if (r.kind != kind || r.pattern.isEmpty())
            continue;
        if (!counterparty.contains(r.pattern, Qt::CaseInsensitive) && !goods.contains(r.pattern, Qt::CaseInsensitive))
            continue;
        // Only a strictly longer pattern replaces the best so far, so on equal length the first in
        // the list stays. For goods "coffee shop order", a rule "coffee shop" beats "coffee".
        if (!best || r.pattern.size() > best->pattern.size())
            best = &r;
    }
    return best;
}

qint64 save(Connection& con, Rule rule) {
    rule.pattern = rule.pattern.trimmed();
    if (rule.pattern.isEmpty())
        throw DbError(QStringLiteral("规则的“包含”文字不能为空。"));
    Transaction tx(con);
    const QVariantMap key = {{QStringLiteral("kind"), kindText(rule.kind)}, {QStringLiteral("pattern"), rule.pattern}};
    QVariantMap values = key;
    values.insert(QStringLiteral("leibie"), rule.category);
    values.insert(QStringLiteral("item"), rule.item);
    // With no id given, a rule of the same kind and pattern is looked up so that it is updated
    // rather than added twice. A result of 0 falls through to the insert.
    if (rule.id == 0)
        rule.id = con.scalar(QStringLiteral("select id from billrules where kind = :kind and pattern = :pattern"), key)
                      .toLongLong();
    if (rule.id != 0) {
        QVariantMap v = values;
        v[QStringLiteral("id")] = rule.id;
        con.execNative(QStringLiteral("update billrules set kind = :kind, pattern = :pattern, leibie = :leibie, "
                                      "item = :item where id = :id"),
                       v);
    } else {
        const QVariantMap& v = values;
        con.execNative(QStringLiteral("insert into billrules (kind, pattern, leibie, item) "
                                      "values (:kind, :pattern, :leibie, :item)"),
                       v);
        rule.id = con.lastInsertId();
    }
    tx.commit();
    return rule.id;
}

void remove(Connection& con, qint64 id) {
    con.execNative(QStringLiteral("delete from billrules where id = :id"), {{QStringLiteral("id"), id}});
}

QString patternFor(const QString& counterparty, const QString& goods) {
    // With counterparty "/" and goods " Coffee ", the counterparty counts as blank and the result
    // is "Coffee"; with both blank it is an empty string.
    return blank(counterparty.trimmed()) ? (blank(goods.trimmed()) ? QString() : goods.trimmed())
                                         : counterparty.trimmed();
}

} // namespace BillRules
