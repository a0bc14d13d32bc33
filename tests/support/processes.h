#pragma once

#include <QString>
#include <QStringList>

// Running the external programs the tests use as independent readers and fixture makers.
namespace test_support {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program did not start, crashed or ran out of time
    QString output;      // stdout and stderr together
};

// Runs a program to its end, at most timeout_ms; a program still running then is killed,
// so that a hung reader fails its test instead of holding up the suite.
ProgramRun run_program(const QString& program, const QStringList& args, int timeout_ms = 120000,
                       const QString& working_dir = {});

// Debian's Python, which has openpyxl and Pillow; the first python3 on PATH may be another
// installation without them.
QString system_python();

// The strict workbook check (tests/support/xlsx_strict_check.py) on one file: exit code 0
// when a strict spreadsheet application would open it without repairs.
ProgramRun lint_xlsx(const QString& path);

}  // namespace test_support
