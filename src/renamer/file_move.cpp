/*
 * Moves one file without overwriting the destination. The move is a same-volume rename, or, when
 * the system reports a cross-volume move or always_copy is set, a copy. The copy is written, read
 * back, compared and given the source's times before the source is deleted. System error codes
 * become Japanese sentences through japanese_reason, and file_error_text appends the system's own
 * text. Failures are thrown as base::Error; the copy path removes its partial destination before
 * rethrowing.
 */
#include "renamer/file_move.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "base/error.h"
#include "base/system_error_text.h"
#include "base/windows_api.h"
#include "base/write_replacing.h"
#include "renamer/commit_names.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#endif

namespace renamer {

namespace {

// Being atomic, the flag may be set and read from different threads without a data race. move_file
// reads it once per move.
std::atomic<bool> always_copy{false};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

#ifdef _WIN32
// This is the error code that sends a move down the copy path: the rename failed only because
// source and target lie on different volumes.
constexpr int CROSS_VOLUME = ERROR_NOT_SAME_DEVICE;
#else
constexpr int CROSS_VOLUME = EXDEV;
#endif

// Related codes share a sentence, such as sharing and lock violations, or EACCES and EPERM.
// Unlisted codes fall to a generic sentence.
QString japanese_reason(int code) {
#ifdef _WIN32
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return QStringLiteral("ファイルが見つかりません");
        case ERROR_ACCESS_DENIED:
            return QStringLiteral("アクセスが拒否されました");
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return QStringLiteral("ほかのプログラムが使用中です");
        case ERROR_FILENAME_EXCED_RANGE:
            return QStringLiteral("名前が長すぎます");
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return QStringLiteral("ディスクの空きが足りません");
        case ERROR_WRITE_PROTECT:
            return QStringLiteral("書き込みが禁止されています");
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return QStringLiteral("同じ名前のファイルがすでにあります");
        default:
            return QStringLiteral("ファイルを操作できません");
    }
#else
    switch (code) {
        case ENOENT:
            return QStringLiteral("ファイルが見つかりません");
        case EACCES:
        case EPERM:
            return QStringLiteral("アクセスが拒否されました");
        case EBUSY:
            return QStringLiteral("ほかのプログラムが使用中です");
        case ENAMETOOLONG:
            return QStringLiteral("名前が長すぎます");
        case ENOSPC:
            return QStringLiteral("ディスクの空きが足りません");
        case EROFS:
            return QStringLiteral("書き込みが禁止されています");
        case EEXIST:
            return QStringLiteral("同じ名前のファイルがすでにあります");
        default:
            return QStringLiteral("ファイルを操作できません");
    }
#endif
}

// One rename on the same volume; returns 0 or the system's error code.
int rename_once(const QString& from, const QString& to) {
#ifdef _WIN32
    const std::wstring a = native(from).toStdWString();
    const std::wstring b = native(to).toStdWString();
    // No MOVEFILE_REPLACE_EXISTING and no MOVEFILE_COPY_ALLOWED: across volumes the copy
    // below does the work, with its checks.
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : int(GetLastError());
#else
    // POSIX rename replaces an existing target, so move_file checks the target with exists_on_disk
    // before getting here.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
               ? 0
               : errno;
#endif
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("写真を読めません: ") + file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll reports a failed read only through the file's error state, so that state is checked
    // after opening as well.
    if (file.error() != QFileDevice::NoError) {
        throw base::Error(QStringLiteral("写真を読めません: ") + file.errorString());
    }
    return bytes;
}

// On Windows the creation and last-write times are copied, and last-access is passed as null so it
// is left out. Elsewhere the access and modification times are copied through stat and utimensat.
void copy_times(const QString& from, const QString& to) {
#ifdef _WIN32
    const std::wstring a = native(from).toStdWString();
    const std::wstring b = native(to).toStdWString();
    HANDLE src =
        CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (src == INVALID_HANDLE_VALUE) {
        throw base::Error(QStringLiteral("ファイルの日時を読めません: ") +
                          file_error_text(int(GetLastError())));
    }
    FILETIME created, written;
    const BOOL got = GetFileTime(src, &created, nullptr, &written);
    // The error code is saved before CloseHandle, which may change GetLastError.
    const DWORD get_error = got ? 0 : GetLastError();
    CloseHandle(src);
    if (!got) {
        throw base::Error(QStringLiteral("ファイルの日時を読めません: ") +
                          file_error_text(int(get_error)));
    }
    HANDLE dst = CreateFileW(b.c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dst == INVALID_HANDLE_VALUE) {
        throw base::Error(QStringLiteral("ファイルの日時を設定できません: ") +
                          file_error_text(int(GetLastError())));
    }
    const BOOL set = SetFileTime(dst, &created, nullptr, &written);
    const DWORD set_error = set ? 0 : GetLastError();
    CloseHandle(dst);
    if (!set) {
        throw base::Error(QStringLiteral("ファイルの日時を設定できません: ") +
                          file_error_text(int(set_error)));
    }
#else
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0) {
        throw base::Error(QStringLiteral("ファイルの日時を読めません: ") + file_error_text(errno));
    }
    struct timespec times[2];
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
    if (::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0) != 0) {
        throw base::Error(QStringLiteral("ファイルの日時を設定できません: ") +
                          file_error_text(errno));
    }
