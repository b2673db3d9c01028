/*
 * Turns the report page's choices into what a statistics report needs: the catalogue entry for a
 * tree node, a whole-month period from the four list texts, and the Jet statement for that period.
 * period parses each year and month text through ExtractDigits and listNumber, refusing with a
 * user message anything that does not name a valid value. statement then selects one record table
 * over the resulting first and last days.
 */
#include "ReportQueries.h"

#include "DbError.h"
#include "Format.h"

namespace ReportQueries {

namespace {

// The years a year list may name; anything outside is refused.
constexpr int FirstYear = 1900;
constexpr int LastYear = 2100;

// The number a list names, or -1 when its digits do not make a value within [low, high].
int listNumber(const QString& text, int low, int high) {
    bool ok = false;
    // A text with no digits gives "0", which is out of range for both lists, and a digit run too
    // long for an int fails toInt; either way the result is -1. E.g. "2010年" gives 2010.
    const int n = ExtractDigits(text).toInt(&ok);
    return ok && n >= low && n <= high ? n : -1;
}

QDate monthStart(const QString& yearText, const QString& monthText) {
    const int y = listNumber(yearText, FirstYear, LastYear);
    if (y < 0)
        throw DbError::refusal(QStringLiteral("“%1”不是有效的年份，请选择 %2 年到 %3 年之间的年份。")
                                   .arg(yearText.trimmed(), QString::number(FirstYear), QString::number(LastYear)));
    const int m = listNumber(monthText, 1, 12);
    if (m < 0)
        throw DbError::refusal(QStringLiteral("“%1”不是有效的月份，请选择 1 月到 12 月。").arg(monthText.trimmed()));
    return QDate(y, m, 1);
}

} // namespace

QString ExtractDigits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // Only 0 to 9 count, so fullwidth digits are dropped.
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

QString expenseGroupName() {
    return QStringLiteral("支出报表");
}

QString incomeGroupName() {
    return QStringLiteral("收入报表");
}

const QList<ReportNode>& catalogue() {
    // Built once on the first call; findReport hands out pointers into it that stay valid for the
    // rest of the run.
    static const QList<ReportNode> nodes{
        {QStringLiteral("支出综合统计报表"), Source::Expenses, QStringLiteral("month4.fr3")},
        {QStringLiteral("支出人统计报表"), Source::Expenses, QStringLiteral("month1.fr3")},
        {QStringLiteral("支付方式统计报表"), Source::Expenses, QStringLiteral("month5.fr3")},
        {QStringLiteral("支出类别统计报表"), Source::Expenses, QStringLiteral("month2.fr3")},
        {QStringLiteral("支出项目统计报表"), Source::Expenses, QStringLiteral("month3.fr3")},
        {QStringLiteral("收入综合统计报表"), Source::Incomes, QStringLiteral("month9.fr3")},
        {QStringLiteral("收入人统计报表"), Source::Incomes, QStringLiteral("month6.fr3")},
        {QStringLiteral("收入方式统计报表"), Source::Incomes, QStringLiteral("month10.fr3")},
        {QStringLiteral("收入类别统计报表"), Source::Incomes, QStringLiteral("month7.fr3")},
        {QStringLiteral("收入项目统计报表"), Source::Incomes, QStringLiteral("month8.fr3")},
    };
    return nodes;
}

const ReportNode* findReport(const QString& name) {
    for (const ReportNode& n : catalogue())
        if (n.name == name)
            return &n;
    return nullptr;
}

QString templatePath(const ReportNode& node) {
    return QStringLiteral("reports/") + node.templateFile;
}

ReportPeriod period(PeriodMode mode, const QString& fromYear, const QString& fromMonth, const QString& toYear,
                    const QString& toMonth) {
    ReportPeriod p;
    p.first = monthStart(fromYear, fromMonth);
    if (mode == PeriodMode::SingleMonth) {
        // One month on, then one day back, gives the month's last day: 2012-02-01 gives
        // 2012-02-29.
        p.last = p.first.addMonths(1).addDays(-1);
        // The text joins the list texts as given, untrimmed, e.g. ( 2010年05月 ); toYear and toMonth
        // are not read in this mode.
        p.text = QStringLiteral("( ") + fromYear + fromMonth + QStringLiteral(" )");
        return p;
    }
    const QDate lastMonth = monthStart(toYear, toMonth);
    // The same start and end month is allowed and spans that one month.
    if (lastMonth < p.first)
        throw DbError::refusal(QStringLiteral("结束月份（%1%2）早于开始月份（%3%4），请重新选择报表期间。")
                                   .arg(toYear.trimmed(), toMonth.trimmed(), fromYear.trimmed(), fromMonth.trimmed()));
    p.last = lastMonth.addMonths(1).addDays(-1);
    p.text =
        QStringLiteral("( ") + fromYear + fromMonth + QStringLiteral(" - ") + toYear + toMonth + QStringLiteral(" )");
    return p;
}

QString statement(const ReportNode& node, const ReportPeriod& period) {
    const QString table = node.source == Source::Expenses ? QStringLiteral("expenses") : QStringLiteral("sincome");
    return QStringLiteral("select * from ") + table + QStringLiteral(" where  datee between #") +
           Format::dateText(period.first) + QStringLiteral("# and #") + Format::dateText(period.last) +
           QStringLiteral("#  order by teller,leibie,item,datee");
}

} // namespace ReportQueries
