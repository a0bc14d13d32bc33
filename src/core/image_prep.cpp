// glib names struct members "signals", which Qt defines as a macro: vips comes first.
#include <vips/vips8>
#include <vips/vector.h>

#include "core/image_prep.h"
#include "core/orc_code_lock.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "base/error.h"

namespace photobook_core {

namespace {

constexpr int ORIENTATION_TRANSPOSED_FIRST = 5;
constexpr int ORIENTATION_TRANSPOSED_LAST = 8;

#ifndef _WIN32
// The folder of the running program, empty when it cannot be told.
QByteArray program_folder() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.canonicalFilePath();
    return target.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(target).absolutePath());
}
#endif

// libvips 8.14 as Debian builds it loads every module of its module folder at start-up
// (HEIF, JPEG XL, PDF, ImageMagick, OpenSlide, with the libraries they pull in), which costs
// a noticeable part of a link build and of opening the window, and none of which reads
// JPEG or PNG. It has no switch for that: it finds the folder under its install prefix,
// which it takes from VIPSHOME when that is set. Pointed at the program folder, where no
// modules are, it loads none. A VIPSHOME the user set is left alone. The Windows build of
// libvips has everything built in and no modules.
int start_vips() {
#ifndef _WIN32
    const bool own_home = qEnvironmentVariableIsEmpty("VIPSHOME");
    const QByteArray home = own_home ? program_folder() : QByteArray();
    if (!home.isEmpty()) {
        qputenv("VIPSHOME", home);
    }
    const int failed = VIPS_INIT("kanamiru");
    // libvips keeps the prefix it found; the variable goes, so that programs started from
    // here see the environment this one was given.
    if (!home.isEmpty()) {
        qunsetenv("VIPSHOME");
    }
    return failed;
#else
    return VIPS_INIT("kanamiru");
#endif
}

void init_vips_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (start_vips() != 0) {
            return;
        }
        // Photos are rewritten by the rename tab while the program runs; a cached header
        // or decode of the old file would be stale.
        vips_cache_set_max(0);
        // The build prepares one picture per thread itself: each picture on one thread
        // keeps what a thread holds to a single pipeline.
        vips_concurrency_set(1);
        // Before 8.15, libvips compiles its vector code with orc, whose code memory is
        // handed out and released without a lock: pictures prepared on several threads at
        // once now and then corrupted the heap (seen once in a few builds of 5,000
        // photos). With the calls into orc behind one lock the vector code is safe and
        // saves about a fifth of the processor time; where that lock cannot be put in
        // place, the plain C paths run. Later versions use other vector code.
        if (vips_version(0) == 8 && vips_version(1) < 15 && !orc_code_serialized()) {
            vips_vector_set_enabled(FALSE);
        }
    });
}

