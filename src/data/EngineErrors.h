#pragma once

#include "DbError.h"

#include <QString>

struct sqlite3;

// The engine's errors in the user's words: constraint names become the labels of their columns.
namespace EngineErrors {

QString readOnlyMessage();
// Turns an engine error into a message for the user.
QString readableDbError(sqlite3* db, int code);
// The same message as an error to throw, with the engine's own words and the statement as its detail. A value
// a column's rule refuses is a refusal; anything else a failure.
DbError engineError(sqlite3* db, int code, const QString& sql = {});

} // namespace EngineErrors
