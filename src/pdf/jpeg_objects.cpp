#include "pdf/jpeg_objects.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>

#include "base/error.h"

namespace pdf {

namespace {

using base::Error;

// What Qt's writer puts at the head of a one-pixel image object: the stand-ins are the
// only pictures it is given.
constexpr char STAND_IN_HEAD[] = "/Subtype /Image\n/Width 1\n/Height 1\n";

Error broken(const QString& path, const QString& why) {
    return Error(
        QStringLiteral("PDF を書き込めません: %1\n%2").arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

JpegObjects::JpegObjects() : spill_(QDir::temp().filePath(QStringLiteral("kanamiru-pdf-XXXXXX"))) {}

QImage JpegObjects::stand_in(const PdfPicture& picture) {
    if (!spill_.isOpen() && !spill_.open()) {
        throw Error(QStringLiteral("一時ファイルを作成できません: %1\n%2")
                        .arg(QDir::toNativeSeparators(QDir::tempPath()), spill_.errorString()));
    }
    Item item;
    item.offset = spill_.size();
    item.size = picture.jpeg.size();
    item.pixels = picture.pixels;
    item.gray = picture.gray;
    if (!spill_.seek(item.offset) || spill_.write(picture.jpeg) != item.size) {
        throw Error(QStringLiteral("一時ファイルに書き込めません: %1").arg(spill_.errorString()));
    }
    items_.push_back(item);
    // A new image each time: Qt tells images apart by their serial number.
    QImage image(1, 1, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

void JpegObjects::rewrite(const QString& qt_path, const QString& out_path) {
    QFile in(qt_path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw broken(out_path, in.errorString());
    }
    const qint64 size = in.size();
    // The cross-reference table and the trailer, from "startxref" at the end.
    in.seek(std::max<qint64>(0, size - 1024));
    const QByteArray tail = in.read(1024);
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0) {
        throw broken(out_path, QStringLiteral("startxref がありません"));
    }
    // The number after "startxref" is the old table's offset: a tail ending
    // "startxref\n51234\n%%EOF" gives 51234.
    const qint64 xref_at = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
    in.seek(xref_at);
    const QByteArray xref = in.read(size - xref_at);
    const qsizetype trailer_at = xref.indexOf("trailer");
    const qsizetype startxref_at = xref.lastIndexOf("startxref");
    const QList<QByteArray> lines = xref.left(trailer_at).split('\n');
    if (trailer_at < 0 || startxref_at < trailer_at || lines.size() < 3 ||
        !lines[0].startsWith("xref")) {
        throw broken(out_path, QStringLiteral("相互参照表を読めません"));
    }
    // The second line is "0 count". Each entry is "oooooooooo ggggg n", so object n sits on line n
    // + 2, with its offset in the first ten bytes and its in-use flag at byte 17.
    const int count = lines[1].split(' ').value(1).toInt();
    std::vector<std::pair<qint64, int>> objects;  // (offset, number), in-use ones
    for (int n = 1; n < count && n + 2 < lines.size(); ++n) {
        const QByteArray& line = lines[n + 2];
        if (line.size() >= 17 && line[17] == 'n') {
            objects.emplace_back(line.left(10).toLongLong(), n);
        }
    }
    // Once sorted by offset, each object runs to the start of the next and the last runs to the
    // old table. The bytes before the first object are copied unchanged.
    std::sort(objects.begin(), objects.end());

    QFile out(out_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw broken(out_path, out.errorString());
    }
    const auto put = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size()) {
            throw broken(out_path, out.errorString());
        }
    };
    in.seek(0);
    put(in.read(objects.empty() ? xref_at : objects.front().first));
    std::map<int, qint64> new_offsets;
    size_t next_item = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        const qint64 begin = objects[i].first;
        const qint64 end = i + 1 < objects.size() ? objects[i + 1].first : xref_at;
        in.seek(begin);
        const QByteArray object = in.read(end - begin);
        new_offsets[objects[i].second] = out.pos();
        const qsizetype head = object.indexOf(STAND_IN_HEAD);
        if (head < 0 || head > 64 || next_item >= items_.size()) {
            put(object);
            continue;
        }
        const Item& item = items_[next_item++];
        spill_.seek(item.offset);
        const QByteArray jpeg = spill_.read(item.size);
        if (jpeg.size() != item.size) {
            throw broken(out_path, spill_.errorString());
        }
        // The replacement keeps the object's number and declares a DCTDecode stream, so the JPEG
        // bytes are used as stored. The colour space follows the picture's gray flag.
        put(QByteArray::number(objects[i].second) +
            " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n" + "/Width " +
            QByteArray::number(item.pixels.width()) + "\n/Height " +
            QByteArray::number(item.pixels.height()) + "\n/BitsPerComponent 8\n/ColorSpace " +
            (item.gray ? "/DeviceGray" : "/DeviceRGB") + "\n/Filter /DCTDecode\n/Length " +
            QByteArray::number(jpeg.size()) + "\n>>\nstream\n");
        put(jpeg);
        put("\nendstream\nendobj\n");
    }
    if (next_item != items_.size()) {
        throw broken(out_path, QStringLiteral("画像の数が合いません"));
    }
    const qint64 new_xref = out.pos();
    // Every number below count gets an entry, and numbers not in use get a free entry. The trailer
    // is copied unchanged because the object count stays the same.
    QByteArray table = "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int n = 1; n < count; ++n) {
        const auto it = new_offsets.find(n);
        table += it == new_offsets.end()
                     ? QByteArray("0000000000 65535 f \n")
                     : QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
    }
    put(table);
    put(xref.mid(trailer_at, startxref_at - trailer_at));
    put("startxref\n" + QByteArray::number(new_xref) + "\n%%EOF\n");
    if (!out.flush()) {
        throw broken(out_path, out.errorString());
    }
}

}  // namespace pdf
