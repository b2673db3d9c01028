#include "JetDialect.h"

#include <QRegularExpression>

#include "DbError.h"
#include "Format.h"

#include <QList>
#include <utility>

namespace JetDialect {
namespace {

enum class Kind { Space, Word, Number, String, Date, Param, Open, Close, Comma, Other };

struct Token {
    Kind kind;
    QString text;
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QList<Token> tokenize(const QString& s) {
    // The engine ends a statement at a NUL, wherever it stands: the rest would be dropped without a word.
    if (s.contains(QChar(0)))
        throw DbError(nulMessage());
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.append({Kind::Space, s.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Both quote kinds are string literals in Jet; a doubled quote stands for one.
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    throw DbError(QStringLiteral("SQL 语句中的字符串没有结束：%1").arg(s));
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            out.append({Kind::String, quoted(value)});
        } else if (c == QLatin1Char('#')) {
            const qsizetype close = s.indexOf(QLatin1Char('#'), i + 1);
            if (close < 0)
                throw DbError(QStringLiteral("SQL 语句中的日期没有结束：%1").arg(s));
            out.append({Kind::Date, s.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == QLatin1Char('`')) {
            // Jet has no such quote, but the engine reads one as the start of a name: text meant as
            // statement would silently become a name.
            throw DbError(QStringLiteral("SQL 语句中有无法识别的字符 `：%1").arg(s));
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                throw DbError(QStringLiteral("SQL 语句中的名称没有结束：%1").arg(s));
            i = close + 1;
            out.append({Kind::Word, s.mid(start, i - start)});
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(s[i + 1])) {
            ++i;
            while (i < n && isWordChar(s[i]))
                ++i;
            out.append({Kind::Param, s.mid(start, i - start)});
        } else if (c.isDigit()) {
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            out.append({Kind::Number, s.mid(start, i - start)});
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            out.append({Kind::Word, s.mid(start, i - start)});
        } else {
            ++i;
            const Kind k = c == QLatin1Char('(')   ? Kind::Open
                           : c == QLatin1Char(')') ? Kind::Close
                           : c == QLatin1Char(',') ? Kind::Comma
                                                   : Kind::Other;
            out.append({k, QString(c)});
        }
    }
    return out;
}

// Appends a piece of output text. A blank goes between two pieces the engine would otherwise read as one:
// "-" and "-1" (from true) make the comment "--", "/" and "*" make "/*", two string literals side by side are one
// literal with a quote inside, and a word before a literal ("x'41'") makes a blob.
void join(QString& out, const QString& piece) {
    if (!out.isEmpty() && !piece.isEmpty()) {
        const QChar last = out.back();
        const QChar first = piece.front();
        if ((last == QLatin1Char('-') && first == QLatin1Char('-')) ||
            (last == QLatin1Char('/') && first == QLatin1Char('*')) ||
            (first == QLatin1Char('\'') && (last == QLatin1Char('\'') || isWordChar(last))))
            out += QLatin1Char(' ');
    }
    out += piece;
}

bool isWord(const Token& t, const char* word) {
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

class Translator {
public:
    Translator(const QList<Token>& tokens, const QString& source, Target target)
        : t(tokens), src(source), pg(target == Target::Postgres) {}

    QString run(bool dropFinalOrder) {
        m_dropFinalOrder = dropFinalOrder;
        return range(0, t.size());
    }

    Shape shape() {
        Shape out;
        const qsizetype end = t.size();
        QList<std::pair<qsizetype, qsizetype>> parts;
        qsizetype from = 0;
        for (qsizetype u : topLevel(0, end, [&](qsizetype i) { return isWord(t[i], "union"); })) {
            const qsizetype all = nextSolid(u + 1, end);
            if (all >= end || !isWord(t[all], "all"))
                return {}; // a plain union drops duplicates: its members do not add up
            parts.append({from, u});
            from = all + 1;
        }
        parts.append({from, end});
        for (const auto& [b, e] : parts) {
            if (hasTop(b, e))
                return {};
            out.members.append(member(b, e, true).trimmed());
        }
        // Plain variables, not a structured binding: older compilers cannot capture one in the lambda below.
        const qsizetype lastBegin = parts.last().first;
        const qsizetype lastEnd = parts.last().second;
        const auto orders = topLevel(lastBegin, lastEnd, [&](qsizetype i) {
            const qsizetype by = nextSolid(i + 1, lastEnd);
            return isWord(t[i], "order") && by < lastEnd && isWord(t[by], "by");
        });
        if (orders.isEmpty())
            return out;
        qsizetype term = nextSolid(orders.last() + 1, lastEnd) + 1;
        qsizetype stop = lastEnd;
        while (stop > term && (t[stop - 1].kind == Kind::Space || t[stop - 1].text == QLatin1String(";")))
            --stop;
        for (qsizetype c : topLevel(term, stop, [&](qsizetype i) { return t[i].kind == Kind::Comma; })) {
            out.order.append(range(term, c).trimmed());
            term = c + 1;
        }
        out.order.append(range(term, stop).trimmed());
        return out;
    }

private:
    const QList<Token>& t;
    const QString& src;
    const bool pg;                 // PostgreSQL's text rather than SQLite's
    bool m_dropFinalOrder = false; // for the outermost statement only
    int m_names = 0;               // names given to subqueries (PostgreSQL wants one for each)

    qsizetype previousSolid(qsizetype i, qsizetype begin) const {
        while (--i >= begin)
            if (t[i].kind != Kind::Space)
                return i;
        return -1;
    }

    // Whether a subquery ending at close is followed by a name of its own ("as t", "t").
    bool named(qsizetype close, qsizetype end) const {
        const qsizetype next = nextSolid(close + 1, end);
        if (next >= end || t[next].kind != Kind::Word)
            return false;
        for (const char* keyword : {"where", "union", "order", "group", "having", "limit", "join", "left", "right",
                                    "inner", "outer", "full", "cross", "natural", "on", "except", "intersect"})
            if (isWord(t[next], keyword))
                return false;
        return true;
    }

    QString newName(const char* prefix) { return QLatin1String(prefix) + QString::number(++m_names); }

    // A yes/no value where a value stands, a truth value where the server wants a condition.
    QString truth(qsizetype i, qsizetype begin, bool value) const {
        if (pg) {
            const qsizetype prev = previousSolid(i, begin);
            if (prev >= 0)
                for (const char* keyword : {"where", "and", "or", "not", "on", "having", "when"})
                    if (isWord(t[prev], keyword))
                        return value ? QStringLiteral("true") : QStringLiteral("false");
        }
        return value ? QStringLiteral("-1") : QStringLiteral("0");
    }

    qsizetype nextSolid(qsizetype i, qsizetype end) const {
        while (i < end && t[i].kind == Kind::Space)
            ++i;
        return i;
    }

    qsizetype matchingClose(qsizetype open, qsizetype end) const {
        int depth = 0;
        for (qsizetype i = open; i < end; ++i) {
            if (t[i].kind == Kind::Open)
                ++depth;
            else if (t[i].kind == Kind::Close && --depth == 0)
                return i;
        }
        throw DbError(QStringLiteral("SQL 语句中的括号不配对：%1").arg(src));
    }

    // Splits [begin, end) at top-level occurrences of a separator; returns the separator positions.
    QList<qsizetype> topLevel(qsizetype begin, qsizetype end, auto isSeparator) const {
        QList<qsizetype> at;
        for (qsizetype i = begin; i < end; ++i) {
            if (t[i].kind == Kind::Open)
                i = matchingClose(i, end);
            else if (isSeparator(i))
                at.append(i);
        }
        return at;
    }

    // A run of tokens at one parenthesis level: split into union members, each translated on its own.
    QString range(qsizetype begin, qsizetype end) {
        const bool dropLastOrder = std::exchange(m_dropFinalOrder, false);
        const auto unions = topLevel(begin, end, [&](qsizetype i) { return isWord(t[i], "union"); });
        if (unions.isEmpty())
            return member(begin, end, dropLastOrder);
        if (pg && begin == 0 && end == t.size() && !dropLastOrder)
            if (const QString tied = unionInMemberOrder(unions, end); !tied.isEmpty())
                return tied;
        QString out;
        qsizetype from = begin;
        for (qsizetype u : unions) {
            // The engine takes a limit only after the whole union: a member with its own top (and the
            // order that picks its rows) becomes a subquery.
            if (hasTop(from, u))
                out += QStringLiteral("select * from (") + member(from, u, false) +
                       (pg ? QStringLiteral(") as ") + newName("u") + QLatin1Char(' ') : QStringLiteral(") "));
            else
                out += member(from, u, true);
            out += t[u].text;
            from = u + 1;
        }
        return out + member(from, end, dropLastOrder);
    }

    // PostgreSQL: a whole statement "a union all b order by ..." ordered as SQLite orders it, where rows
    // that tie keep the order of their members (a's first). The server's sort leaves ties in any order, and
    // not the same one for a cursor and for a page read with offset; each member therefore names itself in
    // a last column, zorvane_member, which breaks the tie (the dataset does not show that column).
    // Empty where the statement is of another shape (a plain union, a top, no order).
    QString unionInMemberOrder(const QList<qsizetype>& unions, qsizetype end) {
        QList<std::pair<qsizetype, qsizetype>> parts;
        qsizetype from = 0;
        for (qsizetype u : unions) {
            const qsizetype all = nextSolid(u + 1, end);
            if (all >= end || !isWord(t[all], "all"))
                return {};
            parts.append({from, u});
            from = all + 1;
        }
        parts.append({from, end});
        const auto orders = topLevel(from, end, [&](qsizetype i) {
            const qsizetype by = nextSolid(i + 1, end);
            return isWord(t[i], "order") && by < end && isWord(t[by], "by");
        });
        if (orders.isEmpty())
            return {};
        QString out;
        for (qsizetype n = 0; n < parts.size(); ++n) {
            const auto [b, e] = parts[n];
            if (hasTop(b, e))
                return {};
            const auto froms = topLevel(b, e, [&](qsizetype i) { return isWord(t[i], "from"); });
            if (froms.isEmpty())
                return {};
            const bool last = n == parts.size() - 1;
            out += member(b, froms.first(), false).trimmed() + QStringLiteral(", %1 as zorvane_member ").arg(n) +
                   member(froms.first(), e, !last).trimmed();
            out += last ? QStringLiteral(", zorvane_member") : QStringLiteral(" union all ");
        }
        return out;
    }

    bool hasTop(qsizetype begin, qsizetype end) const {
        const qsizetype select = nextSolid(begin, end);
        if (select >= end || !isWord(t[select], "select"))
            return false;
        const qsizetype top = nextSolid(select + 1, end);
        return top < end && isWord(t[top], "top");
    }

    // One select (or any statement). A union member that is not the last loses its order clause:
    // the engine allows one order for the whole union, and the last member's order is that one.
    // A member with top keeps it even so: its order decides which rows the top takes.
    QString member(qsizetype begin, qsizetype end, bool dropOrder) {
        if (dropOrder && !hasTop(begin, end)) {
            const auto orders = topLevel(begin, end, [&](qsizetype i) {
                const qsizetype by = nextSolid(i + 1, end);
                return isWord(t[i], "order") && by < end && isWord(t[by], "by");
            });
            if (!orders.isEmpty())
                end = orders.first();
        }
        QString out;
        QString limit;
        qsizetype escapeAfter = -1; // PostgreSQL: the like pattern after which "escape ''" goes
        for (qsizetype i = begin; i < end; ++i) {
            const Token& tok = t[i];
            switch (tok.kind) {
            case Kind::Date:
                join(out, pg ? QStringLiteral("date ") + dateLiteral(tok.text) : dateLiteral(tok.text));
                break;
            case Kind::Open: {
                const qsizetype close = matchingClose(i, end);
                join(out, QLatin1Char('(') + range(i + 1, close) + QLatin1Char(')'));
                if (pg && isSubquery(i, begin, close) && !named(close, end))
                    out += QStringLiteral(" as ") + newName("q");
                i = close;
                break;
            }
            case Kind::Other:
                join(out, pg && tok.text == QLatin1String("&") ? QStringLiteral("||") : tok.text);
                break;
            case Kind::String: {
                // A constant column such as "'-1' as flag": SQLite takes the quoted number as a number in
                // arithmetic (flag * moneye); the server would keep it text, so it goes there as the number.
                static const QRegularExpression integer(QStringLiteral("^'-?\\d+'$"));
                const qsizetype next = nextSolid(i + 1, end);
                if (pg && next < end && isWord(t[next], "as") && integer.match(tok.text).hasMatch())
                    join(out, tok.text.mid(1, tok.text.size() - 2));
                else
                    join(out, tok.text);
                break;
            }
            case Kind::Word: {
                const qsizetype next = nextSolid(i + 1, end);
                if (isWord(tok, "true")) {
                    join(out, truth(i, begin, true));
                } else if (isWord(tok, "false")) {
                    join(out, truth(i, begin, false));
                } else if (pg && tok.text.startsWith(QLatin1Char('['))) {
                    QString name = tok.text.mid(1, tok.text.size() - 2);
                    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                    join(out, QLatin1Char('"') + name + QLatin1Char('"'));
                } else if (pg && isWord(tok, "like")) {
                    // SQLite's like ignores case and has no escape character unless one is named.
                    join(out, QStringLiteral("ilike"));
                    const qsizetype pattern = next;
                    if (pattern < end && (t[pattern].kind == Kind::String || t[pattern].kind == Kind::Param)) {
                        const qsizetype after = nextSolid(pattern + 1, end);
                        if (after >= end || !isWord(t[after], "escape"))
                            escapeAfter = pattern;
                    }
                } else if (pg && (isWord(tok, "year") || isWord(tok, "month") || isWord(tok, "day")) && next < end &&
                           t[next].kind == Kind::Open) {
                    const qsizetype close = matchingClose(next, end);
                    join(out, datePart(tok.text.toLower(), next, close));
                    i = close;
                } else if (isWord(tok, "delete") && next < end && t[next].text == QLatin1String("*")) {
                    out += tok.text;
                    i = next; // the space after "*" is kept
                } else if (isWord(tok, "select") && next < end && isWord(t[next], "top")) {
                    const qsizetype count = nextSolid(next + 1, end);
                    if (count >= end || t[count].kind != Kind::Number)
                        throw DbError(QStringLiteral("SQL 语句中 top 后面缺少数目：%1").arg(src));
                    limit = t[count].text;
                    out += tok.text;
                    i = count;
                } else if ((isWord(tok, "iif") || isWord(tok, "isnull")) && next < end && t[next].kind == Kind::Open) {
                    const qsizetype close = matchingClose(next, end);
                    join(out, isWord(tok, "iif") ? iif(next, close) : isNull(next, close));
                    i = close;
                } else {
                    join(out, tok.text);
                }
                break;
            }
            default:
                join(out, tok.text);
            }
            if (i == escapeAfter)
                out += QStringLiteral(" escape ''");
        }
        if (!limit.isEmpty()) {
            while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(';')))
                out.chop(1);
            out += QStringLiteral(" limit ") + limit + QLatin1Char(' ');
        }
        return out;
    }

    QList<QString> arguments(qsizetype open, qsizetype close) {
        QList<QString> args;
        qsizetype from = open + 1;
        for (qsizetype c : topLevel(open + 1, close, [&](qsizetype i) { return t[i].kind == Kind::Comma; })) {
            args.append(range(from, c));
            from = c + 1;
        }
        args.append(range(from, close));
        return args;
    }

    QString iif(qsizetype open, qsizetype close) {
        const auto a = arguments(open, close);
        if (a.size() != 3)
            throw DbError(QStringLiteral("iif 需要三个参数：%1").arg(src));
        return QStringLiteral("(case when %1 then %2 else %3 end)").arg(a[0].trimmed(), a[1].trimmed(), a[2].trimmed());
    }

    // An opening parenthesis that begins a subquery in a from clause (or a join).
    bool isSubquery(qsizetype open, qsizetype begin, qsizetype close) const {
        const qsizetype prev = previousSolid(open, begin);
        if (prev < 0 || !(isWord(t[prev], "from") || isWord(t[prev], "join")))
            return false;
        const qsizetype first = nextSolid(open + 1, close);
        return first < close && isWord(t[first], "select");
    }

    QString datePart(const QString& part, qsizetype open, qsizetype close) {
        const auto a = arguments(open, close);
        if (a.size() != 1)
            throw DbError(QStringLiteral("%1 需要一个参数：%2").arg(part, src));
        return QStringLiteral("cast(extract(%1 from cast(%2 as date)) as integer)").arg(part, a[0].trimmed());
    }

    QString isNull(qsizetype open, qsizetype close) {
        const auto a = arguments(open, close);
        if (a.size() != 1)
            throw DbError(QStringLiteral("IsNull 需要一个参数：%1").arg(src));
        return QStringLiteral("(%1 is null)").arg(a[0].trimmed());
    }

    QString dateLiteral(const QString& text) const {
        const QDate d = Format::parseDate(text);
        if (!d.isValid())
            throw DbError(QStringLiteral("“%1”不是有效的日期").arg(text));
        return QLatin1Char('\'') + Format::isoDate(d) + QLatin1Char('\'');
    }
};

} // namespace

QString translate(const QString& jet, Target target) {
    const auto tokens = tokenize(jet);
    return Translator(tokens, jet, target).run(false);
}

QString translateUnordered(const QString& jet, Target target) {
    const auto tokens = tokenize(jet);
    return Translator(tokens, jet, target).run(true);
}

Shape shape(const QString& jet, Target target) {
    const auto tokens = tokenize(jet);
    return Translator(tokens, jet, target).shape();
}

QStringList reversedOrder(const QStringList& terms) {
    QStringList out;
    for (const QString& term : terms) {
        QString t = term.trimmed();
        const qsizetype space = t.lastIndexOf(QLatin1Char(' '));
        const QString last = t.mid(space + 1);
        bool descending = false;
        if (space > 0 && last.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
            descending = true;
            t.truncate(space);
        } else if (space > 0 && last.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
            t.truncate(space);
        }
        out.append(t.trimmed() + (descending ? QStringLiteral(" asc") : QStringLiteral(" desc")));
    }
    return out;
}

QString quoted(const QString& text) {
    // The engine ends a statement's text at a NUL: refused like any other bad input, never half a statement.
    if (text.contains(QChar(0)))
        throw DbError(nulMessage());
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString sameValue(const QString& column, const QString& param, Target target) {
    // The server's "is" takes only null, true and false.
    return target == Target::Postgres ? QStringLiteral("%1 is not distinct from :%2").arg(column, param)
                                      : QStringLiteral("%1 is :%2").arg(column, param);
}

QString nulMessage() {
    return QStringLiteral("输入的文字中含有不可见的空字符，请删除后再试。");
}

} // namespace JetDialect
