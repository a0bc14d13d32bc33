#pragma once

#include <QString>
#include <QTemporaryDir>

namespace test_support {

// A real small file system for full-disk tests: a tmpfs mounted in a temporary folder.
// Mounting needs root on Linux; elsewhere (or when the mount is refused) skip_reason()
// says why, and the tests use base::set_write_fault instead.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(int kilobytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted.
    QString skip_reason() const { return skip_reason_; }
    QString path() const { return mount_point_; }
    // Takes every free byte with a file of its own ("filler"), so that the next write fails.
    void fill();

  private:
    QTemporaryDir holder_;
    QString mount_point_;
    QString skip_reason_;
};

}  // namespace test_support
