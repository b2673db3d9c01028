// zorvane-cli: the bill import, an export of a period and a backup, for scripts. Works on kv.dat beside the
// executable, or on --file PATH, through the same data layer as the program (the same checks, rules, duplicate
// detection, transactions and daily backup). Exit status 0 on success; 1 with a one-line reason on stderr when
// the input is bad or anything fails, nothing stored then.
#include "Backup.h"
#include "BillImport.h"
#include "Connection.h"
#include "CsvWriter.h"
#include "DbError.h"
#include "Format.h"
#include "RecordList.h"
#include "TDM.h"
#include "Transaction.h"
#include "XlsxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

// Printed to stdout with exit 0 for --help or -h, and to stderr with exit 1 when no arguments are
// given.
const char* const Usage =
    "用法：\n"
    "  zorvane-cli [--file 数据文件] import 账单.csv --person 人员 [--kind expense|income] [--dry-run]\n"
    "  zorvane-cli [--file 数据文件] export --from 日期 --to 日期 (--csv|--xlsx) 输出文件\n"
    "  zorvane-cli [--file 数据文件] backup 输出文件\n"
    "不指定 --file 时使用程序所在文件夹中的 kv.dat。日期写作 2026-11-01。\n";

// Thrown for wrong usage. main prints its reason as one line and returns 1.
struct BadInput {
    QString reason;
};

// Options are removed as they are read, so rest() returns only what is left. Every option must be
// taken before rest() is called. Example: ["--person", "A", "b.csv"] after take("--person") gives
// "A" and leaves ["b.csv"].
class Args {
public:
    explicit Args(QStringList list) : m_list(std::move(list)) {}
    // The value after a named option, removed with it; empty when the option is not there.
    QString take(const QString& name) {
        // Only the first occurrence is taken; a second copy of the option stays in the list.
        const qsizetype at = m_list.indexOf(name);
        if (at < 0)
            return {};
        // An option standing last, with no word after it, is refused.
        if (at + 1 >= m_list.size())
            throw BadInput{QStringLiteral("%1 后面缺少值").arg(name)};
        const QString value = m_list[at + 1];
        m_list.remove(at, 2);
        return value;
    }
    // Removes every copy of the flag and reports whether there was one.
    bool flag(const QString& name) { return m_list.removeAll(name) > 0; }
    QStringList rest() const { return m_list; }

private:
    QStringList m_list;
};

