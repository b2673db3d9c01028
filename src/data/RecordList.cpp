/*
 * Reads a period's expenses and incomes in one query and turns each result row into the variant
 * list the header describes.
 */
#include "RecordList.h"

#include "Connection.h"
#include "Format.h"

namespace RecordList {

QList<QVariantList> between(Connection& con, const QDate& from, const QDate& to) {
    // Each member reads its own (datee) index over the period.
    Statement st = con.prepareReadNative(QStringLiteral(
        "select datee, kind, teller, zffs, leibie, item, moneye, beizhu from ("
        " select datee, id, 0 as k, '支出' as kind, teller, zffs, leibie, item, -moneye as moneye, beizhu"
        " from expenses where datee between ?1 and ?2"
        " union all"
        " select datee, id, 1 as k, '收入' as kind, teller, zffs, leibie, item, moneye, beizhu"
        " from sincome where datee between ?1 and ?2"
        ") order by datee, k, id"));
    // ?1 and ?2 each appear in both halves of the union, so these two binds serve all four places.
    st.bind(1, Format::isoDate(from));
    st.bind(2, Format::isoDate(to));
    QList<QVariantList> rows;
    while (st.step()) {
        QVariantList row;
        row << QDate::fromString(st.text(0), Qt::ISODate);
        for (int i = 1; i < 8; ++i)
            row << (i == 6 ? (st.isNull(i) ? QVariant() : QVariant(st.real(i))) : st.value(i));
        rows << row;
    }
    return rows;
}

} // namespace RecordList
