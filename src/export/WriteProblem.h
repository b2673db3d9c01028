#pragma once

#include <QString>

// Why a file could not be written, in Chinese: a missing folder, a folder or file that may not be written,
// a full disk. The system's own text follows in parentheses. bytesNeeded (0: unknown) is what the file
// would have taken, to tell a full disk.
QString writeProblem(const QString& path, const QString& systemText, qint64 bytesNeeded = 0);
