#pragma once

#include <QDate>
#include <QList>
#include <QString>

// What the statistics reports read: the catalogue of report names and templates, the period the four
// period lists describe, and the statement that selects a report's records.
namespace ReportQueries {

// Every ASCII digit of the text, in order; "0" when there is none ("2010年" -> "2010", "05" -> "05").
QString ExtractDigits(const QString& text);

enum class Source { Expenses, Incomes };

struct ReportNode {
    QString name;         // the node's text in the tree, also the caption compared against
    Source source;        // the record table the report reads
    QString templateFile; // the file in the reports folder, e.g. "month4.fr3"
};

// The two group nodes, in display order, and the ten report nodes of each group.
QString expenseGroupName();
QString incomeGroupName();
const QList<ReportNode>& catalogue();
// The report of that exact name; null for a group node or any other text.
const ReportNode* findReport(const QString& name);

// The template's path below the program's directory: "reports/month4.fr3".
QString templatePath(const ReportNode& node);

// A span of whole months, first day to last day, and the period text shown on the report.
struct ReportPeriod {
    QDate first, last;
    QString text;
};

enum class PeriodMode { SingleMonth, MultiMonth };

// The period of the four list texts. Single month: the month of the first year and month. Multi-month:
// one continuous span from the first day of the first year-month to the last day of the last one.
// Throws DbError (the message is for the user) when a list does not name a real year or month, or the
// end lies before the start.
ReportPeriod period(PeriodMode mode, const QString& fromYear, const QString& fromMonth, const QString& toYear,
                    const QString& toMonth);

// The statement (Jet dialect) that selects the report's records of the period, by a datee range so the
// date index serves it, in the order the templates expect (person, category, item, date).
QString statement(const ReportNode& node, const ReportPeriod& period);

} // namespace ReportQueries
