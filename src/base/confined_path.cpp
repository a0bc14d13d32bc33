/*
 * Implements the confinement checks. resolved_path turns a path into the one the file system would
 * act on, is_within compares resolved paths by their same_path_key, and the check_ functions throw
 * base::Error with a Japanese message when a photo or folder place is outside root or the wrong
 * kind of entry. make_folder_within builds a missing chain one level at a time, checking before
 * each mkdir. own_kind and file_identity ask about the entry itself without following a link.
 */
#include "base/confined_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/error.h"
#include "base/path_text.h"
#include "base/windows_api.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <cerrno>
#endif

namespace base {

namespace pt = path_text;

namespace {

enum class OwnKind { none, regular, folder, other };

#ifdef _WIN32
// A reparse point that leads elsewhere (a symbolic link, a junction). Other reparse
// points, such as the placeholders of files kept in the cloud, are the files themselves.
bool leads_elsewhere(const std::wstring& name) {
    // An entry that cannot be looked up counts as leading elsewhere, so it is refused rather than
    // accepted. The reparse tag is read from dwReserved0.
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(name.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return true;
    }
    FindClose(find);
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
           data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
           data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}
#endif

// What is at path itself, a link not followed.
OwnKind own_kind(const QString& path) {
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        // Only not-found errors mean nothing is there; any other failure, such as access denied,
        // gives other, so the place is refused instead of treated as free.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OwnKind::none
                                                                              : OwnKind::other;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ||
        ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && leads_elsewhere(name))) {
        return OwnKind::other;
    }
    return data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? OwnKind::folder : OwnKind::regular;
#else
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // ENOTDIR means a component on the way is not a folder, so nothing can be at path.
        return errno == ENOENT || errno == ENOTDIR ? OwnKind::none : OwnKind::other;
    }
    if (S_ISREG(info.st_mode)) {
        return OwnKind::regular;
    }
    // lstat does not follow links, so a symbolic link, like a pipe or device, ends as other.
    return S_ISDIR(info.st_mode) ? OwnKind::folder : OwnKind::other;
#endif
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString& path) {
    throw Error(QStringLiteral("一番上のフォルダの外を指す場所は扱いません: ") + shown(path));
}

}  // namespace

// Walks up from the absolute path to the first component that exists, canonicalizes it and appends
// the names collected in tail. Example: for /a/b/new/x.jpg with only /a/b present, tail becomes
// [new, x.jpg] and the result is the canonical /a/b joined with new and x.jpg.
QString resolved_path(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    QString head = pt::absolute(path);
    QStringList tail;
    for (;;) {
        const QFileInfo info(head);
        // When path itself is a link, this branch falls through to walking up, so the link's own
        // name goes into tail and only its parent is canonicalized.
        if (tail.isEmpty() && info.isSymLink()) {
            // The link itself is what a rename of path would act on.
        } else if (info.exists()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty()) {
                return {};
            }
            QString out = pt::absolute(real);
            for (const QString& name : tail) {
                out = pt::join(out, name);
            }
            return out;
        } else if (info.isSymLink()) {
            return {};  // a dangling link on the way: where it would lead is unknown
        }
        const QString up = pt::parent(head);
        if (up.isEmpty() || up == head) {
            return {};
        }
        const QString name = pt::file_name(head);
        // A "." or ".." cannot be appended as written once the head above it is canonical, so such
        // a path gives up.
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            return {};
        }
        tail.prepend(name);
        head = up;
    }
}

bool is_within(const QString& root, const QString& path) {
    const QString real_root = resolved_path(root);
    const QString real_path = resolved_path(path);
    if (real_root.isEmpty() || real_path.isEmpty()) {
        return false;
    }
    // The separator is added before the prefix test, so a root /photos does not contain /photos2;
    // a root already ending in a separator, such as a drive root, is used as it is.
    const QString r = pt::same_path_key(real_root);
    const QString p = pt::same_path_key(real_path);
    if (p == r) {
        return true;
    }
    const QString sep = QDir::toNativeSeparators(QStringLiteral("/"));
    return p.startsWith(r.endsWith(sep) ? r : r + sep);
}

void check_photo_place(const QString& root, const QString& path, const QStringList& exts) {
    // The root itself is refused as a photo place, as well as anything outside it.
    if (!is_within(root, path) || pt::same_path_key(path) == pt::same_path_key(root)) {
        refuse(path);
    }
    const QString name = pt::file_name(path).toLower();
    bool photo = false;
    for (const QString& ext : exts) {
        // The name is lowered to match the lower-case exts, and the size test refuses a name that
        // is only the extension, such as ".jpg".
        photo = photo || (name.endsWith(ext) && name.size() > ext.size());
    }
    if (!photo) {
        throw Error(QStringLiteral("写真ではないファイルは扱いません: ") + shown(path));
    }
    const OwnKind kind = own_kind(path);
    // Nothing there passes: a photo may be about to be written at path.
    if (kind != OwnKind::none && kind != OwnKind::regular) {
        throw Error(QStringLiteral("通常のファイルではないため扱いません: ") + shown(path));
    }
}

void check_folder_place(const QString& root, const QString& folder) {
    if (!is_within(root, folder)) {
        refuse(folder);
    }
    const QFileInfo info(folder);
    // A dangling link fails too: isSymLink holds though exists does not, and isDir is false for
    // it.
    if ((info.exists() || info.isSymLink()) && !info.isDir()) {
        throw Error(QStringLiteral("フォルダではありません: ") + shown(folder));
    }
}

void make_folder_within(const QString& root, const QString& folder) {
    const QString target = pt::absolute(folder);
    QStringList missing;
    QString head = target;
    // Collects the missing folders outermost first while walking up to the nearest existing entry
    // or link.
    while (!QFileInfo(head).exists() && !QFileInfo(head).isSymLink()) {
        const QString up = pt::parent(head);
        if (up.isEmpty() || up == head) {
            break;
        }
        missing.prepend(head);
        head = up;
    }
    // The existing ancestor is checked before anything is made, so a chain starting outside root
    // creates nothing.
    check_folder_place(root, head);
    for (const QString& dir : missing) {
        check_folder_place(root, pt::parent(dir));
        check_folder_place(root, dir);
        // A mkdir that fails because the folder appeared meanwhile is accepted when a folder is
        // there now.
        if (!QDir().mkdir(dir) && !QFileInfo(dir).isDir()) {
            throw Error(QStringLiteral("フォルダを作れません: ") + shown(dir));
        }
    }
    check_folder_place(root, target);
}

FileIdentity file_identity(const QString& path) {
    FileIdentity id;
    if (path.isEmpty()) {
        return id;
    }
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself; FILE_FLAG_BACKUP_SEMANTICS lets folders
    // open so their attribute can reject them.
    HANDLE handle = CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return id;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known =
        GetFileInformationByHandle(handle, &info) != 0 && GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!known || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
        ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && leads_elsewhere(name))) {
        return id;
    }
    id.exists = true;
    id.size = static_cast<qint64>((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    id.volume = info.dwVolumeSerialNumber;
    id.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
#else
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return id;
    }
    id.exists = true;
    id.size = static_cast<qint64>(info.st_size);
    id.volume = static_cast<quint64>(info.st_dev);
    id.index = static_cast<quint64>(info.st_ino);
#endif
    return id;
}

}  // namespace base
