#pragma once

#include <QString>
#include <QStringList>

// Fixture makers and independent readers for the picture placement and drawing tests.
namespace test_support {

struct ProgramRun {
    int exit_code = -1;
    QString output;  // stdout and stderr together
};

// Runs a program to its end (at most two minutes).
ProgramRun run_program(const QString& program, const QStringList& args);

// The system's Python, which has openpyxl.
QString system_python();

// Runs a fixture script of tests/core/fixtures with the given arguments.
ProgramRun run_fixture_script(const QString& script, const QStringList& args);

// A black JPEG of the given size; orientation 0 writes no orientation tag.
bool make_test_jpeg(const QString& path, int width, int height, int orientation = 0);

// The strict workbook checker on one file.
ProgramRun lint_xlsx(const QString& path);

}  // namespace test_support
