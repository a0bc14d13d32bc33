/*
 * Reads and writes ZIP packages with libzip, turning every failure into a base::Error whose text
 * puts a user-facing meaning before libzip's or the system's detail. read_zip loads every file
 * entry into memory under a per-entry and a total size cap. ZipReader keeps one archive open and
 * reads single entries by name under the per-entry cap. write_zip adds entries from memory buffers
 * or, through PiecesSource, from pieces held partly in a SpillFile. On zip_close, libzip writes
 * everything through NewArchiveFile straight into the target path, which is removed again if any
 * step fails.
 */
#include "core/ooxml/zip_archive.h"

#include <zip.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/error.h"

namespace ooxml {

namespace {

// 2000-01-01 00:00 UTC: any fixed time will do, as long as equal input gives equal bytes.
constexpr time_t FIXED_MTIME = 946684800;

// No part of a workbook comes near this; a larger size is a damaged or hostile archive,
// which must not make the program try to allocate it.
constexpr zip_uint64_t MAX_ENTRY_SIZE = zip_uint64_t(1) << 30;
// The same for the whole package: entries each under the limit above must not add up to
// more than a workbook to fill in can sensibly hold in memory.
constexpr zip_uint64_t MAX_TOTAL_SIZE = zip_uint64_t(256) << 20;

// Pictures are compressed already: the fastest level keeps saving quick at the same size.
zip_uint32_t compression_level(const QString& name) {
    // Lower-cased first, so "PHOTO.JPG" also gets level 1; every other name, XML parts included,
    // gets 0.
    const QString lower = name.toLower();
    for (const char* ext : {".jpeg", ".jpg", ".png", ".gif", ".bin"}) {
        if (lower.endsWith(QLatin1String(ext))) {
            return 1;
        }
    }
    return 0;  // libzip's default
}

// libzip takes file names in UTF-8 on Windows (it converts them to UTF-16 itself) and in
// the system's own encoding elsewhere.
QByteArray libzip_path(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// libzip's message, in English, behind what it means for the user.
QString libzip_reason(zip_error_t* error) {
    // libzip's own text is kept as the detail in every case; only the leading meaning is chosen
    // below.
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    QString meaning;
    // A full disk is checked first, as it arrives as a system error whatever zip code carries it.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) == ENOSPC) {
        meaning = QStringLiteral("ディスクの空き容量が足りません");
    } else {
        switch (zip_error_code_zip(error)) {
            case ZIP_ER_NOZIP:
            case ZIP_ER_INCONS:
                meaning = QStringLiteral("ZIP 形式のファイルではないか、壊れています");
                break;
            case ZIP_ER_CRC:
            case ZIP_ER_COMPRESSED_DATA:
            case ZIP_ER_EOF:
            case ZIP_ER_ZLIB:
                meaning = QStringLiteral("圧縮されたデータが壊れています");
                break;
            case ZIP_ER_MEMORY:
                meaning = QStringLiteral("メモリが足りません");
                break;
            case ZIP_ER_READ:
            case ZIP_ER_OPEN:
                meaning = QStringLiteral("ファイルを読めません");
                break;
            case ZIP_ER_WRITE:
            case ZIP_ER_SEEK:
            case ZIP_ER_TMPOPEN:
            case ZIP_ER_RENAME:
            case ZIP_ER_CLOSE:
                meaning = QStringLiteral("ファイルを書き込めません");
                break;
            default:
                meaning = QStringLiteral("ZIP の処理に失敗しました");
        }
    }
    return QStringLiteral("%1（%2）").arg(meaning, detail);
}

// A file's failure in the user's words, the system's own text after it.
QString file_error_text(const QFileDevice& file) {
    // QFileDevice reports a full disk as ResourceError; every other error is shown as a failed
    // write, with the device's errorString after it.
    const QString meaning = file.error() == QFileDevice::ResourceError
                                ? QStringLiteral("ディスクの空き容量が足りません")
                                : QStringLiteral("ファイルを書き込めません");
    return QStringLiteral("%1（%2）").arg(meaning, file.errorString());
}

// The data on the disk itself before the file is put in place of another.
bool sync_to_disk(QFile& file) {
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// For the code zip_open leaves on failure. Common cases get short texts of their own; any other
// code is wrapped in a temporary zip_error_t so libzip_reason can word it, then released.
QString open_reason(int code) {
    switch (code) {
        case ZIP_ER_NOENT:
            return QStringLiteral("ファイルがありません");
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
            return QStringLiteral("ZIP 形式のファイルではないか、壊れています");
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            return QStringLiteral("ファイルを読めません");
        default: {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            QString text = libzip_reason(&error);
            zip_error_fini(&error);
            return text;
        }
    }
}

struct ArchiveCloser {
    // zip_discard frees the archive without writing it, so an ArchivePtr dropped by a thrown error
    // writes nothing; write_zip calls zip_close itself to write.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The destination of a new archive: libzip writes straight into the file at path, which
// this program opens itself. So no file of libzip's own naming is ever left beside it,
// and on Windows the path reaches the system as UTF-16 whatever the code page.
class NewArchiveFile {
  public:
    explicit NewArchiveFile(const QString& path) : file_(path) { zip_error_init(&error_); }
    ~NewArchiveFile() { zip_error_fini(&error_); }
    NewArchiveFile(const NewArchiveFile&) = delete;
    NewArchiveFile& operator=(const NewArchiveFile&) = delete;

    // Why the file could not be written, in the user's words; empty when libzip failed.
    const QString& failure() const { return failure_; }

    // Passed to zip_source_function_create. self is the NewArchiveFile given as user data, which
    // must outlive the archive.
    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<NewArchiveFile*>(self)->handle(data, len, cmd);
    }

  private:
    zip_int64_t fail(int code) {
        // The user-facing text is taken from the QFile before libzip's code is set, so write_zip
        // can show it in place of libzip's generic message.
        failure_ = file_error_text(file_);
        zip_error_set(&error_, code, 0);
        return -1;
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                // Before any commit the source reports that no file exists. Together with
                // ZIP_CREATE, this makes libzip begin with no entries instead of reading the path.
                if (!committed_) {
                    // A new archive: libzip starts it empty.
                    zip_error_set(&error_, ZIP_ER_READ, ENOENT);
                    return -1;
                }
                {
                    auto* stat = static_cast<zip_stat_t*>(data);
                    zip_stat_init(stat);
                    stat->size = static_cast<zip_uint64_t>(file_.size());
                    stat->valid |= ZIP_STAT_SIZE;
                    return sizeof(zip_stat_t);
                }
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_REMOVE:
                return 0;
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
                // Nothing of an earlier archive is ever read back.
                return 0;
            case ZIP_SOURCE_BEGIN_WRITE:
                // The file at path is opened, and any existing content truncated, only here,
                // inside zip_close.
                return file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ? 0
                                                                              : fail(ZIP_ER_OPEN);
            case ZIP_SOURCE_WRITE: {
                const qint64 done =
                    file_.write(static_cast<const char*>(data), static_cast<qint64>(len));
                // A short write counts as failure; libzip gets either the full length or -1.
                return done == static_cast<qint64>(len) ? done : fail(ZIP_ER_WRITE);
            }
            case ZIP_SOURCE_SEEK_WRITE: {
                // libzip works out the target from the current position, the size and the request
                // in data. A bad request sets error_ and returns -1 without touching the file.
                const zip_int64_t at = zip_source_seek_compute_offset(
                    static_cast<zip_uint64_t>(file_.pos()), static_cast<zip_uint64_t>(file_.size()),
                    data, len, &error_);
                if (at < 0) {
                    return -1;
                }
                return file_.seek(at) ? 0 : fail(ZIP_ER_SEEK);
            }
            case ZIP_SOURCE_TELL_WRITE:
                return file_.pos();
            case ZIP_SOURCE_COMMIT_WRITE:
                // Both Qt's buffer and the system's cache must reach the disk before the write
                // counts as committed; after this, STAT reports the file's real size.
                if (!file_.flush() || !sync_to_disk(file_)) {
                    return fail(ZIP_ER_WRITE);
                }
                file_.close();
                committed_ = true;
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
                // Only closes the file; whatever was written stays until write_zip's FileRemover
                // deletes it.
                file_.close();
                return 0;
            case ZIP_SOURCE_ERROR:
                // Hands libzip the last error this source set.
                return zip_error_to_data(&error_, data, len);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    QFile file_;
    zip_error_t error_;
    QString failure_;
    // Set by COMMIT_WRITE; until then STAT reports the archive as missing.
    bool committed_ = false;
};

// The content of an entry made of pieces, read from memory and from spill files while
// libzip compresses it.
class PiecesSource {
  public:
    // Only a reference to pieces is kept, so the vector must live until zip_close has read the
    // entry. In write_zip it does, as the entries parameter lives for the whole call.
    explicit PiecesSource(const std::vector<ContentPiece>& pieces) : pieces_(pieces) {
        zip_error_init(&error_);
        for (const ContentPiece& piece : pieces_) {
            size_ += size_of(piece);
        }
    }
    ~PiecesSource() { zip_error_fini(&error_); }
    PiecesSource(const PiecesSource&) = delete;
    PiecesSource& operator=(const PiecesSource&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<PiecesSource*>(self)->handle(data, len, cmd);
    }

  private:
    static qint64 size_of(const ContentPiece& piece) {
        // A spilled piece's length is its recorded size; otherwise it is the size of the in-memory
        // bytes.
        return piece.spilled.file ? piece.spilled.size : piece.bytes.size();
    }

    // Fills out with up to len bytes from the current position; -1 on a read failure.
    qint64 read(char* out, qint64 len) {
        // Example: pieces of 3 and 5 bytes and len 4 copy all 3 of the first, move on, and copy 1
        // of the second, leaving piece_ 1 and within_ 1 for the next call. A piece of size 0 gives
        // want 0 and is stepped over.
        qint64 done = 0;
        while (done < len && piece_ < pieces_.size()) {
            const ContentPiece& piece = pieces_[piece_];
            const qint64 want = std::min(len - done, size_of(piece) - within_);
            if (piece.spilled.file) {
                if (!piece.spilled.file->read(piece.spilled.offset + within_, out + done, want)) {
                    return -1;
                }
            } else {
                std::memcpy(out + done, piece.bytes.constData() + within_,
                            static_cast<size_t>(want));
            }
            done += want;
            within_ += want;
            if (within_ == size_of(piece)) {
                ++piece_;
                within_ = 0;
            }
        }
        // Fewer than len bytes only at the end of the last piece; 0 there tells libzip the data is
        // done.
        return done;
    }

    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                // Only these reading commands are declared; any other command falls to the default
                // and fails with ZIP_ER_OPNOTSUPP.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_OPEN:
                // Reset so each open starts again at the first byte of the first piece.
                piece_ = 0;
                within_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const qint64 got =
                    read(static_cast<char*>(data),
                         static_cast<qint64>(std::min<zip_uint64_t>(len, INT64_MAX)));
                if (got < 0) {
                    zip_error_set(&error_, ZIP_ER_READ, EIO);
                    return -1;
                }
                return got;
            }
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                // The size summed in the constructor, known before any byte is read.
                stat->size = static_cast<zip_uint64_t>(size_);
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    const std::vector<ContentPiece>& pieces_;
    qint64 size_ = 0;
    // The position of the next byte: the index of the piece and the offset within it.
    size_t piece_ = 0;
    qint64 within_ = 0;
    zip_error_t error_;
};

// Removes a partly written file unless the write got through (path cleared).
struct FileRemover {
    // Cleared by the caller once the write succeeded; an empty path removes nothing.
    QString path;
    ~FileRemover() {
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }
};

// The content of entry index, whose size the caller has checked.
template <typename Fail>
QByteArray read_entry(zip_t* archive, zip_int64_t index, const zip_stat_t& stat, const Fail& fail) {
    // fail builds the caller's base::Error from a reason; it is thrown here with the entry name in
    // front.
    const QString name = QString::fromUtf8(stat.name);
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw fail(QStringLiteral("%1: %2").arg(name, libzip_reason(zip_get_error(archive))));
    }
    QByteArray data;
    // The buffer takes the size from stat, which the caller has capped at MAX_ENTRY_SIZE. Repeated
    // zip_fread calls fill it until that many bytes have arrived.
    data.resize(static_cast<qsizetype>(stat.size));
    zip_int64_t done = 0;
    while (done < static_cast<zip_int64_t>(stat.size)) {
        const zip_int64_t got = zip_fread(file.get(), data.data() + done, stat.size - done);
        // A return of 0 before the stated size means the entry ends early; a negative one is a
        // read error, reported with libzip's text.
        if (got <= 0) {
            throw fail(QStringLiteral("%1: %2").arg(
                name, got < 0 ? libzip_reason(zip_file_get_error(file.get()))
                              : QStringLiteral("データが途中で終わっています")));
        }
        done += got;
    }
    return data;
}

}  // namespace

SpillFile::SpillFile() {
    // Each name joins the process id, a counter shared by all threads, and eight random hex
    // digits. NewOnly makes open fail on an existing file, so a clash just tries the next name, up
    // to 100 times.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && !file_.isOpen(); ++attempt) {
        path_ = QDir(QDir::tempPath())
                    .filePath(
                        QStringLiteral("kanamiru-%1-%2-%3.spill")
                            .arg(QCoreApplication::applicationPid())
                            .arg(serial++)
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        file_.setFileName(path_);
        if (file_.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
#ifndef _WIN32
            // Open files outlive their names here: nothing is left even after a kill.
            QFile::remove(path_);
            // Cleared so the destructor removes nothing; the nameless file goes away when it is
            // closed.
            path_.clear();
#endif
        }
    }
    if (!file_.isOpen()) {
        throw base::Error(QStringLiteral("一時ファイルを作成できません: %1\n%2")
                        .arg(QDir::toNativeSeparators(QDir::tempPath()), file_.errorString()));
    }
}

SpillFile::~SpillFile() {
    // Closed first; then the named file, kept only on Windows, is removed.
    file_.close();
    if (!path_.isEmpty()) {
        QFile::remove(path_);
    }
}

qint64 SpillFile::append(const QByteArray& data) {
    // The mutex covers seek and write together, as read moves the same file position.
    std::lock_guard lock(mutex_);
    // Data is written at end_, tracked here, rather than at the current position, which read may
    // have moved. Example: appending 10 then 4 bytes returns 0 then 10 and leaves end_ at 14.
    const qint64 at = end_;
    if (!file_.seek(at) || file_.write(data) != data.size()) {
        throw base::Error(QStringLiteral("一時ファイルに書き込めません: %1").arg(file_error_text(file_)));
    }
    end_ += data.size();
    return at;
}

bool SpillFile::read(qint64 offset, char* out, qint64 len) {
    std::lock_guard lock(mutex_);
    // True only when all len bytes arrive; a short read counts as failure.
    return file_.seek(offset) && file_.read(out, len) == len;
}

QByteArray SpilledBytes::load() const {
    // The size bytes at offset are read into a new buffer; a failed or short read throws.
    QByteArray out(size, Qt::Uninitialized);
    if (file && !file->read(offset, out.data(), size)) {
        throw base::Error(QStringLiteral("一時ファイルを読めません"));
    }
    return out;
}

std::vector<ZipEntry> read_zip(const QString& path) {
    // Built, not thrown, here, so read_entry can throw the same kind of message.
    const auto fail = [&](const QString& reason) {
        return base::Error(QStringLiteral("ZIP ファイルを読めません: %1\n%2").arg(path, reason));
    };
    int code = 0;
    ArchivePtr archive(zip_open(libzip_path(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        throw fail(open_reason(code));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
        const QString name = QString::fromUtf8(stat.name);
        // Names ending in "/" are directories holding no data; they are skipped and not counted.
        if (name.endsWith(u'/')) {
            continue;
        }
        // A size libzip could not state, or one above 1 GiB (1 << 30), is rejected before anything
        // is allocated.
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > MAX_ENTRY_SIZE) {
            throw fail(QStringLiteral("%1: 大きすぎるか壊れています").arg(name));
        }
        // The sizes summed are uncompressed, so an archive that expands past 256 MiB is refused
        // before the entry that crosses the limit is read. The message shows MAX_TOTAL_SIZE >> 20,
        // that is 256.
        total += stat.size;
        if (total > MAX_TOTAL_SIZE) {
            throw fail(QStringLiteral("展開すると %1 MB を超えます。ブックとしては大きすぎます")
                           .arg(MAX_TOTAL_SIZE >> 20));
        }
        entries.push_back({name, read_entry(archive.get(), i, stat, fail)});
    }
    return entries;
}

void write_zip(const QString& path, const std::vector<ZipEntry>& entries) {
    const auto fail = [&](const QString& reason) {
        return base::Error(QStringLiteral("ZIP ファイルを書き込めません: %1\n%2").arg(path, reason));
    };
    // target must outlive the archive, as libzip calls back into it up to and including zip_close.
    NewArchiveFile target(path);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&NewArchiveFile::callback, &target, &error);
    if (!source) {
        const QString reason = libzip_reason(&error);
        zip_error_fini(&error);
        throw fail(reason);
    }
    // ZIP_TRUNCATE and a STAT that reports no file make the archive start empty; nothing reaches
    // the disk until zip_close.
    ArchivePtr archive(zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        // The source is still owned here when the open fails, so it is freed before throwing.
        zip_source_free(source);
        const QString reason = libzip_reason(&error);
        zip_error_fini(&error);
        throw fail(reason);
    }
    zip_error_fini(&error);
    // From here on a failure removes what was written.
    FileRemover remover{path};
    // Sources of entries made of pieces, alive until zip_close has read them.
    std::vector<std::unique_ptr<PiecesSource>> pieced;
    // Each entry becomes a source: a PiecesSource when it has pieces, otherwise its data buffer.
    // pieced keeps the PiecesSource objects alive until zip_close.
    for (const ZipEntry& entry : entries) {
        zip_source_t* data = nullptr;
        if (!entry.pieces.empty()) {
            pieced.push_back(std::make_unique<PiecesSource>(entry.pieces));
            data = zip_source_function(archive.get(), &PiecesSource::callback, pieced.back().get());
        } else {
            // The buffers stay alive until zip_close, so libzip need not copy them.
            data = zip_source_buffer(archive.get(), entry.data.constData(),
                                     static_cast<zip_uint64_t>(entry.data.size()), 0);
        }
        if (!data) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
        const QByteArray name = entry.name.toUtf8();
        // Names are passed as UTF-8 and flagged so, whatever characters they hold.
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that was not added is still the caller's, so it is freed here; one that was
            // added belongs to the archive.
            zip_source_free(data);
            throw fail(QStringLiteral("%1: %2").arg(entry.name,
                                                    libzip_reason(zip_get_error(archive.get()))));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Every entry is deflated, pictures at level 1 and the rest at libzip's default, and
        // stamped with FIXED_MTIME.
        if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE,
                                     compression_level(entry.name)) != 0 ||
            zip_file_set_mtime(archive.get(), at, FIXED_MTIME, 0) != 0) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
    }
    // All data is compressed and written here through the callbacks above. On failure, the text
    // recorded by NewArchiveFile is preferred over libzip's generic one.
    if (zip_close(archive.get()) != 0) {
        throw fail(target.failure().isEmpty() ? libzip_reason(zip_get_error(archive.get()))
                                              : target.failure());
    }
    // A successful zip_close has freed the archive, so the pointer is released rather than freed a
    // second time.
    archive.release();
    if (entries.empty()) {
        // libzip writes nothing for an empty archive; an empty ZIP is still a valid file.
        QFile file(path);
        // Exactly 22 bytes: the four given and the rest zero.
        static const char empty_zip[22] = {'P', 'K', 5, 6};
        if (!file.open(QIODevice::WriteOnly) || file.write(empty_zip, sizeof empty_zip) != 22) {
            throw fail(file.errorString());
        }
    }
    // Reached only when every step succeeded; clearing the path keeps the file.
    remover.path.clear();
}

