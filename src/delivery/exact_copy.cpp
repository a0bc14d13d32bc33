/*
 * Copies one photo into the delivery chunk by chunk through a base::NewFile, hashing the bytes as
 * they are read, then commits the file, gives it the source's timestamps and reads it back to
 * compare its size and SHA-256 with what was read. Every failure becomes a base::Error naming the
 * path with native separators and the reason; a stop request from CopyControl throws
 * ExportCancelled between chunks instead. file_sha256 serves the read-back and
 * copy_modification_time the timestamp step, which runs after the commit so that no later write to
 * dest moves its modification time again.
 */
#include "delivery/exact_copy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "base/error.h"
#include "base/new_file.h"
#include "base/system_error_text.h"
#include "base/windows_api.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace delivery {

namespace {

// 1 MiB per read; this is also how often CopyControl's stop and write_fault are asked.
constexpr qint64 CHUNK = 1 << 20;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void cannot_read(const QString& path, const QString& reason) {
    throw base::Error(QStringLiteral("「%1」を読めません: %2").arg(shown(path), reason));
}

[[noreturn]] void cannot_write(const QString& path, int code) {
    throw base::Error(QStringLiteral("「%1」に書き込めません: %2")
                          .arg(shown(path), base::system_error_message(code)));
}

}  // namespace

QByteArray file_sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cannot_read(path, file.errorString());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end; the error() test also catches a read that failed
    // partway through.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError) {
        cannot_read(path, file.errorString());
    }
    return hash.result();
}

void copy_modification_time(const QString& source, const QString& dest) {
#ifdef _WIN32
    const std::wstring from = QDir::toNativeSeparators(source).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(dest).toStdWString();
    // Asks only for attribute reads and shares everything, so a source that another program holds
    // open can still give its times.
    HANDLE in = CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        cannot_read(source, base::system_error_message(int(GetLastError())));
    }
    FILETIME accessed{};
    FILETIME written{};
    const bool got = GetFileTime(in, nullptr, &accessed, &written);
    // Taken before CloseHandle, which may overwrite the thread's last error.
    const DWORD read_code = GetLastError();
    CloseHandle(in);
    if (!got) {
        cannot_read(source, base::system_error_message(int(read_code)));
    }
    HANDLE out = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        cannot_write(dest, int(GetLastError()));
    }
    // A null creation time leaves dest's creation time as it is; access and write times are
    // FILETIMEs at 100 ns steps.
    const bool set = SetFileTime(out, nullptr, &accessed, &written);
    const DWORD write_code = GetLastError();
    CloseHandle(out);
    if (!set) {
        cannot_write(dest, int(write_code));
    }
#else
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0) {
        cannot_read(source, base::system_error_message(errno));
    }
    // st_atim and st_mtim keep nanoseconds, which utimensat applies unrounded; flag 0 follows a
    // symlink at dest.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, QFile::encodeName(dest).constData(), times, 0) != 0) {
        cannot_write(dest, errno);
    }
#endif
}

void copy_exact(const QString& source, const QString& dest, const CopyControl& control) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        cannot_read(source, in.errorString());
    }
    base::NewFile out(dest);
    if (!out.open()) {
        throw base::Error(out.error_message());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 copied = 0;
    QByteArray buffer;
    for (;;) {
        // Asked before every read, including the first, so a stop already requested throws before
        // any byte is written.
        if (control.stop && control.stop()) {
            throw ExportCancelled{};
        }
        buffer = in.read(CHUNK);
        // An empty read means either the end or a failure; error() tells them apart.
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                cannot_read(source, in.errorString());
            }
            break;
        }
        if (control.write_fault) {
            // A nonzero code fails the chunk as if the system had returned it; 0 lets it through.
            if (const int code = control.write_fault(dest)) {
                cannot_write(dest, code);
            }
        }
        if (!out.write(buffer.constData(), buffer.size())) {
            throw base::Error(out.error_message());
        }
        // The hash covers the bytes as read from source, so the read-back below compares dest
        // against exactly what was copied.
        hash.addData(buffer);
        copied += buffer.size();
    }
    if (!out.commit()) {
        throw base::Error(out.error_message());
    }
    copy_modification_time(source, dest);

    const QFileInfo written(dest);
    // Three tests: dest's size, source's current size (which differs if source changed during the
    // copy) and dest's hash read back. A 3 MiB source, for one, gives three chunks and copied =
    // 3145728, which both sizes must equal.
    if (written.size() != copied || QFileInfo(source).size() != copied ||
        file_sha256(dest) != hash.result()) {
        throw base::Error(QStringLiteral("「%1」のコピーが元の写真と一致しません。もう一度作成し"
                                         "てください（ディスクかケーブルの不調が考えられます）")
                              .arg(shown(source)));
    }
}

}  // namespace delivery
