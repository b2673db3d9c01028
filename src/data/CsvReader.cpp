#include "CsvReader.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace CsvReader {
namespace {

QString fromGbk(const QByteArray& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes); // no converter on the system: still some text, never a crash
    QString out;
    out.resize(bytes.size() + 1); // no GBK character gives more UTF-16 units than it has bytes
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* dst = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 2)
            break;
        // An invalid or cut-off sequence: one replacement character for its first byte, then go on.
        const char16_t replacement = 0xFFFD;
        std::memcpy(dst, &replacement, 2);
        dst += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.resize((dst - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

} // namespace

QString decode(const QByteArray& bytes, Encoding* found) {
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        if (found)
            *found = Encoding::Utf8;
        return text;
    }
    if (found)
        *found = Encoding::Gbk;
    return fromGbk(bytes);
}

QList<Record> parse(QStringView text) {
    QList<Record> records;
    Record rec;
    QString field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // this field had quotes: its blanks are its own
    bool any = false;       // the record has begun
    int line = 1;
    rec.line = 1;
    const auto endField = [&] {
        rec.fields << (wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records << rec;
        rec = Record{};
        any = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!any) {
            rec.line = line;
            any = true;
        }
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            field.clear();
        } else if (c == u',') {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRecord();
        } else if (!(wasQuoted && c.isSpace())) {
            field += c; // a quote inside an unquoted field, or text after a closing quote, is kept as text
        }
    }
    if (any)
        endRecord();
    return records;
}

} // namespace CsvReader
