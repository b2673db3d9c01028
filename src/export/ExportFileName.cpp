#include "ExportFileName.h"

QString proposedExportFileName(QueryFilter::Tab tab) {
    switch (tab) {
    case QueryFilter::Tab::Expenses:
        return QStringLiteral("支出.xls");
    case QueryFilter::Tab::Incomes:
        return QStringLiteral("收入.xls");
    case QueryFilter::Tab::Detail:
        return QStringLiteral("收支（详）.xls");
    case QueryFilter::Tab::Balance:
        return QStringLiteral("收支（总）.xls");
    }
    return {};
}
