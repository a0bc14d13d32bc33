#include "support/picture_fixtures.h"

#include <QFileInfo>

#include "support/paths.h"

namespace test_support {

ProgramRun run_fixture_script(const QString& script, const QStringList& args) {
    return run_program(
        system_python(),
        QStringList{source_dir() + QStringLiteral("/tests/core/fixtures/") + script} + args);
}

bool make_test_jpeg(const QString& path, int width, int height, int orientation) {
    const ProgramRun made = run_program(
        QStringLiteral("vips"),
        {QStringLiteral("black"), path, QString::number(width), QString::number(height)});
    if (made.exit_code != 0 || !QFileInfo::exists(path)) {
        return false;
    }
    if (orientation == 0) {
        return true;
    }
    const ProgramRun tagged = run_program(
        QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
         QStringLiteral("-Orientation=%1").arg(orientation), path});
    return tagged.exit_code == 0;
}

}  // namespace test_support
