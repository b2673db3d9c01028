#pragma once

#include "ReportTable.h"

#include <QString>
#include <vector>

// A text object's text with its [bracketed] expressions:
//   [frxDBDataset1."moneye"], [<frxDBDataset1."moneye">] or [moneye]   a field of the current record
//   [SUM(moneye)], [AVG(moneye)], [MIN(..)], [MAX(..)], [COUNT()]       over the band's records: its group in a
//                                                                       group header or footer, the page in the
//                                                                       page footer, every record elsewhere
//   [SHARE(moneye)]                                                     the band's sum as a percent of the sum
//                                                                       over every record ("—" when that is 0)
//   [Page], [TotalPages], [Date], [Line]                                page number, page count, today, and
//                                                                       the record's number within its group
// An expression may carry its own format after a bar: [SUM(moneye)|%2.2m].
class ReportExpression {
public:
    // Compiles the text against the table's fields; false with the reason in *error.
    bool compile(const QString& text, const ReportTable& table, const QString& dataset, QString* error);

    struct Context {
        const ReportTable* table = nullptr;
        int row = -1;    // the current record, -1 when none
        RowRange scope;  // the records aggregates run over
        RowRange report; // every record
        int line = 0;
        int page = 0;
        int totalPages = 0; // 0: not known yet
        QString objectFormat;
    };

    // The text with every expression replaced; *firstNumber receives the first numeric result.
    QString evaluate(const Context& c, double* firstNumber = nullptr) const;

    bool isConstant() const { return m_parts.size() == 1 && m_parts[0].kind == Kind::Literal; }

    // Stands for the page count while it is not known.
    static QString totalPagesMark();

private:
    enum class Kind { Literal, Field, Sum, Count, Avg, Min, Max, Share, Page, TotalPages, Date, Line };
    struct Part {
        Kind kind = Kind::Literal;
        QString text; // a literal's text or the expression's own format
        int field = -1;
    };
    bool compilePart(const QString& expr, const ReportTable& table, const QString& dataset, Part& out, QString* error);
    QVariant aggregate(const Part& p, const Context& c) const;

    std::vector<Part> m_parts;
};
