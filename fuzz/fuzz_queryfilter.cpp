// The query page's filters as the user may set them (any text in the boxes, any dates the pickers reach) run
// against a real file holding one expense and one income made of the very values filtered for. The statement
// must translate and run, and find exactly those records: a filter that breaks the statement or misses the
// record it names is a fault. A NUL in a box is refused with its own message.
#include "Connection.h"
#include "DbError.h"
#include "FuzzCheck.h"
#include "JetDialect.h"
#include "Periods.h"
#include "QueryFilter.h"
#include "Schema.h"
#include "Statement.h"
#include "Transaction.h"

#include <QTemporaryDir>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

QTemporaryDir* folder;
Connection* con;
const QDate Today(2024, 3, 15);

QString boxText(FuzzedDataProvider& in, const QString& startText) {
    if (in.ConsumeBool())
        return startText;
    const std::string s = in.ConsumeRandomLengthString(40);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QDate pickerDate(FuzzedDataProvider& in) {
    // The date pickers reach from year 100 to 9999.
    const qint64 first = QDate(100, 1, 1).toJulianDay();
    const qint64 last = QDate(9999, 12, 31).toJulianDay();
    return QDate::fromJulianDay(in.ConsumeIntegralInRange<qint64>(first, last));
}

// The record's value for a box: what the filter asks for, or anything when the box sets no condition (a
// box the tab does not read may hold a NUL, which no record may).
QString recordValue(const QString& box, const QString& startText) {
    const QString t = QueryFilter::trimmed(box);
    return t == startText || t.contains(QChar(0)) ? QStringLiteral("其他") : t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = new QTemporaryDir;
    const QString path = folder->filePath(QStringLiteral("kv.dat"));
    Schema::createFile(path, QStringLiteral("fuzz"));
    con = new Connection;
    con->open(path, QStringLiteral("fuzz"));
    Periods::setTodayForTesting([] { return Today; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QueryFilter;
    FuzzedDataProvider in(data, size);
    Controls c;
    const int dates = in.ConsumeIntegralInRange(0, 2);
    c.currentMonth = dates == 0;
    c.allDates = dates == 1;
    c.pickersEnabled = dates == 2;
    c.from = pickerDate(in);
    c.to = c.from.addDays(in.ConsumeIntegralInRange(0, 40));
    if (c.to.year() > 9999)
        c.to = QDate(9999, 12, 31);
    c.tab = Tab(in.ConsumeIntegralInRange(0, 3));
    c.person = boxText(in, allPeople());
    c.method = boxText(in, allMethods());
    c.category = boxText(in, allCategories());
    c.item = boxText(in, allItems());
    c.note = boxText(in, allNotes());
    const bool recordTab = c.tab == Tab::Expenses || c.tab == Tab::Incomes;

    QStringList used{c.person};
    if (recordTab)
        used << c.method << c.category << c.item << c.note;
    bool nul = false;
    for (const QString& t : used)
        nul = nul || QueryFilter::trimmed(t).contains(QChar(0));

    footerTexts(c);
    QString statement;
    try {
        statement = QueryFilter::statement(c);
    } catch (const DbError& e) {
        FUZZ_CHECK(nul && e.message() == JetDialect::nulMessage(), e.message());
        return 0;
    }
    FUZZ_CHECK(!nul, statement);

    const QDate day = c.currentMonth ? Today : c.from;
    const QVariantMap record{
        {QStringLiteral("d"), day},
        {QStringLiteral("t"), recordValue(c.person, allPeople())},
        {QStringLiteral("z"), recordValue(c.method, allMethods())},
        {QStringLiteral("l"), recordValue(c.category, allCategories())},
        {QStringLiteral("i"), recordValue(c.item, allItems())},
        {QStringLiteral("n"), QStringLiteral("前") + recordValue(c.note, allNotes()) + QStringLiteral("后")}};
    Transaction t(*con); // never committed: the file stays empty
    for (const char* table : {"expenses", "sincome"})
        con->execNative(QStringLiteral("insert into %1 (datee, teller, zffs, leibie, item, moneye, beizhu) "
                                       "values (:d, :t, :z, :l, :i, 1, :n)")
                            .arg(QLatin1String(table)),
                        record);
    int rows = 0;
    try {
        Statement st = con->prepare(statement);
        while (st.step())
            ++rows;
    } catch (const DbError& e) {
        FUZZ_CHECK(false, e.message() + QLatin1Char('\n') + e.detail() + QLatin1Char('\n') + statement);
    }
    const int expected = c.tab == Tab::Detail ? 2 : 1;
    FUZZ_CHECK(rows == expected, QStringLiteral("%1 rows\n").arg(rows) + statement);
    return 0;
}
