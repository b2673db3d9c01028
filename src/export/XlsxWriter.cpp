#include "XlsxWriter.h"

#include "DbError.h"
#include "FileErrors.h"
#include "Format.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace XlsxWriter {
namespace {

constexpr qint64 ProgressStep = 256;
constexpr qint64 WidthSample = 20000; // rows measured for the column widths; later rows rarely differ
constexpr double MinWidth = 6;
constexpr double MaxWidth = 60;

// The user's reason first, the system's text as the detail; an existing file stays as it was.
DbError cannotWrite(const QString& path, QFileDevice::FileError error, const QString& systemText) {
    QString message = QStringLiteral("无法保存文件“%1”：%2。")
                          .arg(QDir::toNativeSeparators(path), FileErrors::reason(path, error, systemText));
    if (QFileInfo::exists(path))
        message += QStringLiteral("原有的文件没有改变。");
    return DbError(message, systemText);
}

// The text a cell shows, for measuring its column.
QString shownText(ExcelColumn::Kind kind, const QVariant& v, qint64 row) {
    switch (kind) {
    case ExcelColumn::Kind::RowNumber:
        return QString::number(row + 1);
    case ExcelColumn::Kind::Date:
        return QStringLiteral("2000-01-01");
    case ExcelColumn::Kind::Amount:
        return v.isNull() ? QString() : Format::money(v.toDouble());
    default:
        return v.toString();
    }
}

QByteArray columnLetters(int column) {
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters;
}

// Deletes the workbook unless it was closed: a cancel or a failure after workbook_new.
struct WorkbookGuard {
    lxw_workbook* wb;
    ~WorkbookGuard() {
        if (wb) {
            // Closing is the only way to free it; what it writes goes to the temporary file, removed after.
            workbook_close(wb);
        }
    }
};

} // namespace

double textWidth(const QString& text) {
    double w = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue;
        w += c.unicode() >= 0x1100 ? 2 : 1;
    }
    return w;
}

QString sizeProblem(const ExcelSheet& sheet) {
    if (sheet.rowCount > MaxRecords)
        return QStringLiteral("查询结果超过 %1 行，一张 Excel 工作表放不下，无法导出。请缩小查询范围后再导出。")
            .arg(MaxRecords);
    if (sheet.columns.size() > MaxColumns)
        return QStringLiteral("表格超过 %1 列，一张 Excel 工作表放不下，无法导出。").arg(MaxColumns);
    return {};
}

