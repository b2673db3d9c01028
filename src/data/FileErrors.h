#pragma once

#include "DbError.h"

#include <QFileDevice>
#include <QString>

// Why a file the program writes (an export, a PDF, a backup) could not be written, in the user's words. The
// system's own text (English in most setups) goes to the error's detail, never its first line.
namespace FileErrors {

// First what the folder and the name show (a missing folder, a folder in the file's place, a read-only file, no
// permission, too little room for bytesNeeded when known), then what the system said.
QString reason(const QString& path, QFileDevice::FileError error, const QString& systemText, qint64 bytesNeeded = 0);
// "无法保存文件“PATH”：REASON。", and that a file there before is unchanged when there is one.
DbError cannotSave(const QString& path, const QFileDevice& file, qint64 bytesNeeded = 0);

} // namespace FileErrors
