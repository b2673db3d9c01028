#pragma once

#include <QDate>
#include <QList>
#include <QString>

class TDM;

// The daily totals bars: each day's share of the current month's total, for expenses or for incomes.
namespace DayShares {

// What one day bar shows.
struct Share {
    double position = 0; // the share rounded to a whole percent, halves to even
    QString hint;        // the share rounded to hundredths, shortest form, with "%" ("33.33%", "12.5%")
    bool showText = false;
};

Share share(double daySum, double monthTotal);

// The sums of several days at once (null sums read as 0), in one grouped statement through ADOQcommon,
// which is closed again. A day may repeat (the sentinel date of days a month lacks).
QList<double> daySums(TDM& dm, bool expenses, const QList<QDate>& days);
// The total of today's month from the sums daySums read for its days: each day of that month counted once,
// any other day (the sentinel) left out. It saves a second pass over the month's records.
double monthTotal(const QList<QDate>& days, const QList<double>& sums, const QDate& today);

} // namespace DayShares
