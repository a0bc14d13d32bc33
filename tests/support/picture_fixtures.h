#pragma once

#include <QString>
#include <QStringList>

#include "support/processes.h"

// Fixture makers and independent readers for the picture placement and drawing tests.
namespace test_support {

// Runs a fixture script of tests/core/fixtures with the given arguments.
ProgramRun run_fixture_script(const QString& script, const QStringList& args);

// A black JPEG of the given size; orientation 0 writes no orientation tag.
bool make_test_jpeg(const QString& path, int width, int height, int orientation = 0);

}  // namespace test_support