Result write(const QString& path, const ExcelSheet& sheet, const Progress& progress) {
    const QString problem = sizeProblem(sheet);
    if (!problem.isEmpty())
        throw DbError(problem);
    const QFileInfo target(path);
    // The temporary file lies in the target's own folder, so the final rename never crosses file systems.
    QTemporaryFile temp(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temp.open())
        throw cannotWrite(path, QFileDevice::OpenError, temp.errorString());
    const QString tempPath = temp.fileName();
    temp.close(); // libxlsxwriter opens the file by its name; QTemporaryFile removes it at the end unless renamed
    // A temporary file is private to its owner; the export is an ordinary document.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);

    // Constant memory: each row goes to the file as it is written, so a million rows do not stay in memory.
    // The library's own scratch files go to the target's folder as well, never to the program's.
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(tempPath).constData(), &options);
    if (!wb)
        throw cannotWrite(path, QFileDevice::OpenError, QStringLiteral("workbook_new failed"));
    WorkbookGuard guard{wb};
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");

    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* yuan = workbook_add_format(wb);
    format_set_num_format(yuan, "\"\xEF\xBF\xA5\"#,##0.00"); // "￥"#,##0.00, as the grids show amounts
    lxw_format* yuanBold = workbook_add_format(wb);
    format_set_num_format(yuanBold, "\"\xEF\xBF\xA5\"#,##0.00");
    format_set_bold(yuanBold);

    const int columns = int(sheet.columns.size());
    // Column widths from the titles, the footer and the first rows' texts.
    std::vector<double> widths(size_t(columns), MinWidth);
    auto widen = [&](int c, const QString& text) {
        widths[size_t(c)] = std::max(widths[size_t(c)], textWidth(text) + 2);
    };
    for (int c = 0; c < columns; ++c) {
        widen(c, sheet.columns[c].title);
        const QVariant f = sheet.footer.value(c);
        widen(c, Format::isNumber(f) ? Format::money(f.toDouble()) : f.toString());
    }
    for (qint64 r = 0; r < std::min(sheet.rowCount, WidthSample); ++r)
        for (int c = 0; c < columns; ++c) {
            const ExcelColumn::Kind kind = sheet.columns[c].kind;
            widen(c, shownText(kind, kind == ExcelColumn::Kind::RowNumber ? QVariant() : sheet.cell(r, c), r));
        }
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)], MaxWidth), nullptr);
    worksheet_freeze_panes(ws, 1, 0);

    for (int c = 0; c < columns; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), sheet.columns[c].title.toUtf8().constData(), bold);
    for (qint64 r = 0; r < sheet.rowCount; ++r) {
        if (progress && r % ProgressStep == 0 && !progress(r, sheet.rowCount))
            return Result::Cancelled;
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < columns; ++c) {
            const ExcelColumn::Kind kind = sheet.columns[c].kind;
            const auto col = lxw_col_t(c);
            if (kind == ExcelColumn::Kind::RowNumber) {
                worksheet_write_number(ws, row, col, double(r + 1), nullptr);
                continue;
            }
            const QVariant v = sheet.cell(r, c);
            if (v.isNull())
                continue;
            bool ok = false;
            if (kind == ExcelColumn::Kind::Amount || kind == ExcelColumn::Kind::Integer) {
                const double d = v.toDouble(&ok);
                if (ok && std::isfinite(d)) {
                    worksheet_write_number(ws, row, col, d, kind == ExcelColumn::Kind::Amount ? yuan : nullptr);
                    continue;
                }
            } else if (kind == ExcelColumn::Kind::Date && v.typeId() == QMetaType::QDate && v.toDate().isValid()) {
                const QDate d = v.toDate();
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, row, col, &dt, dateFormat);
                continue;
            }
            const QString text = v.typeId() == QMetaType::QDate ? Format::isoDate(v.toDate()) : v.toString();
            if (!text.isEmpty())
                worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr);
        }
    }
    // The footer: sums as formulas over the records, their values stored beside them.
    const auto footerRow = lxw_row_t(sheet.rowCount + 1);
    for (int c = 0; c < columns; ++c) {
        const QVariant f = sheet.footer.value(c);
        const auto col = lxw_col_t(c);
        if (Format::isNumber(f) && std::isfinite(f.toDouble())) {
            const QByteArray letters = columnLetters(c);
            const double value = Format::bankersRound(f.toDouble(), 4);
            if (sheet.rowCount > 0) {
                const QByteArray formula =
                    "=SUM(" + letters + "2:" + letters + QByteArray::number(sheet.rowCount + 1) + ")";
                worksheet_write_formula_num(ws, footerRow, col, formula.constData(), yuanBold, value);
            } else {
                worksheet_write_number(ws, footerRow, col, value, yuanBold);
            }
        } else if (!f.toString().isEmpty()) {
            worksheet_write_string(ws, footerRow, col, f.toString().toUtf8().constData(), bold);
        }
    }
    if (progress && !progress(sheet.rowCount, sheet.rowCount))
        return Result::Cancelled;

    guard.wb = nullptr;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        throw cannotWrite(path, QFileDevice::WriteError, QString::fromUtf8(lxw_strerror(err)));
    }
    // rename(2) replaces an existing file in one step: readers see the old file or the new one, never a part.
    if (std::rename(QFile::encodeName(tempPath).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        throw cannotWrite(path, QFileDevice::RenameError, QString::fromLocal8Bit(std::strerror(errno)));
    }
    temp.setAutoRemove(false);
    return Result::Written;
}

} // namespace XlsxWriter
