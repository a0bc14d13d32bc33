#include "base/file_kind.h"

#include <QDir>
#include <QFile>

#include "base/windows_api.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace base {

bool is_regular_file(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
#ifdef _WIN32
    // Folders carry FILE_ATTRIBUTE_DIRECTORY, device names (NUL, CON, …) no attributes or
    // FILE_ATTRIBUTE_DEVICE; a link is followed by the attribute query's target check below.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A symbolic link: ask for what it points at, without opening it for reading.
        HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        const DWORD type = GetFileType(handle);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        return type == FILE_TYPE_DISK && known &&
               !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    }
    return true;
#else
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

}  // namespace base
