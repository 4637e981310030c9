/*
 * Builds the QSettings object and readies its file on disk as two separate steps; the second takes
 * the path from the object the first returned.
 */
#include "ui/kit/app_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovistat::ui {

std::unique_ptr<QSettings> OpenAppSettings(const QString& program) {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("ovistat"), program);
}

void ProtectSettingsFile(const QSettings& settings) {
    const QString path = settings.fileName();
    const QFileInfo info(path);
    // A folder that already exists keeps its rights; of a path created here, only the last folder
    // is narrowed.
    if (!info.absoluteDir().exists()) {
        QDir().mkpath(info.absolutePath());
        QFile::setPermissions(info.absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!info.exists()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)) file.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace ovistat::ui
