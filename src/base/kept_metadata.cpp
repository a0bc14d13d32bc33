#include "base/kept_metadata.h"

#include <QDir>
#include <QFile>

#include "base/windows_api.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace base {

namespace {

#ifndef _WIN32

bool stat_of(const QString& path, struct stat* st) {
    return ::stat(QFile::encodeName(path).constData(), st) == 0 && S_ISREG(st->st_mode);
}

#ifdef __linux__
// Every extended attribute of from, set on to. Attributes the system does not let this
// process set (trusted ones without the privilege, a file system without them) are left out:
// the content matters more than a label on it.
void copy_attributes(const QByteArray& from, const QByteArray& to) {
    ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.constData(), names.data(), names.size());
    if (size <= 0) {
        return;
    }
    std::vector<char> value;
    for (ssize_t at = 0; at < size;) {
        const char* name = names.data() + at;
        const std::size_t length = std::strlen(name);
        at += static_cast<ssize_t>(length) + 1;
        const ssize_t value_size = ::getxattr(from.constData(), name, nullptr, 0);
        if (value_size < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(value_size));
        const ssize_t got = ::getxattr(from.constData(), name, value.data(), value.size());
        if (got < 0) {
            continue;
        }
        ::setxattr(to.constData(), name, value.data(), static_cast<std::size_t>(got), 0);
    }
}
#endif

#endif

}  // namespace

bool is_read_only(const QString& path) {
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat st {};
    if (!stat_of(path, &st)) {
        return false;
    }
    if (::geteuid() == 0) {
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }
    // The system's own answer, with groups and access lists, for the process's identity.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0) {
        return false;
    }
    return errno == EACCES || errno == EPERM;
#endif
}

void narrow_like(const QString& target, const QString& work) {
#ifdef _WIN32
    Q_UNUSED(target);
    Q_UNUSED(work);
#else
    struct stat st {};
    if (stat_of(target, &st)) {
        ::chmod(QFile::encodeName(work).constData(), st.st_mode & 0666);
    }
#endif
}

void copy_metadata(const QString& target, const QString& work) {
#ifdef _WIN32
    Q_UNUSED(target);
    Q_UNUSED(work);
#else
    struct stat st {};
    if (!stat_of(target, &st)) {
        return;
    }
    const QByteArray from = QFile::encodeName(target);
    const QByteArray to = QFile::encodeName(work);
    // Owner first: changing it clears the set-user and set-group bits that chmod then sets.
    if (::chown(to.constData(), st.st_uid, st.st_gid) != 0) {
        ::chown(to.constData(), static_cast<uid_t>(-1), st.st_gid);
    }
    ::chmod(to.constData(), st.st_mode & 07777);
#ifdef __linux__
    // After the mode: an access list travels as an attribute and is the last word.
    copy_attributes(from, to);
#endif
#endif
}

}  // namespace base
