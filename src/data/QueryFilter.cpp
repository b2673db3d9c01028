/*
 * Builds the query page's SQL in the Jet dialect from the states of its filter controls.
 * conditions assembles the where and having texts one filter at a time, starting from a single
 * blank and switching from " where " to " and " once a condition is there. statement wraps those
 * texts into the active tab's select, footerTexts reports the same filters for the grid footer,
 * and itemList reads the item box's entries from the database.
 */
#include "QueryFilter.h"

#include "Balance.h"
#include "Codes.h"
#include "Connection.h"
#include "Format.h"
#include "JetDialect.h"
#include "Periods.h"

namespace QueryFilter {
namespace {

// The single-table tabs and both halves of the detail tab end with this, so rows come by date and,
// within a day, by id.
const QString OrderText = QStringLiteral(" order by datee,id ASC ");

// Compares after trimming, so a start text typed with blanks around it, e.g. " 所有人员 ", still sets
// no condition.
bool setsNoCondition(const QString& text, const QString& startText) {
    return trimmed(text) == startText;
}

// " where " + condition when nothing is there yet, otherwise " and " + condition.
void addCondition(QString& text, const QString& first, const QString& next) {
    // A Conditions text starts as a single blank. A date range appended with += already brings its
    // own where or having, so any later filter joins with and.
    if (text == QStringLiteral(" "))
        text = first;
    else
        text += next;
}

// LIKE pattern text that matches the typed text literally, anywhere in the value.
QString containsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    // Backslash, percent and underscore each get a backslash in front, matching the escape clause;
    // e.g. typed 50% becomes %50\%% before quoting.
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return JetDialect::quoted(QLatin1Char('%') + escaped + QLatin1Char('%')) + QStringLiteral(" escape '\\'");
}

bool recordTab(Tab tab) {
    return tab == Tab::Expenses || tab == Tab::Incomes;
}

} // namespace

QString allPeople() {
    return QStringLiteral("所有人员");
}
QString allMethods() {
    return QStringLiteral("所有方式");
}
QString allCategories() {
    return QStringLiteral("所有类别");
}
QString allItems() {
    return QStringLiteral("所有项目");
}
QString allNotes() {
    return QStringLiteral("所有备注");
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code point up to U+0020 counts as a blank, control characters included; wider spaces
    // such as U+3000 stay.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

Conditions conditions(const Controls& c) {
    Conditions out;
    if (c.currentMonth) {
        const QDate today = Periods::today();
        const QString first = Format::dateText(Periods::monthBegin(today));
        const QString last = Format::dateText(Periods::monthEnd(today));
        out.where += QStringLiteral(" where datee between #%1#  and   #%2# ").arg(first, last);
        out.having += QStringLiteral(" having datee between #%1#  and   #%2# ").arg(first, last);
    }
    // 所有日期 adds no condition.
    if (c.pickersEnabled) {
        const QString from = Format::dateText(c.from);
        const QString to = Format::dateText(c.to);
        out.where += QStringLiteral(" where  datee between #%1# and #%2# ").arg(from, to);
        out.having += QStringLiteral(" having  datee between #%1# and #%2# ").arg(from, to);
    }
    // The person filter goes into both texts, because the balance tab reads having and the other
    // tabs read where.
    if (!setsNoCondition(c.person, allPeople())) {
        const QString p = JetDialect::quoted(trimmed(c.person));
        addCondition(out.where, QStringLiteral(" where teller = ") + p, QStringLiteral(" and teller = ") + p);
        addCondition(out.having, QStringLiteral(" having teller = ") + p, QStringLiteral(" and teller = ") + p);
    }
    // The detail and balance tabs filter by date and person only.
    if (!recordTab(c.tab))
        return out;
    if (!setsNoCondition(c.method, allMethods())) {
        const QString m = JetDialect::quoted(trimmed(c.method));
        addCondition(out.where, QStringLiteral(" where zffs  = ") + m, QStringLiteral(" and zffs =  ") + m);
    }
    if (!setsNoCondition(c.category, allCategories())) {
        const QString k = JetDialect::quoted(trimmed(c.category));
        addCondition(out.where, QStringLiteral(" where leibie = ") + k, QStringLiteral(" and leibie = ") + k);
    }
    if (!setsNoCondition(c.item, allItems())) {
        const QString i = JetDialect::quoted(trimmed(c.item));
        addCondition(out.where, QStringLiteral(" where item = ") + i, QStringLiteral(" and item = ") + i);
    }
    if (!setsNoCondition(c.note, allNotes())) {
        // The note is the only filter compared with like rather than =, so it matches anywhere in
        // beizhu.
        const QString n = containsPattern(trimmed(c.note));
        addCondition(out.where, QStringLiteral(" where beizhu like ") + n, QStringLiteral(" and beizhu like ") + n);
    }
    return out;
}

QString statement(const Controls& c) {
    const Conditions k = conditions(c);
    switch (c.tab) {
    case Tab::Expenses:
        return QStringLiteral("select * from expenses ") + k.where + OrderText;
    case Tab::Incomes:
        return QStringLiteral("select * from sincome ") + k.where + OrderText;
    case Tab::Detail:
        // Both halves get the same where and their own order; flag tells expense rows ('-1') from
        // income rows ('1').
        return QStringLiteral("select *,'-1' as flag  from expenses ") + k.where + OrderText +
               QStringLiteral("union all select *,'1' as flag from sincome ") + k.where + OrderText;
    case Tab::Balance:
        return Balance::statement(k.having);
    }
    return {};
}

QMap<int, QString> footerTexts(const Controls& c) {
    // The date filter in force; with neither box checked the pickers are enabled and give the range.
    QString date = QStringLiteral("所有日期");
    // 当月 wins over the pickers when both are set; with neither set, the text stays 所有日期.
    if (c.currentMonth)
        date = QStringLiteral("当月");
    else if (c.pickersEnabled)
        date = Format::dateText(c.from) + QStringLiteral(" 至 ") + Format::dateText(c.to);

    const bool balance = c.tab == Tab::Balance;
    QMap<int, QString> out;
    // The balance grid has its columns one place further left, so date and person go to columns 1
    // and 2 instead of 2 and 3; column 7 gets no text.
    out[balance ? 1 : 2] = date;
    out[balance ? 2 : 3] = trimmed(c.person);
    if (recordTab(c.tab)) {
        out[4] = trimmed(c.method);
        out[5] = trimmed(c.category);
        out[6] = trimmed(c.item);
        out[8] = trimmed(c.note);
    }
    return out;
}

QStringList itemList(Connection& con, Tab tab, const QString& categoryText) {
    // Only the income tab reads the income tables; every other tab, detail and balance included,
    // reads the expense ones.
    const Codes::Kind kind = tab == Tab::Incomes ? Codes::Kind::Income : Codes::Kind::Expense;
    const QString code = Codes::categoryCodeOf(con, kind, trimmed(categoryText));
    const QString table = kind == Codes::Kind::Income ? QStringLiteral("sxiangmu") : QStringLiteral("xiangmu");
    // The start text heads the list, so picking it sets no item condition.
    QStringList items{allItems()};
    Statement st =
        con.prepare(QStringLiteral("select xiangmu from %1 where fbianma = %2").arg(table, JetDialect::quoted(code)));
    while (st.step())
        items << st.text(0);
    return items;
}

} // namespace QueryFilter
