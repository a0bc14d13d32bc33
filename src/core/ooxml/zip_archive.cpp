#include "core/ooxml/zip_archive.h"

#include <zip.h>

#include <QFile>
#include <ctime>
#include <memory>

#include "core/ooxml/error.h"

namespace ooxml {

namespace {

// 2000-01-01 00:00 UTC: any fixed time will do, as long as equal input gives equal bytes.
constexpr time_t FIXED_MTIME = 946684800;

// No part of a workbook comes near this; a larger size is a damaged or hostile archive,
// which must not make the program try to allocate it.
constexpr zip_uint64_t MAX_ENTRY_SIZE = zip_uint64_t(1) << 30;

// libzip on Windows reads file names as UTF-8 (and refuses other bytes); elsewhere it
// takes the file system's bytes.
QByteArray zip_file_name(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// Pictures are compressed already: the fastest level keeps saving quick at the same size.
zip_uint32_t compression_level(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : {".jpeg", ".jpg", ".png", ".gif", ".bin"}) {
        if (lower.endsWith(QLatin1String(ext))) {
            return 1;
        }
    }
    return 0;  // libzip's default
}

QString libzip_reason(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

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
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

std::vector<ZipEntry> read_zip(const QString& path) {
    const auto fail = [&](const QString& reason) {
        return Error(QStringLiteral("ZIP ファイルを読めません: %1\n%2").arg(path, reason));
    };
    int code = 0;
    ArchivePtr archive(zip_open(zip_file_name(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        throw fail(open_reason(code));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
        const QString name = QString::fromUtf8(stat.name);
        if (name.endsWith(u'/')) {
            continue;
        }
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > MAX_ENTRY_SIZE) {
            throw fail(QStringLiteral("%1: 大きすぎるか壊れています").arg(name));
        }
        std::unique_ptr<zip_file_t, FileCloser> file(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!file) {
            throw fail(
                QStringLiteral("%1: %2").arg(name, libzip_reason(zip_get_error(archive.get()))));
        }
        QByteArray data;
        data.resize(static_cast<qsizetype>(stat.size));
        zip_int64_t done = 0;
        while (done < static_cast<zip_int64_t>(stat.size)) {
            const zip_int64_t got = zip_fread(file.get(), data.data() + done, stat.size - done);
            if (got <= 0) {
                throw fail(QStringLiteral("%1: %2").arg(
                    name, got < 0 ? libzip_reason(zip_file_get_error(file.get()))
                                  : QStringLiteral("データが途中で終わっています")));
            }
            done += got;
        }
        entries.push_back({name, std::move(data)});
    }
    return entries;
}

void write_zip(const QString& path, const std::vector<ZipEntry>& entries) {
    // libzip writes into a temporary file and renames it over path only when zip_close
    // succeeds, so a failure leaves an earlier file at path as it was: it is not removed.
    const auto fail = [&](const QString& reason) {
        return Error(QStringLiteral("ZIP ファイルを書き込めません: %1\n%2").arg(path, reason));
    };
    int code = 0;
    ArchivePtr archive(zip_open(zip_file_name(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = libzip_reason(&error);
        zip_error_fini(&error);
        throw fail(reason);
    }
    for (const ZipEntry& entry : entries) {
        // The buffers stay alive until zip_close, so libzip need not copy them.
        zip_source_t* source = zip_source_buffer(archive.get(), entry.data.constData(),
                                                 static_cast<zip_uint64_t>(entry.data.size()), 0);
        if (!source) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
        const QByteArray name = entry.name.toUtf8();
        const zip_int64_t index =
            zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw fail(QStringLiteral("%1: %2").arg(entry.name,
                                                    libzip_reason(zip_get_error(archive.get()))));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE,
                                     compression_level(entry.name)) != 0 ||
            zip_file_set_mtime(archive.get(), at, FIXED_MTIME, 0) != 0) {
            throw fail(libzip_reason(zip_get_error(archive.get())));
        }
    }
    if (zip_close(archive.get()) != 0) {
        throw fail(libzip_reason(zip_get_error(archive.get())));
    }
    archive.release();
    if (entries.empty()) {
        // libzip writes nothing for an empty archive; an empty ZIP is still a valid file.
        QFile file(path);
        static const char empty_zip[22] = {'P', 'K', 5, 6};
        if (!file.open(QIODevice::WriteOnly) || file.write(empty_zip, sizeof empty_zip) != 22) {
            throw fail(file.errorString());
        }
    }
}

}  // namespace ooxml
