/*
 * Compiles the text of a report object into parts and evaluates them against a record context.
 * compile() cuts the text at bracketed expressions. compilePart() recognises page and date marks,
 * aggregate functions and field references, and resolves the field index once against the table.
 * evaluate() joins the parts, formatting each value with the part's own format or the object's.
 * aggregate() works over the context's scope range of records, and for shares over the report
 * range too.
 */
#include "ReportExpression.h"

#include "Format.h"

#include "ReportFormat.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// "frxDBDataset1."moneye"", "<frxDBDataset1."moneye">" or "moneye" -> dataset and field name.
void splitFieldRef(QString ref, QString& dataset, QString& field) {
    // Only the first dot splits dataset from field, and without a dot the dataset stays empty.
    // Quotes are removed from the field only when they enclose it.
    ref = ref.trimmed();
    if (ref.startsWith(QLatin1Char('<')) && ref.endsWith(QLatin1Char('>')))
        ref = ref.mid(1, ref.size() - 2).trimmed();
    const qsizetype dot = ref.indexOf(QLatin1Char('.'));
    dataset = dot < 0 ? QString() : ref.left(dot).trimmed();
    field = dot < 0 ? ref : ref.mid(dot + 1).trimmed();
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.mid(1, field.size() - 2);
}

} // namespace

QString ReportExpression::totalPagesMark() {
    // evaluate() writes this in place of the number when the total page count is not known.
    return QStringLiteral("\uE000TotalPages\uE000");
}

bool ReportExpression::compile(const QString& text, const ReportTable& table, const QString& dataset, QString* error) {
    // Brackets do not nest: each [ ends at the first ] after it, and a ] with no [ before it stays
    // literal text. "Page [Page] of [TotalPages]" gives the literal "Page ", a page mark, the
    // literal " of " and a total-pages mark.
    m_parts.clear();
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            m_parts.push_back({Kind::Literal, text.mid(pos)});
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), open);
        if (close < 0) {
            *error = QStringLiteral("“[”没有对应的“]”");
            return false;
        }
        if (open > pos)
            m_parts.push_back({Kind::Literal, text.mid(pos, open - pos)});
        Part p;
        if (!compilePart(text.mid(open + 1, close - open - 1), table, dataset, p, error))
            return false;
        m_parts.push_back(p);
        pos = close + 1;
    }
    if (m_parts.empty())
        m_parts.push_back({Kind::Literal, QString()});
    return true;
}

