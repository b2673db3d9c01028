#pragma once

#include <QString>

// The Chinese name of a column of kv.dat, for messages about its value.
QString columnLabel(const QString& column);
