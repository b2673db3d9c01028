#pragma once

#include "GridColumn.h"

#include <QList>
#include <QString>

class Dataset;

// The nine columns of an entry grid; expenses and incomes differ only in their texts.
QList<GridColumn> entryColumns(bool expenses);

// What a new record still lacks before it may be stored: its category, item and amount ("" when nothing).
QString missingParts(const Dataset& ds, bool expenses);
