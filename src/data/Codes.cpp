/*
 * Generates and looks up category and item codes, choosing the expense tables (leibie, xiangmu) or
 * the income tables (sleibie, sxiangmu) by kind. A next code is the last added one, by highest id,
 * passed through NextCode.
 */
#include "Codes.h"

#include "Connection.h"
#include "DbError.h"
#include "JetDialect.h"

#include <limits>

QString NextCode(const QString& last) {
    if (last.isEmpty())
        return QStringLiteral("01");
    bool ok = false;
    const qint64 n = last.trimmed().toLongLong(&ok);
    // Empty input is handled above. Text that is not a number, a negative, or the largest qint64
    // (whose successor would overflow) is refused.
    if (!ok || n < 0 || n == std::numeric_limits<qint64>::max())
        throw DbError(QStringLiteral("“%1”不是有效的整数，编码无法生成。").arg(last));
    const qint64 next = n + 1;
    // Only results below 10 get a leading zero: "08" gives "09", "9" gives "10", "123" gives
    // "124".
    return next < 10 ? QStringLiteral("0") + QString::number(next) : QString::number(next);
}

namespace Codes {
namespace {

QString categoryTable(Kind kind) {
    return kind == Kind::Expense ? QStringLiteral("leibie") : QStringLiteral("sleibie");
}

QString itemTable(Kind kind) {
    return kind == Kind::Expense ? QStringLiteral("xiangmu") : QStringLiteral("sxiangmu");
}

} // namespace

QString lastCategoryCode(Connection& con, Kind kind) {
    return con.scalar(QStringLiteral("select top 1 bianma from %1 order by id DESC").arg(categoryTable(kind)))
        .toString();
}

QString lastItemCode(Connection& con, Kind kind, const QString& categoryCode) {
    // The category code is spliced into the SQL text quoted by JetDialect, and only the item's own
    // code (zbianma) comes back.
    return con
        .scalar(QStringLiteral("select top 1 zbianma from %1 where  fbianma = %2 order by id DESC")
                    .arg(itemTable(kind), JetDialect::quoted(categoryCode)))
        .toString();
}

QString nextCategoryCode(Connection& con, Kind kind) {
    return NextCode(lastCategoryCode(con, kind));
}

QString nextItemCode(Connection& con, Kind kind, const QString& categoryCode) {
    return NextCode(lastItemCode(con, kind, categoryCode));
}

QString categoryCodeOf(Connection& con, Kind kind, const QString& categoryName) {
    return findCategoryCode(con, kind, categoryName).value_or(QString());
}

std::optional<QString> findCategoryCode(Connection& con, Kind kind, const QString& categoryName) {
    Statement st = con.prepare(
        QStringLiteral("select top 1 bianma from %1 where leibie = :name order by id").arg(categoryTable(kind)));
    st.bind(QStringLiteral("name"), categoryName);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

// For category "02" and item "05" the full code is "0205".
QString fullItemCode(const QString& fbianma, const QString& zbianma) {
    return fbianma + zbianma;
}

} // namespace Codes