struct ZipReader::Impl {
    QString path;
    ArchivePtr archive;
};

// The archive stays open for the reader's lifetime, so entries are read on demand, not all at
// once.
ZipReader::ZipReader(const QString& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    int code = 0;
    impl_->archive.reset(zip_open(libzip_path(path).constData(), ZIP_RDONLY, &code));
    if (!impl_->archive) {
        throw base::Error(
            QStringLiteral("ZIP ファイルを読めません: %1\n%2").arg(path, open_reason(code)));
    }
}

ZipReader::~ZipReader() = default;

bool ZipReader::has(const QString& name) const {
    // An exact name match: with flags 0 the lookup is case-sensitive.
    return zip_name_locate(impl_->archive.get(), name.toUtf8().constData(), 0) >= 0;
}

QByteArray ZipReader::read(const QString& name) {
    const auto fail = [&](const QString& reason) {
        return base::Error(QStringLiteral("ZIP ファイルを読めません: %1\n%2").arg(impl_->path, reason));
    };
    zip_t* archive = impl_->archive.get();
    const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
    if (index < 0) {
        throw fail(QStringLiteral("%1: 見つかりません").arg(name));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        throw fail(libzip_reason(zip_get_error(archive)));
    }
    // The same per-entry cap as read_zip. There is no running total here, as each call reads one
    // entry.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > MAX_ENTRY_SIZE) {
        throw fail(QStringLiteral("%1: 大きすぎるか壊れています").arg(name));
    }
    return read_entry(archive, index, stat, fail);
}

}  // namespace ooxml
