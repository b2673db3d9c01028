#pragma once

// What the fuzz targets share: a property check that stops the run with the input kept, and a reading of
// SQL text as the engine (SQLite) reads it.
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property: says which and aborts, so libFuzzer writes the input to a crash-* file.
#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property failed: %s\n", #cond);                                                      \
            std::fprintf(stderr, "%s\n", qPrintable(QString(__VA_ARGS__)));                                            \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline QString fuzzText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// SQL text as the engine's tokenizer sees it: its string literals in order, and whether anything is read
// as a comment ("--", "/*") or as a blob where the translator meant a word and a literal ("x'41'").
struct SqlReading {
    QList<QString> literals;
    qsizetype comment = -1;
    qsizetype glued = -1;
    bool unterminated = false;
};

inline SqlReading readSql(const QString& sql) {
    SqlReading r;
    const qsizetype n = sql.size();
    // The end of a quoted run starting at i (quote doubled inside), or -1.
    const auto quotedEnd = [&](qsizetype i, QChar q) -> qsizetype {
        for (qsizetype j = i + 1; j < n; ++j) {
            if (sql[j] == q) {
                if (j + 1 < n && sql[j + 1] == q) {
                    ++j;
                    continue;
                }
                return j;
            }
        }
        return -1;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const qsizetype e = quotedEnd(i, c);
            if (e < 0) {
                r.unterminated = true;
                return r;
            }
            if (c == QLatin1Char('\'')) {
                // x'..' (a lone x or X right before the quote) is a blob, not text.
                const auto wordChar = [&](qsizetype k) {
                    return k >= 0 && (sql[k].isLetterOrNumber() || sql[k] == QLatin1Char('_'));
                };
                if (i > 0 && (sql[i - 1] == QLatin1Char('x') || sql[i - 1] == QLatin1Char('X')) && !wordChar(i - 2) &&
                    r.glued < 0)
                    r.glued = i;
                QString v = sql.mid(i + 1, e - i - 1);
                v.replace(QStringLiteral("''"), QStringLiteral("'"));
                r.literals.append(v);
            }
            i = e;
        } else if (c == QLatin1Char('[')) {
            const qsizetype e = sql.indexOf(QLatin1Char(']'), i + 1);
            if (e < 0) {
                r.unterminated = true;
                return r;
            }
            i = e;
        } else if (i + 1 < n && ((c == QLatin1Char('-') && sql[i + 1] == QLatin1Char('-')) ||
                                 (c == QLatin1Char('/') && sql[i + 1] == QLatin1Char('*')))) {
            if (r.comment < 0)
                r.comment = i;
        }
    }
    return r;
}
