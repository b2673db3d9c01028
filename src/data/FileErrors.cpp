/*
 * Turns a failed file write into a reason the user can read. reason first looks at the place
 * itself (folder, name, permissions, free space) through placeProblem, and only when that finds
 * nothing does it read the system's error code and text through systemProblem. cannotSave wraps
 * that reason in a DbError, with the full path first and the system's own text as the detail.
 */
#include "FileErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace FileErrors {
namespace {

// Binary megabytes at one decimal: 5242880 bytes gives "5.0".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

// What the place itself shows, or nothing when it looks fit to write.
QString placeProblem(const QString& path, qint64 bytesNeeded) {
    const QFileInfo target(path);
    // The containing folder, even when the target itself does not exist yet.
    const QFileInfo folder(target.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.exists())
        return QStringLiteral("文件夹“%1”不存在").arg(folderName);
    if (!folder.isDir())
        return QStringLiteral("“%1”不是文件夹").arg(folderName);
    if (target.isDir())
        return QStringLiteral("这个名字是一个文件夹，不是文件");
    // The folder-permission check follows this one, so a read-only file in a folder without write
    // permission reports the file.
    if (target.exists() && !target.isWritable())
        return QStringLiteral("文件是只读的，不能覆盖");
    if (!folder.isWritable())
        return QStringLiteral("没有在文件夹“%1”中保存文件的权限").arg(folderName);
    const QStorageInfo storage(folder.absoluteFilePath());
    // A bytesNeeded of zero or less, or storage that cannot be queried, skips the space check.
    if (bytesNeeded > 0 && storage.isValid() && storage.bytesAvailable() < bytesNeeded)
        return QStringLiteral("磁盘空间不足：需要 %1 MB，只剩 %2 MB")
            .arg(megabytes(bytesNeeded), megabytes(storage.bytesAvailable()));
    return {};
}

// Qt reports the system's strerror() text; its English form is matched, a translated one is not needed here.
QString systemProblem(QFileDevice::FileError error, const QString& systemText) {
    const QString t = systemText.toLower();
    // Checked first, so a text that mentions both a full disk and a refused permission reports the
    // full disk.
    if (error == QFileDevice::ResourceError || t.contains(QLatin1String("no space")) ||
        t.contains(QLatin1String("quota")))
        return QStringLiteral("磁盘空间不足");
    if (t.contains(QLatin1String("read-only file system")))
        return QStringLiteral("这个磁盘是只读的");
    if (error == QFileDevice::PermissionsError || t.contains(QLatin1String("permission denied")) ||
        t.contains(QLatin1String("operation not permitted")))
        return QStringLiteral("没有写入这个位置的权限");
    if (t.contains(QLatin1String("file too large")))
        return QStringLiteral("文件超过了系统允许的大小");
    if (t.contains(QLatin1String("file name too long")))
        return QStringLiteral("文件名太长");
    if (t.contains(QLatin1String("input/output error")))
        return QStringLiteral("磁盘或存储设备读写出错");
    // Reached only when no known system text matched.
    if (error == QFileDevice::OpenError)
        return QStringLiteral("文件无法创建");
    return QStringLiteral("写入没有完成，文件可能正被其他程序使用，或磁盘已满、已被拔出");
}

} // namespace

QString reason(const QString& path, QFileDevice::FileError error, const QString& systemText, qint64 bytesNeeded) {
    const QString place = placeProblem(path, bytesNeeded);
    // A problem with the place wins over the system's text.
    return place.isEmpty() ? systemProblem(error, systemText) : place;
}

DbError cannotSave(const QString& path, const QFileDevice& file, qint64 bytesNeeded) {
    QString text = QStringLiteral("无法保存文件“%1”：%2。")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                            reason(path, file.error(), file.errorString(), bytesNeeded));
    // This sentence is added only when a regular file exists at the path.
    if (QFileInfo(path).isFile())
        text += QStringLiteral("原有的同名文件保持不变。");
    return DbError(text, file.errorString());
}

} // namespace FileErrors