// vips takes UTF-8 names on Windows and the file system's bytes elsewhere.
QByteArray vips_file_name(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString cannot_read(const QString& path) {
    return QString::fromUtf8("画像を読めません: %1").arg(path);
}

QString damaged(const QString& path) {
    return QString::fromUtf8(
               "画像が壊れています (途中で切れているか、画素のデータがありません): %1")
        .arg(path);
}

vips::VImage open_header(const QString& path) {
    init_vips_once();
    // A regular file only, links followed: a device or pipe under a photo's name would be
    // read without end.
    if (!QFileInfo(path).isFile()) {
        throw base::Error(cannot_read(path));
    }
    try {
        return vips::VImage::new_from_file(
            vips_file_name(path).constData(),
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (const vips::VError&) {
        vips_error_clear();
        throw base::Error(cannot_read(path));
    }
}

int orientation_of(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) {
        return 1;
    }
    return image.get_int(VIPS_META_ORIENTATION);
}

bool is_transposing(int orientation) {
    return orientation >= ORIENTATION_TRANSPOSED_FIRST &&
           orientation <= ORIENTATION_TRANSPOSED_LAST;
}

const char* sniff_format(const QByteArray& data) {
    if (data.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        return "png";
    }
    if (data.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) {
        return "jpeg";
    }
    return nullptr;
}

// Upright 8-bit sRGB without alpha, at most max_px on the long side, as JPEG.
QByteArray reencode(const QString& path, int max_px) {
    const int box = max_px > 0 ? max_px : VIPS_MAX_COORD;
    // thumbnail shrinks while decoding (JPEG DCT scaling), so a 12 MP photo wanted at 800
    // pixels is never decoded whole, then finishes with Lanczos; it also applies the
    // EXIF orientation.
    // A truncated file or one without pixel data fails instead of giving a grey picture.
    vips::VImage image = vips::VImage::thumbnail(vips_file_name(path).constData(), box,
                                                 vips::VImage::option()
                                                     ->set("height", box)
                                                     ->set("size", VIPS_SIZE_DOWN)
                                                     ->set("no_rotate", false)
                                                     ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (image.has_alpha()) {
        // White, as the paper it is printed on: transparent areas must not turn black.
        image =
            image.flatten(vips::VImage::option()->set("background", std::vector<double>{255.0}));
    }
    if (image.bands() > 3) {
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    void* buffer = nullptr;
    size_t size = 0;
    image.write_to_buffer(".jpg", &buffer, &size,
                          vips::VImage::option()->set("Q", EMBED_JPEG_QUALITY)->set("strip", true));
    QByteArray out(static_cast<const char*>(buffer), static_cast<qsizetype>(size));
    g_free(buffer);
    return out;
}

}  // namespace

bool is_rotated_by_exif(const QString& path) {
    return is_rotated_by_exif(path, read_photo_header(path));
}

bool is_rotated_by_exif(const QString& path, const PhotoHeader& header) {
    if (header.format != PhotoHeader::Format::none) {
        return header.readable() && header.transposed();
    }
    if (!header.opened) {
        return false;
    }
    try {
        return is_transposing(orientation_of(open_header(path)));
    } catch (...) {
        return false;
    }
}

std::pair<int, int> image_size(const QString& path, bool apply_exif) {
    return image_size(path, read_photo_header(path), apply_exif);
}

std::pair<int, int> image_size(const QString& path, const PhotoHeader& header, bool apply_exif) {
    if (header.format != PhotoHeader::Format::none) {
        if (!header.readable()) {
            throw base::Error(cannot_read(path));
        }
        if (apply_exif && header.transposed()) {
            return {header.height, header.width};
        }
        return {header.width, header.height};
    }
    // Neither JPEG nor PNG inside, though named like one: libvips may still know it.
    const vips::VImage image = open_header(path);
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0) {
        throw base::Error(cannot_read(path));
    }
    if (apply_exif && is_transposing(orientation_of(image))) {
        return {h, w};
    }
    return {w, h};
}

PreparedPicture prepare_picture(const QString& path, int max_px) {
    const vips::VImage header = open_header(path);
    // Decoding needs memory in proportion to the pixels the header declares, which a file
    // of a few bytes can set to billions: such a picture is refused before it is decoded.
    if (static_cast<long long>(header.width()) * header.height() > MAX_PICTURE_PIXELS) {
        throw base::Error(QString::fromUtf8("画像が大きすぎます (%1 × %2 ピクセル): %3")
                        .arg(header.width())
                        .arg(header.height())
                        .arg(path));
    }
    if (max_px <= 0 && !is_transposing(orientation_of(header))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw base::Error(cannot_read(path));
        }
        const QByteArray data = file.readAll();
        if (const char* ext = sniff_format(data)) {
            // Stored as it is, so decoded once only to make sure it shows whole.
            try {
                vips::VImage::new_from_buffer(data.constData(), size_t(data.size()), "",
                                              vips::VImage::option()
                                                  ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                  ->set("fail_on", VIPS_FAIL_ON_TRUNCATED))
                    .avg();
            } catch (const vips::VError&) {
                vips_error_clear();
                throw base::Error(damaged(path));
            }
            return {data, QString::fromLatin1(ext)};
        }
        // Neither JPEG nor PNG inside (a misnamed file): the spreadsheet could not show
        // its bytes, so it is converted like a shrunk one.
    }
    try {
        return {reencode(path, max_px), QStringLiteral("jpeg")};
    } catch (const vips::VError&) {
        vips_error_clear();
        throw base::Error(damaged(path));
    }
}

}  // namespace photobook_core
