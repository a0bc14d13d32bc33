/*
 * Finds the program's folder and the spreadsheet template, looking first in the "resources" folder
 * beside the executable. app_dir prefers the application object's answer and otherwise asks the
 * platform, so it also works before that object exists. resource_dir, resolve_template and
 * find_template all build on app_dir. find_template_in holds the search itself and takes the
 * installed path and program folder as arguments. It tries each name across every folder before
 * moving to the next name, and returns the first file that exists.
 */
#include "core/template_locate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "base/windows_api.h"
#ifdef _WIN32

#include <vector>
#endif

namespace photobook_core {

namespace {

// The executable's folder as the platform reports it, for code that runs before or
// without an application object.
QString executable_dir() {
#ifdef _WIN32
    // Starts at MAX_PATH and doubles while the path fills the buffer. GetModuleFileNameW returns
    // the full buffer size when it truncates, so only a length below the size proves the whole
    // path was copied.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            // A zero length means the call failed; the working folder is returned instead.
            return QDir::currentPath();
        }
        if (length < buffer.size()) {
            const QString path = QString::fromWCharArray(buffer.data(), static_cast<int>(length));
            return QFileInfo(path).absolutePath();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    // canonicalFilePath resolves the /proc link to the executable's real path. It is empty when
    // the link cannot be resolved.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty()) {
        return QDir::currentPath();
    }
    return QFileInfo(exe).absolutePath();
#endif
}

bool is_file(const QString& path) {
    return QFileInfo(path).isFile();
}

// The folder itself, its parent and its grandparent (fewer at the top of the drive), each
// followed by its "Excel" sub-folder.
QStringList folders_above(const QString& start_dir) {
    // An empty start_dir searches from the working folder. Example: /a/b/c gives /a/b/c,
    // /a/b/c/Excel, /a/b, /a/b/Excel, /a, /a/Excel.
    const QString start = start_dir.isEmpty() ? QDir::currentPath() : start_dir;
    QString folder = QDir::cleanPath(QDir(start).absolutePath());
    QStringList folders;
    for (int level = 0; level < 3; ++level) {
        folders << folder << QDir(folder).filePath(QStringLiteral("Excel"));
        const QString parent = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("..")));
        // At the root, the parent cleans to the folder itself. This ends the climb early, so no
        // folder is listed twice.
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return folders;
}

}  // namespace

QString app_dir() {
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return executable_dir();
}

QString resource_dir() {
    return QDir(app_dir()).filePath(QStringLiteral("resources"));
}

QString resolve_template() {
    const QString name = QString::fromUtf8(TEMPLATE_NAME);
    const QString installed = QDir(resource_dir()).filePath(name);
    if (is_file(installed)) {
        return installed;
    }
    // This path is returned even when no file is there; only find_template checks existence.
    return QDir(app_dir()).filePath(name);
}

std::optional<QString> find_template_in(const QString& installed, const QString& program_dir,
                                        const QString& start_dir) {
    if (is_file(installed)) {
        return installed;
    }
    const QStringList folders = QStringList{program_dir} + folders_above(start_dir);
    QStringList names{QString::fromUtf8(TEMPLATE_NAME)};
    for (const char* fallback : TEMPLATE_FALLBACKS) {
        names << QString::fromUtf8(fallback);
    }
    // Names are the outer loop and folders the inner one. So TEMPLATE_NAME in any folder wins over
    // a fallback name in an earlier folder.
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            const QString candidate = QDir(folder).filePath(name);
            if (is_file(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> find_template(const QString& start_dir) {
    return find_template_in(QDir(resource_dir()).filePath(QString::fromUtf8(TEMPLATE_NAME)),
                            app_dir(), start_dir);
}

}  // namespace photobook_core
