/*
 * Builds the text and bytes of made-up bills for tests. generated() makes the rows, and wechat()
 * or alipay() lays them out as CSV text in one of two export layouts. utf8WithBom() or gbk() then
 * turns that text into the bytes a bill file would hold. The functions share no state; each
 * returns a new value.
 */
#pragma once

// Made-up payment-app bills for the import's tests and the benchmark: the layout of the two common apps'
// CSV exports (summary lines, then the header, then rows, with their padding and "¥" signs), never a real
// person's bill.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <iconv.h>

namespace BillFixtures {

struct BillRow {
    QString time;         // "2026-11-01 12:30:00"
    QString type;         // 商户消费, 转账, ...
    QString counterparty; // 交易对方
    QString goods;        // 商品
    QString direction;    // 支出, 收入, "/"
    QString amount;       // "12.50"
    QString method;       // 零钱, "/"
    QString status;       // 支付成功, 交易关闭, ...
    QString txNo;
    // The slash is the filler both layouts use for an empty note; callers may overwrite it per
    // row.
    QString note = QStringLiteral("/");
};

// CSV quoting: each inner double quote is doubled, so a"b becomes "a""b".
inline QString quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A WeChat-style bill: 16 summary lines, a header, rows with "¥" amounts and tab-padded numbers, CRLF ends.
inline QString wechat(const QList<BillRow>& rows) {
    QString s;
    s += QStringLiteral("微信支付账单明细,,,,,,,,,,\r\n");
    s += QStringLiteral("微信昵称：[测试用户],,,,,,,,,,\r\n");
    s += QStringLiteral("起始时间：[2026-11-01 00:00:00] 终止时间：[2026-11-30 23:59:59],,,,,,,,,,\r\n");
    s += QStringLiteral("导出类型：[全部],,,,,,,,,,\r\n");
    // The record count follows the rows given, while the income and expense lines below always say
    // zero.
    s += QStringLiteral("共%1笔记录,,,,,,,,,,\r\n").arg(rows.size());
    s += QStringLiteral("收入：0笔 0.00元,,,,,,,,,,\r\n");
    s += QStringLiteral("支出：0笔 0.00元,,,,,,,,,,\r\n");
    s += QStringLiteral(",,,,,,,,,,\r\n");
    s += QStringLiteral("----------------------微信支付账单明细列表--------------------,,,,,,,,,,\r\n");
    // Eleven header names; every summary line above carries ten commas, so each line of the file
    // splits into eleven fields.
    s += QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\r\n");
    // Counterparty, goods and the "¥" amount are quoted, both order numbers end in a tab, and the
    // merchant number is the transaction number with "M" in front.
    for (const BillRow& r : rows)
        s += QStringList{r.time,
                         r.type,
                         quoted(r.counterparty),
                         quoted(r.goods),
                         r.direction,
                         quoted(QStringLiteral("¥") + r.amount),
                         r.method,
                         r.status,
                         r.txNo + QStringLiteral("\t"),
                         QStringLiteral("M") + r.txNo + QStringLiteral("\t"),
                         r.note}
                 .join(QLatin1Char(',')) +
             QStringLiteral("\r\n");
    return s;
}

// An Alipay-style bill: summary lines, a header whose names differ, padded fields, and a closing line.
inline QString alipay(const QList<BillRow>& rows) {
    QString s;
    s += QStringLiteral("------------------------------------------------------------------------------------\n");
    s += QStringLiteral("导出信息：\n");
    s += QStringLiteral("姓名：测试用户\n");
    s += QStringLiteral("支付宝账户：test@example.com\n");
    s += QStringLiteral("起始时间：[2026-11-01 00:00:00]    终止时间：[2026-11-30 23:59:59]\n");
    s += QStringLiteral("共%1笔记录\n").arg(rows.size());
    s += QStringLiteral("---------------------------------支付宝（中国）网络技术有限公司  电子客户回单------------\n");
    // The header ends in a comma, giving thirteen fields; each row below also has thirteen, the
    // last one empty.
    s += QStringLiteral(
        "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n");
    // Unlike wechat(), goods go unquoted, the amount is quoted without "¥", the counterparty's
    // account is masked and the merchant order is empty; every line ends in LF only.
    for (const BillRow& r : rows)
        s += QStringList{r.time,
                         r.type,
                         quoted(r.counterparty),
                         QStringLiteral("***"),
                         r.goods,
                         r.direction,
                         quoted(r.amount),
                         r.method,
                         r.status,
                         r.txNo + QStringLiteral("\t"),
                         QString(),
                         r.note,
                         QString()}
                 .join(QLatin1Char(',')) +
             QLatin1Char('\n');
    s += QStringLiteral("以上为本次导出的全部记录\n");
    return s;
}

inline QByteArray utf8WithBom(const QString& text) {
    // The three leading bytes are the UTF-8 byte order mark, so the importer meets the mark a
    // saved bill may start with.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Converts through iconv to GB18030, which encodes every GBK character with GBK's bytes.
inline QByteArray gbk(const QString& text) {
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 16, '\0');
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    // Afterwards dstLeft holds the unused part of the buffer, so the truncation keeps only the
    // bytes iconv wrote.
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// n rows over the days from start: mostly expenses at a dozen shops, every tenth an income, every
// twentieth a transfer; each with its own transaction number.
inline QList<BillRow> generated(int n, const QDate& start = QDate(2026, 1, 1)) {
    static const QStringList shops = {"美味餐厅", "便利店", "地铁出行", "水果店", "超市",   "咖啡馆",
                                      "书店",     "电影院", "药房",     "面包房", "加油站", "菜市场"};
    QList<BillRow> rows;
    // Each i gives one row: twenty rows share a day, the hour runs 08 to 19 and the minute is i %
    // 60.
    for (int i = 0; i < n; ++i) {
        BillRow r;
        // For example, i = 25 falls one day after start, at " 09:25:00" (8 + 25 % 12 = 9, 25 % 60
        // = 25).
        r.time =
            start.addDays(i / 20).toString(QStringLiteral("yyyy-MM-dd")) +
            QStringLiteral(" %1:%2:00").arg(8 + i % 12, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Zero-padded to twelve digits, so i = 25 gives "4200000000000025" and every row gets a
        // distinct number.
        r.txNo = QStringLiteral("4200%1").arg(i, 12, 10, QLatin1Char('0'));
        // For example, i = 25 gives 1 + 925 % 500 = 426 and 25 % 10 = 5, so "426.50"; amounts run
        // from 1.00 to 500.90.
        r.amount =
            QString::number(1 + (i * 37) % 500) + QStringLiteral(".") + QString::number(i % 10) + QStringLiteral("0");
        r.status = QStringLiteral("支付成功");
        // Checked first, so rows 19, 39, … are withdrawals with "/" as direction; of the rest,
        // rows 9, 29, … are incoming transfers from one of seven friends, and every other row is a
        // shop expense.
        if (i % 20 == 19) {
            r.type = QStringLiteral("零钱提现");
            r.counterparty = QStringLiteral("/");
            r.goods = QStringLiteral("/");
            r.direction = QStringLiteral("/");
            r.method = QStringLiteral("零钱");
            r.status = QStringLiteral("提现已到账");
        } else if (i % 10 == 9) {
            r.type = QStringLiteral("转账");
            r.counterparty = QStringLiteral("朋友%1").arg(i % 7);
            r.goods = QStringLiteral("转账");
            r.direction = QStringLiteral("收入");
            r.method = QStringLiteral("/");
            r.status = QStringLiteral("已收钱");
        } else {
            r.type = QStringLiteral("商户消费");
            // The shop cycles through the twelve names by i, and the goods name carries i so that
            // every expense differs.
            r.counterparty = shops[i % shops.size()];
            r.goods = QStringLiteral("消费%1").arg(i);
            r.direction = QStringLiteral("支出");
            r.method = QStringLiteral("零钱");
        }
        rows << r;
    }
    return rows;
}

} // namespace BillFixtures
