/*
 * Turns a set of dates into per-day bar values for expenses or incomes. daySums fetches every
 * day's total in one grouped query on the shared ADOQcommon dataset. monthTotal adds up the sums
 * that fall in today's month. share then converts each day's sum and that total into a bar
 * position and a hint. Callers pass the sums from daySums straight into monthTotal, so no second
 * query over the month is needed.
 */
#include "DayShares.h"

#include "Format.h"
#include "Periods.h"
#include "TDM.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace DayShares {

Share share(double daySum, double monthTotal) {
    // Worked example: 25 of a 75 total gives 33.333…, so position is 33 and hint is "33.33%".
    const double percent = daySum / monthTotal * 100;
    Share s;
    s.position = Format::bankersRound(percent, 0);
    s.hint = Format::general(Format::bankersRound(percent, 2)) + QStringLiteral("%");
    // Only a share that rounds to 0 hides its text. For example, 0.4% rounds to 0, and so does
    // exactly 0.5% because halves go to even.
    s.showText = s.position != 0;
    return s;
}

QList<double> daySums(TDM& dm, bool expenses, const QList<QDate>& days) {
    QList<double> sums(days.size(), 0.0);
    if (days.isEmpty())
        return sums;
    // The run of consecutive days from the first one is a date range, which the date index serves;
    // any other day is named on its own.
    QDate last = days.first();
    qsizetype i = 1;
    // Extends the range while each next day is one after the previous. For days [1st, 2nd, 3rd,
    // 5th], last becomes the 3rd and i stops at 3.
    while (i < days.size() && days[i] == last.addDays(1))
        last = days[i++];
    QStringList others;
    for (; i < days.size(); ++i)
        if (days[i] < days.first() || days[i] > last)
            others << QStringLiteral("#%1#").arg(Format::dateText(days[i]));
    // A repeated day, such as the sentinel date, is named once in the in list.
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
    // The query groups by datee, so each date arrives at most once.
    for (q->first(); !q->eof(); q->next())
        byDay.insert(q->value(QStringLiteral("datee")).toDate(), q->asFloat(QStringLiteral("datesum")));
    q->close();
    for (qsizetype d = 0; d < days.size(); ++d)
        sums[d] = byDay.value(days[d], 0.0);
    return sums;
}

double monthTotal(const QList<QDate>& days, const QList<double>& sums, const QDate& today) {
    const QDate first = Periods::monthBegin(today);
    const QDate last = Periods::monthEnd(today);
    QSet<QDate> counted;
    double total = 0;
    // Stops at the shorter list if the two sizes differ.
    for (qsizetype d = 0; d < days.size() && d < sums.size(); ++d)
        if (days[d] >= first && days[d] <= last && !counted.contains(days[d])) {
            counted.insert(days[d]);
            total += sums[d];
        }
    return total;
}

} // namespace DayShares
