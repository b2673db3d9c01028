#pragma once

#include "PreparedPage.h"
#include "ReportSource.h"

#include <QDate>
#include <QStringList>

// Expense-shaped records for the report tests, and lookups over prepared pages.
namespace ReportFixture {

inline QString path() {
    return QStringLiteral(REPORT_FIXTURE_DIR "/household.fr3");
}

inline QStringList expenseFields() {
    return {"id", "datee", "teller", "leibie", "item", "moneye", "beizhu", "zffs"};
}

inline QVariantList expense(int id, const QDate& d, const QString& teller, const QString& category, const QString& item,
                            double money) {
    return {id, d, teller, category, item, money, QString(), QStringLiteral("现金")};
}

// Two persons, three categories, one refund; deliberately not in group order.
// 张三: 餐饮 10 + 20.5, 交通 2 -> 32.5; 李四: 餐饮 30, 娱乐 -5 -> 25; all: 57.5.
inline MemorySource smallMonth() {
    const QDate may(2024, 5, 1);
    return MemorySource(expenseFields(), {expense(1, may.addDays(9), "李四", "餐饮", "晚餐", 30),
                                          expense(2, may, "张三", "餐饮", "早餐", 10),
                                          expense(3, may.addDays(1), "张三", "交通", "公交", 2),
                                          expense(4, may.addDays(4), "李四", "娱乐", "退票", -5),
                                          expense(5, may.addDays(2), "张三", "餐饮", "午餐", 20.5)});
}

// Every text of a page that came from the named object, in order.
inline QStringList texts(const PreparedPage& page, const QString& name) {
    QStringList out;
    for (const PreparedItem* item : page.itemsNamed(name))
        out.append(item->text);
    return out;
}

inline QStringList texts(const QList<PreparedPage>& pages, const QString& name) {
    QStringList out;
    for (const PreparedPage& p : pages)
        out += texts(p, name);
    return out;
}

} // namespace ReportFixture