#endif
}

// The result is ignored, because this runs only while another error is already being reported.
void remove_file(const QString& path) {
    QFile::remove(path);
}

void copy_across_volumes(const QString& from, const QString& to) {
    // The whole file is held in memory twice: once as read, and once as read back for the
    // comparison.
    const QByteArray bytes = read_all(from);
    try {
        base::write_new_file(to, bytes);
        // Reading the written file back and comparing byte for byte catches a copy that is
        // incomplete or altered.
        if (read_all(to) != bytes) {
            throw base::Error(QStringLiteral("コピーした内容が元の写真と一致しません"));
        }
        copy_times(from, to);
    } catch (const base::Error& e) {
        // Any failure here removes whatever was written at to, then rethrows with the cross-drive
        // prefix.
        remove_file(to);
        throw base::Error(QStringLiteral("別のドライブへ移せません: ") + e.message());
    }
    // The source is deleted only after the copy is verified. If the deletion fails, the copy is
    // removed, so the file does not end up in both places.
    if (!QFile::remove(from)) {
        // The reason is taken before remove_file performs any other file operation.
        const QString why = QFile(from).errorString();
        remove_file(to);
        throw base::Error(QStringLiteral("移動元の写真を削除できません: ") + why);
    }
}

}  // namespace

QString file_error_text(int code) {
    return japanese_reason(code) + QStringLiteral("(") + base::system_error_text(code) +
           QStringLiteral(")");
}

void set_always_copy(bool on) {
    always_copy.store(on);
}

void move_file(const QString& from, const QString& to) {
    // isFile is false for folders and for missing paths alike.
    if (!QFileInfo(from).isFile()) {
        throw base::Error(QStringLiteral("写真が見つかりません: ") + native(from));
    }
    if (exists_on_disk(to)) {
        throw base::Error(QStringLiteral("移動先に同じ名前のファイルがあります: ") + native(to));
    }
    // With always_copy set, no rename is attempted, so tests reach the copy path even on one
    // volume.
    const int code = always_copy.load() ? CROSS_VOLUME : rename_once(from, to);
    if (code == 0) {
        return;
    }
    if (code == CROSS_VOLUME) {
        copy_across_volumes(from, to);
        return;
    }
    // Any other code is reported with both paths in native form.
    throw base::Error(file_error_text(code) + QStringLiteral(": ") + native(from) +
                      QStringLiteral(" → ") + native(to));
}

}  // namespace renamer
