/*
 * Turns a stored column name into its Chinese label through a fixed table built on the first call.
 * A name not in the table comes back unchanged.
 */
#include "ColumnLabel.h"

#include <QHash>

QString columnLabel(const QString& column) {
    static const QHash<QString, QString> labels = {
        {"datee", "日期"},      {"teller", "人员"},       {"leibie", "类别"},      {"item", "项目"},
        {"moneye", "金额"},     {"beizhu", "备注"},       {"zffs", "方式"},        {"xingming", "姓名"},
        {"bianma", "编码"},     {"fbianma", "类别编码"},  {"zbianma", "项目编码"}, {"xiangmu", "项目"},
        {"username", "用户名"}, {"truename", "真实姓名"}, {"psw", "密码"},         {"qx", "权限"},
        {"flagname", "开关名"}, {"flagg", "开关"}};
    return labels.value(column, column);
}
