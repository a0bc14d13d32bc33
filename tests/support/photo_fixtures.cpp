/*
 * Makes small picture and byte fixtures with Qt and checks them with external programs, each
 * started through run_program. The writers throw std::runtime_error when the file cannot be made.
 * The exiftool and vipsheader helpers report through their return value or output instead.
 * exiftool_write gathers all edits into one argument file, so a single exiftool process handles
 * every file.
 */
#include "support/photo_fixtures.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <stdexcept>

#include "support/processes.h"

namespace test_support {

void write_marked_photo(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter painter(&image);
    // (w + 1) / 2 rounds up, so an odd size still gets its red corner: a 5 x 3 picture gets a 3 x
    // 2 red rectangle, and a 1 x 1 picture is all red.
    painter.fillRect(0, 0, (w + 1) / 2, (h + 1) / 2, QColor(255, 0, 0));
    painter.end();
    // A null format lets QImage choose the format from the path's extension; 95 is the quality
    // handed to that writer.
    if (!image.save(path, nullptr, 95)) {
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    }
}

void write_half_transparent_png(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The opaque part starts at w / 2 and spans w - w / 2, so for odd w the extra column goes to
    // the green half: with w = 5, columns 2 to 4 are green.
    painter.fillRect(w / 2, 0, w - w / 2, h, QColor(0, 160, 0));
    painter.end();
    if (!image.save(path, "PNG")) {
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    }
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write fails the fixture just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    }
}

bool exiftool_write(const std::vector<std::pair<QString, QStringList>>& edits) {
    // One process for all files: exiftool's start-up dominates its run time.
    QTemporaryFile argfile;
    if (!argfile.open()) {
        return false;
    }
    QByteArray lines;
    // Each file becomes its own block of options ending with its file name. -execute separates the
    // blocks so exiftool runs them as separate commands, and none follows the last block.
    for (size_t i = 0; i < edits.size(); ++i) {
        lines += "-overwrite_original\n";
        for (const QString& arg : edits[i].second) {
            lines += arg.toUtf8() + '\n';
        }
        lines += edits[i].first.toUtf8() + '\n';
        if (i + 1 < edits.size()) {
            lines += "-execute\n";
        }
    }
    argfile.write(lines);
    // Flushed so exiftool can read every line; the QTemporaryFile keeps the file on disk until
    // this function returns.
    argfile.flush();
    const ProgramRun r = run_program(QStringLiteral("exiftool"),
                                     {QStringLiteral("-charset"), QStringLiteral("filename=utf8"),
                                      QStringLiteral("-@"), argfile.fileName()});
    // Success needs both exit code 0 and no "Error" anywhere in the merged stdout and stderr.
    return r.exit_code == 0 && !r.output.contains(QStringLiteral("Error"));
}

QByteArray exiftool_read(const QString& path, const QStringList& tag_args) {
    QStringList args{QStringLiteral("-s3")};
    args += tag_args;
    args.append(path);
    return run_program(QStringLiteral("exiftool"), args).output.toUtf8();
}

QString vipsheader_summary(const QString& path) {
    const QString line = run_program(QStringLiteral("vipsheader"), {path}).output;
    // Keeps what follows the first ": ". When there is none, indexOf gives -1, and mid(1) keeps
    // all but the first character.
    return line.mid(line.indexOf(QStringLiteral(": ")) + 2).trimmed();
}

}  // namespace test_support
