#include "FileErrors.h"

#include <QDir>
#include <QFileInfo>

namespace FileErrors {

QString reason(QFileDevice::FileError error, const QString& systemText) {
    // Qt reports the system's strerror() text; its English form is matched, a translated one passes through.
    const QString t = systemText.toLower();
    if (error == QFileDevice::ResourceError || t.contains(QLatin1String("no space")) ||
        t.contains(QLatin1String("quota")))
        return QStringLiteral("磁盘空间不足");
    if (t.contains(QLatin1String("read-only file system")))
        return QStringLiteral("这个磁盘是只读的");
    if (error == QFileDevice::PermissionsError || t.contains(QLatin1String("permission denied")) ||
        t.contains(QLatin1String("operation not permitted")))
        return QStringLiteral("没有写入这个位置的权限");
    if (t.contains(QLatin1String("no such file or directory")))
        return QStringLiteral("文件夹不存在");
    if (t.contains(QLatin1String("is a directory")))
        return QStringLiteral("这个名称是一个文件夹");
    if (t.contains(QLatin1String("file name too long")))
        return QStringLiteral("文件名太长");
    if (t.contains(QLatin1String("file too large")))
        return QStringLiteral("文件超过了系统允许的大小");
    if (t.contains(QLatin1String("input/output error")))
        return QStringLiteral("磁盘或存储设备读写出错");
    if (error == QFileDevice::OpenError)
        return QStringLiteral("文件无法创建");
    return QStringLiteral("写入没有完成（磁盘可能已满或已被拔出）");
}

QString reason(const QFileDevice& file) {
    return reason(file.error(), file.errorString());
}

QString cannotSave(const QString& path, const QFileDevice& file) {
    QString text = QStringLiteral("无法保存文件“%1”：%2。")
                       .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason(file));
    if (QFileInfo::exists(path))
        text += QStringLiteral("原有的同名文件保持不变。");
    return text;
}

} // namespace FileErrors
