// glib names struct members "signals", which Qt defines as a macro: vips comes first.
#include <vips/vips8>

#include "pdf/picture_loader.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>

#include "core/error.h"

namespace pdf {

namespace {

using photobook_core::Error;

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

QImage load_picture(const QByteArray& data, const QString& path, QSize box) {
    init_vips_once();
    const int w = std::max(box.width(), 1);
    const int h = std::max(box.height(), 1);
    VipsBlob* blob = nullptr;
    try {
        // thumbnail shrinks while decoding (a 12 MP JPEG wanted small is never decoded
        // whole), finishes with Lanczos and turns the picture by its EXIF orientation.
        const auto options = [h] {
            return vips::VImage::option()
                ->set("height", h)
                ->set("size", VIPS_SIZE_DOWN)
                ->set("no_rotate", false)
                ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
        };
        vips::VImage image;
        if (data.isEmpty()) {
            if (!QFileInfo(path).isFile()) {
                throw Error(unreadable(path));
            }
            image = vips::VImage::thumbnail(vips_name(path).constData(), w, options());
        } else {
            blob = vips_blob_new(nullptr, data.constData(), size_t(data.size()));
            image = vips::VImage::thumbnail_buffer(blob, w, options());
        }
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
        size_t size = 0;
        void* pixels = image.write_to_memory(&size);
        QImage out(image.width(), image.height(), QImage::Format_RGB888);
        const int row = image.width() * 3;
        for (int y = 0; y < out.height(); ++y) {
            memcpy(out.scanLine(y), static_cast<const uchar*>(pixels) + size_t(y) * row, row);
        }
        g_free(pixels);
        if (blob) {
            vips_area_unref(reinterpret_cast<VipsArea*>(blob));
        }
        return out;
    } catch (const vips::VError&) {
        vips_error_clear();
        if (blob) {
            vips_area_unref(reinterpret_cast<VipsArea*>(blob));
        }
        throw Error(unreadable(path));
    }
}

}  // namespace pdf
