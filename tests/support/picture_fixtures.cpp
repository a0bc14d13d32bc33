/*
 * Runs the repository's Python fixture scripts with system_python, and makes black JPEG fixtures.
 * Orientation is tagged with exiftool only when one is asked for.
 */
#include "support/picture_fixtures.h"

#include <QFileInfo>
#include <QImage>

#include "support/paths.h"

namespace test_support {

ProgramRun run_fixture_script(const QString& script, const QStringList& args) {
    return run_program(
        system_python(),
        QStringList{source_dir() + QStringLiteral("/tests/core/fixtures/") + script} + args);
}

bool make_test_jpeg(const QString& path, int width, int height, int orientation) {
    // Qt writes the picture itself, so that the suite's Windows executables can make it too.
    QImage black(width, height, QImage::Format_RGB32);
    black.fill(Qt::black);
    if (!black.save(path, "JPEG", 90)) {
        return false;
    }
    // Orientation 0 stops here, so exiftool is needed only for tagged pictures.
    if (orientation == 0) {
        return true;
    }
    // -n makes exiftool take the orientation as its number, not as a description; a failed tagging
    // returns false even though the JPEG was written.
    const ProgramRun tagged = run_program(
        QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
         QStringLiteral("-Orientation=%1").arg(orientation), path});
    return tagged.exit_code == 0;
}

}  // namespace test_support
