/*
 * Builds a Chinese message for a failed write by checking, in order, the folder, the target name,
 * write permissions and free space. When none of these explains the failure it gives a general
 * message. writeProblem appends the system's text in full-width parentheses.
 */
#include "WriteProblem.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// One decimal place, so 1572864 bytes gives "1.5".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

QString reason(const QString& path, qint64 bytesNeeded) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.exists())
        return QStringLiteral("文件夹“%1”不存在。").arg(folderName);
    if (!folder.isDir())
        return QStringLiteral("“%1”不是文件夹。").arg(folderName);
    if (target.isDir())
        return QStringLiteral("这个名字是一个文件夹，不是文件。");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("文件是只读的，不能覆盖。");
    if (!folder.isWritable())
        return QStringLiteral("没有在文件夹“%1”中保存文件的权限。").arg(folderName);
    const QStorageInfo storage(folder.absoluteFilePath());
    // Free space is checked only when the size is known (above 0) and the volume could be queried.
    if (bytesNeeded > 0 && storage.isValid() && storage.bytesAvailable() < bytesNeeded)
        return QStringLiteral("磁盘空间不足：需要 %1 MB，只剩 %2 MB。")
            .arg(megabytes(bytesNeeded), megabytes(storage.bytesAvailable()));
    return QStringLiteral("写入文件时出错，文件可能正被其他程序使用，或磁盘有问题。");
}

} // namespace

QString writeProblem(const QString& path, const QString& systemText, qint64 bytesNeeded) {
    const QString why = reason(path, bytesNeeded);
    return systemText.isEmpty() ? why : QStringLiteral("%1（%2）").arg(why, systemText);
}
