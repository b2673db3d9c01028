#include "DayShares.h"

#include "Format.h"
#include "Periods.h"
#include "TDM.h"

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

} // namespace DayShares
