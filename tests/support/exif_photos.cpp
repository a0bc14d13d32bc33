#include "support/exif_photos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

#include "support/photo_fixtures.h"

namespace test_support {

namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

QByteArray make_base() {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("base.jpg"));
    const QString thumb = dir.filePath(QStringLiteral("thumb.jpg"));
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
    }
    if (!image.save(photo, "JPEG", 90)) {
        throw std::runtime_error("cannot write the base photo");
    }
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(QColor(200, 30, 30));
    if (!small.save(thumb, "JPEG", 80)) {
        throw std::runtime_error("cannot write the thumbnail");
    }
    const QString date = QString::fromLatin1(EXIF_PHOTO_DATE);
    const bool ok = exiftool_write(
        {{photo,
          {QStringLiteral("-DateTimeOriginal=") + date, QStringLiteral("-CreateDate=") + date,
           QStringLiteral("-ModifyDate=") + date, QStringLiteral("-GPSLatitude=35.6586"),
           QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=139.7454"),
           QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-Orientation#=6"),
           QStringLiteral("-Make=TestCam"), QStringLiteral("-Model=Site One"),
           QStringLiteral("-ImageDescription=site photo"),
           QStringLiteral("-ThumbnailImage<=") + thumb}}});
    if (!ok) {
        throw std::runtime_error("exiftool could not make the base photo");
    }
    return read_all(photo);
}

}  // namespace

QByteArray exif_photo_bytes(const QString& tag) {
    static const QByteArray base = make_base();
    // A comment segment right after SOI: outside the Exif segment, inside the image file.
    const QByteArray text = tag.toUtf8();
    const int length = static_cast<int>(text.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xFE));
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    segment.append(text);
    return base.left(2) + segment + base.mid(2);
}

void write_exif_photo(const QString& path, const QString& tag) {
    write_bytes(path, exif_photo_bytes(tag));
}

QByteArray without_exif_segment(const QByteArray& jpeg) {
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
        static_cast<unsigned char>(jpeg[1]) != 0xD8) {
        return jpeg;
    }
    QByteArray out = jpeg.left(2);
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xDA) {
            break;
        }
        const int length = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) |
                           static_cast<unsigned char>(jpeg[pos + 3]);
        const bool exif = marker == 0xE1 && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6);
        if (!exif) {
            out += jpeg.mid(pos, length + 2);
        }
        pos += length + 2;
    }
    return out + jpeg.mid(pos);
}

QStringList tree_image_hashes(const QString& root) {
    QStringList hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray bytes = without_exif_segment(read_all(it.next()));
        hashes.append(
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

QStringList files_named_like(const QString& root, const QString& prefix) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(prefix)) {
            found.append(base.relativeFilePath(path));
        }
    }
    return found;
}

}  // namespace test_support
