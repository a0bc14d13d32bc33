/*
 * Mounts a tmpfs of the requested size in a temporary folder when running as root on Linux.
 * Otherwise it records a skip reason and leaves path() empty. The destructor detaches the mount
 * before QTemporaryDir removes the folder, and fill() writes until the file system takes no more
 * bytes.
 */
#include "support/full_disk.h"

#include <QDir>
#include <QFile>

#include "support/linux_tools.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace test_support {

SmallFileSystem::SmallFileSystem(int kilobytes) {
#if defined(__linux__)
    // Checks the effective user ID, because mounting needs root.
    if (::geteuid() != 0) {
        skip_reason_ = QStringLiteral("mounting a small file system needs root");
        return;
    }
    mount_point_ = QDir(holder_.path()).filePath(QStringLiteral("small"));
    QDir().mkpath(mount_point_);
    // For example, 64 kilobytes becomes the mount option "size=64k".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", QFile::encodeName(mount_point_).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        skip_reason_ = QStringLiteral("tmpfs could not be mounted: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
        // Clearing the path tells the destructor there is nothing to unmount and makes path()
        // report nothing usable.
        mount_point_.clear();
    }
#else
    Q_UNUSED(kilobytes);
    skip_reason_ = running_under_wine() ? QStringLiteral("no file system can be mounted under wine")
                                        : QStringLiteral("mounting tmpfs needs Linux");
#endif
}

SmallFileSystem::~SmallFileSystem() {
#if defined(__linux__)
    // MNT_DETACH unmounts lazily, even while files inside are still open; holder_ is destroyed
    // after this body runs, so its folder is removed only after the unmount.
    if (!mount_point_.isEmpty()) {
        ::umount2(QFile::encodeName(mount_point_).constData(), MNT_DETACH);
    }
#endif
}

void SmallFileSystem::fill() {
#if defined(__linux__)
    const QByteArray path =
        QFile::encodeName(QDir(mount_point_).filePath(QStringLiteral("filler")));
    // If the file cannot be opened, fill returns without writing anything.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0) {
        return;
    }
    const QByteArray block(4096, 'f');
    // Writes 4096-byte blocks until a write returns zero or fails. The single-byte loop after it
    // then takes the space left over that is smaller than a block.
    while (::write(file, block.constData(), std::size_t(block.size())) > 0) {
    }
    // The last partial page as well.
    while (::write(file, block.constData(), 1) > 0) {
    }
    ::close(file);
#endif
}

}  // namespace test_support
