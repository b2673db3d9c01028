/*
 * Builds paths relative to the executable's folder, or relative to the folder given to
 * setForTesting while that folder is not empty.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramFolder {

namespace {

QString folderForTesting;

} // namespace

QString file(const QString& relativePath) {
    // An empty testing folder falls back to the executable's folder, so calling setForTesting with
    // an empty string restores normal lookup.
    const QString folder = folderForTesting.isEmpty() ? QCoreApplication::applicationDirPath() : folderForTesting;
    return QDir(folder).filePath(relativePath);
}

void setForTesting(const QString& folder) {
    folderForTesting = folder;
}

} // namespace ProgramFolder