bool ReportExpression::compilePart(const QString& source, const ReportTable& table, const QString& dataset, Part& out,
                                   QString* error) {
    QString expr = source;
    // The last | splits off the format, so any earlier | stays in the expression.
    const qsizetype bar = expr.lastIndexOf(QLatin1Char('|'));
    if (bar >= 0) {
        out.text = expr.mid(bar + 1).trimmed();
        expr = expr.left(bar);
        if (!ReportFormat::isValidFormat(out.text)) {
            *error = QStringLiteral("无法识别的格式“%1”").arg(out.text);
            return false;
        }
    }
    expr = expr.trimmed();
    const QString lower = expr.toLower();
    // Keywords match in any letter case, with or without a trailing #.
    if (lower == QLatin1String("page") || lower == QLatin1String("page#")) {
        out.kind = Kind::Page;
        return true;
    }
    if (lower == QLatin1String("totalpages") || lower == QLatin1String("totalpages#")) {
        out.kind = Kind::TotalPages;
        return true;
    }
    if (lower == QLatin1String("date")) {
        out.kind = Kind::Date;
        return true;
    }
    if (lower == QLatin1String("line") || lower == QLatin1String("line#")) {
        out.kind = Kind::Line;
        return true;
    }

    QString ref = expr;
    out.kind = Kind::Field;
    // Only a whole expression of the form name(args) is a function call; anything else is a field
    // reference.
    static const QRegularExpression call(QStringLiteral(R"(^(\w+)\s*\((.*)\)$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = call.match(expr); m.hasMatch()) {
        static const QList<std::pair<QString, Kind>> functions{
            {QStringLiteral("sum"), Kind::Sum}, {QStringLiteral("count"), Kind::Count},
            {QStringLiteral("avg"), Kind::Avg}, {QStringLiteral("min"), Kind::Min},
            {QStringLiteral("max"), Kind::Max}, {QStringLiteral("share"), Kind::Share}};
        const QString name = m.captured(1).toLower();
        auto it = std::find_if(functions.begin(), functions.end(), [&](const auto& f) { return f.first == name; });
        if (it == functions.end()) {
            *error = QStringLiteral("无法识别的函数“%1”").arg(m.captured(1));
            return false;
        }
        out.kind = it->second;
        // A band name after a comma (SUM(<ds."f">,MasterData1)) is accepted: the scope comes from the band.
        ref = m.captured(2).section(QLatin1Char(','), 0, 0).trimmed();
        // COUNT() with no argument returns before any field is looked up.
        if (out.kind == Kind::Count && ref.isEmpty())
            return true;
    }
    QString ds, field;
    splitFieldRef(ref, ds, field);
    // A reference with no dataset uses the object's dataset; one that names another dataset fails.
    if (!ds.isEmpty() && ds.compare(dataset, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("未知的数据集“%1”").arg(ds);
        return false;
    }
    out.field = table.fieldIndex(field);
    if (out.field < 0) {
        *error = QStringLiteral("数据集中没有字段“%1”").arg(field);
        return false;
    }
    return true;
}

QVariant ReportExpression::aggregate(const Part& p, const Context& c) const {
    const ReportTable& t = *c.table;
    // Sums the field's non-null values over a range and, when asked, reports how many there were.
    auto sumOver = [&](RowRange r, int* count) {
        double s = 0;
        int n = 0;
        for (int i = r.begin; i < r.end; ++i) {
            const QVariant& v = t.at(i, p.field);
            if (!v.isNull()) {
                s += v.toDouble();
                ++n;
            }
        }
        if (count)
            *count = n;
        return s;
    };
    switch (p.kind) {
    case Kind::Count:
        // A negative field counts every record in scope, nulls included; otherwise only non-null
        // values count.
        if (p.field < 0)
            return qMax(0, c.scope.end - c.scope.begin);
        {
            int n = 0;
            sumOver(c.scope, &n);
            return n;
        }
    case Kind::Sum:
        return sumOver(c.scope, nullptr);
    case Kind::Avg: {
        int n = 0;
        const double s = sumOver(c.scope, &n);
        return n ? QVariant(s / n) : QVariant();
    }
    case Kind::Share: {
        // A report range that covers the whole table uses the table's total for the field; any
        // other range is summed. A scope sum of 25 over a report total of 200 gives 12.5.
        const bool everyRecord = c.report.begin == 0 && c.report.end == t.size();
        const double total = everyRecord ? t.total(p.field) : sumOver(c.report, nullptr);
        // A zero total yields ReportFormat::noShare() instead of a division.
        if (total == 0)
            return ReportFormat::noShare();
        return sumOver(c.scope, nullptr) / total * 100.0;
    }
    default: { // Min, Max
        QVariant best;
        for (int i = c.scope.begin; i < c.scope.end; ++i) {
            const QVariant& v = t.at(i, p.field);
            if (v.isNull())
                continue;
            const int cmp = best.isNull() ? 0 : ReportFormat::compare(v, best);
            // Nulls are skipped and the first non-null seeds best; with no non-null values the
            // result is null.
            if (best.isNull() || (p.kind == Kind::Min ? cmp < 0 : cmp > 0))
                best = v;
        }
        return best;
    }
    }
}

QString ReportExpression::evaluate(const Context& c, double* firstNumber) const {
    QString out;
    bool numberSeen = false;
    for (const Part& p : m_parts) {
        QVariant v;
        // A part's own format wins over the object's. Line and Count below use only their own, and
        // Share falls back to %2.2p.
        QString fmt = p.text.isEmpty() ? c.objectFormat : p.text;
        switch (p.kind) {
        case Kind::Literal:
            out += p.text;
            continue;
        case Kind::Page:
            out += QString::number(c.page);
            continue;
        case Kind::TotalPages:
            out += c.totalPages > 0 ? QString::number(c.totalPages) : totalPagesMark();
            continue;
        case Kind::Date:
            v = QDate::currentDate();
            break;
        case Kind::Line:
            v = c.line;
            fmt = p.text;
            break;
        case Kind::Field:
            // Outside a record (negative row) the field gives a null value.
            if (c.row >= 0)
                v = c.table->at(c.row, p.field);
            break;
        case Kind::Count:
            v = aggregate(p, c);
            fmt = p.text;
            break;
        case Kind::Share:
            v = aggregate(p, c);
            fmt = p.text.isEmpty() ? QStringLiteral("%2.2p") : p.text;
            break;
        default:
            v = aggregate(p, c);
            break;
        }
        // firstNumber gets the first numeric value among the computed parts; literals and page
        // numbers leave through continue above and never count.
        if (!numberSeen && Format::isNumber(v)) {
            numberSeen = true;
            if (firstNumber)
                *firstNumber = v.toDouble();
        }
        out += ReportFormat::format(v, fmt);
    }
    return out;
}
