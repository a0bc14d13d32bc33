#include "support/picture_fixtures.h"

#include <QFileInfo>
#include <QProcess>

#include "support/paths.h"

namespace test_support {

ProgramRun run_program(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        run.output = program + QStringLiteral(": ") + process.errorString();
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QString system_python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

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

ProgramRun lint_xlsx(const QString& path) {
    return run_program(system_python(),
                       {shared_tools_dir() + QStringLiteral("/xlsx_lint.py"), path});
}

}  // namespace test_support