void out(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

// A missing date and a date Format::parseDate cannot read are both refused, naming the option.
QDate dateArg(Args& args, const QString& name) {
    const QString text = args.take(name);
    if (text.isEmpty())
        throw BadInput{QStringLiteral("缺少 %1 日期").arg(name)};
    const QDate d = Format::parseDate(text);
    if (!d.isValid())
        throw BadInput{QStringLiteral("%1 的日期“%2”无效").arg(name, text)};
    return d;
}

void openFile(Connection& con, const QString& path) {
    // A missing file is reported with its native path before the connection is asked to open it.
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据文件不存在：%1").arg(QDir::toNativeSeparators(path)));
    con.open(path, TDM::DatabasePassword);
    // Daily backups as the program makes them, beside the file.
    con.setBackupFolder(Backup::folderFor(path));
}

int importBill(Connection& con, Args& args) {
    const QString person = args.take(QStringLiteral("--person"));
    const QString kind = args.take(QStringLiteral("--kind"));
    const bool dryRun = args.flag(QStringLiteral("--dry-run"));
    const QStringList rest = args.rest();
    // The options are taken first, so exactly one word, the bill file, must remain.
    if (rest.size() != 1)
        throw BadInput{QStringLiteral("请给出一个账单文件")};
    if (person.trimmed().isEmpty())
        throw BadInput{QStringLiteral("请用 --person 指定人员")};
    if (!kind.isEmpty() && kind != u"expense" && kind != u"income")
        throw BadInput{QStringLiteral("--kind 只能是 expense 或 income")};
    // The read-only check applies only when storing, so a dry run still works on a read-only file.
    if (!dryRun && con.isReadOnly())
        throw DbError(Connection::readOnlyMessage());

    const BillImport::Table table = BillImport::readFile(rest[0]);
    const BillImport::Mapping mapping = BillImport::detect(table.header);
    // The file must have a recognised header and a mapping usable for import; otherwise nothing is
    // planned.
    if (!table.recognised || !mapping.usable())
        throw BadInput{QStringLiteral("账单文件中没有找到可识别的表头（需要“交易时间”“金额”等列名）")};
    BillImport::Options options;
    options.person = person.trimmed();
    if (!kind.isEmpty()) {
        // With --kind given, onlyKind is set together with the kind.
        options.kind = kind == u"income" ? Codes::Kind::Income : Codes::Kind::Expense;
        options.onlyKind = true;
    }
    // The rows are checked against the file and stored under one write lock: another copy cannot add the same
    // bill between the check and the import.
    std::unique_ptr<Transaction> tx;
    if (!dryRun)
        tx = std::make_unique<Transaction>(con);
    const QList<BillImport::Row> rows = BillImport::plan(con, table, mapping, options);
    const QStringList problems = BillImport::problems(rows);
    // Problems are listed on stderr one per line; the other rows still go on.
    for (const QString& p : problems)
        std::fputs(qPrintable(QStringLiteral("跳过 %1\n").arg(p)), stderr);
    if (dryRun) {
        out(QStringLiteral("（试运行，未保存）") + BillImport::tally(rows).text());
        return 0;
    }
    const BillImport::Summary s = BillImport::import(con, rows, options);
    // The commit follows only a successful import. An exception from import skips it and reaches
    // main.
    tx->commit();
    out(s.text());
    return 0;
}

int exportRecords(Connection& con, Args& args) {
    const QDate from = dateArg(args, QStringLiteral("--from"));
    const QDate to = dateArg(args, QStringLiteral("--to"));
    const bool csv = args.flag(QStringLiteral("--csv"));
    const bool xlsx = args.flag(QStringLiteral("--xlsx"));
    const QStringList rest = args.rest();
    // Equal flags mean both or neither were given; exactly one is accepted.
    if (csv == xlsx)
        throw BadInput{QStringLiteral("请指定 --csv 或 --xlsx 之一")};
    if (rest.size() != 1)
        throw BadInput{QStringLiteral("请给出一个输出文件")};
    // Equal dates are allowed and export a single day.
    if (from > to)
        throw BadInput{QStringLiteral("开始日期晚于结束日期")};
    const QList<QVariantList> rows = RecordList::between(con, from, to);
    double total = 0;
    QList<QVariantList> numbered;
    // Index 6 of a record row is summed as the amount. Each row gets an empty first cell for the
    // 序号 column, which the RowNumber kind fills. Example: rows with amounts 12.5 and 7.5 give a
    // footer of 合计, the period and 20 under 金额.
    for (const QVariantList& r : rows) {
        total += r.value(6).toDouble();
        numbered << (QVariantList{QVariant()} + r);
    }
    using K = ExcelColumn::Kind;
    const ExcelSheet sheet = ExcelSheet::fromRows(
        {{QStringLiteral("序号"), K::RowNumber},
         {QStringLiteral("日期"), K::Date},
         {QStringLiteral("收支"), K::Text},
         {QStringLiteral("人员"), K::Text},
         {QStringLiteral("方式"), K::Text},
         {QStringLiteral("类别"), K::Text},
         {QStringLiteral("项目"), K::Text},
         {QStringLiteral("金额（元）"), K::Amount},
         {QStringLiteral("备注"), K::Text}},
        numbered,
        {QStringLiteral("合计"), QStringLiteral("%1 至 %2").arg(Format::dateText(from), Format::dateText(to)),
         QString(), QString(), QString(), QString(), QString(), total, QString()});
    if (xlsx) {
        // Only the xlsx file is checked for size, before anything is written; the CSV file has no
        // such check.
        const QString problem = XlsxWriter::sizeProblem(sheet);
        if (!problem.isEmpty())
            throw DbError(problem);
        XlsxWriter::write(rest[0], sheet);
    } else {
        CsvWriter::write(rest[0], sheet);
    }
    out(QStringLiteral("已导出 %1 条记录到 %2").arg(rows.size()).arg(QDir::toNativeSeparators(rest[0])));
    return 0;
}

int backup(Connection& con, Args& args) {
    const QStringList rest = args.rest();
    // The copy goes to exactly one output path.
    if (rest.size() != 1)
        throw BadInput{QStringLiteral("请给出一个备份文件")};
    con.backupTo(rest[0]);
    out(QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(rest[0])));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList list = app.arguments().mid(1);
    // Help is checked before any other parsing, so it wins wherever it stands.
    if (list.isEmpty() || list.contains(QStringLiteral("--help")) || list.contains(QStringLiteral("-h"))) {
        std::fputs(Usage, list.isEmpty() ? stderr : stdout);
        return list.isEmpty() ? 1 : 0;
    }
    try {
        Args args(list);
        // --file is taken from the whole list, so it may stand before or after the command.
        QString file = args.take(QStringLiteral("--file"));
        if (file.isEmpty())
            file = TDM::databasePath();
        QStringList rest = args.rest();
        if (rest.isEmpty())
            throw BadInput{QStringLiteral("缺少命令（import、export 或 backup）")};
        // The command is the first word left, and the remaining words form that command's own
        // Args. The file is opened only after the command is known.
        const QString command = rest.takeFirst();
        if (command != u"import" && command != u"export" && command != u"backup")
            throw BadInput{QStringLiteral("未知的命令“%1”").arg(command)};
        Args commandArgs(rest);
        Connection con;
        openFile(con, file);
        int rc = 0;
        if (command == u"import")
            rc = importBill(con, commandArgs);
        else if (command == u"export")
            rc = exportRecords(con, commandArgs);
        else
            rc = backup(con, commandArgs);
        // The daily backup set up in openFile is waited for before the file closes.
        con.waitForBackup();
        con.close();
        return rc;
    } catch (const BadInput& e) {
        std::fputs(qPrintable(QStringLiteral("zorvane-cli: %1\n").arg(e.reason)), stderr);
    } catch (const DbError& e) {
        // simplified() turns a message of several lines into the one line the tool promises.
        std::fputs(qPrintable(QStringLiteral("zorvane-cli: %1\n").arg(e.message().simplified())), stderr);
    } catch (const std::exception& e) {
        std::fputs(qPrintable(QStringLiteral("zorvane-cli: %1\n").arg(QString::fromLocal8Bit(e.what()))), stderr);
    }
    return 1;
}
