// The bill reader's CSV parser and decoder. Any bytes decode (UTF-8 or GBK) and parse without a crash; the
// records start on increasing lines within the text; and records written back field by field as the CSV
// writer quotes them parse to the same fields (fields without blanks at their ends, which unquoted fields lose).
#include "CsvReader.h"
#include "CsvWriter.h"
#include "FuzzCheck.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = CsvReader::decode(bytes);
    const QList<CsvReader::Record> records = CsvReader::parse(text);
    const qsizetype lines = text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1;
    int last = 0;
    for (const CsvReader::Record& r : records) {
        FUZZ_CHECK(r.line > last && r.line <= lines, QString::number(r.line));
        FUZZ_CHECK(!r.fields.isEmpty(), text);
        last = r.line;
    }
    QByteArray written;
    QList<QStringList> expected;
    for (const CsvReader::Record& r : records) {
        QStringList fields;
        for (const QString& f : r.fields)
            fields << (f.trimmed() == f ? f : f.trimmed());
        QByteArrayList out;
        for (const QString& f : fields)
            out << CsvWriter::field(f);
        written += out.join(',') + "\r\n";
        expected << fields;
    }
    // Read back as written: a byte-order mark at the start is the first field's text here, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString writtenText = utf8.decode(written);
    const QList<CsvReader::Record> back = CsvReader::parse(writtenText);
    FUZZ_CHECK(back.size() == expected.size(), text);
    for (qsizetype i = 0; i < back.size(); ++i)
        FUZZ_CHECK(back[i].fields == expected[i], text + QStringLiteral(" / ") + QString::fromUtf8(written));
    return 0;
}
