/*
 * NewFile writes a file from scratch through the raw system handle, keeping the first error code
 * it meets so error_message can name it. open creates or truncates the file, write sends data in
 * chunks of 1 MiB, seek moves within it, and commit flushes to disk and closes, reporting a
 * failure of either step. The destructor only closes, without flushing. When next_write_fails
 * holds, a write is cut short and reported as a full disk.
 */
#include "base/new_file.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>

#include "base/system_error_text.h"
#include "base/windows_api.h"
#include "base/write_fault.h"
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace base {

namespace {

#ifdef _WIN32
// The error recorded when a call finds no open handle.
constexpr int NOT_OPEN = ERROR_INVALID_HANDLE;
#else
constexpr int NOT_OPEN = EBADF;
#endif

}  // namespace

NewFile::NewFile(QString path) : path_(std::move(path)) {}

NewFile::~NewFile() {
    close();
}

bool NewFile::is_open() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return handle_ >= 0;
#endif
}

// Only the first code is kept, so a later failure, such as a close after a failed write, does not
// hide the cause; returning false lets callers write return fail(code).
bool NewFile::fail(int code) {
    if (error_ == 0) {
        error_ = code;
    }
    return false;
}

void NewFile::close() {
    if (!is_open()) {
        return;
    }
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    ::close(handle_);
    handle_ = -1;
#endif
}

bool NewFile::open() {
    close();
    position_ = 0;
    size_ = 0;
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path_).toStdWString();
    // Share mode 0 keeps other processes from opening the file while it is written; CREATE_ALWAYS
    // truncates an existing one.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail(int(GetLastError()));
    }
    handle_ = file;
#else
    // The mode 0666 is narrowed by the process umask.
    handle_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                     0666);
    if (handle_ < 0) {
        return fail(errno);
    }
#endif
    return true;
}

bool NewFile::write(const char* data, qint64 length) {
    if (!is_open()) {
        return fail(NOT_OPEN);
    }
    constexpr qint64 CHUNK = 1 << 20;
    for (qint64 done = 0; done < length;) {
        const qint64 wanted = std::min(CHUNK, length - done);
        const bool faulty = next_write_fails();
        // On an injected fault half the chunk is written and the call then fails as on a full
        // disk, leaving a partial file as a real one would.
        const qint64 count = faulty ? wanted / 2 : wanted;
#ifdef _WIN32
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data + done, DWORD(count), &written,
                       nullptr)) {
            return fail(int(GetLastError()));
        }
#else
        const ssize_t written = ::write(handle_, data + done, std::size_t(count));
        if (written < 0) {
            // A write interrupted by a signal before writing anything is retried.
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
#endif
        done += qint64(written);
        position_ += qint64(written);
        // size_ keeps the furthest byte written, so seeking back and rewriting does not shrink it.
        size_ = std::max(size_, position_);
        if (faulty) {
            return fail(disk_full_code());
        }
    }
    return true;
}

bool NewFile::seek(qint64 position) {
    if (!is_open()) {
        return fail(NOT_OPEN);
    }
#ifdef _WIN32
    LARGE_INTEGER to;
    to.QuadPart = position;
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)) {
        return fail(int(GetLastError()));
    }
#else
    if (::lseek(handle_, off_t(position), SEEK_SET) < 0) {
        return fail(errno);
    }
#endif
    position_ = position;
    return true;
}

bool NewFile::commit() {
    if (!is_open()) {
        return fail(NOT_OPEN);
    }
#ifdef _WIN32
    const bool flushed = FlushFileBuffers(static_cast<HANDLE>(handle_)) != 0;
    const int code = flushed ? 0 : int(GetLastError());
    const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
    const int close_code = closed ? 0 : int(GetLastError());
    handle_ = nullptr;
#else
    const bool flushed = ::fsync(handle_) == 0;
    const int code = flushed ? 0 : errno;
    // A network or a full file system may report the failed write only here.
    const bool closed = ::close(handle_) == 0;
    const int close_code = closed ? 0 : errno;
    handle_ = -1;
#endif
    // The handle is already cleared, so the destructor will not close it again; the flush error
    // wins over the close error.
    if (!flushed) {
        return fail(code);
    }
    return closed || fail(close_code);
}

QString NewFile::error_message() const {
    return QStringLiteral("「%1」に書き込めません: %2")
        .arg(QDir::toNativeSeparators(path_), system_error_message(error_));
}

}  // namespace base
