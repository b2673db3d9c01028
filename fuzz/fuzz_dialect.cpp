// The Jet-to-SQLite translator on any text. Besides not crashing, the translation must leave the engine
// nothing the Jet text did not say: no NUL (the engine would end the statement there), no comment, and no
// string literal that was not one of the Jet text's (two literals run together read as one).
#include "DbError.h"
#include "Format.h"
#include "FuzzCheck.h"
#include "JetDialect.h"

#include <QHash>

namespace {

// The string literals of Jet text as the translator's tokenizer finds them; a date literal counts as the
// ISO text it becomes.
QList<QString> jetLiterals(const QString& s) {
    QList<QString> out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        v += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                v += s[j];
            }
            out.append(v);
            i = j;
        } else if (c == QLatin1Char('#') || c == QLatin1Char('[')) {
            const qsizetype e = s.indexOf(c == QLatin1Char('#') ? QLatin1Char('#') : QLatin1Char(']'), i + 1);
            if (e < 0)
                break;
            if (c == QLatin1Char('#'))
                out.append(Format::isoDate(Format::parseDate(s.mid(i + 1, e - i - 1))));
            i = e;
        }
    }
    return out;
}

void check(const QString& jet, const QString& sql) {
    FUZZ_CHECK(!sql.contains(QChar(0)), sql);
    const SqlReading r = readSql(sql);
    FUZZ_CHECK(!r.unterminated, sql);
    FUZZ_CHECK(r.comment < 0, jet + QStringLiteral("\n->\n") + sql);
    FUZZ_CHECK(r.glued < 0, jet + QStringLiteral("\n->\n") + sql);
    QHash<QString, int> left;
    for (const QString& v : jetLiterals(jet))
        ++left[v];
    for (const QString& v : r.literals)
        FUZZ_CHECK(--left[v] >= 0, jet + QStringLiteral("\n->\n") + sql + QStringLiteral("\nliteral: ") + v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString jet = fuzzText(data, size);
    for (const bool unordered : {false, true}) {
        QString sql;
        try {
            sql = unordered ? JetDialect::translateUnordered(jet) : JetDialect::translate(jet);
        } catch (const DbError& e) {
            // Refused text is fine; a text with a NUL must be refused as such.
            if (jet.contains(QChar(0)))
                FUZZ_CHECK(e.message() == JetDialect::nulMessage(), e.message());
            return 0;
        }
        FUZZ_CHECK(!jet.contains(QChar(0)), sql);
        check(jet, sql);
    }
    // The PostgreSQL target on the same text: it adds literals of its own (escape ''), so only that it
    // ends without a crash and never lets a NUL through.
    try {
        const QString pg = JetDialect::translate(jet, JetDialect::Target::Postgres);
        FUZZ_CHECK(!pg.contains(QChar(0)), pg);
    } catch (const DbError&) {
    }
    return 0;
}
