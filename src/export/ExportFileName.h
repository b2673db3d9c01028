#pragma once

#include "QueryFilter.h"

#include <QString>

// The file name the save dialog proposes for the export of a query result tab.
QString proposedExportFileName(QueryFilter::Tab tab);
