#include "Balance.h"

#include "DbError.h"
#include "Format.h"
#include "JetDialect.h"

namespace Balance {

namespace {

// The statement over the records that satisfy the (engine) condition; an empty condition takes them all.
QString build(const QString& condition) {
    const QString where = condition.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" where ") + condition + ' ';
    auto totals = [&](const char* table, const char* alias) {
        return QStringLiteral(" (select datee,teller,sum(moneye) as totalm from %1%2group by datee,teller) as %3 ")
            .arg(QLatin1String(table), where, QLatin1String(alias));
    };
    const QString expenses = totals("expenses", "Texpense");
    const QString incomes = totals("sincome", "Tincome");
    const QString on = QStringLiteral(" on Texpense.datee = Tincome.datee and Texpense.teller = Tincome.teller ");
    const QString columns = QStringLiteral("Texpense.totalm as em,Tincome.totalm as sm,(coalesce(Tincome.totalm, 0) - "
                                           "coalesce(Texpense.totalm, 0)) as tt ");
    // Every pair with expenses (with its incomes where there are), then the pairs with incomes only: a full
    // join without the cost of removing duplicates.
    return QStringLiteral("select Texpense.datee as ed,Texpense.teller as et,") + columns + QStringLiteral(" from ") +
           expenses + QStringLiteral(" left join ") + incomes + on + QStringLiteral(" union all ") +
           QStringLiteral("select Tincome.datee as ed,Tincome.teller as et,") + columns + QStringLiteral(" from ") +
           incomes + QStringLiteral(" left join ") + expenses + on + QStringLiteral(" where Texpense.datee is null");
}

} // namespace

QString statement(const QString& jetHaving) {
    const QString h = JetDialect::translate(jetHaving).trimmed();
    if (h.isEmpty())
        return build(QString());
    static const QLatin1String having("having");
    if (!h.startsWith(having, Qt::CaseInsensitive) || h.size() == having.size() || !h.at(having.size()).isSpace())
        throw DbError(QStringLiteral("收支余额的筛选条件无法识别：%1").arg(jetHaving));
    return build(h.mid(having.size()).trimmed());
}

QString statement(const QDate& first, const QDate& last) {
    return build(QStringLiteral("datee between '%1' and '%2'").arg(Format::isoDate(first), Format::isoDate(last)));
}

} // namespace Balance
