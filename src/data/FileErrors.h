#pragma once

#include <QFileDevice>
#include <QString>

// What went wrong with a file the program writes, in the user's words. The system's own text (English in
// most setups) is for the detail area of a message, never its first line.
namespace FileErrors {

// "磁盘空间不足", "没有写入这个位置的权限", …: the cause alone.
QString reason(QFileDevice::FileError error, const QString& systemText);
QString reason(const QFileDevice& file);
// "无法保存文件“PATH”：REASON。", and that a file there before is unchanged when there is one.
QString cannotSave(const QString& path, const QFileDevice& file);

} // namespace FileErrors
