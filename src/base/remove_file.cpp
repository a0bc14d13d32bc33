/*
 * Deletes one file or link by name after refusing a real folder, and turns a system failure into
 * an Error that names the path in native separators and gives the cause from system_error_message.
 */
#include "base/remove_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/error.h"
#include "base/system_error_text.h"
#include "base/windows_api.h"

#ifndef _WIN32
#include <unistd.h>
#include <cerrno>
#endif

namespace base {

void remove_file(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo::exists follows a link, so a link whose target is gone still counts as something
    // to remove.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir() && !info.isSymLink()) {
        throw Error(QStringLiteral("「%1」はフォルダのため削除しません。").arg(shown));
    }
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (!DeleteFileW(native.c_str())) {
        const int code = int(GetLastError());
        throw Error(
            QStringLiteral("「%1」を削除できません: %2").arg(shown, system_error_message(code)));
    }
#else
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        throw Error(
            QStringLiteral("「%1」を削除できません: %2").arg(shown, system_error_message(code)));
    }
#endif
}

}  // namespace base
