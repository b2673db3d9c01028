#pragma once

#include <QString>

// The folder of the program, where the report templates and the help page stand beside the executable.
namespace ProgramFolder {

// A file below the program's folder ("reports/month4.fr3"); tests may move that folder.
QString file(const QString& relativePath);
void setForTesting(const QString& folder); // empty: the executable's folder again

} // namespace ProgramFolder
