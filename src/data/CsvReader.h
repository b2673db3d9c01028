#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads CSV text as spreadsheet programs and payment apps write it: fields separated by commas, quoted with
// double quotes (a quote doubled inside), quoted fields spanning line breaks, CRLF or LF line ends, blanks
// around unquoted fields trimmed (bill exports pad their fields with tabs and spaces). Never fails: any text
// is read as some records.
namespace CsvReader {

struct Record {
    int line = 0; // the line of the file the record starts on, from 1
    QStringList fields;
};

enum class Encoding { Utf8, Gbk };

// UTF-8 (with or without a byte-order mark) when the bytes are valid UTF-8, else GBK (GB18030, its
// superset, through the system's iconv). The mark is dropped.
QString decode(const QByteArray& bytes, Encoding* found = nullptr);

QList<Record> parse(QStringView text);

} // namespace CsvReader
