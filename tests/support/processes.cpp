/*
 * Starts external programs with QProcess and collects their merged output. Also finds the Python
 * interpreter and the workbook checker script that the tests run through it.
 */
#include "support/processes.h"

#include <QFileInfo>
#include <QProcess>

#include "support/paths.h"

namespace test_support {

ProgramRun run_program(const QString& program, const QStringList& args, int timeout_ms,
                       const QString& working_dir) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!working_dir.isEmpty()) {
        process.setWorkingDirectory(working_dir);
    }
    process.start(program, args);
    ProgramRun run;
    // A program that fails to start or outlives timeout_ms is killed and waited for. exit_code
    // stays -1, and output names the program and Qt's error text.
    if (!process.waitForStarted() || !process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        run.output = program + QStringLiteral(": ") + process.errorString();
        return run;
    }
    // A crash also gives -1, so only a normal exit passes its own exit code on.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QString system_python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    // Falls back to the first python3 on PATH when the fixed path is absent.
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

ProgramRun lint_xlsx(const QString& path) {
    return run_program(system_python(),
                       {source_dir() + QStringLiteral("/tests/support/xlsx_strict_check.py"), path});
}

}  // namespace test_support
