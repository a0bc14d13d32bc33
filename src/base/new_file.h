#pragma once

#include <QString>

namespace base {

// A file this program creates and fills: every write, the flush to the disk and the close
// are checked, and the first failure is kept as the system's error code (errno; a
// GetLastError code on Windows), so that a full disk is reported as a full disk. Writes
// count towards set_write_fault.
class NewFile {
  public:
    explicit NewFile(QString path);
    ~NewFile();  // closes without flushing; the caller removes what it abandons
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the file, or empties the one there.
    bool open();
    // All of data or false.
    bool write(const char* data, qint64 length);
    bool seek(qint64 position);
    qint64 position() const { return position_; }
    qint64 size() const { return size_; }
    // Flushes the content to the disk (fsync; FlushFileBuffers) and closes.
    bool commit();
    bool is_open() const;

    // The system's code of the first failure, 0 when none.
    int error() const { return error_; }
    // "「path」に書き込めません: " and the failure in the user's words.
    QString error_message() const;

  private:
    bool fail(int code);
    void close();

    QString path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int handle_ = -1;
#endif
    qint64 position_ = 0;
    qint64 size_ = 0;
    int error_ = 0;
};

}  // namespace base
