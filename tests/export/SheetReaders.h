#pragma once

// Two independent readers of the exported files: xlrd (python3-xlrd through /usr/bin/python3) and LibreOffice
// (soffice converting to CSV). A reader that is missing or fails makes the test fail, never pass unread.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

// The rows of the file's only sheet as xlrd reads them: one string per row, cells "type:value" joined by "|".
// Types are xlrd's: 0 empty, 1 text, 2 number.
inline QStringList readWithXlrd(const QString& path) {
    static const char* script = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    rows.append('|'.join('%d:%s' % (c.ctype, c.value if c.ctype != 2 else repr(c.value)) for c in sheet.row(r)))
print(json.dumps(rows))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        QTest::qFail(qPrintable("xlrd could not read the file (is python3-xlrd installed?): " +
                                QString::fromUtf8(p.readAllStandardError()) + p.errorString()),
                     __FILE__, __LINE__);
        return {QStringLiteral("xlrd failed")};
    }
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        out << v.toString();
    return out;
}

// CSV text as rows of cells joined by "|", without the quotes.
inline QStringList csvRows(const QString& text) {
    QStringList rows;
    QString row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row += cell + '|';
            cell.clear();
        } else if (c == '\n') {
            rows << row + cell;
            row.clear();
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    if (!row.isEmpty() || !cell.isEmpty())
        rows << row + cell;
    return rows;
}

// The rows of each file's first sheet as LibreOffice Calc converts them to CSV (UTF-8), one string per row, cells
// joined by "|" as Calc shows them. Calc leaves out trailing rows without content. One start of Calc reads all
// the files (a start takes seconds); their base names must differ.
inline QList<QStringList> readWithLibreOffice(const QStringList& paths) {
    QTemporaryDir out;
    QProcess p;
    // A profile of its own, so that runs at the same time never share one.
    p.start(QStringLiteral("soffice"),
            QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(out.filePath("profile")).toString(),
                        "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir",
                        out.path()} +
                paths);
    const bool ran = p.waitForFinished(600000) && p.exitCode() == 0;
    QList<QStringList> sheets;
    for (const QString& path : paths) {
        QFile f(out.filePath(QFileInfo(path).completeBaseName() + ".csv"));
        if (!ran || !f.open(QIODevice::ReadOnly)) {
            QTest::qFail(qPrintable("LibreOffice could not read " + path + " (is libreoffice-calc-nogui installed?): " +
                                    QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput()) +
                                    p.errorString()),
                         __FILE__, __LINE__);
            sheets.append({QStringLiteral("LibreOffice failed")});
            continue;
        }
        sheets.append(csvRows(QString::fromUtf8(f.readAll())));
    }
    return sheets;
}

inline QStringList readWithLibreOffice(const QString& path) {
    return readWithLibreOffice(QStringList{path}).value(0);
}
