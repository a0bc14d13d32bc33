/*
 * qEnvironmentVariable gives an empty string for an unset APPDATA, so unset and empty both fall
 * back to home.
 */
#include "base/user_folders.h"

#include <QDir>

namespace base {

QString per_user_base_dir() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    return appdata.isEmpty() ? QDir::homePath() : appdata;
}

QString per_user_dir() {
    return QDir(per_user_base_dir()).filePath(QStringLiteral("Kanamiru"));
}

}  // namespace base
