// glib names struct members "signals", which Qt defines as a macro: vips comes first.
#include <vips/vips8>

#include "pdf/picture_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstring>
#include <mutex>

#include "base/error.h"

namespace pdf {

namespace {

using base::Error;

// Decoding needs memory in proportion to the pixels a header declares: a picture larger
// than any camera makes is refused before it is decoded.
constexpr long long MAX_PIXELS = 120'000'000;

void init_vips_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("kanamiru") != 0) {
            return;
        }
        // Photos change on disk while the program runs: no stale decodes.
        vips_cache_set_max(0);
    });
}

QByteArray vips_name(const QString& path) {
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString unreadable(const QString& path) {
    return QStringLiteral("画像を読めません: %1")
        .arg(path.isEmpty() ? QStringLiteral("(ブック内の画像)") : path);
}

vips::VImage open(const QByteArray& data, const QString& path) {
    init_vips_once();
    try {
        if (!data.isEmpty()) {
            return vips::VImage::new_from_buffer(
                data.constData(), size_t(data.size()), "",
                vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        }
        if (!QFileInfo(path).isFile()) {
            throw Error(unreadable(path));
        }
        return vips::VImage::new_from_file(
            vips_name(path).constData(),
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (const vips::VError&) {
        vips_error_clear();
        throw Error(unreadable(path));
    }
}

}  // namespace

PictureHeader read_picture_header(const QByteArray& data, const QString& path) {
    const vips::VImage image = open(data, path);
    const int orientation =
        image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
    PictureHeader header;
    header.transposed = orientation >= 5 && orientation <= 8;
    header.upright = header.transposed ? QSize(image.height(), image.width())
                                       : QSize(image.width(), image.height());
    if (header.upright.isEmpty() ||
        static_cast<long long>(image.width()) * image.height() > MAX_PIXELS) {
        throw Error(unreadable(path));
    }
    return header;
}

PdfPicture prepare_pdf_picture(const QByteArray& data, const QString& path, QSize box) {
    init_vips_once();
    const int w = std::max(box.width(), 1);
    const int h = std::max(box.height(), 1);
    QByteArray bytes = data;
    if (bytes.isEmpty()) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            throw Error(unreadable(path));
        }
        bytes = file.readAll();
    }
    VipsBlob* blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
    const auto release =
        qScopeGuard([blob] { vips_area_unref(reinterpret_cast<VipsArea*>(blob)); });
    try {
        const vips::VImage header = vips::VImage::new_from_buffer(
            bytes.constData(), size_t(bytes.size()), "",
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        const int orientation =
            header.get_typeof(VIPS_META_ORIENTATION) ? header.get_int(VIPS_META_ORIENTATION) : 1;
        const bool jpeg = bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
        const bool plain =
            header.format() == VIPS_FORMAT_UCHAR &&
            ((header.bands() == 3 && header.interpretation() == VIPS_INTERPRETATION_sRGB) ||
             (header.bands() == 1 && header.interpretation() == VIPS_INTERPRETATION_B_W));
        // A little more than the printed size asks for is kept as it is: shrinking it
        // would cost a new JPEG generation for no visible gain.
        constexpr double SLACK = 1.1;
        const bool small = header.width() <= w * SLACK && header.height() <= h * SLACK;
        if (jpeg && plain && orientation == 1 && small) {
            return {bytes, QSize(header.width(), header.height()), header.bands() == 1};
        }
        // thumbnail shrinks while decoding (a 12 MP JPEG wanted small is never decoded
        // whole), finishes with Lanczos and turns the picture by its EXIF orientation.
        vips::VImage image =
            vips::VImage::thumbnail_buffer(blob, w,
                                           vips::VImage::option()
                                               ->set("height", h)
                                               ->set("size", VIPS_SIZE_DOWN)
                                               ->set("no_rotate", false)
                                               ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        if (image.interpretation() != VIPS_INTERPRETATION_sRGB ||
            image.format() != VIPS_FORMAT_UCHAR) {
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        }
        if (image.has_alpha()) {
            // White, as the paper: transparent areas must not print black.
            image = image.flatten(
                vips::VImage::option()->set("background", std::vector<double>{255.0}));
        }
        if (image.bands() > 3) {
            image = image.extract_band(0, vips::VImage::option()->set("n", 3));
        } else if (image.bands() < 3) {
            image = image.bandjoin({image, image});
        }
        if (image.format() != VIPS_FORMAT_UCHAR) {
            image = image.cast(VIPS_FORMAT_UCHAR);
        }
        void* buffer = nullptr;
        size_t size = 0;
        image.write_to_buffer(
            ".jpg", &buffer, &size,
            vips::VImage::option()->set("Q", PDF_JPEG_QUALITY)->set("strip", true));
        PdfPicture out{QByteArray(static_cast<const char*>(buffer), qsizetype(size)),
                       QSize(image.width(), image.height()), false};
        g_free(buffer);
        return out;
    } catch (const vips::VError&) {
        vips_error_clear();
        throw Error(unreadable(path));
    }
}

}  // namespace pdf
