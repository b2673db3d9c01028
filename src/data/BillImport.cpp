/*
 * Turns a bill exported from a payment app or bank into income and expense records. read or
 * readFile decodes the bytes, drops empty records and finds the header row; detect maps header
 * names to fields. plan then turns each later record into a Row with date, amount, kind, note,
 * payment method and a skip reason, checking duplicates against what the file already holds. After
 * the user edits rules, applyRules re-chooses categories. import writes the chosen rows and their
 * transaction numbers in one transaction, and tally and Summary::text report the counts.
 */
#include "BillImport.h"

#include "BillRules.h"
#include "Connection.h"
#include "DbError.h"
#include "Format.h"
#include "Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace BillImport {
namespace {

// Only the first this many non-blank records are tried as a known bill's header; past them read
// falls back to guessing the header by record width.
constexpr int HeaderSearch = 100; // summary lines before the header: a few dozen at most
// Notes are clipped to this many UTF-16 units by clip.
constexpr int NoteWidth = 255;
// The limit for a record's payment method (clipped) and for the person (rejected when longer).
constexpr int NameWidth = 50;

// The names a field's column goes by in the bills of the payment apps and of banks.
const QList<QStringList>& aliases() {
    // One list per field, in the order of Field, because detect indexes it with the field's
    // number. Names are written in the form normalName gives, so a header's "金额（元）" matches
    // "金额(元)".
    static const QList<QStringList> names = {
        {"交易时间", "交易创建时间", "付款时间", "时间", "日期", "交易日期", "记账日期"},
        {"交易类型", "交易分类", "类型", "分类"},
        {"交易对方", "对方", "对方名称", "商户名称", "收款方"},
        {"商品", "商品说明", "商品名称", "摘要", "说明"},
        {"收/支", "收支", "收/支类型", "收支类型"},
        {"金额(元)", "金额", "交易金额", "金额(人民币)"},
        {"支付方式", "收/付款方式", "付款方式", "收付款方式"},
        {"当前状态", "交易状态", "状态"},
        {"交易单号", "交易订单号", "交易号", "订单号", "流水号"},
        {"备注"},
    };
    return names;
}

// A known bill: it is recognised when the header holds every name in needs. It only names the
// bill; the columns still come from the aliases.
struct Preset {
    QString name;
    QStringList needs; // every one of these names is in the header
};

const QList<Preset>& presets() {
    // The first preset whose names are all present wins, so the order of the list decides between
    // them.
    static const QList<Preset> list = {
        {"微信支付",
         {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号"}},
        {"支付宝",
         {"交易时间", "交易分类", "交易对方", "商品说明", "收/支", "金额", "收/付款方式", "交易状态", "交易订单号"}},
    };
    return list;
}

// Header names as compared: blanks gone, full-width brackets and slash as ASCII ones.
QString normalName(QString name) {
    // Spaces and ideographic spaces are removed anywhere in the name, not just at the ends;
    // trimmed then removes any other whitespace left at the ends.
    name.remove(QLatin1Char(' '));
    name.remove(QChar(0x3000));
    name.replace(QChar(0xFF08), QLatin1Char('(')).replace(QChar(0xFF09), QLatin1Char(')'));
    name.replace(QChar(0xFF0F), QLatin1Char('/'));
    return name.trimmed();
}

// A bill's placeholder for "nothing here".
bool blank(const QString& text) {
    // Used for counterparty, goods, notes, methods and transaction numbers, so a "/" there counts
    // as missing everywhere.
    return text.isEmpty() || text == QLatin1String("/");
}

QString field(const QStringList& fields, int column) {
    // An unmapped column (negative) and a column past the end of a short record both give an empty
    // string.
    return column >= 0 ? fields.value(column).trimmed() : QString();
}

int knownColumns(const Mapping& m) {
    // Counts mapped fields; read needs at least 3 before it trusts a header as a known bill's.
    return int(std::count_if(m.column.begin(), m.column.end(), [](int c) { return c >= 0; }));
}

std::optional<double> readAmount(QString text) {
    // Currency signs and "元" are removed before parsing. The absolute value is kept: whether a row
    // is income or expense comes from the direction column or the options, never from the amount's
    // sign.
    for (const char16_t sign : {u'¥', u'￥', u'元'})
        text.remove(QChar(sign));
    const auto v = Format::parseAmount(text.trimmed());
    if (!v)
        return v;
    return std::abs(*v);
}

// Cuts at width UTF-16 units, but one earlier when the cut would split a surrogate pair. With
// width 255 and a high surrogate at index 254, only 254 units are kept.
QString clip(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    qsizetype end = width;
    if (text[end - 1].isHighSurrogate())
        --end;
    return text.left(end);
}

QString kindText(Codes::Kind kind) {
    return kind == Codes::Kind::Expense ? QStringLiteral("expense") : QStringLiteral("income");
}

QString noteOf(const Row& r) {
    // Counterparty, goods and the bill's note in that order, each left out when blank or equal to
    // one already taken. Counterparty "Shop", goods "Shop" and note "/" give just "Shop".
    QStringList parts;
    for (const QString& p : {r.counterparty, r.goods, r.billNote})
        if (!blank(p) && !parts.contains(p))
            parts << p;
    return clip(parts.join(QLatin1Char(' ')), NoteWidth);
}

// Rules for the rows the user has not fixed.
void chooseByRules(const QList<BillRules::Rule>& rules, Row& r) {
    // Rows the user has fixed keep their choice.
    if (r.fixed)
        return;
    if (const BillRules::Rule* rule = BillRules::match(rules, r.kind, r.counterparty, r.goods)) {
        r.category = rule->category;
        r.item = rule->item;
        r.ruleFrom = rule->pattern;
    } else {
        r.category.clear();
        r.item.clear();
        r.ruleFrom.clear();
    }
}

// What the file holds already: every imported transaction number, and the records of the bill's days by
// kind, day and amount in cents, with their notes.
struct Stored {
    // Lower-cased, so transaction numbers compare without regard to case.
    QSet<QString> txNos;
    QHash<QString, QStringList> notes;

    // The amount is rounded to cents so float noise does not split equal amounts: 12.5 gives 1250.
    static QString key(Codes::Kind kind, const QDate& date, double amount) {
        return QStringLiteral("%1|%2|%3").arg(int(kind)).arg(Format::isoDate(date)).arg(qRound64(amount * 100));
    }

    // Every transaction number ever imported is loaded, but records only for the bill's date
    // range. With no valid date in the bill, no records are loaded and matches never finds one.
    void load(Connection& con, const QDate& from, const QDate& to) {
        Statement st = con.prepareNative(QStringLiteral("select txno from billimported"));
        while (st.step())
            txNos.insert(st.text(0).toLower());
        if (!from.isValid())
            return;
        for (const Codes::Kind kind : {Codes::Kind::Expense, Codes::Kind::Income}) {
            Statement r = con.prepareNative(
                QStringLiteral("select datee, moneye, coalesce(beizhu, '') from %1 where datee between :p1 and :p2")
                    .arg(kind == Codes::Kind::Expense ? QStringLiteral("expenses") : QStringLiteral("sincome")));
            r.bind(1, Format::isoDate(from));
            r.bind(2, Format::isoDate(to));
            while (r.step())
                notes[key(kind, QDate::fromString(r.text(0), Qt::ISODate), r.real(1))] << r.text(2);
        }
    }

    // A row duplicates a stored record of the same kind, day and cents when a stored note equals
    // its note ignoring case, or contains its counterparty. When there is no counterparty,
    // containing its goods is enough.
    bool matches(const Row& row) const {
        const auto it = notes.constFind(key(row.kind, row.date, row.amount));
        if (it == notes.cend())
            return false;
        for (const QString& stored : *it) {
            if (stored.compare(row.note, Qt::CaseInsensitive) == 0)
                return true;
            if (!blank(row.counterparty) && stored.contains(row.counterparty, Qt::CaseInsensitive))
                return true;
            if (blank(row.counterparty) && !blank(row.goods) && stored.contains(row.goods, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
};

} // namespace

// Labels in the order of Field; a number outside the list gives an empty string.
QString fieldLabel(Field f) {
    static const QStringList labels = {"交易时间", "交易类型", "交易对方", "商品",     "收/支",
                                       "金额",     "支付方式", "交易状态", "交易单号", "备注"};
    return labels.value(int(f));
}

bool Mapping::usable() const {
    // Time and amount are the least a row needs; plan and read both refuse a mapping without them.
    return (*this)[Field::Time] >= 0 && (*this)[Field::Amount] >= 0;
}

QString skipLabel(Skip s) {
    switch (s) {
    case Skip::None:
        return {};
    case Skip::NotIncomeOrExpense:
        return QStringLiteral("非收入或支出");
    case Skip::OtherKind:
        return QStringLiteral("不是所选的收支类别");
    case Skip::Duplicate:
        return QStringLiteral("重复");
    case Skip::Unreadable:
        return QStringLiteral("无法识别");
    }
    return {};
}

// Each raw header name is normalised first, so columns are found by their normal form while the
// Table keeps the names as written.
Mapping detect(const QStringList& header) {
    QStringList names;
    for (const QString& h : header)
        names << normalName(h);
    Mapping m;
    for (const Preset& p : presets()) {
        if (std::all_of(p.needs.begin(), p.needs.end(), [&](const QString& n) { return names.contains(n); })) {
            m.preset = p.name;
            break;
        }
    }
    // Each field takes the first of its names that the header has, so that "金额(元)" wins over a later "金额".
    for (int f = 0; f < FieldCount; ++f) {
        for (const QString& alias : aliases()[f]) {
            const int at = int(names.indexOf(alias));
            if (at >= 0 && std::find(m.column.begin(), m.column.end(), at) == m.column.end()) {
                m.column[size_t(f)] = at;
                break;
            }
        }
    }
    return m;
}

Table read(const QByteArray& bytes) {
    Table t;
    // decode reports the encoding it chose in t.encoding. Records with every field empty are
    // removed before the header search, so indexes below count only non-blank records.
    const QString text = CsvReader::decode(bytes, &t.encoding);
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("账单文件是空的。"));
    QList<CsvReader::Record> records = CsvReader::parse(text);
    const auto isBlank = [](const CsvReader::Record& r) {
        return std::all_of(r.fields.begin(), r.fields.end(), [](const QString& f) { return f.isEmpty(); });
    };
    records.removeIf(isBlank);
    // A header with the names of a known bill's columns.
    for (int i = 0; i < std::min<int>(int(records.size()), HeaderSearch) && t.headerIndex < 0; ++i) {
        const Mapping m = detect(records[i].fields);
        if (m.usable() && knownColumns(m) >= 3) {
            t.headerIndex = i;
            t.recognised = true;
        }
    }
    if (t.headerIndex < 0) {
        // Otherwise the first record as wide as most: summary lines above a table are narrower.
        QHash<int, int> widths;
        for (const CsvReader::Record& r : records)
            if (r.fields.size() >= 2)
                ++widths[int(r.fields.size())];
        int common = 0;
        // The most frequent width among records of two or more fields, a tie going to the wider.
        // Widths {2: 3 records, 9: 40 records} give 9, and the first 9-field record becomes the
        // header.
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (common == 0 || it.value() > widths.value(common) ||
                (it.value() == widths.value(common) && it.key() > common))
                common = it.key();
        for (int i = 0; i < records.size() && t.headerIndex < 0; ++i)
            if (common > 0 && records[i].fields.size() == common)
                t.headerIndex = i;
    }
    if (t.headerIndex < 0)
        throw DbError(QStringLiteral("账单文件中没有找到表头（如“交易时间”“金额”等列名），无法导入。"));
    t.header = records[t.headerIndex].fields;
    // Every record after the header becomes a row, footers included; plan drops the short ones.
    t.rows = records.mid(t.headerIndex + 1);
    return t;
}

Table readFile(const QString& path) {
    QFile f(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法打开账单文件“%1”。").arg(shown), f.errorString());
    // The size is checked before reading, so a huge file is never loaded. It is reported in MB
    // with one decimal.
    if (f.size() > MaxFileBytes)
        throw DbError(QStringLiteral("账单文件“%1”太大（%2 MB），不像是一份账单，未导入。账单文件不能超过 %3 MB。")
                          .arg(shown)
                          .arg(double(f.size()) / 1024 / 1024, 0, 'f', 1)
                          .arg(MaxFileBytes / 1024 / 1024));
    const QByteArray bytes = f.readAll();
    // readAll gives no failure on its own; the device's error is checked after it.
    if (f.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("无法读取账单文件“%1”。").arg(shown), f.errorString());
    return read(bytes);
}

// Two passes. The first reads each row and notes the earliest and latest valid dates. The second
// loads the stored data for that range, applies rules and marks duplicates.
QList<Row> plan(Connection& con, const Table& table, const Mapping& mapping, const Options& options) {
    if (!mapping.usable())
        throw DbError(QStringLiteral("请指定账单中“交易时间”和“金额”所在的列。"));
    QList<Row> rows;
    rows.reserve(table.rows.size());
    QDate from, to;
    for (const CsvReader::Record& rec : table.rows) {
        const QStringList& f = rec.fields;
        // Lines below the table (a closing note) have fewer fields and no date: left out, not listed.
        if (f.size() < 2)
            continue;
        Row r;
        r.line = rec.line;
        const QString time = field(f, mapping[Field::Time]);
        const QString amount = field(f, mapping[Field::Amount]);
        r.counterparty = field(f, mapping[Field::Counterparty]);
        r.goods = field(f, mapping[Field::Goods]);
        r.type = field(f, mapping[Field::Type]);
        r.direction = field(f, mapping[Field::Direction]);
        r.method = field(f, mapping[Field::Method]);
        r.status = field(f, mapping[Field::Status]);
        r.txNo = field(f, mapping[Field::TxNo]);
        r.billNote = field(f, mapping[Field::Note]);
        r.date = Format::parseDate(time);
        const auto value = readAmount(amount);
        // A bad date is reported before a bad amount; a row with a bad amount keeps amount 0 and
        // the Unreadable skip.
        if (!r.date.isValid())
            r.problem = QStringLiteral("日期“%1”无法识别").arg(time);
        else if (!value)
            r.problem = QStringLiteral("金额“%1”无法识别").arg(amount);
        else
            r.amount = *value;
        // The range includes rows whose amount is unreadable, as long as their date is valid.
        if (r.date.isValid()) {
            from = from.isValid() ? std::min(from, r.date) : r.date;
            to = to.isValid() ? std::max(to, r.date) : r.date;
        }

        bool other = false;
        // Without a direction column every row takes the chosen kind. With one, only exactly "支出"
        // or "收入" set the kind; anything else, blank included, makes the row neither.
        if (mapping[Field::Direction] < 0)
            r.kind = options.kind;
        else if (r.direction == u"支出")
            r.kind = Codes::Kind::Expense;
        else if (r.direction == u"收入")
            r.kind = Codes::Kind::Income;
        else
            other = true;
        // A closed or failed payment moved no money, so the row is skipped like a non-income or
        // non-expense.
        const bool failed = r.status.contains(QStringLiteral("关闭")) || r.status.contains(QStringLiteral("失败"));

        r.note = noteOf(r);
        // The bill's own method, or, when blank, the default method of the row's kind from the
        // options.
        r.recordMethod =
            clip(blank(r.method) ? (r.kind == Codes::Kind::Expense ? options.expenseMethod : options.incomeMethod)
                                 : r.method,
                 NameWidth);
        // Skip reasons in order of priority: unreadable, then not income or expense, then of the
        // other kind when only one kind is wanted.
        if (!r.problem.isEmpty()) {
            r.skip = Skip::Unreadable;
            r.skipReason = r.problem;
        } else if (other || failed) {
            r.skip = Skip::NotIncomeOrExpense;
            r.skipReason = failed ? r.status : (blank(r.direction) ? QStringLiteral("不计收支") : r.direction);
        } else if (options.onlyKind && r.kind != options.kind) {
            r.skip = Skip::OtherKind;
            r.skipReason = r.kind == Codes::Kind::Expense ? QStringLiteral("支出") : QStringLiteral("收入");
        }
        rows << r;
    }

    Stored stored;
    stored.load(con, from, to);
    QSet<QString> seen;
    const QList<BillRules::Rule> rules = BillRules::load(con);
    // Rules run on every row, skipped ones too, so the list shows a category for each. Duplicates
    // are looked for only among rows not yet skipped.
    for (Row& r : rows) {
        chooseByRules(rules, r);
        if (r.skip != Skip::None)
            continue;
        const QString no = r.txNo.toLower();
        // Numbers from rows reaching this point are remembered even when the row is itself a
        // duplicate. Of two rows with one number in the same file, the later is marked.
        if (!blank(no) && stored.txNos.contains(no)) {
            r.skip = Skip::Duplicate;
            r.skipReason = QStringLiteral("交易单号已导入过");
        } else if (!blank(no) && seen.contains(no)) {
            r.skip = Skip::Duplicate;
            r.skipReason = QStringLiteral("交易单号在本文件中重复");
        } else if (stored.matches(r)) {
            r.skip = Skip::Duplicate;
            r.skipReason = QStringLiteral("与已有记录相同");
        }
        if (!blank(no))
            seen.insert(no);
    }
    // Only unskipped rows start ticked. The user may tick a duplicate or other-kind row later, and
    // stored() then imports it.
    for (Row& r : rows)
        r.include = r.skip == Skip::None;
    return rows;
}

// Re-chooses categories after rules change without repeating the duplicate check or the other skip
// reasons.
void applyRules(Connection& con, QList<Row>& rows) {
    const QList<BillRules::Rule> rules = BillRules::load(con);
    for (Row& r : rows)
        chooseByRules(rules, r);
}

QString Summary::text() const {
    // A cancelled import reports only that. Otherwise it gives the counts and, when anything was
    // left out, the total of every skip group plus unticked rows: 2 duplicates and 1 unticked give
    // "；跳过 3 条：重复 2 条，未选 1 条".
    QString s = cancelled
                    ? QStringLiteral("导入已取消，没有保存任何记录。")
                    : QStringLiteral("导入 %1 条（支出 %2 条，收入 %3 条）").arg(imported).arg(expenses).arg(incomes);
    if (cancelled)
        return s;
    int total = unticked;
    QStringList parts;
    for (const auto& [skip, count] : skipped) {
        total += count;
        parts << QStringLiteral("%1 %2 条").arg(skipLabel(skip)).arg(count);
    }
    if (unticked > 0)
        parts << QStringLiteral("未选 %1 条").arg(unticked);
    if (total > 0)
        s += QStringLiteral("；跳过 %1 条：%2").arg(total).arg(parts.join(QStringLiteral("，")));
    return s + QStringLiteral("。");
}

namespace {

bool stored(const Row& r) {
    // A ticked row that can be written: unreadable rows and rows that are neither income nor
    // expense are never stored, even ticked.
    return r.include && r.skip != Skip::Unreadable && r.skip != Skip::NotIncomeOrExpense;
}

} // namespace

// Each row is counted once: as stored by kind, else under its skip reason, else as unticked. An
// unticked duplicate therefore counts as a duplicate, not as unticked.
Summary tally(const QList<Row>& rows) {
    Summary sum;
    QHash<int, int> skipped;
    for (const Row& r : rows) {
        if (stored(r))
            ++(r.kind == Codes::Kind::Expense ? sum.expenses : sum.incomes);
        else if (r.skip != Skip::None)
            ++skipped[int(r.skip)];
        else
            ++sum.unticked;
    }
    // Skip groups are listed in a fixed order and only when non-empty, so the summary text reads
    // the same each time.
    for (const Skip s : {Skip::NotIncomeOrExpense, Skip::OtherKind, Skip::Duplicate, Skip::Unreadable})
        if (skipped.value(int(s)) > 0)
            sum.skipped.append({s, skipped.value(int(s))});
    sum.imported = sum.expenses + sum.incomes;
    return sum;
}

Summary import(Connection& con, const QList<Row>& rows, const Options& options, const Progress& progress) {
    const QString person = options.person.trimmed();
    if (person.isEmpty())
        throw DbError(QStringLiteral("请选择这些记录的人员。"));
    if (Format::characters(person) > NameWidth)
        throw DbError(QStringLiteral("人员名称超过 %1 个字符。").arg(NameWidth));
    // The skip and unticked counts come from tally; the kind counts are reset and counted again as
    // rows are actually written.
    Summary sum = tally(rows);
    sum.imported = sum.expenses = sum.incomes = 0;
    QList<const Row*> chosen;
    for (const Row& r : rows)
        if (stored(r))
            chosen << &r;

    Transaction tx(con);
    const QString insert = QStringLiteral("insert into %1 (datee, teller, leibie, item, moneye, beizhu, zffs) "
                                          "values (:p1, :p2, :p3, :p4, :p5, :p6, :p7)");
    Statement expenses = con.prepareNative(insert.arg(QStringLiteral("expenses")));
    Statement incomes = con.prepareNative(insert.arg(QStringLiteral("sincome")));
    // A number seen before has its entry replaced, pointing at the new record; the server and
    // local engine write the same upsert in their own forms.
    Statement numbers = con.prepareNative(
        con.isServer() ? QStringLiteral("insert into billimported (txno, kind, recordid, importedat) values (:p1, :p2, "
                                        ":p3, :p4) on conflict (txno) do update set kind = excluded.kind, recordid = "
                                        "excluded.recordid, importedat = excluded.importedat")
                       : QStringLiteral("insert or replace into billimported (txno, kind, recordid, importedat) "
                                        "values (:p1, :p2, :p3, :p4)"));
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    for (int i = 0; i < chosen.size(); ++i) {
        // Progress is told at 0, 100, 200 and so on, then once with the full count. 250 rows give
        // (0,250), (100,250), (200,250) and (250,250). A false stops the import before the next
        // row.
        if (progress && i % 100 == 0 && !progress(i, int(chosen.size()))) {
            sum = Summary{};
            sum.cancelled = true;
            return sum; // the transaction rolls back as it goes
        }
        const Row& r = *chosen[i];
        Statement& st = r.kind == Codes::Kind::Expense ? expenses : incomes;
        st.reset();
        st.bind(1, Format::isoDate(r.date));
        st.bind(2, person);
        st.bind(3, orNull(r.category));
        st.bind(4, orNull(r.item));
        st.bind(5, r.amount);
        st.bind(6, orNull(r.note));
        st.bind(7, orNull(r.recordMethod));
        try {
            st.step();
        } catch (const DbError& e) {
            // The engine's message is wrapped with the bill's line number so the user can find the
            // row.
            throw DbError(QStringLiteral("第 %1 行无法导入：%2").arg(r.line).arg(e.message()), e.detail());
        }
        if (!blank(r.txNo)) {
            numbers.reset();
            numbers.bind(1, r.txNo);
            numbers.bind(2, kindText(r.kind));
            // Taken right after the record's insert, so it is that record's id.
            numbers.bind(3, con.lastInsertId());
            numbers.bind(4, now);
            numbers.step();
        }
        ++(r.kind == Codes::Kind::Expense ? sum.expenses : sum.incomes);
    }
    // A last chance to stop after every row is written but before the commit.
    if (progress && !progress(int(chosen.size()), int(chosen.size()))) {
        sum = Summary{};
        sum.cancelled = true;
        return sum;
    }
    tx.commit();
    sum.imported = sum.expenses + sum.incomes;
    return sum;
}

// One line per row whose date or amount could not be read, with its line number in the bill.
QStringList problems(const QList<Row>& rows) {
    QStringList out;
    for (const Row& r : rows)
        if (!r.problem.isEmpty())
            out << QStringLiteral("第 %1 行：%2").arg(r.line).arg(r.problem);
    return out;
}

} // namespace BillImport
