#include "DayShares.h"

#include "Format.h"
#include "Periods.h"
#include "TDM.h"

#include <QHash>
#include <QStringList>

namespace DayShares {

Share share(double daySum, double monthTotal) {
    const double percent = daySum / monthTotal * 100;
    Share s;
    s.position = Format::bankersRound(percent, 0);
    s.hint = Format::general(Format::bankersRound(percent, 2)) + QStringLiteral("%");
    s.showText = s.position != 0;
    return s;
}

double monthTotal(TDM& dm, bool expenses, const QDate& today) {
    Dataset* q = dm.ADOQcommon;
    q->close();
    q->setSql(QStringLiteral("select sum(moneye) as monthsum  from %1 where datee between #%2# and #%3#")
                  .arg(expenses ? QStringLiteral("expenses") : QStringLiteral("sincome"),
                       Format::dateText(Periods::monthBegin(today)), Format::dateText(Periods::monthEnd(today))));
    q->open();
    const double total = q->isEmpty() ? 0.0 : q->asFloat(QStringLiteral("monthsum"));
    q->close();
    return total;
}

double daySum(TDM& dm, bool expenses, const QDate& day) {
    Dataset* q = expenses ? dm.ADOQpercent : dm.ADOQcommon;
    q->close();
    if (expenses) {
        q->setParam(QStringLiteral("bd"), day);
        q->setParam(QStringLiteral("ed"), day);
    } else {
        q->setSql(QStringLiteral("select sum(moneye) as datesum  from sincome where datee between #%1# and #%1#")
                      .arg(Format::dateText(day)));
    }
    q->open();
    const double sum = q->isEmpty() ? 0.0 : q->asFloat(QStringLiteral("datesum"));
    q->close();
    return sum;
}

QList<double> daySums(TDM& dm, bool expenses, const QList<QDate>& days) {
    QList<double> sums(days.size(), 0.0);
    if (days.isEmpty())
        return sums;
    // The run of consecutive days from the first one is a date range, which the date index serves;
    // any other day is named on its own.
    QDate last = days.first();
    qsizetype i = 1;
    while (i < days.size() && days[i] == last.addDays(1))
        last = days[i++];
    QStringList others;
    for (; i < days.size(); ++i)
        if (days[i] < days.first() || days[i] > last)
            others << QStringLiteral("#%1#").arg(Format::dateText(days[i]));
    others.removeDuplicates();
    QString where =
        QStringLiteral("datee between #%1# and #%2#").arg(Format::dateText(days.first()), Format::dateText(last));
    if (!others.isEmpty())
        where += QStringLiteral(" or datee in (%1)").arg(others.join(QStringLiteral(", ")));
    Dataset* q = dm.ADOQcommon;
    q->close();
    q->setSql(QStringLiteral("select datee, sum(moneye) as datesum from %1 where %2 group by datee")
                  .arg(expenses ? QStringLiteral("expenses") : QStringLiteral("sincome"), where));
    q->open();
    QHash<QDate, double> byDay;
    for (q->first(); !q->eof(); q->next())
        byDay.insert(q->value(QStringLiteral("datee")).toDate(), q->asFloat(QStringLiteral("datesum")));
    q->close();
    for (qsizetype d = 0; d < days.size(); ++d)
        sums[d] = byDay.value(days[d], 0.0);
    return sums;
}

} // namespace DayShares
